// Cost of one exchange: a panel's identity read (136-byte answer) from the simulated panel
// over loopback TCP, with the default 50 ms silence that ends an answer. Reports the median
// wall time (against the floor of PackWaitByte plus the transfer) and the CPU time of the
// whole process (tool and simulated panel together) per exchange.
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

    const QByteArray request = zef::PanelReadRequest(0, zef::FnRead, 0, 130);
    if (!link.Transact(request)) {  // opens the link; not measured
        std::fprintf(stderr, "no answer from the simulated panel\n");
        return 1;
    }

    // The transfer alone: the same exchange with no silence to wait for is the floor's
    // second part (send, panel, answer on loopback).
    std::vector<double> transfer, wall, cpu;
    for (int i = 0; i < exchanges; ++i) {
        QElapsedTimer t;
        t.start();
        const double c0 = CpuMs();
        const bool ok = link.Transact(request);
        cpu.push_back(CpuMs() - c0);
        wall.push_back(t.nsecsElapsed() / 1e6);
        if (!ok || link.rxBuffer().size() != 136) {
            std::fprintf(stderr, "exchange %d failed\n", i);
            return 1;
        }
    }
    {
        zef::LinkSettings quick = s;
        quick.packWaitByte = 0;
        link.setSettings(quick);
        for (int i = 0; i < exchanges; ++i) {
            QElapsedTimer t;
            t.start();
            link.Transact(request);
            transfer.push_back(t.nsecsElapsed() / 1e6);
        }
    }

    const double floor = kWaitByte + Median(transfer);
    const double medianWall = Median(wall);
    const double medianCpu = Median(cpu);
    std::printf("exchanges: %d, PackWaitByte %d ms, identity read (136-byte answer) over loopback TCP\n", exchanges,
                kWaitByte);
    std::printf("median transfer (no silence wait): %.3f ms\n", Median(transfer));
    std::printf("median wall per exchange: %.3f ms  (floor %.3f ms, ratio %.3f, target <= 1.10)\n", medianWall, floor,
                medianWall / floor);
    std::printf("median CPU per exchange (tool + simulated panel): %.3f ms  (target <= 2 ms)\n", medianCpu);
    const bool met = medianWall <= 1.1 * floor && medianCpu <= 2.0;
    std::printf("%s\n", met ? "targets met" : "TARGETS MISSED");
    return met ? 0 : 3;
}
