// Transact over real sockets and a pseudo-terminal to the simulated panel: the identity read
// of a connect comes back whole over every transport.
#include "link/Bytes.h"
#include "link/Frames.h"
#include "link/PanelLink.h"
#include "sim/PanelSimulator.h"
#include "sim/PtyListener.h"
#include "sim/TcpListener.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QElapsedTimer>
#include <QTemporaryDir>

using namespace zef;

namespace {

class LinkEndToEnd : public ::testing::Test {
protected:
    sim::PanelSimulator simulator{sim::DefaultScenario(3), 3};
    PanelLink link;
    QStringList status;
    QList<QByteArray> logged;

    void SetUp() override
    {
        QObject::connect(&link, &PanelLink::linkStatus, [this](const QString &t) { status << t; });
        QObject::connect(&link, &PanelLink::frameSent, [this](const QByteArray &f) { logged << f; });
        QObject::connect(&link, &PanelLink::answerReceived, [this](const QByteArray &f) { logged << f; });
    }

    LinkSettings base() const
    {
        LinkSettings s;
        s.packTimer = 1000;
        s.packWaitByte = 30;
        s.packPovt = 2;
        return s;
    }

    // The identity read of a connect: 130 bytes of the settings block, 136 in the answer.
    void expectIdentity()
    {
        const QByteArray request = PanelReadRequest(0, FnRead, 0, 130);
        ASSERT_TRUE(link.Transact(request));
        const QByteArray &answer = link.rxBuffer();
        ASSERT_EQ(answer.size(), 136);
        EXPECT_TRUE(IsReadAnswer(answer, FnRead, 130));
        EXPECT_EQ(Crc16Value(answer), 0);  // the answer carries its own good CRC
        EXPECT_EQ(U32At(answer, 4), simulator.memory().serial());
        EXPECT_EQ(logged, (QList<QByteArray>{request, answer}));
    }
};

} // namespace

TEST_F(LinkEndToEnd, OverTcp)
{
    sim::TcpListener listener(&simulator);
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost, 0)) << qPrintable(listener.errorString());
    LinkSettings s = base();
    s.linkType = LinkType::Tcp;
    s.tcpAddress = QStringLiteral("127.0.0.1");
    s.tcpPort = listener.port();
    link.setSettings(s);
    expectIdentity();
    EXPECT_EQ(status.first(), QStringLiteral("Соединение 127.0.0.1 открыто"));
}

TEST_F(LinkEndToEnd, OverTheBroker)
{
    simulator.setBrokerId(42);
    sim::BrokerListener listener(&simulator);
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost, 0)) << qPrintable(listener.errorString());
    LinkSettings s = base();
    s.linkType = LinkType::Broker;
    s.broker.Address = QStringLiteral("127.0.0.1");
    s.broker.TcpPort = listener.port();
    s.broker.PanelId = 42;
    s.tcpAddress = QStringLiteral("192.168.7.7");  // the TCP link's own address plays no part
    link.setSettings(s);
    expectIdentity();  // the log holds the bare frames, not the envelopes

    // Another panel number behind the same broker is silent.
    s.broker.PanelId = 43;
    s.packTimer = 200;
    link.CloseLink();
    link.setSettings(s);
    EXPECT_FALSE(link.Transact(PanelReadRequest(0, FnRead, 0, 130)));
}

TEST_F(LinkEndToEnd, OverASerialPortOnAPseudoTerminal)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    sim::PtyListener pty(&simulator);
    ASSERT_TRUE(pty.open(dir.filePath(QStringLiteral("ttyZEF")))) << qPrintable(pty.errorString());
    LinkSettings s = base();
    s.linkType = LinkType::Serial;
    s.serialPort = pty.linkPath();
    s.baudRate = QStringLiteral("9600");
    link.setSettings(s);
    expectIdentity();
    EXPECT_EQ(status.first(), QStringLiteral("Открытие ") + pty.linkPath() + QStringLiteral("..."));
    EXPECT_EQ(status.at(1), pty.linkPath() + QStringLiteral(" открыт"));
}

TEST_F(LinkEndToEnd, SplitAnswersAreJoinedAndDroppedOnesRetried)
{
    sim::TcpListener listener(&simulator);
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost, 0));
    LinkSettings s = base();
    s.linkType = LinkType::Tcp;
    s.tcpAddress = QStringLiteral("127.0.0.1");
    s.tcpPort = listener.port();
    s.packTimer = 300;
    s.packWaitByte = 80;
    link.setSettings(s);

    sim::Faults split;
    split.splitGapMs = 20;  // well inside the silence that ends an answer
    simulator.setFaults(split);
    ASSERT_TRUE(link.Transact(PanelReadRequest(0, FnRead, 0, 130)));
    EXPECT_EQ(link.rxBuffer().size(), 136);

    sim::Faults drop;
    drop.dropEvery = 2;  // every second request is lost: the second try gets it
    simulator.setFaults(drop);
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(link.Transact(PanelReadRequest(0, FnReadInfo, 0, 38))) << i;
        EXPECT_TRUE(IsReadAnswer(link.rxBuffer(), FnReadInfo, 38)) << i;
    }
}

TEST_F(LinkEndToEnd, NobodyListeningFailsWithoutSending)
{
    LinkSettings s = base();
    s.linkType = LinkType::Tcp;
    s.tcpAddress = QStringLiteral("127.0.0.1");
    s.tcpPort = 1;  // nothing listens there
    link.setSettings(s);
    EXPECT_FALSE(link.Transact(PanelReadRequest(0, FnRead, 0, 130)));
    EXPECT_TRUE(logged.isEmpty());
    EXPECT_EQ(status.last(), QStringLiteral("Ошибка открытия 127.0.0.1"));
}

TEST_F(LinkEndToEnd, BluetoothWithoutAnAdapterSaysSoAtOnce)
{
    LinkSettings s = base();
    s.linkType = LinkType::Bluetooth;
    s.bluetoothAddress = QStringLiteral("00:11:22:33:44:55");
    s.bluetoothName = QStringLiteral("ZEF-BT");
    link.setSettings(s);
    QStringList problems;
    QObject::connect(&link, &PanelLink::linkProblem, [&](const QString &t) { problems << t; });
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(link.Transact(PanelReadRequest(0, FnRead, 0, 130)));
    EXPECT_LT(clock.elapsed(), 3000);
    EXPECT_EQ(status.first(), QStringLiteral("Подключение к ZEF-BT"));
    EXPECT_EQ(status.last(), QStringLiteral("Ошибка подключения к ZEF-BT"));
}
