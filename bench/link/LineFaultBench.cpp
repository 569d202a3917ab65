// What a line that loses answers costs a reading. The second-generation panel of
// sim/scenarios/gen2.json (14 meters; the hourly archive left out, as a service engineer
// usually reads it) is read from the simulated panel over loopback TCP, once undisturbed and
// then with every third request lost on the line (the panel never sees it). Each lost answer
// costs its try's PackTimer and the quiet time before the retry; the figure is the disturbed
// reading's wall time against undisturbed time + lost answers × (PackTimer + quiet time)
// (target ≤ 1.2). Both readings must store the same bytes.
//
// Beside it, what reconnecting the TCP link costs (close, connect, one read), the flush a TCP
// link could use instead of the quiet time.
//
// Usage: bench_line_faults [RUNS] [PACKTIMER_MS] [DROP_EVERY]   (defaults 3, 1000, 3)
#include "archives/ArchiveReader.h"
#include "archives/ArchiveStore.h"
#include "link/AnswerRule.h"
#include "link/Frames.h"
#include "link/PanelLink.h"
#include "panel/MeterTable.h"
#include "sim/PanelSimulator.h"
#include "sim/Scenario.h"
#include "sim/TcpListener.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

struct Reading {
    double wallMs = 0;
    int exchanges = 0;
    int records = 0;
    quint64 lost = 0;
    int quietMs = 0;
    QByteArray digest;
    bool done = false;
};

QByteArray FileDigest(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex().left(16);
}

zef::LinkSettings Settings(quint16 port, int packTimer)
{
    zef::LinkSettings s;
    s.linkType = zef::LinkType::Tcp;
    s.tcpAddress = QStringLiteral("127.0.0.1");
    s.tcpPort = port;
    s.packTimer = packTimer;
    s.packWaitByte = 50;
    s.packPovt = 2;
    s.keepOpen = true;
    return s;
}

Reading Read(zef::sim::PanelSimulator &simulator, quint16 port, int packTimer, int dropEvery)
{
    zef::sim::Faults faults;
    faults.dropEvery = dropEvery;
    simulator.setFaults(faults);
    const quint64 requests0 = simulator.requestCount();
    const quint64 answers0 = simulator.answerCount();

    QTemporaryDir tmp;
    const QString folder = tmp.filePath(QStringLiteral("data"));
    QString error;
    if (!zef::EnsureArchiveTables(folder, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return {};
    }
    zef::ArchiveStore store;
    store.Open(folder);
    zef::MeterTable meters;
    zef::PanelLink link;
    link.setSettings(Settings(port, packTimer));
    zef::ArchiveReader reader(link, meters, store);
    zef::ArchiveReadOptions options;
    for (int cell = 0; cell < zef::kMeterCells; ++cell)
        options.cells << cell;
    QElapsedTimer wall;
    wall.start();
    const zef::OperationResult result = reader.read(options);
    Reading r;
    r.wallMs = double(wall.nsecsElapsed()) / 1e6;
    r.done = result.isDone();
    if (!r.done)
        std::fprintf(stderr, "reading failed: %s\n", qPrintable(result.message));
    r.exchanges = reader.stats().exchanges;
    r.records = reader.stats().records;
    r.lost = (simulator.requestCount() - requests0) - (simulator.answerCount() - answers0);
    r.quietMs = link.quietTimeMs();
    store.Close();
    r.digest = FileDigest(QDir(folder).filePath(zef::kDataTableName));
    simulator.setFaults({});
    return r;
}

// Median wall time of closing the TCP link, connecting again and reading the identity block.
double ReconnectMs(quint16 port, int rounds)
{
    zef::PanelLink link;
    link.setSettings(Settings(port, 1000));
    const QByteArray request = zef::PanelReadRequest(0, zef::FnRead, 0, 130);
    const zef::AnswerRule rule = zef::PanelReadAnswer(0, zef::FnRead, 130);
    link.Transact(request, rule);
    std::vector<double> ms;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer t;
        t.start();
        link.CloseLink();
        if (!link.Transact(request, rule))
            return -1;
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::clamp(std::atoi(argv[1]), 1, 20) : 3;
    const int packTimer = argc > 2 ? std::clamp(std::atoi(argv[2]), 50, 10000) : 1000;
    const int dropEvery = argc > 3 ? std::clamp(std::atoi(argv[3]), 2, 1000) : 3;

    QString error;
    const std::optional<zef::sim::Scenario> scenario =
        zef::sim::LoadScenario(QStringLiteral(ZEF_SOURCE_DIR "/sim/scenarios/gen2.json"), 0, &error);
    if (!scenario) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    zef::sim::PanelSimulator simulator(*scenario, 0);
    zef::sim::TcpListener listener(&simulator);
    if (!listener.listen(QHostAddress::LocalHost, 0)) {
        std::fprintf(stderr, "cannot listen: %s\n", qPrintable(listener.errorString()));
        return 1;
    }

    std::printf("gen2.json, 14 meters, hourly left out; PackTimer %d ms, PackWaitByte 50 ms, PackPovt 2, "
                "loopback TCP; every %d. request lost\n",
                packTimer, dropEvery);
    std::vector<double> clean, disturbed, ratios;
    for (int run = 0; run < runs; ++run) {
        const Reading a = Read(simulator, listener.port(), packTimer, 0);
        const Reading b = Read(simulator, listener.port(), packTimer, dropEvery);
        if (!a.done || !b.done)
            return 1;
        const double expected = a.wallMs + double(b.lost) * double(packTimer + b.quietMs);
        const double ratio = b.wallMs / expected;
        clean.push_back(a.wallMs);
        disturbed.push_back(b.wallMs);
        ratios.push_back(ratio);
        std::printf("run %d: undisturbed %.2f s (%d exchanges, %d records); disturbed %.1f s (%d exchanges, "
                    "%llu lost, quiet time %d ms); expected %.1f s; ratio %.3f; same bytes: %s\n",
                    run + 1, a.wallMs / 1e3, a.exchanges, a.records, b.wallMs / 1e3, b.exchanges,
                    (unsigned long long)b.lost, b.quietMs, expected / 1e3, ratio,
                    a.digest == b.digest ? "yes" : "NO");
        if (a.digest != b.digest)
            return 1;
    }
    std::sort(ratios.begin(), ratios.end());
    std::printf("undisturbed median %.2f s; disturbed min %.1f median %.1f max %.1f s; ratio min %.3f median %.3f "
                "max %.3f (target <= 1.2)\n",
                Median(clean) / 1e3, *std::min_element(disturbed.begin(), disturbed.end()) / 1e3,
                Median(disturbed) / 1e3, *std::max_element(disturbed.begin(), disturbed.end()) / 1e3, ratios.front(),
                Median(ratios), ratios.back());
    std::printf("reconnect (close, connect, one read): median %.2f ms over 50\n", ReconnectMs(listener.port(), 50));
    return 0;
}
