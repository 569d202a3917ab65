#include "archives/ArchiveReadPlan.h"

#include "store/StoreDateTime.h"

namespace zef {

ArchiveReadPlan PlanArchiveRead(bool present, quint16 first, quint16 last, quint16 capacity, quint16 count,
                                double firstTimeMs, double lastTimeMs, qint64 end, double dateMs, bool replaceOld)
{
    ArchiveReadPlan plan;
    if (!present)
        return plan;
    if (capacity == 0 || first >= capacity || last >= capacity)
        return plan;
    plan.start = first;
    plan.count = count;
    if (replaceOld)
        return plan;
    // A bookkeeping Date at the zero date-time names no record the panel could still hold (the
    // meter was never read, or its newest record had no valid time): the whole ring is read.
    const bool known = dateMs != kZeroDateTimeMs;
    if (known && firstTimeMs <= dateMs && dateMs <= lastTimeMs) {
        if (end == last) {
            plan.count = 0;
            return plan;
        }
        const quint16 o = quint16((quint64(end < 0 ? 0 : end) + 1) % capacity);
        plan.start = o;
        plan.count = o <= last ? last - o + 1 : capacity - o + last + 1;
        plan.resumes = true;
    }
    return plan;
}

} // namespace zef
