// Cost of one exchange: a panel's identity read (136-byte answer) from the simulated panel
// over loopback TCP with the default 50 ms silence that ends an answer, once ended by the
// silence only (EarlyAnswer off) and once ended as soon as it is whole and checks (early
// completion). Reports the median wall time of each against its floor (silence only:
// PackWaitByte plus the transfer; early: the transfer), and the CPU time of the whole process
// (tool and simulated panel together) per exchange.
//
// Usage: bench_transact [EXCHANGES]   (default 100)
#include "link/AnswerRule.h"
#include "link/Frames.h"
#include "link/PanelLink.h"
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

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double Percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

struct Timing {
    std::vector<double> wall;
    std::vector<double> cpu;
};

// `exchanges` identity reads with the link's current settings; empty when one failed.
Timing Measure(zef::PanelLink &link, int exchanges)
{
    const QByteArray request = zef::PanelReadRequest(0, zef::FnRead, 0, 130);
    const zef::AnswerRule rule = zef::PanelReadAnswer(0, zef::FnRead, 130);
    Timing t;
    for (int i = 0; i < exchanges; ++i) {
        QElapsedTimer clock;
        clock.start();
        const double c0 = CpuMs();
        const bool ok = link.Transact(request, rule);
        t.cpu.push_back(CpuMs() - c0);
        t.wall.push_back(double(clock.nsecsElapsed()) / 1e6);
        if (!ok || link.rxBuffer().size() != 136) {
            std::fprintf(stderr, "exchange %d failed\n", i);
            return {};
        }
    }
    return t;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int exchanges = argc > 1 ? std::max(10, std::atoi(argv[1])) : 100;
    constexpr int kWaitByte = 50;

    zef::sim::PanelSimulator simulator(zef::sim::DefaultScenario(1), 1);
    zef::sim::TcpListener listener(&simulator);
    if (!listener.listen(QHostAddress::LocalHost, 0)) {
        std::fprintf(stderr, "cannot listen: %s\n", qPrintable(listener.errorString()));
        return 1;
    }
    zef::PanelLink link;
    zef::LinkSettings s;
    s.linkType = zef::LinkType::Tcp;
    s.tcpAddress = QStringLiteral("127.0.0.1");
    s.tcpPort = listener.port();
    s.packWaitByte = kWaitByte;
    s.keepOpen = true;
    link.setSettings(s);
    if (Measure(link, 1).wall.empty()) {  // opens the link; not measured
        std::fprintf(stderr, "no answer from the simulated panel\n");
        return 1;
    }

    auto with = [&](bool early, int waitByte) {
        zef::LinkSettings changed = s;
        changed.earlyAnswer = early;
        changed.packWaitByte = waitByte;
        link.setSettings(changed);
        return Measure(link, exchanges);
    };
    // The transfer alone: no silence to wait for (send, panel, answer on loopback).
    const Timing transfer = with(false, 0);
    const Timing silence = with(false, kWaitByte);
    const Timing early = with(true, kWaitByte);
    if (transfer.wall.empty() || silence.wall.empty() || early.wall.empty())
        return 1;

    const double transferMs = Median(transfer.wall);
    const double silenceFloor = kWaitByte + transferMs;
    const double silenceMs = Median(silence.wall);
    const double earlyMs = Median(early.wall);
    std::printf("exchanges: %d each, PackWaitByte %d ms, identity read (136-byte answer) over loopback TCP\n",
                exchanges, kWaitByte);
    std::printf("median transfer (no silence wait): %.3f ms (90th percentile %.3f)\n", transferMs,
                Percentile(transfer.wall, 0.9));
    std::printf("silence only:     median wall %.3f ms (90th %.3f), floor %.3f ms, ratio %.3f (target <= 1.10); "
                "median CPU %.3f ms\n",
                silenceMs, Percentile(silence.wall, 0.9), silenceFloor, silenceMs / silenceFloor,
                Median(silence.cpu));
    std::printf("early completion: median wall %.3f ms (90th %.3f), floor %.3f ms (the transfer), ratio %.3f "
                "(target <= 1.50); median CPU %.3f ms\n",
                earlyMs, Percentile(early.wall, 0.9), transferMs, earlyMs / transferMs, Median(early.cpu));
    std::printf("early completion is %.1f x faster per exchange\n", silenceMs / earlyMs);
    std::printf("(CPU targets: <= 2 ms per exchange, tool + simulated panel)\n");
    const bool met = silenceMs <= 1.1 * silenceFloor && earlyMs <= 1.5 * transferMs + 0.05
        && Median(silence.cpu) <= 2.0 && Median(early.cpu) <= 2.0;
    std::printf("%s\n", met ? "targets met" : "TARGETS MISSED");
    return met ? 0 : 3;
}
