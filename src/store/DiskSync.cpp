/*
 * Counts each sync and rename in process-wide atomic counters that DiskSyncs reads together; both
 * sync calls retry on EINTR, so an interrupted sync is tried again instead of being reported as a
 * failure.
 */
#include "store/DiskSync.h"

#include <cerrno>
#include <unistd.h>

namespace zef {

namespace {

std::atomic<qint64> g_dataSyncs{0};
std::atomic<qint64> g_fileSyncs{0};
std::atomic<qint64> g_renames{0};

} // namespace

DiskSyncCounts DiskSyncs()
{
    return {g_dataSyncs.load(), g_fileSyncs.load(), g_renames.load()};
}

bool SyncFileData(int fd)
{
    ++g_dataSyncs;
    int r;
    do {
        r = ::fdatasync(fd);
    } while (r != 0 && errno == EINTR);
    return r == 0;
}

bool SyncFile(int fd)
{
    ++g_fileSyncs;
    int r;
    do {
        r = ::fsync(fd);
    } while (r != 0 && errno == EINTR);
    return r == 0;
}

void CountRename()
{
    ++g_renames;
}

} // namespace zef
