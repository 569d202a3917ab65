// What one tick of the meter console costs once the meter is known: the display poll, from a
// simulated meter of each answer dialect, over loopback TCP with the default 50 ms silence that
// ends an answer of unknown length. After the first tick the answer's length is learned, so a
// tick completes as soon as the answer is whole: its wall time is its transfer time and the
// CPU of tool and simulated panel together. A meter whose answers never check needs the same
// answer twice (two exchanges a tick).
//
// Reported per dialect: bytes on the line per tick (requests and answers), their transfer time
// at 9600 baud (10 bits a byte) for a sense of the field, and over loopback (transfer time
// ~0) the median and maximum wall time and the CPU per tick (target: wall <= 1.1 x transfer +
// CPU, CPU <= 1 ms).
//
// Usage: bench_console_tick [TICKS]   (default 200)
#include "link/PanelLink.h"
#include "meter/MeterConsole.h"
#include "meter/MeterSession.h"
#include "sim/PanelSimulator.h"
#include "sim/TcpListener.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

double CpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

double Percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int ticks = argc > 1 ? std::max(10, std::atoi(argv[1])) : 200;
    const struct {
        const char *name;
        zef::sim::MeterDialect dialect;
    } dialects[] = {{"exact", zef::sim::MeterDialect::Exact},
                    {"padded16", zef::sim::MeterDialect::Padded16},
                    {"long", zef::sim::MeterDialect::Long},
                    {"nocheck", zef::sim::MeterDialect::NoCheck}};
    std::printf("display poll after the first tick, %d ticks, loopback TCP, PackWaitByte 50 ms\n", ticks);
    std::printf("%-9s %6s %12s %10s %10s %10s %8s\n", "dialect", "bytes", "9600 Bd ms", "wall med", "wall max",
                "CPU/tick", "frames");
    for (const auto &d : dialects) {
        zef::sim::Scenario sc = zef::sim::DefaultScenario(1);
        sc.meters.clear();
        zef::sim::ScenarioMeter m;
        m.cell = 0;
        m.serial = 0x12345;
        m.model = 1;
        m.dialect = d.dialect;
        sc.meters << m;
        zef::sim::PanelSimulator simulator(sc, 1);
        zef::sim::TcpListener listener(&simulator);
        if (!listener.listen(QHostAddress::LocalHost, 0))
            return 1;
        zef::PanelLink link;
        zef::LinkSettings s;
        s.linkType = zef::LinkType::Tcp;
        s.tcpAddress = QStringLiteral("127.0.0.1");
        s.tcpPort = listener.port();
        s.keepOpen = true;
        link.setSettings(s);
        qint64 bytes = 0;
        int frames = 0;
        QObject::connect(&link, &zef::PanelLink::frameSent, [&](const QByteArray &f) {
            bytes += f.size();
            ++frames;
        });
        QObject::connect(&link, &zef::PanelLink::answerReceived, [&](const QByteArray &a) { bytes += a.size(); });
        QObject::connect(&link, &zef::PanelLink::noiseReceived, [&](const QByteArray &a) { bytes += a.size(); });
        zef::MeterSession session(link);
        session.open(0x12345);
        session.console().stop();
        session.console().setMode(zef::MeterConsole::DisplayMode);
        // The identity and the first display answer: the lengths are learned.
        session.console().tick();
        session.console().tick();
        bytes = 0;
        frames = 0;
        std::vector<double> wall;
        const double cpu0 = CpuMs();
        for (int i = 0; i < ticks; ++i) {
            QElapsedTimer t;
            t.start();
            session.console().tick();
            wall.push_back(double(t.nsecsElapsed()) / 1e6);
        }
        const double cpu = (CpuMs() - cpu0) / ticks;
        const double perTick = double(bytes) / ticks;
        std::printf("%-9s %6.1f %12.1f %10.3f %10.3f %10.3f %8.2f\n", d.name, perTick, perTick * 10 / 9.6,
                    Percentile(wall, 0.5), Percentile(wall, 1.0), cpu, double(frames) / ticks);
    }
    return 0;
}
