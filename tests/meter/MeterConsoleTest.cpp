// The console cycle and the meter session against the simulated meters: identity, keys and
// display, one exchange at a time, and the actions that belong to one meter.
#include "MeterRig.h"
#include "link/Frames.h"
#include "meter/MeterConsole.h"
#include "meter/MeterDisplay.h"
#include "meter/MeterProtocol.h"
#include "meter/MeterSession.h"
#include "meter/TVD5Y.h"
#include "panel/MeterTable.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace zef;
using namespace zef::test;

namespace {

struct Console : ::testing::Test {
    MeterRig rig;
    MeterTable table;
    MeterSession session{rig.link, &table};
    MeterConsole &console = session.console();
    // The clock is fixed and handed to the console through setClock below, so that time-dependent
    // actions see a known moment; a test changes `now` to move it.
    QDateTime now = QDateTime(QDate(2024, 6, 1), QTime(12, 0, 59));

    void SetUp() override
    {
        // Two rows are filled in so the tests can check that a console action reaches only the
        // meter whose row was opened (row 0), never the other one (row 1).
        table[0].Serial = kHeatMeter;
        table[0].Model = 1;
        table[1].Serial = kFlowMeter;
        table[1].Model = 2;
        // The lambda captures `this`, so a later assignment to `now` in a test is seen on the next
        // call, not just the value at setup.
        console.setClock([this] { return now; });
        // Opening the row starts the console's cycle. Stopping it right after means that frames go
        // out only on the explicit tick() calls, which keeps the sent-frame counts exact.
        session.open(table[0]);
        console.stop();  // the test drives the ticks itself
        console.setMode(MeterConsole::DisplayMode);
    }
};

} // namespace

// The first tick asks for identity and then the display in one go. It fills the console's texts,
// the table row and the model, and sends exactly three commands in that order.
TEST_F(Console, IdentityThenDisplay)
{
    EXPECT_FALSE(console.identityKnown());
    console.tick();
    EXPECT_EQ(console.modelText(), QStringLiteral("RO-5-3"));
    EXPECT_EQ(console.numberText(), QStringLiteral("№012345"));
    EXPECT_EQ(console.versionText(), QStringLiteral("v03.01"));
    EXPECT_EQ(table[0].ModelCode, QStringLiteral("VD2 ")) << "kept in the panel's list";
    EXPECT_EQ(session.model().Version(), QStringLiteral("03.01"));
    // What the console shows is the simulated meter's own display text, passed through unchanged.
    EXPECT_EQ(console.displayText(), rig.meter(kHeatMeter).displayText());
    EXPECT_EQ(rig.commands(kHeatMeter), (QList<quint8>{0x09, 0x00, 0x04}));

    // Known now: the next tick only polls the display.
    rig.sent.clear();
    console.tick();
    EXPECT_EQ(rig.commands(kHeatMeter), QList<quint8>{0x04});

    // Shown afresh: asked again.
    console.clearIdentity();
    rig.sent.clear();
    console.tick();
    EXPECT_EQ(rig.commands(kHeatMeter), (QList<quint8>{0x09, 0x00, 0x04}));
}

TEST_F(Console, UnansweredIdentityShowsConnectingThenNoLinkUntilTheMeterAnswers)
{
    // The meter stays silent to identity and display requests alike, so the whole first tick
    // fails.
    rig.meter(kHeatMeter).faults().silentFor = {MeterVersion, MeterIdentity, MeterDisplay};
    QStringList shown;
    // Every display change is recorded, so that texts shown only in passing during a tick can be
    // checked, not just the final one.
    QObject::connect(&console, &MeterConsole::displayChanged, [&] { shown << console.displayText(); });
    console.tick();
    // Connecting while it is asked, then plainly that it does not answer.
    ASSERT_TRUE(shown.contains(MeterConsole::kConnectingText));
    EXPECT_EQ(console.displayText(), MeterConsole::kNoLinkText);
    EXPECT_FALSE(console.identityKnown());
    shown.clear();
    console.tick();
    EXPECT_EQ(rig.commands(kHeatMeter).count(0x09), 2) << "asked again on every tick";
    EXPECT_FALSE(shown.contains(MeterConsole::kConnectingText)) << "no flicker back to connecting";
    EXPECT_EQ(console.displayText(), MeterConsole::kNoLinkText);
    // The first answers replace it.
    rig.meter(kHeatMeter).faults().silentFor.clear();
    // Once the meter answers again, a single tick learns the identity and replaces the no-link
    // text.
    console.tick();
    EXPECT_TRUE(console.identityKnown());
    EXPECT_NE(console.displayText(), MeterConsole::kNoLinkText);
}

// The console holds only one pending key. Down is pressed and then Sys, but only Sys goes out, in
// one key frame, and the slot is empty afterwards.
TEST_F(Console, ASecondKeyReplacesTheFirst)
{
    console.tick();
    console.pressKey(MeterConsole::KeyDown);
    console.pressKey(MeterConsole::KeySys);
    rig.sent.clear();
    console.tick();
    ASSERT_EQ(rig.frames(MeterKey).size(), 1);
    // The key code is read from byte 5 of the key frame.
    EXPECT_EQ(U8At(rig.frames(MeterKey).first(), 5), MeterConsole::KeySys);
    EXPECT_EQ(console.pendingKey(), 0);
    EXPECT_EQ(rig.meter(kHeatMeter).menu().screen(), sim::MeterMenu::Menu);
    EXPECT_EQ(console.displayText(), QStringLiteral("МЕНЮ: ДАТА      "));

    // Enter opens the item with its cursor; Left and Right move it.
    console.pressKey(MeterConsole::KeyEnter);
    console.tick();
    // Enter puts the meter's item in edit mode with a cursor. A position above zero shows that the
    // cursor was reported, and cursorMark is built from that same position.
    const int first = rig.meter(kHeatMeter).displayCursor();
    ASSERT_GT(first, 0);
    EXPECT_EQ(console.cursorMark(), MeterCursorMark(first));
    console.pressKey(MeterConsole::KeyRight);
    console.tick();
    // One Right press moves the cursor by exactly one, as read back through the session's model.
    EXPECT_EQ(session.model().DisplayCursorPos(), first + 1);
}

TEST_F(Console, AKeyTheMeterDidNotTakeIsSentAgain)
{
    console.tick();
    int lost = 0;
    // The filter drops only the first key frame: `lost++ == 0` is true once, so later key frames
    // pass. All other frames always pass.
    rig.pass = [&](const QByteArray &f) { return !(U8At(f, 4) == MeterKey && lost++ == 0); };
    console.pressKey(MeterConsole::KeyDown);
    console.tick();
    // The lost key stays pending, and the meter's value screen has not moved from 0.
    EXPECT_EQ(console.pendingKey(), MeterConsole::KeyDown);
    EXPECT_EQ(rig.meter(kHeatMeter).menu().valueScreen(), 0);
    // The next tick sends the key again. That makes two key frames in all, and the meter moves to
    // value screen 1.
    console.tick();
    EXPECT_EQ(console.pendingKey(), 0);
    EXPECT_EQ(rig.frames(MeterKey).size(), 2);
    EXPECT_EQ(rig.meter(kHeatMeter).menu().valueScreen(), 1);
}

TEST_F(Console, NoExchangeRunsInsideAnother)
{
    console.tick();
    // A tick that comes while an exchange waits (another poller's, or the console's own)
    // sends nothing and leaves the busy mark to the tick that set it.
    int nested = 0;
    // The handler ticks the console from inside the first frame it sees (`nested++ == 0`). That
    // nested tick must add no frame while the outer exchange is waiting.
    const auto connection = QObject::connect(&rig.link, &PanelLink::frameSent, [&] {
        if (nested++ == 0) {
            const qsizetype before = rig.sent.size();
            console.tick();
            EXPECT_EQ(rig.sent.size(), before);
        }
    });
    console.pressKey(MeterConsole::KeyDown);
    console.tick();
    QObject::disconnect(connection);
    // After the outer tick ends, the busy mark is clear. The nested tick neither kept it set nor
    // cleared it early, and the key went out only once.
    EXPECT_FALSE(console.isBusy());
    EXPECT_EQ(rig.frames(MeterKey).size(), 1);

    // The same for a tick that arrives during a panel exchange.
    rig.sent.clear();
    // This second handler stays connected for the rest of the test. It ticks the console when the
    // panel request is the only frame sent so far.
    QObject::connect(&rig.link, &PanelLink::frameSent, [&] {
        if (rig.sent.size() == 1)
            console.tick();
    });
    rig.link.Transact(PanelReadRequest(0, 4, 0, 38));
    // The console sent nothing while the panel exchange was waiting, so only the panel's own frame
    // is in the list.
    EXPECT_EQ(rig.sent.size(), 1);
}

TEST_F(Console, StartOfCountingReachesOnlyItsMeter)
{
    // This request is made for the heat meter. Opening the flow meter before any tick drops it, so
    // no start frame goes to either meter.
    console.requestStartCounting();
    session.open(table[1]);  // the screen turned to another meter first
    console.setMode(MeterConsole::DisplayMode);
    EXPECT_FALSE(console.startCountingPending());
    console.tick();
    EXPECT_TRUE(rig.frames(MeterStartCounting).isEmpty());

    QSignalSpy finished(&console, &MeterConsole::startCountingFinished);
    rig.sent.clear();
    console.requestStartCounting();
    console.tick();
    // A fresh request after the open goes to the flow meter only. It sends the start command and
    // then reads the state back, and finishes with success.
    EXPECT_EQ(rig.commands(kFlowMeter), (QList<quint8>{0x29, 0x08})) << "a tick of its own, then the state";
    EXPECT_TRUE(rig.meter(kFlowMeter).counting());
    EXPECT_FALSE(rig.meter(kHeatMeter).counting());
    ASSERT_EQ(finished.count(), 1);
    EXPECT_TRUE(finished.first().at(0).toBool());
    // The state read back sets the model's summation to the value that marks counting as started.
    EXPECT_EQ(session.model().Summation(), TVD5Y::ksSummation);
}

TEST_F(Console, StartOfCountingIsRepeatedUntilAnswered)
{
    rig.meter(kHeatMeter).faults().silentFor = {MeterStartCounting};
    // With three tries allowed and a meter that never answers, four ticks send only three start
    // frames. After that the request ends with one failure signal.
    console.setActionTries(3);
    QSignalSpy finished(&console, &MeterConsole::startCountingFinished);
    console.requestStartCounting();
    for (int i = 0; i < 4; ++i)
        console.tick();
    EXPECT_EQ(rig.frames(MeterStartCounting).size(), 3);
    ASSERT_EQ(finished.count(), 1);
    EXPECT_FALSE(finished.first().at(0).toBool());

    rig.meter(kHeatMeter).faults().silentFor.clear();
    // Once the meter answers again, a new request succeeds in one tick, and its result is the
    // second signal.
    console.requestStartCounting();
    console.tick();
    ASSERT_EQ(finished.count(), 2);
    EXPECT_TRUE(finished.last().at(0).toBool());
}

TEST(ConsoleStart, AMeterThatMayNotCountSaysSo)
{
    sim::Scenario sc = TwoMeters();
    // The meter answers but refuses. The console reports failure with the meter's refusal text and
    // does not keep the request for another try.
    sc.meters[0].stateWord2 = 0;  // bit 6 clear: counting may not be started
    MeterRig rig(sc);
    // Here the session is built without a table and opened by serial number, so the action does
    // not depend on a panel row.
    MeterSession session(rig.link);
    session.open(kHeatMeter);
    session.console().stop();
    QSignalSpy finished(&session.console(), &MeterConsole::startCountingFinished);
    session.console().requestStartCounting();
    session.console().tick();
    ASSERT_EQ(finished.count(), 1);
    EXPECT_FALSE(finished.first().at(0).toBool());
    EXPECT_EQ(finished.first().at(1).toString(), QStringLiteral("Прибор не запустил счет"));
    EXPECT_FALSE(session.console().startCountingPending()) << "answered: not sent again";
}

TEST_F(Console, TimeSyncSetsOnlyItsMetersClock)
{
    const QDateTime flowClock = rig.meter(kFlowMeter).clock();
    QSignalSpy finished(&console, &MeterConsole::timeSyncFinished);
    console.requestTimeSync();
    console.tick();
    ASSERT_EQ(rig.frames(MeterSetTime).size(), 1);
    const QByteArray frame = rig.frames(MeterSetTime).first();
    // The first four bytes of the frame are the meter's serial, so the frame is addressed to that
    // one meter.
    EXPECT_EQ(U32At(frame, 0), kHeatMeter) << "addressed to the meter, not to 51 52 53 54";
    EXPECT_EQ(frame.mid(4, 10).toHex(), QByteArray("26000001062412010000"));
    // After setting the time, the console reads the clock back to confirm it.
    EXPECT_EQ(rig.commands(kHeatMeter), (QList<quint8>{0x26, 0x5F})) << "set, then read back";
    // The target is one second past the injected clock, and up to a second of drift is allowed.
    // The flow meter's clock is only checked against its own earlier reading, because it runs on
    // untouched.
    EXPECT_LE(qAbs(rig.meter(kHeatMeter).clock().secsTo(QDateTime(QDate(2024, 6, 1), QTime(12, 1, 0), Qt::UTC))), 1);
    EXPECT_LE(qAbs(rig.meter(kFlowMeter).clock().secsTo(flowClock)), 2) << "the other meter's clock runs on";
    ASSERT_EQ(finished.count(), 1);
    EXPECT_TRUE(finished.first().at(0).toBool()) << finished.first().at(1).toString().toStdString();
    EXPECT_FALSE(console.timeSyncPending());
}

TEST_F(Console, TimeSyncRefusesYearsItCannotWrite)
{
    // This clock reading lies past what the time frame can carry. The request fails before
    // anything is sent.
    now = QDateTime(QDate(2059, 12, 31), QTime(23, 59, 59));
    QSignalSpy finished(&console, &MeterConsole::timeSyncFinished);
    console.requestTimeSync();
    console.tick();
    EXPECT_TRUE(rig.frames(MeterSetTime).isEmpty());
    ASSERT_EQ(finished.count(), 1);
    EXPECT_FALSE(finished.first().at(0).toBool());
}

TEST_F(Console, TimeSyncNotConfirmedByTheClockIsAFailure)
{
    // The set goes through, but the read-back that would confirm it gets no answer, so the sync is
    // reported as failed.
    rig.meter(kHeatMeter).faults().silentFor = {MeterTotals};
    QSignalSpy finished(&console, &MeterConsole::timeSyncFinished);
    console.requestTimeSync();
    console.tick();
    ASSERT_EQ(finished.count(), 1);
    EXPECT_FALSE(finished.first().at(0).toBool());
    // The request is used up by its one attempt. A later tick does not send the time again.
    console.tick();
    EXPECT_EQ(rig.frames(MeterSetTime).size(), 1) << "sent once per request";
}

TEST_F(Console, LeavingTheScreenDropsWhatWasPending)
{
    console.pressKey(MeterConsole::KeyDown);
    console.requestTimeSync();
    console.requestStartCounting();
    // Leaving the session stops the cycle and returns the console to Idle. It drops the pending
    // key, the time sync and the start of counting, so after reopening and ticking, none of them
    // is sent.
    session.leave();
    EXPECT_FALSE(console.isRunning());
    EXPECT_EQ(console.mode(), MeterConsole::Idle);
    session.open(table[0]);
    console.setMode(MeterConsole::DisplayMode);
    console.tick();
    EXPECT_TRUE(rig.frames(MeterKey).isEmpty());
    EXPECT_TRUE(rig.frames(MeterSetTime).isEmpty());
    EXPECT_TRUE(rig.frames(MeterStartCounting).isEmpty());
}

TEST_F(Console, TheCycleRunsOnItsTimer)
{
    // This is the only test that runs the real timer. Each wait gives the cycle up to five seconds
    // to carry the key to the meter and bring the new display back.
    console.start();
    QSignalSpy display(&console, &MeterConsole::displayChanged);
    console.pressKey(MeterConsole::KeySys);
    EXPECT_TRUE(QTest::qWaitFor([&] { return rig.meter(kHeatMeter).menu().screen() == sim::MeterMenu::Menu; }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return console.displayText().startsWith(QStringLiteral("МЕНЮ")); }, 5000));
    session.leave();
    EXPECT_FALSE(console.isRunning()) << "no exchange after the main menu";
}

TEST_F(Console, SessionRequestsEndWithTheirOutcome)
{
    QSignalSpy status(&session.model(), &TVD5Y::statusText);
    // Session reads finish before they return, and their result says whether they succeeded. A
    // state read leaves the console in Idle mode.
    EXPECT_TRUE(session.read(TVD5Y::kReadState).isDone());
    EXPECT_TRUE(session.model().IO_Ok());
    EXPECT_EQ(console.mode(), MeterConsole::Idle);

    // A failed read says so in the status bar instead of leaving "Идет чтение…" behind.
    rig.meter(kHeatMeter).faults().silentFor = {MeterState};
    // A read the meter does not answer marks the model's exchange as failed and ends on the
    // failure text in the status bar.
    EXPECT_TRUE(session.read(TVD5Y::kReadState).isFailed());
    EXPECT_FALSE(session.model().IO_Ok());
    EXPECT_EQ(status.last().first().toString(), TVD5Y::kExchangeFailedText);

    // A complete value-table read goes on with monitoring (mode 2).
    rig.meter(kHeatMeter).faults().silentFor.clear();
    EXPECT_TRUE(session.read(TVD5Y::kReadValueTable).isDone());
    EXPECT_EQ(console.mode(), MeterConsole::Monitoring);

    // Mode 3: the read waits for the next tick, which says so first.
    QSignalSpy sessionStatus(&session, &MeterSession::statusText);
    // requestRead sends nothing by itself. The next tick first emits the reading text, then sends
    // the calibration commands, and leaves the console in Idle mode.
    session.requestRead(TVD5Y::kReadCalibration);
    rig.sent.clear();
    console.tick();
    ASSERT_FALSE(sessionStatus.isEmpty());
    EXPECT_EQ(sessionStatus.first().first().toString(), MeterConsole::kReadingText);
    EXPECT_EQ(rig.commands(kHeatMeter).mid(0, 2), (QList<quint8>{0x0E, 0x07}));
    EXPECT_TRUE(session.model().calibrationHeld());
    EXPECT_EQ(console.mode(), MeterConsole::Idle);
}

TEST_F(Console, OpeningAnotherMeterClearsTheModel)
{
    ASSERT_TRUE(session.read(TVD5Y::kReadParameters).isDone());
    EXPECT_TRUE(session.model().parameter(40).has_value());
    // Reopening the same row keeps the parameters already read. Opening the other row clears them.
    session.open(table[0]);
    EXPECT_TRUE(session.model().parameter(40).has_value()) << "the same meter keeps its values";
    session.open(table[1]);
    EXPECT_FALSE(session.model().parameter(40).has_value());
    rig.sent.clear();
    // Writing with no parameters read fails without sending a frame, so values read from one meter
    // cannot be written to another.
    EXPECT_TRUE(session.write(TVD5Y::kWriteParameters).isFailed());
    EXPECT_TRUE(rig.sent.isEmpty()) << "the first meter's values never reach the second";
}

TEST_F(Console, StoppingTheCycleEndsTheTickAfterTheExchangeInHand)
{
    console.tick();
    ASSERT_TRUE(console.identityKnown());
    // The screen is left while the key travels: the display is not polled after it, the key
    // the meter took is not sent again, and a cycle started again later is not held up by
    // the stopped tick.
    const auto connection = QObject::connect(&rig.link, &PanelLink::frameSent, [&](const QByteArray &f) {
        if (U8At(f, 4) == MeterKey)
            console.stop();
    });
    console.pressKey(MeterConsole::KeyDown);
    rig.sent.clear();
    console.tick();
    QObject::disconnect(connection);
    // That tick sent only the key and no display poll. It cleared both the busy mark and the
    // pending key, since the meter took the key.
    EXPECT_EQ(rig.commands(kHeatMeter), QList<quint8>{MeterKey});
    EXPECT_FALSE(console.isBusy());
    EXPECT_EQ(console.pendingKey(), 0);
    rig.sent.clear();
    // A later tick is not blocked by the stopped one and sends just the display poll.
    console.tick();
    EXPECT_EQ(rig.commands(kHeatMeter), QList<quint8>{MeterDisplay});
}
