// Reading a whole panel's archives: 14 meters, every ring full and wrapped, the hourly archive
// included, from the simulated panel over loopback TCP with the default 50 ms silence that
// ends an answer. Reports the wall time against the floor of exchanges × PackWaitByte, the
// CPU time per page (tool and simulated panel together: an upper bound for the tool), the
// bytes written to data.d against its final size, and the bytes the kernel counts as written
// to the disk by the whole process (/proc/self/io write_bytes: every page of the page cache
// this reading dirtied, data.d, vd5.d and their copies alike) against the final data.d size.
//
// Usage: bench_archive_read [METERS] [WAIT_BYTE_MS] [early|silence]   (defaults 14, 50, early)
// "silence" switches early completion off (answers end only after PackWaitByte of silence).
// The SHA-256 of both tables at the end tells whether two runs stored the same bytes.
#include "archives/ArchiveReader.h"
#include "archives/ArchiveStore.h"
#include "link/PanelLink.h"
#include "panel/MeterTable.h"
#include "sim/PanelSimulator.h"
#include "sim/TcpListener.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>

namespace {

// Bytes this process caused to be written to storage so far, as the kernel counts them.
qint64 KernelWriteBytes()
{
    FILE *io = std::fopen("/proc/self/io", "r");
    if (!io)
        return -1;
    char line[128];
    long long value = -1;
    while (std::fgets(line, sizeof line, io))
        if (std::sscanf(line, "write_bytes: %lld", &value) == 1)
            break;
    std::fclose(io);
    return value;
}

double CpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

zef::sim::Scenario FullPanel(int meters)
{
    zef::sim::Scenario sc = zef::sim::DefaultScenario(2);
    sc.meters.clear();
    for (int cell = 0; cell < meters; ++cell) {
        zef::sim::ScenarioMeter m;
        m.cell = cell;
        m.serial = 0x520000 + quint32(cell);
        m.model = cell % 2 ? 2 : 1;
        m.version = 0x0113;
        for (int kind = 1; kind <= zef::sim::kArchiveKinds; ++kind) {
            const int capacity = zef::sim::ArchiveDefaultCapacity(kind);
            m.archives[size_t(kind - 1)] = zef::sim::ArchiveFill{capacity, capacity, (cell * 7 + kind * 3) % capacity};
        }
        sc.meters << m;
    }
    return sc;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int meterCount = argc > 1 ? std::clamp(std::atoi(argv[1]), 1, 14) : 14;
    const int waitByte = argc > 2 ? std::clamp(std::atoi(argv[2]), 0, 1000) : 50;
    const bool early = argc <= 3 || std::string(argv[3]) != "silence";

    zef::sim::PanelSimulator simulator(FullPanel(meterCount), 2);
    zef::sim::TcpListener listener(&simulator);
    if (!listener.listen(QHostAddress::LocalHost, 0)) {
        std::fprintf(stderr, "cannot listen: %s\n", qPrintable(listener.errorString()));
        return 1;
    }
    QTemporaryDir tmp;
    const QString folder = tmp.filePath(QStringLiteral("data"));
    QString error;
    if (!zef::EnsureArchiveTables(folder, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    zef::ArchiveStore store;
    store.Open(folder);
    zef::MeterTable meters;
    zef::PanelLink link;
    zef::LinkSettings s;
    s.linkType = zef::LinkType::Tcp;
    s.tcpAddress = QStringLiteral("127.0.0.1");
    s.tcpPort = listener.port();
    s.packWaitByte = waitByte;
    s.earlyAnswer = early;
    s.keepOpen = true;
    link.setSettings(s);

    zef::ArchiveReader reader(link, meters, store);
    zef::ArchiveReadOptions options;
    for (int cell = 0; cell < meterCount; ++cell)
        options.cells << cell;
    options.hourly = true;

    QElapsedTimer wall;
    wall.start();
    const double cpu0 = CpuMs();
    const qint64 kernel0 = KernelWriteBytes();
    const zef::OperationResult result = reader.read(options);
    const double cpu = CpuMs() - cpu0;
    const double wallMs = double(wall.nsecsElapsed()) / 1e6;
    if (!result.isDone()) {
        std::fprintf(stderr, "reading did not complete: %s\n", qPrintable(result.message));
        return 1;
    }
    store.Close();
    const qint64 kernelWritten = KernelWriteBytes() - kernel0;

    const zef::ArchiveReadStats &st = reader.stats();
    int expected = 0;
    for (int cell = 0; cell < meterCount; ++cell)
        for (int kind = 1; kind <= zef::sim::kArchiveKinds; ++kind)
            expected += simulator.memory().ring(cell, kind).count();
    const double floor = double(st.exchanges) * waitByte;
    const qint64 written = store.T_data.BytesWritten();
    const qint64 finalSize = QFileInfo(QDir(folder).filePath(zef::kDataTableName)).size();

    std::printf("%d meters, all five archives full, hourly included; PackWaitByte %d ms, loopback TCP, %s\n",
                meterCount, waitByte, early ? "early completion" : "silence only");
    std::printf("records stored: %d (rings hold %d), pages: %d, exchanges: %d\n", st.records, expected, st.pages,
                st.exchanges);
    std::printf("wall: %.1f s, floor (exchanges x PackWaitByte): %.1f s, ratio %.3f (target <= 1.10)\n", wallMs / 1e3,
                floor / 1e3, floor > 0 ? wallMs / floor : 0.0);
    std::printf("CPU: %.1f ms in all, %.3f ms per page (tool + simulated panel; target <= 2 ms)\n", cpu,
                cpu / std::max(1, st.pages));
    std::printf("data.d: %lld bytes written, final size %lld, ratio %.3f (target <= 1.20)\n", (long long)written,
                (long long)finalSize, finalSize > 0 ? double(written) / double(finalSize) : 0.0);
    std::printf("kernel-counted write bytes: %lld, %.3f x the final data.d (target <= 3; %d syncs of data.d and its "
                "bookkeeping)\n",
                (long long)kernelWritten, finalSize > 0 ? double(kernelWritten) / double(finalSize) : 0.0, st.syncs);
    store.Close();
    for (const QString &table : {QStringLiteral("data.d"), QStringLiteral("vd5.d")}) {
        QFile f(folder + u'/' + table);
        const QByteArray sum = f.open(QIODevice::ReadOnly)
            ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex()
            : QByteArray("unreadable");
        std::printf("%s sha256 %s\n", qPrintable(table), sum.constData());
    }
    const bool met = st.records == expected && (floor == 0 || wallMs <= 1.1 * floor) && cpu / std::max(1, st.pages) <= 2.0
        && written <= 1.2 * double(finalSize) && kernelWritten >= 0 && kernelWritten <= 3 * finalSize;
    std::printf("%s\n", met ? "targets met" : "TARGETS MISSED");
    return met ? 0 : 3;
}
