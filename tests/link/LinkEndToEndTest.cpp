// Transact over real sockets and a pseudo-terminal to the simulated panel: the identity read
// of a connect comes back whole over every transport; answers end on their length, damaged,
// late and trailing bytes are never taken for an answer, and a cancel ends a long exchange.
#include "archives/ArchiveReader.h"
#include "archives/ArchiveStore.h"
#include "link/AnswerRule.h"
#include "link/Bytes.h"
#include "link/Frames.h"
#include "link/PanelLink.h"
#include "panel/ConnectSequence.h"
#include "panel/MeterTable.h"
#include "panel/PanelState.h"
#include "sim/PanelSimulator.h"
#include "sim/PtyListener.h"
#include "sim/TcpListener.h"
#include "support/SimRig.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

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
    const auto listener = test::Listen(simulator, test::SimWay::Tcp);
    LinkSettings s = base();
    test::Aim(s, *listener);
    link.setSettings(s);
    expectIdentity();
    EXPECT_EQ(status.first(), QStringLiteral("Соединение 127.0.0.1 открыто"));
}

TEST_F(LinkEndToEnd, OverTheBroker)
{
    simulator.setBrokerId(42);
    const auto listener = test::Listen(simulator, test::SimWay::Broker);
    LinkSettings s = base();
    test::Aim(s, *listener, 42);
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
    const auto listener = test::Listen(simulator, test::SimWay::Tcp);
    LinkSettings s = base();
    test::Aim(s, *listener);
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
    // The reason reaches the user: the socket's own disconnection while it is aborted does
    // not stand in for the error.
    ASSERT_EQ(problems.size(), 1) << qPrintable(problems.join(u'|'));
    EXPECT_TRUE(problems[0].startsWith(QStringLiteral("Ошибка подключения к ZEF-BT (00:11:22:33:44:55): ")))
        << qPrintable(problems[0]);
    EXPECT_FALSE(status.contains(QStringLiteral("Устройство ZEF-BT отключено")));
}

namespace {

enum class Way { Tcp, Broker, Pty };

const char *Name(Way way)
{
    switch (way) {
    case Way::Tcp:
        return "tcp";
    case Way::Broker:
        return "broker";
    case Way::Pty:
        return "pty";
    }
    return "";
}

// The simulated panel behind one kind of listener, and link settings that reach it.
struct FarEnd {
    std::unique_ptr<sim::TcpListener> tcp;
    std::unique_ptr<sim::PtyListener> pty;
    QTemporaryDir dir;
    LinkSettings settings;

    FarEnd(sim::PanelSimulator &simulator, Way way, LinkSettings base)
        : settings(base)
    {
        switch (way) {
        case Way::Tcp:
        case Way::Broker:
            tcp = test::Listen(simulator, way == Way::Tcp ? test::SimWay::Tcp : test::SimWay::Broker);
            test::Aim(settings, *tcp, simulator.brokerId());
            break;
        case Way::Pty:
            pty = std::make_unique<sim::PtyListener>(&simulator);
            EXPECT_TRUE(pty->open(dir.filePath(QStringLiteral("ttyZEF")))) << qPrintable(pty->errorString());
            settings.linkType = LinkType::Serial;
            settings.serialPort = pty->linkPath();
            break;
        }
    }
};

// Reads of the meter list's cells: answers of one length whose data tell them apart.
QByteArray CellRead(int cell)
{
    return PanelReadRequest(0, FnRead, 0x1000 + 128 * quint32(cell), 128);
}

} // namespace

TEST_F(LinkEndToEnd, AnAnswerEndsOnItsLengthOverEveryTransport)
{
    sim::Faults split;
    split.splitGapMs = 30;
    simulator.setFaults(split);
    for (Way way : {Way::Tcp, Way::Broker, Way::Pty}) {
        LinkSettings s = base();
        s.packWaitByte = 999;
        s.packTimer = 5000;
        FarEnd end(simulator, way, s);
        link.setSettings(end.settings);
        for (const bool early : {true, false}) {
            link.mutableSettings().earlyAnswer = early;
            QElapsedTimer clock;
            clock.start();
            ASSERT_TRUE(link.Transact(PanelReadRequest(0, FnRead, 0, 130), PanelReadAnswer(0, FnRead, 130)))
                << Name(way) << early;
            const qint64 took = clock.elapsed();
            EXPECT_EQ(U32At(link.rxBuffer(), 4), simulator.memory().serial()) << Name(way);
            if (early)
                EXPECT_LT(took, 700) << Name(way) << ": the two halves, not the 999 ms silence";
            else
                EXPECT_GE(took, 30 + 999) << Name(way);
        }
        link.CloseLink();
    }
}

TEST_F(LinkEndToEnd, TrailingDamagedAndLateAnswersAreNeverTakenForAnAnswer)
{
    // What each cell read must give: the panel's cell as it is.
    QList<QByteArray> expected;
    for (int cell = 0; cell < 4; ++cell) {
        QByteArray answer;
        ASSERT_TRUE(simulator.handleFrame(CellRead(cell), answer));
        expected << answer;
    }
    // Answers that always come after PackTimer are never taken: every exchange fails.
    const struct {
        const char *what;
        sim::Faults faults;
        int packTimer;
        bool answered;
    } cases[] = {
        {"trailing bytes", sim::Faults{0, 0, 0, 0, 3}, 1000, true},
        {"every third answer damaged", sim::Faults{0, 0, 0, 3, 0}, 1000, true},
        {"answers after PackTimer", sim::Faults{0, 230, 0, 0, 0}, 200, false},
    };
    for (const auto &c : cases) {
        for (Way way : {Way::Tcp, Way::Broker, Way::Pty}) {
            SCOPED_TRACE(std::string(c.what) + " over " + Name(way));
            LinkSettings s = base();
            s.packTimer = c.packTimer;
            s.packPovt = 2;
            FarEnd end(simulator, way, s);
            link.setSettings(end.settings);
            simulator.setFaults(c.faults);
            logged.clear();
            const int late = link.lateAnswerCount();
            for (int round = 0; round < (c.answered ? 2 : 1); ++round) {
                for (int cell = 0; cell < (c.answered ? 4 : 2); ++cell) {
                    ASSERT_EQ(link.Transact(CellRead(cell), PanelReadAnswer(0, FnRead, 128)), c.answered) << cell;
                    if (c.answered) {
                        EXPECT_EQ(link.rxBuffer(), expected.at(cell)) << cell;
                    }
                }
            }
            if (!c.answered) {
                EXPECT_GE(link.lateAnswerCount(), late + 2);
            }
            simulator.setFaults({});
            link.CloseLink();
        }
    }
}

TEST_F(LinkEndToEnd, CancelEndsANineSecondExchangeAtOnce)
{
    // A broker link with a wrong panel number: every try waits out PackTimer 3000 three times.
    // "Отмена" while connecting and "Отменить чтение" end the exchange under way at once.
    simulator.setBrokerId(42);
    LinkSettings s = base();
    s.packTimer = 3000;
    s.packPovt = 3;
    FarEnd end(simulator, Way::Broker, s);
    end.settings.broker.PanelId = 41;
    link.setSettings(end.settings);

    // A cancelled try may still be answered: the next exchange first waits for a quiet line.
    // What counts is how soon the cancel ends the exchange.
    QElapsedTimer clock;
    qint64 cancelledAt = 0;
    auto cancelSoonAfterTheFirstFrame = [&](std::function<void()> cancel) {
        QObject::connect(&link, &PanelLink::frameSent, &link, [&, cancel] {
            QTimer::singleShot(200, [&, cancel] {
                cancelledAt = clock.elapsed();
                cancel();
            });
        }, Qt::SingleShotConnection);
    };

    cancelSoonAfterTheFirstFrame([this] { link.cancelExchange(); });
    clock.start();
    EXPECT_FALSE(link.Transact(PanelReadRequest(0, FnRead, 0, 130), PanelReadAnswer(0, FnRead, 130)));
    EXPECT_LT(clock.elapsed() - cancelledAt, 1500);

    PanelState panel;
    MeterTable meters;
    ConnectSequence sequence(link, panel, meters, nullptr);
    cancelSoonAfterTheFirstFrame([&sequence] { sequence.cancel(); });
    clock.restart();
    EXPECT_TRUE(sequence.exec().isCancelled());
    EXPECT_LT(clock.elapsed() - cancelledAt, 1500);

    QTemporaryDir data;
    QString error;
    ASSERT_TRUE(EnsureArchiveTables(data.path(), &error)) << qPrintable(error);
    ArchiveStore store;
    store.Open(data.path());
    ArchiveReader reader(link, meters, store);
    cancelSoonAfterTheFirstFrame([&reader] { reader.cancel(); });
    clock.restart();
    EXPECT_EQ(reader.read({{0, 1, 2}, true, false}).outcome, OperationOutcome::Cancelled);
    EXPECT_LT(clock.elapsed() - cancelledAt, 1500);
    store.Close();
}

TEST_F(LinkEndToEnd, ConnectingToNothingNamesTheFarEndAndTheReason)
{
    LinkSettings s = base();
    s.linkType = LinkType::Tcp;
    s.tcpAddress = QStringLiteral("127.0.0.1");
    s.tcpPort = 1;  // nothing listens there
    link.setSettings(s);
    QStringList problems;
    QObject::connect(&link, &PanelLink::linkProblem, [&](const QString &t) { problems << t; });
    EXPECT_FALSE(link.Transact(PanelReadRequest(0, FnRead, 0, 130)));
    EXPECT_EQ(problems, QStringList{QStringLiteral("Ошибка открытия 127.0.0.1:1: в соединении отказано")});
    EXPECT_EQ(status.last(), QStringLiteral("Ошибка открытия 127.0.0.1"));
}
