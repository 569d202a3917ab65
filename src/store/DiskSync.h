#pragma once
// Forcing files and folder entries to disk, counted: what a reading costs in forced writes is
// measured (the benchmarks and the tests read the counts), since on a real disk they, not the
// bytes, bound the time of a reading.

#include <QtGlobal>

#include <atomic>

namespace zef {

struct DiskSyncCounts
{
    qint64 dataSyncs = 0;  // fdatasync of a table file
    qint64 fileSyncs = 0;  // fsync of a new file or of a folder
    qint64 renames = 0;    // files put in place by a rename
};

// The counts of this process since it started.
DiskSyncCounts DiskSyncs();

// fdatasync / fsync of `fd`, counted; false with errno set on failure (EINTR is retried).
bool SyncFileData(int fd);
bool SyncFile(int fd);
void CountRename();

} // namespace zef
