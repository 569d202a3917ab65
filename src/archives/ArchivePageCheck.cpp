#include "archives/ArchivePageCheck.h"

namespace zef {

bool PageTimesPlausible(const QList<double> &recordTimes, const PageTimes &times)
{
    bool hasPrevious = times.hasAfter;
    double previous = times.afterMs;
    for (const double t : recordTimes) {
        if (hasPrevious && t < previous)
            return false;
        if (times.hasRange && (t < times.firstMs || t > times.lastMs))
            return false;
        previous = t;
        hasPrevious = true;
    }
    return true;
}

bool PageConfirmation::sameAgain(const QByteArray &records)
{
    if (!m_suspect.isEmpty() && m_suspect == records) {
        m_suspect.clear();
        return true;
    }
    m_suspect = records;
    return false;
}

} // namespace zef
