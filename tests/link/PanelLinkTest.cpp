// The exchange engine's rules, driven through a scripted transport.
#include "link/BrokerEnvelope.h"
#include "link/Frames.h"
#include "link/PanelLink.h"
#include "support/FakeTransport.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

using namespace zef;
using zef::test::FakeTransport;
using Chunk = FakeTransport::Chunk;

namespace {

QByteArray Hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

class PanelLinkTest : public ::testing::Test {
protected:
    PanelLink link;
    QPointer<FakeTransport> transport;  // the transport of the latest opening
    int made = 0;
    std::function<void(FakeTransport &)> prepare;
    QStringList status;

    void SetUp() override
    {
        LinkSettings s;
        s.linkType = LinkType::Tcp;
        s.tcpAddress = QStringLiteral("10.0.0.5");
        s.packTimer = 400;
        s.packWaitByte = 60;
        s.packPovt = 2;
        link.setSettings(s);
        link.setTransportFactory([this](const LinkSettings &) {
            auto t = std::make_unique<FakeTransport>();
            ++made;
            if (prepare)
                prepare(*t);
            transport = t.get();
            return t;
        });
        QObject::connect(&link, &PanelLink::linkStatus, [this](const QString &text) { status << text; });
    }

    void answerWith(QList<Chunk> chunks)
    {
        prepare = [chunks](FakeTransport &t) { t.answer = [chunks](const QByteArray &) { return chunks; }; };
    }

    void set(const std::function<void(LinkSettings &)> &change)
    {
        LinkSettings s = link.settings();
        change(s);
        link.setSettings(s);
    }
};

} // namespace

TEST_F(PanelLinkTest, ChunksCloserThanTheSilenceMakeOneAnswer)
{
    answerWith({{5, Hex("00 03 02")}, {20, Hex("00 AA")}, {20, Hex("BB CC")}});
    ASSERT_TRUE(link.Transact(Hex("00 03 00 00 00 00 02 00 C5 DA")));
    EXPECT_EQ(link.rxBuffer(), Hex("00 03 02 00 AA BB CC"));
}

TEST_F(PanelLinkTest, ASilenceLongerThanPackWaitByteEndsTheAnswer)
{
    answerWith({{5, Hex("00 03 02")}, {250, Hex("00 AA")}});
    ASSERT_TRUE(link.Transact(Hex("01")));
    EXPECT_EQ(link.rxBuffer(), Hex("00 03 02"));
}

TEST_F(PanelLinkTest, AnAnswerIsCompletePackWaitByteAfterItsLastByte)
{
    set([](LinkSettings &s) { s.packWaitByte = 150; });
    answerWith({{10, Hex("AA")}});
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(link.Transact(Hex("01")));
    const qint64 took = clock.elapsed();
    EXPECT_GE(took, 150);
    EXPECT_LT(took, 380);  // well before PackTimer
}

TEST_F(PanelLinkTest, SilenceFailsEveryTryAndResendsTheFrame)
{
    set([](LinkSettings &s) {
        s.packPovt = 3;
        s.packTimer = 150;
    });
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(link.Transact(Hex("01 02")));
    EXPECT_GE(clock.elapsed(), 3 * 150);
    ASSERT_TRUE(transport);
    EXPECT_EQ(transport->written, (QList<QByteArray>{Hex("01 02"), Hex("01 02"), Hex("01 02")}));
    EXPECT_TRUE(link.isIdleTimerActive());
}

TEST_F(PanelLinkTest, ASecondTryGetsTheAnswerTheFirstMissed)
{
    int writes = 0;
    prepare = [&writes](FakeTransport &t) {
        t.answer = [&writes](const QByteArray &) {
            return ++writes == 1 ? QList<Chunk>{} : QList<Chunk>{{5, Hex("00 10")}};
        };
    };
    set([](LinkSettings &s) { s.packTimer = 120; });
    ASSERT_TRUE(link.Transact(Hex("01")));
    EXPECT_EQ(writes, 2);
    EXPECT_EQ(link.rxBuffer(), Hex("00 10"));
}

TEST_F(PanelLinkTest, PackPovtZeroSendsNothingButStartsTheIdleTimer)
{
    set([](LinkSettings &s) { s.packPovt = 0; });
    EXPECT_FALSE(link.Transact(Hex("01")));
    ASSERT_TRUE(transport);
    EXPECT_TRUE(transport->written.isEmpty());
    EXPECT_TRUE(link.isLinkOpen());
    EXPECT_TRUE(link.isIdleTimerActive());
}

TEST_F(PanelLinkTest, ALinkThatDoesNotOpenSendsNothing)
{
    prepare = [](FakeTransport &t) { t.failOpen = true; };
    EXPECT_FALSE(link.Transact(Hex("01")));
    EXPECT_FALSE(link.isLinkOpen());
    EXPECT_FALSE(link.isIdleTimerActive());
    EXPECT_EQ(link.settings().configured, 0);
    EXPECT_EQ(status.last(), QStringLiteral("Ошибка открытия 10.0.0.5"));
}

TEST_F(PanelLinkTest, ASocketThatDoesNotConnectInTimeFails)
{
    prepare = [](FakeTransport &t) { t.openDelayMs = 2000; };
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(link.Transact(Hex("01")));
    EXPECT_LT(clock.elapsed(), 1500);
    EXPECT_EQ(status.last(), QStringLiteral("Ошибка открытия 10.0.0.5"));
}

TEST_F(PanelLinkTest, OpeningReportsItselfAndIsDoneOnce)
{
    answerWith({{1, Hex("00 10")}});
    ASSERT_TRUE(link.Transact(Hex("01")));
    ASSERT_TRUE(link.Transact(Hex("02")));
    EXPECT_EQ(made, 1);
    EXPECT_EQ(transport->opens, 1);
    EXPECT_EQ(status, QStringList{QStringLiteral("Соединение 10.0.0.5 открыто")});
    EXPECT_EQ(link.settings().configured, 1);
}

TEST_F(PanelLinkTest, SerialStatusTexts)
{
    set([](LinkSettings &s) {
        s.linkType = LinkType::Serial;
        s.serialPort = QStringLiteral("COM3");
    });
    answerWith({{1, Hex("00 10")}});
    ASSERT_TRUE(link.Transact(Hex("01")));
    link.CloseLink();
    EXPECT_EQ(status, (QStringList{QStringLiteral("Открытие COM3..."), QStringLiteral("COM3 открыт"),
                                   QStringLiteral("COM3 закрыт")}));
    EXPECT_FALSE(link.isLinkOpen());
}

TEST_F(PanelLinkTest, BluetoothStatusTexts)
{
    set([](LinkSettings &s) {
        s.linkType = LinkType::Bluetooth;
        s.bluetoothName = QStringLiteral("ZEF-BT");
    });
    answerWith({{1, Hex("00 10")}});
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(link.Transact(Hex("01")));
    EXPECT_GE(clock.elapsed(), 800);  // the device settles after it reported the connection
    link.CloseLink();
    EXPECT_EQ(status, (QStringList{QStringLiteral("Подключение к ZEF-BT"), QStringLiteral("Устройство ZEF-BT подключено"),
                                   QStringLiteral("Устройство ZEF-BT отключено")}));
    EXPECT_FALSE(link.isLinkOpen());
}

TEST_F(PanelLinkTest, ABluetoothSerialPortWaitsASecondLongerAfterOpening)
{
    answerWith({{1, Hex("00 10")}});
    for (const int flag : {0, 1}) {
        set([flag](LinkSettings &s) {
            s.linkType = LinkType::Serial;
            s.bluetoothPortFlag = flag;
        });
        link.CloseLink();
        QElapsedTimer clock;
        clock.start();
        ASSERT_TRUE(link.Transact(Hex("01"))) << flag;
        if (flag == 1)
            EXPECT_GE(clock.elapsed(), 1100) << flag;
        else
            EXPECT_LT(clock.elapsed(), 1000) << flag;
    }
}

TEST_F(PanelLinkTest, BrokerEnvelopeIsAddedAndRemoved)
{
    set([](LinkSettings &s) {
        s.linkType = LinkType::Broker;
        s.broker.Address = QStringLiteral("10.0.0.9");
        s.broker.PanelId = 0x01020304;
        s.broker.SpeedIndex = 5;
    });
    // Exactly 12 bytes with a length of 2: the frame is bytes 10 and 11.
    answerWith({{2, Hex("01 41 04 03 02 01 02 00 00 05 00 10")}});
    QList<QByteArray> logged;
    QObject::connect(&link, &PanelLink::frameSent, [&](const QByteArray &f) { logged << f; });
    QObject::connect(&link, &PanelLink::answerReceived, [&](const QByteArray &f) { logged << f; });

    const QByteArray frame = PanelReadRequest(0, FnReadInfo, 0, 38);
    ASSERT_TRUE(link.Transact(frame));
    EXPECT_EQ(link.rxBuffer(), Hex("00 10"));
    QByteArray expected = Hex("01 41 04 03 02 01 0A 00 00 05") + frame;
    expected += Crc16(expected);
    EXPECT_EQ(transport->written.first(), expected);
    EXPECT_EQ(logged, (QList<QByteArray>{frame, Hex("00 10")}));  // never the envelope
}

TEST_F(PanelLinkTest, BrokerAnswersTooShortForTheirFrameFailTheTry)
{
    set([](LinkSettings &s) {
        s.linkType = LinkType::Broker;
        s.packTimer = 300;
    });
    const struct {
        const char *what;
        QByteArray answer;
    } cases[] = {
        {"11 bytes", Hex("01 41 01 00 00 00 01 00 00 02 10")},
        {"length beyond the bytes", Hex("01 41 01 00 00 00 05 00 00 02 00 10")},
    };
    for (const auto &c : cases) {
        answerWith({{2, c.answer}});
        link.CloseLink();
        EXPECT_FALSE(link.Transact(Hex("01"))) << c.what;
        EXPECT_EQ(transport->written.size(), 2) << c.what;  // both tries made
    }
}

TEST_F(PanelLinkTest, BrokerEnvelopeRoundTrip)
{
    TBroker broker;
    broker.PanelId = 7;
    broker.SpeedIndex = 2;
    const QByteArray frame = Hex("00 03 00 00 00 00 82 00 13 AB");
    const QByteArray packet = WrapBrokerEnvelope(broker, frame);
    EXPECT_EQ(packet.first(10), Hex("01 41 07 00 00 00 0A 00 00 02"));
    EXPECT_EQ(packet.size(), 10 + frame.size() + 2);
    EXPECT_EQ(Crc16Value(packet), 0);  // a CRC over data and its own CRC is zero
    EXPECT_EQ(UnwrapBrokerAnswer(packet).value_or(QByteArray()), frame);
}

TEST_F(PanelLinkTest, IdleTimerClosesTheLinkUnlessKeptOpen)
{
    link.setIdleInterval(100);
    set([](LinkSettings &s) { s.packTimer = 150; });
    answerWith({{1, Hex("00 10")}});

    ASSERT_TRUE(link.Transact(Hex("01")));
    EXPECT_TRUE(link.isLinkOpen());
    QTest::qWait(80);
    EXPECT_TRUE(link.isLinkOpen());  // not before PackTimer after the send
    QTRY_VERIFY_WITH_TIMEOUT(!link.isLinkOpen(), 2000);
    EXPECT_FALSE(link.isIdleTimerActive());
    EXPECT_EQ(status.last(), QStringLiteral("Соединение 10.0.0.5 закрыто"));

    set([](LinkSettings &s) { s.keepOpen = true; });
    ASSERT_TRUE(link.Transact(Hex("01")));
    QTest::qWait(600);
    EXPECT_TRUE(link.isLinkOpen());
    EXPECT_TRUE(link.isIdleTimerActive());
}

TEST_F(PanelLinkTest, AnIdleTickNeverClosesALinkThatIsBeingOpenedAgain)
{
    // The link drops while the idle timer runs; the next exchange reopens it. Ticks that come
    // during the opening must neither drop the new connection nor hide the opening's error.
    const struct {
        const char *what;
        bool failOpen;
        bool expectAnswer;
        const char *lastStatus;
    } cases[] = {
        {"slow opening", false, true, "Соединение 10.0.0.5 открыто"},
        {"failed opening", true, false, "Ошибка открытия 10.0.0.5"},
    };
    for (const auto &c : cases) {
        link.setIdleInterval(100);
        set([](LinkSettings &s) { s.packTimer = 150; });
        answerWith({{1, Hex("00 10")}});
        ASSERT_TRUE(link.Transact(Hex("01"))) << c.what;
        transport->dropLink();
        ASSERT_TRUE(link.isIdleTimerActive()) << c.what;

        prepare = [&c](FakeTransport &t) {
            t.failOpen = c.failOpen;
            t.openDelayMs = 350;  // several idle ticks pass while the socket connects
            t.answer = [](const QByteArray &) { return QList<Chunk>{{1, Hex("00 10")}}; };
        };
        EXPECT_EQ(link.Transact(Hex("01")), c.expectAnswer) << c.what;
        QTest::qWait(c.failOpen ? 300 : 50);
        EXPECT_EQ(status.last(), QString::fromUtf8(c.lastStatus)) << c.what;
        link.CloseLink();
    }
}

TEST_F(PanelLinkTest, ANegativeSilenceEndsTheAnswerAtItsFirstChunk)
{
    set([](LinkSettings &s) { s.packWaitByte = -5; });
    answerWith({{5, Hex("00 10")}, {100, Hex("AA")}});
    ASSERT_TRUE(link.Transact(Hex("01")));
    EXPECT_EQ(link.rxBuffer(), Hex("00 10"));
}

TEST_F(PanelLinkTest, ALostLinkEndsTheWaitAndReopensNextTime)
{
    set([](LinkSettings &s) { s.packTimer = 3000; });
    answerWith({{1, Hex("00 10")}});
    ASSERT_TRUE(link.Transact(Hex("01")));
    QPointer<FakeTransport> first = transport;
    first->answer = nullptr;  // the panel falls silent, then the link drops
    QTimer::singleShot(50, first, [first] { first->dropLink(); });
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(link.Transact(Hex("01")));
    EXPECT_LT(clock.elapsed(), 1500);
    EXPECT_FALSE(link.isLinkOpen());
    EXPECT_EQ(status.last(), QStringLiteral("Соединение 10.0.0.5 закрыто"));

    answerWith({{1, Hex("00 10")}});
    EXPECT_TRUE(link.Transact(Hex("01")));
    EXPECT_EQ(made, 2);
}

TEST_F(PanelLinkTest, AnAnswerFollowedByTheFarSideClosingIsKept)
{
    set([](LinkSettings &s) { s.packTimer = 1000; });
    prepare = [](FakeTransport &t) {
        t.answer = [&t](const QByteArray &) {
            QTimer::singleShot(20, &t, [&t] { t.dropLink(); });  // before the silence ends
            return QList<Chunk>{{5, Hex("00 10 AA")}};
        };
    };
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(link.Transact(Hex("01")));
    EXPECT_LT(clock.elapsed(), 500);
    EXPECT_EQ(link.rxBuffer(), Hex("00 10 AA"));
    EXPECT_FALSE(link.isLinkOpen());
    EXPECT_EQ(status.last(), QStringLiteral("Соединение 10.0.0.5 закрыто"));
}

TEST_F(PanelLinkTest, TheEventLoopRunsWhileAnAnswerIsAwaited)
{
    answerWith({{300, Hex("00 10")}});
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(20);
    ASSERT_TRUE(link.Transact(Hex("01")));
    EXPECT_GE(ticks, 5);
}

TEST_F(PanelLinkTest, TerminateEndsWaitsAtOnce)
{
    set([](LinkSettings &s) { s.packTimer = 5000; });
    QTimer::singleShot(100, &link, [this] { link.terminate(); });
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(link.Transact(Hex("01")));
    EXPECT_LT(clock.elapsed(), 2000);
    EXPECT_FALSE(link.Transact(Hex("01")));
}

TEST_F(PanelLinkTest, QuittingTheApplicationEndsARunningExchange)
{
    // The user closes the main window (or the program is asked to stop) while an exchange
    // waits for a silent panel: the application's loop must end, and soon.
    set([](LinkSettings &s) { s.packTimer = 3000; });
    bool done = false;
    bool result = true;
    QTimer::singleShot(0, &link, [&] {
        result = link.Transact(Hex("01"));
        done = true;
    });
    QTimer::singleShot(100, qApp, &QCoreApplication::quit);
    QElapsedTimer clock;
    clock.start();
    QCoreApplication::exec();
    EXPECT_LT(clock.elapsed(), 2000);
    EXPECT_TRUE(done);
    EXPECT_FALSE(result);
}

TEST_F(PanelLinkTest, LateBytesOfAnEarlierExchangeAreNotPartOfTheNextAnswer)
{
    int writes = 0;
    prepare = [&writes](FakeTransport &t) {
        t.answer = [&writes](const QByteArray &) {
            // The first answer trickles on long after its exchange ended.
            return ++writes == 1 ? QList<Chunk>{{5, Hex("11")}, {200, Hex("22")}}
                                 : QList<Chunk>{{150, Hex("33")}};
        };
    };
    ASSERT_TRUE(link.Transact(Hex("01")));
    EXPECT_EQ(link.rxBuffer(), Hex("11"));
    QTest::qWait(250);  // "22" arrives with nobody waiting
    ASSERT_TRUE(link.Transact(Hex("02")));
    EXPECT_EQ(link.rxBuffer(), Hex("33"));
}

TEST_F(PanelLinkTest, SettingsNamingAnotherFarEndCloseTheOpenLink)
{
    answerWith({{5, Hex("00 03 00")}});
    set([](LinkSettings &s) { s.keepOpen = true; });
    ASSERT_TRUE(link.Transact(Hex("01")));
    ASSERT_TRUE(link.isLinkOpen());

    // Timing and tries change nothing about where the link leads.
    set([](LinkSettings &s) {
        s.packTimer = 500;
        s.packPovt = 3;
    });
    EXPECT_TRUE(link.isLinkOpen());
    EXPECT_EQ(made, 1);

    // Another address: closed now, opened anew for the next exchange.
    set([](LinkSettings &s) { s.tcpAddress = QStringLiteral("10.0.0.6"); });
    EXPECT_FALSE(link.isLinkOpen());
    ASSERT_TRUE(link.Transact(Hex("01")));
    EXPECT_EQ(made, 2);

    // Another link type likewise.
    set([](LinkSettings &s) { s.linkType = LinkType::Broker; });
    EXPECT_FALSE(link.isLinkOpen());
}
