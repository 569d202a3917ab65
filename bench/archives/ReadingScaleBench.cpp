// Readings on the real disk, with their forced writes counted: a simulated panel of 14 meters
// (every archive full, hourly included) over loopback TCP with a 1 ms silence ending an answer,
// read into a store folder under the bench cache (~/.cache/zef-bench or $ZEF_BENCH_CACHE, so on
// the disk that holds it: its file system is printed). Each reading includes opening the store
// (ArchiveStore::Open) and closing it, as a zefctl read-archives does.
//  - full early reading: 14 meters into an empty store (each run a new folder);
//  - nothing new: the same panel read again at once, into that store and into a copy of the
//    cached store of ROWS rows (bench_store_scale makes it; its pages dropped from the page
//    cache after the copy, as after a restart) with the 14 meters read into it;
//  - one new page per archive: 8 new records in every ring (a page of the four reading kinds,
//    part of one of the events), then a reading.
// Per reading: wall time, forced writes (fdatasync + fsync) against the budget 2 × seconds + 4,
// renames, bytes the kernel counts as written by this process (/proc/self/io) against the
// bytes appended to data.d (target ≤ 1.6 ×), and the peak resident memory of the reading.
// The reference for the full early reading is the same reading into a store in memory
// (/dev/shm, tmpfs: nothing reaches a disk), in the same run: what is left is the link's
// exchanges and the program's own work.
//
// Usage: bench_reading_scale [ROWS] [RUNS]   (defaults 5000000 5; ROWS 0: no big store)
#include "archives/ArchiveReader.h"
#include "archives/ArchiveStore.h"
#include "link/PanelLink.h"
#include "panel/MeterTable.h"
#include "sim/PanelSimulator.h"
#include "sim/TcpListener.h"
#include "store/DiskSync.h"
#include "store/TableIndex.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

using namespace zef;

namespace {

// Bytes this process had the kernel write to storage (/proc/self/io): the pages it dirtied
// (write_bytes) less those dropped before they were written back because their file was
// removed or cut (cancelled_write_bytes: the lock file, the temporary files of a rename).
// `dirtied` takes write_bytes alone.
qint64 KernelWriteBytes(qint64 *dirtied = nullptr)
{
    FILE *io = std::fopen("/proc/self/io", "r");
    if (!io)
        return -1;
    char line[128];
    long long written = -1, cancelled = 0;
    while (std::fgets(line, sizeof line, io)) {
        std::sscanf(line, "write_bytes: %lld", &written);
        std::sscanf(line, "cancelled_write_bytes: %lld", &cancelled);
    }
    std::fclose(io);
    if (dirtied)
        *dirtied = written;
    return written - cancelled;
}

qint64 StatusKb(const char *field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    f.open(QIODevice::ReadOnly);
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qsizetype(qstrlen(field))).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

void ResetPeakMemory()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

sim::Scenario FullPanel()
{
    sim::Scenario sc = sim::DefaultScenario(2);
    sc.meters.clear();
    for (int cell = 0; cell < 14; ++cell) {
        sim::ScenarioMeter m;
        m.cell = cell;
        m.serial = 0x520000 + quint32(cell);
        m.model = cell % 2 ? 2 : 1;
        m.version = 0x0113;
        for (int kind = 1; kind <= sim::kArchiveKinds; ++kind) {
            const int capacity = sim::ArchiveDefaultCapacity(kind);
            m.archives[size_t(kind - 1)] = sim::ArchiveFill{capacity, capacity, (cell * 7 + kind * 3) % capacity};
        }
        sc.meters << m;
    }
    return sc;
}

struct Reading
{
    double ms = 0;
    qint64 syncs = 0;
    qint64 renames = 0;
    qint64 kernelBytes = 0;
    qint64 dirtiedBytes = 0;
    qint64 appended = 0;
    double peakMb = 0;
    int exchanges = 0;
    int records = 0;
};

Reading Read(quint16 port, const QString &folder)
{
    const qint64 before = QFileInfo(folder + QStringLiteral("/data.d")).size();
    const DiskSyncCounts s0 = DiskSyncs();
    qint64 d0 = 0;
    const qint64 k0 = KernelWriteBytes(&d0);
    ResetPeakMemory();
    const double rss0 = double(StatusKb("VmRSS:"));
    QElapsedTimer wall;
    wall.start();
    Reading r;
    {
        ArchiveStore store;
        store.Open(folder);
        MeterTable meters;
        PanelLink link;
        LinkSettings s;
        s.linkType = LinkType::Tcp;
        s.tcpAddress = QStringLiteral("127.0.0.1");
        s.tcpPort = port;
        s.packWaitByte = 1;
        s.earlyAnswer = true;
        s.keepOpen = true;
        link.setSettings(s);
        ArchiveReader reader(link, meters, store);
        ArchiveReadOptions options;
        for (int cell = 0; cell < 14; ++cell)
            options.cells << cell;
        options.hourly = true;
        const OperationResult result = reader.read(options);
        if (!result.isDone())
            std::fprintf(stderr, "reading did not complete: %s\n", qPrintable(result.message));
        store.Close();
        r.records = reader.stats().records;
        r.exchanges = reader.stats().exchanges;
    }
    r.ms = double(wall.nsecsElapsed()) / 1e6;
    r.peakMb = (double(StatusKb("VmHWM:")) - rss0) / 1024;
    const DiskSyncCounts s1 = DiskSyncs();
    r.syncs = (s1.dataSyncs - s0.dataSyncs) + (s1.fileSyncs - s0.fileSyncs);
    r.renames = s1.renames - s0.renames;
    qint64 d1 = 0;
    r.kernelBytes = KernelWriteBytes(&d1) - k0;
    r.dirtiedBytes = d1 - d0;
    r.appended = QFileInfo(folder + QStringLiteral("/data.d")).size() - before;
    return r;
}

void Report(const char *what, const std::vector<Reading> &runs, double targetS)
{
    if (runs.empty())
        return;
    std::vector<double> ms;
    for (const Reading &r : runs)
        ms.push_back(r.ms);
    std::sort(ms.begin(), ms.end());
    std::printf("%s (%zu runs):\n", what, runs.size());
    if (targetS > 0)
        std::printf("  wall ms: min %.1f median %.1f max %.1f (target <= %.0f ms); %d exchanges\n", ms.front(),
                    ms[ms.size() / 2], ms.back(), targetS * 1000, runs.front().exchanges);
    else
        std::printf("  wall ms: min %.1f median %.1f max %.1f; %d exchanges\n", ms.front(), ms[ms.size() / 2],
                    ms.back(), runs.front().exchanges);
    for (const Reading &r : runs) {
        const double budget = 2 * r.ms / 1000 + 4;
        std::printf("  run: %.1f ms, %d records, forced writes %lld (budget %.1f)%s, renames %lld, kernel wrote %lld "
                    "B (%lld B dirtied) for %lld B appended (%.2f x, target <= 1.6), peak +%.1f MB\n",
                    r.ms, r.records, (long long)r.syncs, budget, double(r.syncs) <= budget ? "" : " OVER",
                    (long long)r.renames, (long long)r.kernelBytes, (long long)r.dirtiedBytes, (long long)r.appended,
                    r.appended > 0 ? double(r.kernelBytes) / double(r.appended) : 0.0, r.peakMb);
    }
}

// A copy whose pages are then dropped from the page cache, as the store is found after the
// PC restarts. Left cached, the pages of a file just written in large blocks (as a copy
// writes it) are held by the kernel in large folios (64 KB here), and the first rewrite of
// each such folio, the table's header at every commit among them, is written back whole
// until they are evicted.
bool CopyFile(const QString &from, const QString &to)
{
    QFile::remove(to);
    if (!QFile::copy(from, to))
        return false;
    const int fd = ::open(QFile::encodeName(to).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    ::fdatasync(fd);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const qint64 rows = argc > 1 ? QByteArray(argv[1]).toLongLong() : 5000000;
    const int runs = argc > 2 ? std::max(1, atoi(argv[2])) : 5;
    const QByteArray env = qgetenv("ZEF_BENCH_CACHE");
    const QString cache = env.isEmpty() ? QDir::homePath() + QStringLiteral("/.cache/zef-bench") : QString::fromLocal8Bit(env);
    const QString work = cache + QStringLiteral("/reading-work");
    QDir(work).removeRecursively();
    QDir().mkpath(work);
    std::printf("bench_reading_scale: stores in %s (%s)\n", qPrintable(work),
                QStorageInfo(work).fileSystemType().constData());

    sim::PanelSimulator simulator(FullPanel(), 2);
    sim::TcpListener listener(&simulator);
    if (!listener.listen(QHostAddress::LocalHost, 0)) {
        std::fprintf(stderr, "cannot listen\n");
        return 1;
    }

    // Full early readings into empty stores; the last store is then read again.
    std::vector<Reading> full, nothing, onePage;
    QString folder;
    for (int run = 0; run < runs; ++run) {
        folder = work + QStringLiteral("/empty-%1/data").arg(run);
        QString error;
        EnsureArchiveTables(folder, &error);
        full.push_back(Read(listener.port(), folder));
    }
    Report("full early reading, 14 meters, empty store", full, 1.0);
    if (QFileInfo(QStringLiteral("/dev/shm")).isWritable()) {
        std::vector<Reading> inMemory;
        const QString shm = QStringLiteral("/dev/shm/zef-bench-reading-%1").arg(::getpid());
        for (int run = 0; run < runs; ++run) {
            const QString f = shm + QStringLiteral("/empty-%1/data").arg(run);
            QString error;
            EnsureArchiveTables(f, &error);
            inMemory.push_back(Read(listener.port(), f));
        }
        QDir(shm).removeRecursively();
        Report("reference: the same reading into a store on tmpfs (/dev/shm, no disk)", inMemory, 0);
    }
    for (int run = 0; run < runs; ++run)
        nothing.push_back(Read(listener.port(), folder));
    Report("nothing new, the store of that reading", nothing, 0.15);

    if (rows > 0) {
        const QString big = cache + QStringLiteral("/rows-%1/data").arg(rows);
        if (!QFileInfo::exists(big + QStringLiteral("/data.d"))) {
            std::printf("no cached store of %lld rows (run bench_store_scale %lld first)\n", (long long)rows,
                        (long long)rows);
            return 0;
        }
        folder = work + QStringLiteral("/big/data");
        QDir().mkpath(folder);
        for (const QString &name : {QStringLiteral("data.d"), QStringLiteral("vd5.d")})
            CopyFile(big + u'/' + name, folder + u'/' + name);
        {
            // A copied store is another file: its index is built by the first open, once.
            ResetPeakMemory();
            const double rss0 = double(StatusKb("VmRSS:"));
            const qint64 k0 = KernelWriteBytes();
            QElapsedTimer t;
            t.start();
            ArchiveStore store;
            store.Open(folder);
            store.Close();
            std::printf("index of the copied store of %lld rows built by the first open: %.0f ms, peak +%.0f MB, "
                        "kernel wrote %.1f MB\n",
                        (long long)rows, double(t.nsecsElapsed()) / 1e6,
                        (double(StatusKb("VmHWM:")) - rss0) / 1024, double(KernelWriteBytes() - k0) / 1e6);
        }
        std::vector<Reading> first{Read(listener.port(), folder)};
        Report(qPrintable(QStringLiteral("full early reading into the store of %1 rows").arg(rows)), first, 1.0);
        nothing.clear();
        for (int run = 0; run < runs; ++run)
            nothing.push_back(Read(listener.port(), folder));
        Report(qPrintable(QStringLiteral("nothing new, store of %1 rows").arg(rows)), nothing, 0.15);
    }
    for (int run = 0; run < runs; ++run) {
        simulator.advanceArchives(8);
        onePage.push_back(Read(listener.port(), folder));
    }
    Report("one new page per archive, 14 meters", onePage, 0.3);
    QDir(work).removeRecursively();
    return 0;
}
