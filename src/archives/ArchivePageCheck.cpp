/*
 * Implements the header's two tests. PageTimesPlausible walks a page's record times in ring order
 * against the descriptor, and PageConfirmation keeps the last failing answer so that an identical
 * next answer can be accepted.
 */
#include "archives/ArchivePageCheck.h"

namespace zef {

bool PageTimesPlausible(const QList<double> &recordTimes, quint32 startIndex, const PageTimes &times)
{
    bool hasPrevious = times.hasAfter;
    double previous = times.afterMs;
    quint32 index = startIndex;
    for (const double t : recordTimes) {
        if (hasPrevious && t < previous)
            return false;
        if (times.hasRange && (t < times.firstMs || t > times.lastMs))
            return false;
        if (times.hasRange && times.capacity > 0) {
            if ((index == times.firstIndex && t != times.firstMs) || (index == times.lastIndex && t != times.lastMs))
                return false;
        }
        previous = t;
        hasPrevious = true;
        if (times.capacity > 0)
            index = (index + 1) % times.capacity;
    }
    return true;
}

bool PageConfirmation::sameAgain(const QByteArray &records)
{
    // An empty answer never confirms. A match clears the memory, so a third identical answer
    // becomes a new suspect.
    if (!m_suspect.isEmpty() && m_suspect == records) {
        m_suspect.clear();
        return true;
    }
    m_suspect = records;
    return false;
}

} // namespace zef
