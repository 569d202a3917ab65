#pragma once
// Which records of one archive ring a reading asks for: where it starts and how many there are,
// from the panel's descriptor of the ring and the store's bookkeeping pair of that archive.
//  - The bookkeeping "End"/"Date" name the newest record stored. When the archive is present
//    and that Date lies within the panel's first..last time stamps, reading starts after End
//    (nothing when End is the panel's last index), running over the ring's end when it must.
//  - Otherwise (absent archive, a Date at the zero date-time, or a store older than anything
//    the panel still holds, or newer, as after a reset of the panel) the whole ring is read
//    from its first index; so it is with "Обновлять старые записи".
//  - A ring without room, or whose indexes lie outside it, cannot be walked: nothing is read.

#include <QtGlobal>

namespace zef {

struct ArchiveReadPlan
{
    quint16 start = 0;  // ring index of the first record to read
    int count = 0;      // records to read; 0: nothing
    bool resumes = false;  // it goes on after the newest record stored (the bookkeeping's End)
};

// `present`: bit 3 of the descriptor's flags; `count`: the ring's record count as the panel's
// descriptor gives it; `end`/`dateMs`: the bookkeeping pair.
ArchiveReadPlan PlanArchiveRead(bool present, quint16 first, quint16 last, quint16 capacity, quint16 count,
                                double firstTimeMs, double lastTimeMs, qint64 end, double dateMs, bool replaceOld);

} // namespace zef
