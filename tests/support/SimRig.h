#pragma once
// The simulated panel a test works against, and a PanelLink that reaches it:
//   - InProcess: straight into the simulator through SimTransport, without sockets; `pass`
//     and `alter` stage a line that loses or damages frames;
//   - Tcp, Broker: over a loopback listener speaking bare frames (a panel's own network port)
//     or broker envelopes (the broker and the panel behind it).
// The zefctl tests use the listener only: zefctlArgs() names it on zefctl's command line.
//
//   SimRig rig{TwoMeters(), 7, {.way = SimWay::Tcp, .packTimer = 300}};
//   ASSERT_TRUE(rig.link.Transact(PanelReadRequest(0, FnRead, 0, 130)));

#include "link/LinkSettings.h"
#include "link/PanelLink.h"
#include "sim/PanelSimulator.h"
#include "sim/Scenario.h"
#include "sim/TcpListener.h"
#include "support/SimTransport.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace zef::test {

enum class SimWay { InProcess, Tcp, Broker };

// How the rig's link reaches the panel and its timing: a fast line unless a test asks otherwise.
struct SimLink {
    SimWay way = SimWay::InProcess;
    int packTimer = 150;
    int packWaitByte = 5;
    int packPovt = 0;  // 0: the link's own default
    bool keepOpen = false;
};

// zefctl's options that reach a listener on this machine (the broker's panel by its number).
inline QStringList ZefCtlLinkArgs(const sim::TcpListener &listener, quint32 panelId = 1)
{
    const QString port = QString::number(listener.port());
    if (listener.framing() == sim::Framing::Broker)
        return {QStringLiteral("--link"),        QStringLiteral("broker"), QStringLiteral("--broker-host"),
                QStringLiteral("127.0.0.1"),     QStringLiteral("--broker-port"), port,
                QStringLiteral("--panel-id"),    QString::number(panelId)};
    return {QStringLiteral("--link"), QStringLiteral("tcp"), QStringLiteral("--host"), QStringLiteral("127.0.0.1"),
            QStringLiteral("--tcp-port"), port};
}

// The simulated panel on a free loopback port: bare frames (Tcp) or broker envelopes (Broker).
inline std::unique_ptr<sim::TcpListener> Listen(sim::PanelSimulator &panel, SimWay way)
{
    auto listener = way == SimWay::Broker ? std::make_unique<sim::BrokerListener>(&panel)
                                          : std::make_unique<sim::TcpListener>(&panel);
    if (!listener->listen(QHostAddress::LocalHost, 0))
        ADD_FAILURE() << "the simulated panel does not listen: " << listener->errorString().toStdString();
    return listener;
}

// Points link settings at a listener on this machine (the broker's panel by its number).
inline void Aim(LinkSettings &s, const sim::TcpListener &listener, quint32 panelId = 1)
{
    if (listener.framing() == sim::Framing::Broker) {
        s.linkType = LinkType::Broker;
        s.broker.Address = QStringLiteral("127.0.0.1");
        s.broker.TcpPort = listener.port();
        s.broker.PanelId = qint32(panelId);
    } else {
        s.linkType = LinkType::Tcp;
        s.tcpAddress = QStringLiteral("127.0.0.1");
        s.tcpPort = listener.port();
    }
}

class SimRig {
public:
    std::unique_ptr<sim::PanelSimulator> simulator;
    std::unique_ptr<sim::TcpListener> listener;  // Tcp and Broker
    PanelLink link;
    QPointer<SimTransport> transport;  // InProcess: the transport of the latest opening
    // InProcess: frames for which this returns false get no answer (a line that loses them).
    std::function<bool(const QByteArray &frame)> pass;
    // InProcess: changes the simulator's answer before it arrives (a damaged line).
    std::function<QByteArray(const QByteArray &frame, const QByteArray &answer)> alter;
    QList<QByteArray> sent;  // every frame as the link sent it, each try

    explicit SimRig(const sim::Scenario &scenario = sim::DefaultScenario(3), quint64 seed = 3, SimLink how = {})
        : m_how(how)
    {
        QObject::connect(&link, &PanelLink::frameSent, [this](const QByteArray &frame) { sent << frame; });
        if (m_how.way == SimWay::InProcess) {
            link.setTransportFactory([this](const LinkSettings &) {
                auto t = std::make_unique<SimTransport>(simulator.get());
                t->pass = [this](const QByteArray &frame) { return !pass || pass(frame); };
                t->alter = [this](const QByteArray &frame, const QByteArray &answer) {
                    return alter ? alter(frame, answer) : answer;
                };
                transport = t.get();
                return t;
            });
        }
        replacePanel(scenario, seed);
        link.setSettings(settings());
    }

    // Another panel in the place of the first (a firmware or a scenario the test changes to):
    // the link is closed, and a listener starts anew on a port of its own. The link keeps
    // its timing.
    void replacePanel(const sim::Scenario &scenario, quint64 seed)
    {
        if (link.isLinkOpen())
            link.CloseLink();
        listener.reset();
        simulator = std::make_unique<sim::PanelSimulator>(scenario, seed);
        if (m_how.way != SimWay::InProcess)
            listener = Listen(*simulator, m_how.way);
        LinkSettings s = link.settings();
        aim(s);
        link.setSettings(s);
    }

    // Settings with the rig's timing that reach the panel it holds now.
    LinkSettings settings() const
    {
        LinkSettings s;
        s.packTimer = m_how.packTimer;
        s.packWaitByte = m_how.packWaitByte;
        if (m_how.packPovt > 0)
            s.packPovt = m_how.packPovt;
        s.keepOpen = m_how.keepOpen;
        aim(s);
        return s;
    }

    // zefctl's options that reach the rig's listener.
    QStringList zefctlArgs() const { return ZefCtlLinkArgs(*listener, simulator->brokerId()); }

private:
    // Points the settings at the panel the rig holds now.
    void aim(LinkSettings &s) const
    {
        if (listener)
            Aim(s, *listener, simulator->brokerId());
        else
            s.linkType = LinkType::Tcp;  // SimTransport stands in for the socket
    }

    SimLink m_how;
};

} // namespace zef::test
