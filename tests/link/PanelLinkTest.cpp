// The exchange engine's rules, driven through a scripted transport.
#include "firmware/BootLoader.h"
#include "link/BrokerEnvelope.h"
#include "link/Bytes.h"
#include "link/Frames.h"
#include "link/PanelLink.h"
#include "support/FakeTransport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QPointer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace zef;
using zef::test::FakeTransport;
using Chunk = FakeTransport::Chunk;

namespace {

QByteArray Hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// Counts the ticks of the link's idle timer (Timer1) as they are delivered: the timer events of
// the repeating timer with the interval the test gave it (the link's other timers are single
// shots). A test that says the timer leaves the link alone waits for its ticks, not for a time.
class IdleTicks : public QObject {
public:
    explicit IdleTicks(int interval)
        : m_interval(interval)
    {
        QCoreApplication::instance()->installEventFilter(this);
    }
    int count() const { return m_count; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Timer) {
            const auto *timer = qobject_cast<QTimer *>(watched);
            if (timer && !timer->isSingleShot() && timer->interval() == m_interval)
                ++m_count;
        }
        return false;
    }

private:
    int m_interval;
    int m_count = 0;
};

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

    // A device known only by its address (its name was never kept) is named by the address.
    set([](LinkSettings &s) {
        s.bluetoothName.clear();
        s.bluetoothAddress = QStringLiteral("00:11:22:33:44:55");
    });
    status.clear();
    ASSERT_TRUE(link.Transact(Hex("01")));
    link.CloseLink();
    EXPECT_EQ(status.value(0), QStringLiteral("Подключение к 00:11:22:33:44:55"));
    EXPECT_EQ(status.value(1), QStringLiteral("Устройство 00:11:22:33:44:55 подключено"));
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

    QElapsedTimer sinceSend;
    QObject::connect(&link, &PanelLink::frameSent, [&] { sinceSend.start(); });
    qint64 closedAfter = -1;
    QObject::connect(&link, &PanelLink::linkStatus, [&](const QString &text) {
        if (text.endsWith(QStringLiteral("закрыто")) && closedAfter < 0)
            closedAfter = sinceSend.elapsed();
    });
    ASSERT_TRUE(link.Transact(Hex("01")));
    EXPECT_TRUE(link.isLinkOpen());
    QTRY_VERIFY_WITH_TIMEOUT(!link.isLinkOpen(), 2000);
    EXPECT_GE(closedAfter, 150);  // not before PackTimer after the send
    EXPECT_FALSE(link.isIdleTimerActive());
    EXPECT_EQ(status.last(), QStringLiteral("Соединение 10.0.0.5 закрыто"));

    // Kept open: ticks long after PackTimer leave it open.
    set([](LinkSettings &s) { s.keepOpen = true; });
    ASSERT_TRUE(link.Transact(Hex("01")));
    IdleTicks ticks(100);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ticks.count() >= 4; }, 20000));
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
        if (c.failOpen) {
            // The idle timer still runs after the failed opening: its tick, the send long past
            // PackTimer, stops it, and that must not hide the error either.
            EXPECT_TRUE(QTest::qWaitFor([&] { return !link.isIdleTimerActive(); }, 20000)) << c.what;
        } else {
            // The link was just used: its idle time starts now and no tick is due yet.
            QCoreApplication::processEvents();
        }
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
    QByteArray arrived;  // everything the line delivered
    prepare = [&writes, &arrived](FakeTransport &t) {
        t.answer = [&writes](const QByteArray &) {
            // The first answer trickles on long after its exchange ended.
            return ++writes == 1 ? QList<Chunk>{{5, Hex("11")}, {200, Hex("22")}}
                                 : QList<Chunk>{{150, Hex("33")}};
        };
        QObject::connect(&t, &Transport::received, [&arrived](const QByteArray &bytes) { arrived += bytes; });
    };
    ASSERT_TRUE(link.Transact(Hex("01")));
    EXPECT_EQ(link.rxBuffer(), Hex("11"));
    // "22" arrives with nobody waiting.
    ASSERT_TRUE(QTest::qWaitFor([&] { return arrived == Hex("11 22"); }, 20000));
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

// ---- Early completion, answer checks, late answers ----

namespace {

// A panel's answer to a read: slave, function, byte count, data, CRC.
QByteArray ReadAnswer(quint8 slave, quint8 function, const QByteArray &data)
{
    QByteArray a;
    a.append(char(slave));
    a.append(char(function));
    a.append(char(data.size() & 0xFF));
    a.append(char(data.size() >> 8));
    a += data;
    return a + Crc16(a);
}

// Two bytes of data that name the address they were read from.
QByteArray DataOf(quint32 address)
{
    return QByteArray(1, char(address & 0xFF)) + QByteArray(1, char(address >> 8));
}

} // namespace

TEST_F(PanelLinkTest, AnAnswerOfKnownLengthEndsWhenItIsWholeNotAfterTheSilence)
{
    // Split in two pieces, with a long silence rule: complete on its length and check. With
    // early completion off only the silence ends it, exactly as without a rule.
    set([](LinkSettings &s) {
        s.packWaitByte = 999;
        s.packTimer = 5000;
    });
    const QByteArray answer = ReadAnswer(0, FnRead, Hex("11 22 33 44 55 66 77 88"));
    answerWith({{5, answer.left(5)}, {30, answer.mid(5)}});
    for (const bool early : {true, false}) {
        set([early](LinkSettings &s) { s.earlyAnswer = early; });
        QElapsedTimer clock;
        clock.start();
        ASSERT_TRUE(link.Transact(PanelReadRequest(0, FnRead, 0x10, 8), PanelReadAnswer(0, FnRead, 8))) << early;
        const qint64 took = clock.elapsed();
        EXPECT_EQ(link.rxBuffer(), answer) << early;
        if (early)
            EXPECT_LT(took, 700) << "well before the 999 ms silence";
        else
            EXPECT_GE(took, 30 + 999);
    }
}

TEST_F(PanelLinkTest, BytesThatAreNotTheAnswerFailTheTry)
{
    // The try's whole answer, damaged, ends the try once the silence follows it, and the frame
    // goes again at once: the panel has answered and owes nothing more. Other bytes (cut short,
    // another's answer) are noise: the try listens on until PackTimer (the rest or the real
    // answer may still come), and the retry waits for a quiet line.
    set([](LinkSettings &s) {
        s.packWaitByte = 60;
        s.packTimer = 700;
    });
    const QByteArray good = ReadAnswer(0, FnRead, Hex("11 22 33 44"));
    QByteArray badCrc = good;
    badCrc[badCrc.size() - 1] = char(badCrc.back() ^ 0x01);
    QByteArray exception = Hex("00 83 02");
    exception += Crc16(exception);
    const struct {
        const char *what;
        QByteArray answer;
        bool ownAnswer;
    } cases[] = {
        {"bad CRC", badCrc, true},
        {"exception answer", exception, true},
        {"one byte short", good.chopped(1), false},
        {"another slave", ReadAnswer(1, FnRead, Hex("11 22 33 44")), false},
        {"another function", ReadAnswer(0, FnReadInfo, Hex("11 22 33 44")), false},
        {"another byte count", [&] {
             QByteArray a = good.chopped(2);
             a[2] = 3;
             return a + Crc16(a);
         }(), false},
    };
    for (const auto &c : cases) {
        answerWith({{5, c.answer}});
        link.CloseLink();
        QElapsedTimer clock;
        clock.start();
        EXPECT_FALSE(link.Transact(PanelReadRequest(0, FnRead, 0, 4), PanelReadAnswer(0, FnRead, 4))) << c.what;
        if (c.ownAnswer) {
            EXPECT_LT(clock.elapsed(), 700) << c.what << ": not even one PackTimer";
        } else {
            EXPECT_GE(clock.elapsed(), 3 * 700) << c.what << ": PackTimer, the quiet time, PackTimer";
        }
        ASSERT_TRUE(transport);
        EXPECT_EQ(transport->written.size(), 2) << c.what;
        EXPECT_EQ(link.lastExchange().tries, 2) << c.what;
        EXPECT_TRUE(link.lastExchange().noise) << c.what;
        EXPECT_EQ(link.lastExchange().noiseBytes, c.answer) << c.what;  // what came is still told
    }
}

TEST_F(PanelLinkTest, StrayBytesBeforeTheAnswerAreDroppedAndTheTryListensOn)
{
    // Three stray bytes, a pause longer than PackWaitByte, then the real answer: taken at the
    // first try, with or without early completion; the stray bytes are logged as noise.
    set([](LinkSettings &s) {
        s.packWaitByte = 40;
        s.packTimer = 2000;
    });
    const QByteArray answer = ReadAnswer(0, FnRead, Hex("11 22 33 44"));
    QList<QByteArray> noise;
    QObject::connect(&link, &PanelLink::noiseReceived, [&](const QByteArray &b) { noise << b; });
    for (const bool early : {true, false}) {
        set([early](LinkSettings &s) { s.earlyAnswer = early; });
        for (const int gap : {120, 10}) {
            noise.clear();
            answerWith({{5, Hex("00 03 02")}, {gap, answer}});
            link.CloseLink();
            ASSERT_TRUE(link.Transact(PanelReadRequest(0, FnRead, 0, 4), PanelReadAnswer(0, FnRead, 4)))
                << early << " " << gap;
            EXPECT_EQ(link.rxBuffer(), answer) << early << " " << gap;
            EXPECT_EQ(link.lastExchange().tries, 1) << early << " " << gap;
            EXPECT_TRUE(link.lastExchange().certain) << early << " " << gap;
            EXPECT_EQ(noise, QList<QByteArray>{Hex("00 03 02")}) << early << " " << gap;
        }
    }
}

TEST_F(PanelLinkTest, BytesAfterACompleteAnswerAreNotTakenForTheNextOne)
{
    set([](LinkSettings &s) {
        s.packWaitByte = 999;
        s.packTimer = 5000;
    });
    // Each request is answered with the data of its address, followed by stray bytes: in the
    // same piece, and in another piece that comes after the answer was complete, while the
    // next request waits for its answer.
    prepare = [](FakeTransport &t) {
        t.answer = [](const QByteArray &frame) {
            const QByteArray answer = ReadAnswer(0, FnRead, DataOf(U32At(frame, 2)));
            return QList<Chunk>{{40, answer + Hex("FF FF")}, {15, Hex("EE EE EE")}};
        };
    };
    for (quint32 address : {0x10u, 0x20u, 0x30u, 0x40u}) {
        QElapsedTimer clock;
        clock.start();
        ASSERT_TRUE(link.Transact(PanelReadRequest(0, FnRead, address, 2), PanelReadAnswer(0, FnRead, 2)))
            << address;
        EXPECT_EQ(link.rxBuffer(), ReadAnswer(0, FnRead, DataOf(address))) << address;
        EXPECT_LT(clock.elapsed(), 700) << address;  // never waited for a silence
    }
    EXPECT_EQ(transport->written.size(), 4);  // no try failed
}

TEST_F(PanelLinkTest, TheBrokerEnvelopeGivesTheLengthAndNamesThePanel)
{
    set([](LinkSettings &s) {
        s.linkType = LinkType::Broker;
        s.broker.PanelId = 7;
        s.packWaitByte = 999;
        s.packTimer = 3000;
    });
    const QByteArray inner = ReadAnswer(0, FnRead, Hex("AA BB"));
    auto envelope = [&inner](quint32 panel) {
        QByteArray e = Hex("01 41");
        AppendU32(e, panel);
        AppendU16(e, quint16(inner.size()));
        e += Hex("00 02") + inner;
        return e + Crc16(e);
    };
    const QByteArray ours = envelope(7);
    answerWith({{5, ours.left(9)}, {30, ours.mid(9)}});
    const QByteArray request = PanelReadRequest(0, FnRead, 0, 2);
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(link.Transact(request, PanelReadAnswer(0, FnRead, 2)));
    EXPECT_LT(clock.elapsed(), 700);
    EXPECT_EQ(link.rxBuffer(), inner);

    // Another panel's answer behind the same broker is not ours.
    answerWith({{5, envelope(8)}});
    link.CloseLink();
    EXPECT_FALSE(link.Transact(request, PanelReadAnswer(0, FnRead, 2)));
    EXPECT_EQ(transport->written.size(), 2);
}

TEST_F(PanelLinkTest, AnswersThatAlwaysComeLateAreNeverTakenAndTheirDelayIsTold)
{
    // The panel answers every request after longer than PackTimer. No answer is ever taken for
    // a later request's, whose answer looks alike (reads of the same length): each exchange
    // fails, and the failure can say how late the answers come.
    set([](LinkSettings &s) {
        s.packTimer = 200;
        s.packPovt = 2;
        s.packWaitByte = 10;
    });
    prepare = [](FakeTransport &t) {
        t.answer = [](const QByteArray &frame) {
            return QList<Chunk>{{260, ReadAnswer(0, FnRead, DataOf(U32At(frame, 2)))}};
        };
    };
    for (const bool early : {true, false}) {
        set([early](LinkSettings &s) { s.earlyAnswer = early; });
        const int before = link.lateAnswerCount();
        for (quint32 address : {0x10u, 0x20u}) {
            EXPECT_FALSE(link.Transact(PanelReadRequest(0, FnRead, address, 2), PanelReadAnswer(0, FnRead, 2)))
                << early << " " << address;
            EXPECT_FALSE(link.lastExchange().answered);
        }
        EXPECT_GE(link.lateAnswerCount(), before + 2) << early;
        EXPECT_GE(link.lateAnswerMs(), 260) << early;
        EXPECT_LT(link.lateAnswerMs(), 260 + 200) << early;
        static const QRegularExpression hint(
            QStringLiteral("^Ответы приходят позже времени ожидания \\(около \\d+0 мс\\): увеличьте PackTimer$"));
        EXPECT_TRUE(hint.match(link.lateAnswerHint(before)).hasMatch()) << qPrintable(link.lateAnswerHint(before));
        EXPECT_TRUE(link.lateAnswerHint(link.lateAnswerCount()).isEmpty());
        link.CloseLink();
    }
}

TEST_F(PanelLinkTest, LostRequestsDoNotMakeLaterAnswersSlip)
{
    // Every second request is lost on the line; the others are answered at once. Each exchange
    // still gets its own answer.
    set([](LinkSettings &s) {
        s.packTimer = 100;
        s.packWaitByte = 10;
    });
    int writes = 0;
    prepare = [&writes](FakeTransport &t) {
        t.answer = [&writes](const QByteArray &frame) {
            if (++writes % 2 == 0)
                return QList<Chunk>{};
            return QList<Chunk>{{2, ReadAnswer(0, FnRead, DataOf(U32At(frame, 2)))}};
        };
    };
    for (quint32 address : {0x10u, 0x20u, 0x30u, 0x40u, 0x50u}) {
        ASSERT_TRUE(link.Transact(PanelReadRequest(0, FnRead, address, 2), PanelReadAnswer(0, FnRead, 2))) << address;
        EXPECT_EQ(link.rxBuffer(), ReadAnswer(0, FnRead, DataOf(address))) << address;
    }
}

TEST_F(PanelLinkTest, AfterATryWithoutAnswerTheNextRequestWaitsForAQuietLine)
{
    // A meter's answer comes after its exchange gave up. The next request, a panel read whose
    // answer is prompt, goes out only once the line has been quiet for the quiet time after
    // that late answer; the late answer is measured, never taken.
    set([](LinkSettings &s) {
        s.packTimer = 100;
        s.packPovt = 1;
        s.packWaitByte = 20;
    });
    const QByteArray meterRequest = MeterRequest(0x12345, 0);
    QByteArray meterAnswer = meterRequest.left(5) + QByteArray(25, '\0');
    meterAnswer += XorSumCheck(meterAnswer);
    QElapsedTimer clock;
    QList<qint64> sentAt;
    prepare = [&](FakeTransport &t) {
        t.answer = [&](const QByteArray &frame) {
            sentAt << clock.elapsed();
            if (frame == meterRequest)
                return QList<Chunk>{{180, meterAnswer}};
            return QList<Chunk>{{5, ReadAnswer(0, FnRead, Hex("AA BB"))}};
        };
    };
    clock.start();
    EXPECT_FALSE(link.Transact(meterRequest, MeterAnswer(0x12345, 0, 32, 32)));
    ASSERT_TRUE(link.Transact(PanelReadRequest(0, FnRead, 0, 2), PanelReadAnswer(0, FnRead, 2)));
    EXPECT_EQ(link.rxBuffer(), ReadAnswer(0, FnRead, Hex("AA BB")));
    ASSERT_EQ(sentAt.size(), 2);
    EXPECT_GE(sentAt[1] - sentAt[0], 180 + 100) << "the late answer, then a quiet PackTimer";
    EXPECT_EQ(link.lateAnswerCount(), 1);
    EXPECT_EQ(link.lastExchange().tries, 1);
    EXPECT_TRUE(link.lastExchange().certain) << "the late answer was seen: nothing is owed";
}

TEST_F(PanelLinkTest, AnAnswerIsCertainOnlyWhenSentOnAQuietLine)
{
    // The quiet time after a lost answer settles the line: the retry's answer is certain. A line
    // that never falls quiet (a stray byte every 30 ms) is given up waiting for after a while;
    // what is taken then is not certain, and neither is the next answer until the line has been
    // quiet again.
    set([](LinkSettings &s) {
        s.packTimer = 100;
        s.packWaitByte = 10;
    });
    int writes = 0;
    prepare = [&writes](FakeTransport &t) {
        t.answer = [&writes](const QByteArray &frame) {
            if (++writes == 2)
                return QList<Chunk>{};  // lost for good
            return QList<Chunk>{{2, ReadAnswer(0, FnRead, DataOf(U32At(frame, 2)))}};
        };
    };
    const auto read = [this](quint32 address) {
        return link.Transact(PanelReadRequest(0, FnRead, address, 2), PanelReadAnswer(0, FnRead, 2));
    };
    ASSERT_TRUE(read(0x10));
    EXPECT_TRUE(link.lastExchange().certain);
    ASSERT_TRUE(read(0x20));  // writes 2 (lost) and 3, after the quiet time
    EXPECT_EQ(link.lastExchange().tries, 2);
    EXPECT_TRUE(link.lastExchange().certain);

    QTimer chatter;
    QObject::connect(&chatter, &QTimer::timeout, transport, [this] { Q_EMIT transport->received(Hex("FF")); });
    transport->answer = [](const QByteArray &) { return QList<Chunk>{}; };
    EXPECT_FALSE(read(0x30));  // lost: the line is unsettled
    transport->answer = [](const QByteArray &frame) {
        return QList<Chunk>{{2, ReadAnswer(0, FnRead, DataOf(U32At(frame, 2)))}};
    };
    chatter.start(30);
    ASSERT_TRUE(read(0x40));
    EXPECT_EQ(link.rxBuffer(), ReadAnswer(0, FnRead, DataOf(0x40)));
    EXPECT_FALSE(link.lastExchange().certain) << "the line never fell quiet";
    ASSERT_TRUE(read(0x50));
    EXPECT_FALSE(link.lastExchange().certain) << "the answer taken before may have been another's";
    chatter.stop();
    ASSERT_TRUE(read(0x60));
    EXPECT_TRUE(link.lastExchange().certain) << "quiet again";
}

// ---- One exchange at a time, cancel, closing ----

TEST_F(PanelLinkTest, AnExchangeStartedInsideAnotherIsRefusedAndTheFirstKeepsItsAnswer)
{
    set([](LinkSettings &s) { s.packTimer = 1000; });
    prepare = [](FakeTransport &t) {
        t.answer = [](const QByteArray &frame) {
            return QList<Chunk>{{100, ReadAnswer(0, FnRead, DataOf(U32At(frame, 2)))}};
        };
    };
    QList<bool> busy;
    QObject::connect(&link, &PanelLink::busyChanged, [&](bool b) { busy << b; });
    bool inner = true;
    bool busyInside = false;
    int writtenInside = -1;
    // A handler runs while the first request waits for its answer (a poller's tick, a button).
    QObject::connect(&link, &PanelLink::frameSent, &link, [&] {
        QTimer::singleShot(20, &link, [&] {
            busyInside = link.isBusy();
            inner = link.Transact(PanelReadRequest(0, FnRead, 0x20, 2), PanelReadAnswer(0, FnRead, 2));
            writtenInside = int(transport->written.size());
        });
    }, Qt::SingleShotConnection);
    ASSERT_TRUE(link.Transact(PanelReadRequest(0, FnRead, 0x10, 2), PanelReadAnswer(0, FnRead, 2)));
    EXPECT_EQ(link.rxBuffer(), ReadAnswer(0, FnRead, DataOf(0x10)));
    EXPECT_TRUE(busyInside);
    EXPECT_FALSE(inner);
    EXPECT_EQ(writtenInside, 1);  // the refused exchange sent nothing
    EXPECT_EQ(busy, (QList<bool>{true, false}));
    EXPECT_FALSE(link.isBusy());
}

TEST_F(PanelLinkTest, CancelExchangeEndsTheWaitAtOnceAndOnlyThatExchange)
{
    set([](LinkSettings &s) {
        s.packTimer = 3000;
        s.packPovt = 3;
    });
    link.cancelExchange();  // nothing under way: no effect on the next exchange
    answerWith({{5, Hex("00 10")}});
    ASSERT_TRUE(link.Transact(Hex("01")));

    transport->answer = nullptr;  // the panel falls silent
    QTimer::singleShot(100, &link, [this] { link.cancelExchange(); });
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(link.Transact(Hex("02")));
    EXPECT_LT(clock.elapsed(), 1000);
    EXPECT_EQ(transport->written.size(), 2);  // no further try after the cancel
    EXPECT_FALSE(link.isBusy());

    // Also while the link is being opened: it is not reported as a connection that failed.
    link.CloseLink();
    prepare = [](FakeTransport &t) { t.openDelayMs = 2000; };
    QStringList problems;
    QObject::connect(&link, &PanelLink::linkProblem, [&](const QString &t) { problems << t; });
    QTimer::singleShot(50, &link, [this] { link.cancelExchange(); });
    clock.restart();
    EXPECT_FALSE(link.Transact(Hex("03")));
    EXPECT_LT(clock.elapsed(), 1500);
    EXPECT_TRUE(problems.isEmpty()) << qPrintable(problems.join(u'|'));
}

TEST_F(PanelLinkTest, ClosingTheLinkDuringAnExchangeWaitsForItsEnd)
{
    set([](LinkSettings &s) { s.packTimer = 3000; });
    answerWith({{200, Hex("00 10")}});
    QTimer::singleShot(30, &link, [this] { link.CloseLink(); });
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(link.Transact(Hex("01")));
    EXPECT_LT(clock.elapsed(), 1500);
    EXPECT_EQ(link.rxBuffer(), Hex("00 10"));
    EXPECT_FALSE(link.isLinkOpen());
    EXPECT_EQ(status.last(), QStringLiteral("Соединение 10.0.0.5 закрыто"));
}

// ---- What the user is told ----

TEST_F(PanelLinkTest, ProblemTextsNameTheFarEndAndTheReason)
{
    QStringList events;  // problems and status texts in the order they came
    QObject::connect(&link, &PanelLink::linkProblem, [&](const QString &t) { events << QStringLiteral("P ") + t; });
    QObject::connect(&link, &PanelLink::linkStatus, [&](const QString &t) { events << QStringLiteral("S ") + t; });
    set([](LinkSettings &s) { s.tcpPort = 5020; });

    prepare = [](FakeTransport &t) { t.failOpen = true; };
    EXPECT_FALSE(link.Transact(Hex("01")));
    EXPECT_EQ(events, (QStringList{QStringLiteral("P Ошибка открытия 10.0.0.5:5020: scripted failure"),
                                   QStringLiteral("S Ошибка открытия 10.0.0.5")}));

    events.clear();
    prepare = [](FakeTransport &t) { t.openDelayMs = 5000; };
    EXPECT_FALSE(link.Transact(Hex("01")));
    EXPECT_EQ(events, (QStringList{QStringLiteral("P Ошибка открытия 10.0.0.5:5020: соединение не установлено за 550 мс"),
                                   QStringLiteral("S Ошибка открытия 10.0.0.5")}));

    events.clear();
    prepare = nullptr;
    answerWith({{1, Hex("00 10")}});
    ASSERT_TRUE(link.Transact(Hex("01")));
    transport->dropLink();
    EXPECT_EQ(events, (QStringList{QStringLiteral("S Соединение 10.0.0.5 открыто"),
                                   QStringLiteral("P Соединение 10.0.0.5:5020 разорвано: scripted loss"),
                                   QStringLiteral("S Соединение 10.0.0.5 закрыто")}));

    // A port outside 1..65535 is refused, never wrapped into another port.
    events.clear();
    const int madeBefore = made;
    set([](LinkSettings &s) { s.tcpPort = 65536 + 5020; });
    EXPECT_FALSE(link.Transact(Hex("01")));
    EXPECT_EQ(made, madeBefore);
    EXPECT_EQ(events, (QStringList{QStringLiteral("P Ошибка открытия 10.0.0.5:70556: номер порта вне диапазона 1..65535"),
                                   QStringLiteral("S Ошибка открытия 10.0.0.5")}));

    events.clear();
    set([](LinkSettings &s) {
        s.linkType = LinkType::Serial;
        s.serialPort = QStringLiteral("COM3");
    });
    prepare = [](FakeTransport &t) { t.failOpen = true; };
    EXPECT_FALSE(link.Transact(Hex("01")));
    EXPECT_EQ(events, (QStringList{QStringLiteral("S Открытие COM3..."),
                                   QStringLiteral("P Ошибка открытия COM3: scripted failure"),
                                   QStringLiteral("S Ошибка открытия COM3")}));
    events.clear();
    prepare = [](FakeTransport &t) { t.openDelayMs = 5000; };
    EXPECT_FALSE(link.Transact(Hex("01")));
    EXPECT_EQ(events, (QStringList{QStringLiteral("S Открытие COM3..."),
                                   QStringLiteral("P Ошибка открытия COM3: порт не открылся за 500 мс"),
                                   QStringLiteral("S Ошибка открытия COM3")}));
    prepare = [](FakeTransport &t) { t.failOpen = true; };

    events.clear();
    set([](LinkSettings &s) {
        s.linkType = LinkType::Bluetooth;
        s.bluetoothName = QStringLiteral("ZEF-BT");
        s.bluetoothAddress = QStringLiteral("00:11:22:33:44:55");
    });
    EXPECT_FALSE(link.Transact(Hex("01")));
    EXPECT_EQ(events, (QStringList{QStringLiteral("S Подключение к ZEF-BT"),
                                   QStringLiteral("P Ошибка подключения к ZEF-BT (00:11:22:33:44:55): scripted failure"),
                                   QStringLiteral("S Ошибка подключения к ZEF-BT")}));
}

// A staging write whose first answer was lost leaves its second try owed for a while; the
// program command, sent once right after, must still take its own answer.
TEST_F(PanelLinkTest, TheProgramCommandTakesItsAnswerAfterARetriedStagingWrite)
{
    int writes = 0;
    prepare = [&writes](FakeTransport &t) {
        t.answer = [&writes](const QByteArray &frame) -> QList<Chunk> {
            ++writes;
            if (writes == 1)
                return {};  // the first try of the staging write is not answered
            QByteArray a = frame.left(8);
            a.append(Crc16(a));
            return {{20, a}};
        };
    };
    BootLoader loader(link);
    ASSERT_TRUE(loader.writeBlock(0, QByteArray(240, 'x')));
    EXPECT_EQ(writes, 2);
    const bool programmed = loader.requestProgram(false, BootStatus{}, 0);
    EXPECT_EQ(writes, 3);
    EXPECT_TRUE(programmed) << "the panel answered the program command, yet it counts as unanswered";
}

// An earlier write whose rule checks only the slave is still owed when a write of another
// length goes out: the answer the try under way's own rule accepts is that try's, and the
// earlier one's late answer is still not taken for it.
TEST_F(PanelLinkTest, TheTryUnderWayTakesTheAnswerItsOwnRuleAccepts)
{
    int writes = 0;
    prepare = [&writes](FakeTransport &t) {
        t.answer = [&writes](const QByteArray &frame) -> QList<Chunk> {
            ++writes;
            if (writes == 1)
                return {};  // the first try of the long write is not answered in time
            QByteArray a = frame.left(8);
            a.append(Crc16(a));
            return {{20, a}};
        };
    };
    const QByteArray block = PanelWriteRequest(0, 0x100, QByteArray(200, 'x'));
    ASSERT_TRUE(link.Transact(block, PanelWriteAnswer(0)));
    ASSERT_EQ(writes, 2);

    const QByteArray command = PanelWriteRequest(0, 0x800, QByteArray(1, 1));
    link.mutableSettings().packPovt = 1;
    EXPECT_TRUE(link.Transact(command, PanelWriteAnswer(0, 0x800, 1)));
    EXPECT_EQ(writes, 3);
    EXPECT_EQ(link.rxBuffer().left(8), command.left(8));
}
