// The console window offscreen against the simulated meters: its keys and the keyboard move
// the meter's menu, its display and cursor follow, its menu synchronises the clock and
// starts counting for its meter, and it is dragged and held at the edges.
#include "MeterRig.h"
#include "support/RecordingShell.h"
#include "meter/MeterConsole.h"
#include "meter/MeterDisplay.h"
#include "meter/MeterProtocol.h"
#include "meter/MeterSession.h"
#include "meter/TVD5Y.h"
#include "meter/ui/MeterPicture.h"
#include "meter/ui/TVD5_Form.h"
#include "panel/MeterTable.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

using namespace zef;
using namespace zef::test;

namespace {

struct Window : ::testing::Test {
    MeterRig rig;
    MeterTable table;
    MeterSession session{rig.link, &table};
    RecordingShell shell;
    QWidget host;  // the meter screen's work area
    TVD5_Form *form = nullptr;

    void SetUp() override
    {
        shell.answer = true;
        table[0].Serial = kHeatMeter;
        table[0].Model = 1;
        table[1].Serial = kFlowMeter;
        table[1].Model = 5;  // a ЮК meter
        table[1].YkFamily = 1;
        host.resize(1000, 800);
        form = new TVD5_Form(session, shell, 0, &host);
        session.open(table[0]);
        form->move(100, 100);
        host.show();
        form->show();
        session.console().setMode(MeterConsole::DisplayMode);
    }

    QAbstractButton *key(int k) { return form->keyButton(k, form->keySet()); }
    bool waitFor(const std::function<bool()> &done) { return QTest::qWaitFor(done, 10000); }
    sim::MeterDevice &meter() { return rig.meter(kHeatMeter); }
};

} // namespace

// The identity answers fill the model and number plates with the same texts that MeterKindLabel(1,
// 2) and MeterNumberPlate(0x12345) give in the display tests, and the version plate follows. Each
// check polls for up to ten seconds, because the simulated meter answers through the event loop.
TEST_F(Window, KeysMoveTheMetersMenuAndTheDisplayFollows)
{
    ASSERT_TRUE(waitFor([&] { return form->findChild<QLabel *>(QStringLiteral("ModelST"))->text() == "RO-5-3"; }));
    EXPECT_EQ(form->findChild<QLabel *>(QStringLiteral("NumST"))->text(), QStringLiteral("№012345"));
    EXPECT_EQ(form->findChild<QLabel *>(QStringLiteral("VerST"))->text(), QStringLiteral("v03.01"));

    // The system key opens the simulated meter's menu. The window's display shows all sixteen
    // cells, trailing spaces included, and no underscore appears in the cursor line while the menu
    // is shown.
    QTest::mouseClick(key(meterpicture::SysKey), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return form->displayText()->text() == QStringLiteral("МЕНЮ: ДАТА      "); }));
    EXPECT_EQ(meter().menu().screen(), sim::MeterMenu::Menu);
    EXPECT_FALSE(form->cursorText()->text().contains(u'_'));

    QTest::mouseClick(key(meterpicture::DownKey), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return form->displayText()->text().startsWith(QStringLiteral("МЕНЮ: ВРЕМЯ")); }));

    // The keyboard: Enter opens the item, its cursor appears under the value.
    QTest::keyRelease(form, Qt::Key_Return);
    // The cursor line starts with one space before the sixteen cell positions, as MeterCursorMark
    // builds it. Index 8 is therefore the eighth display cell, not the ninth.
    ASSERT_TRUE(waitFor([&] { return form->cursorText()->text().contains(u'_'); }));
    EXPECT_TRUE(form->displayText()->text().startsWith(QStringLiteral("ВРЕМЯ")));
    EXPECT_EQ(form->cursorText()->text(), MeterCursorMark(meter().displayCursor()));
    EXPECT_EQ(form->cursorText()->text().indexOf(u'_'), 8) << "under the value's first character";

    // Right moves the meter's cursor one cell along, so the underscore in the mark moves from
    // index 8 to 9. Escape then returns to the menu, and Space leads the simulated meter to its
    // values screen.
    QTest::keyRelease(form, Qt::Key_Right);
    ASSERT_TRUE(waitFor([&] { return form->cursorText()->text().indexOf(u'_') == 9; }));
    QTest::keyRelease(form, Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return form->displayText()->text().startsWith(QStringLiteral("МЕНЮ")); }));
    QTest::keyRelease(form, Qt::Key_Space);
    ASSERT_TRUE(waitFor([&] { return meter().menu().screen() == sim::MeterMenu::Values; }));
}

// Up and A both leave nothing pending, so neither is sent to the meter. Down is queued as the
// pending key and cleared once its frame has gone out. Every recorded key frame carries KeyDown at
// byte 5, which shows that Up never reached the link.
TEST_F(Window, OnlyTheMetersKeysAreSent)
{
    ASSERT_TRUE(waitFor([&] { return session.console().identityKnown(); }));
    QTest::keyRelease(form, Qt::Key_Up);
    QTest::keyRelease(form, Qt::Key_A);
    EXPECT_EQ(session.console().pendingKey(), 0);
    QTest::keyRelease(form, Qt::Key_Down);
    EXPECT_EQ(session.console().pendingKey(), MeterConsole::KeyDown);
    ASSERT_TRUE(waitFor([&] { return session.console().pendingKey() == 0; }));
    for (const QByteArray &f : rig.frames(MeterKey))
        EXPECT_EQ(U8At(f, 5), MeterConsole::KeyDown);

    // The settings-window key sends nothing to the meter.
    int settings = 0;
    // The settings key only emits settingsKeyClicked, which this lambda counts. Afterwards the
    // console has no key pending.
    QObject::connect(form, &TVD5_Form::settingsKeyClicked, [&] { ++settings; });
    QTest::mouseClick(key(meterpicture::SettingsKey), Qt::LeftButton);
    EXPECT_EQ(settings, 1);
    EXPECT_EQ(session.console().pendingKey(), 0);
}

// The first trigger is answered "no". Exactly one confirmation question is recorded and no
// synchronisation is pending.
TEST_F(Window, TimeSyncAsksFirstAndSetsOnlyThisMetersClock)
{
    const QDate before = meter().clock().date();
    shell.answer = false;
    form->timeSyncAction()->trigger();
    ASSERT_EQ(shell.questions, QStringList{QStringLiteral("Вы действительно хотите синхронизировать время на приборе?")});
    EXPECT_FALSE(session.console().timeSyncPending());

    // Answered "yes", the clock is set and the console reports kTimeSyncedText in the status bar.
    // The simulated clock then reads the current wall-clock time taken as UTC, within five
    // seconds.
    shell.answer = true;
    form->timeSyncAction()->trigger();
    ASSERT_TRUE(waitFor([&] { return shell.statusTexts.contains(MeterConsole::kTimeSyncedText); }));
    const QDateTime now = QDateTime::currentDateTime();
    EXPECT_LE(qAbs(QDateTime(now.date(), now.time(), Qt::UTC).secsTo(meter().clock())), 5);
    // The date differs from the one read before the sync, so setting it is visible. Every set-time
    // frame starts with the heat meter's serial number. The flow meter keeps the date the heat
    // meter had before, so only the meter open in the session was changed.
    EXPECT_NE(meter().clock().date(), before);
    for (const QByteArray &f : rig.frames(MeterSetTime))
        EXPECT_EQ(U32At(f, 0), kHeatMeter);
    EXPECT_EQ(rig.meter(kFlowMeter).clock().date(), before);
}

// Ctrl+S is a WidgetWithChildrenShortcut, as the last check confirms, so the form must hold focus
// before the key is sent. The confirmation is asked with "no" as its default, and a "no" leaves no
// start pending.
TEST_F(Window, CtrlSStartsCountingInTheFocusedConsoleOnlyAfterAYes)
{
    form->activateWindow();
    form->setFocus();
    ASSERT_TRUE(waitFor([&] { return form->hasFocus(); }));
    // "Нет" (the default): nothing is asked of the meter.
    shell.answer = false;
    QTest::keyClick(form, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(shell.questions, QStringList{TVD5_Form::kStartCountingQuestion});
    EXPECT_EQ(shell.noByDefault, QList<bool>{true});
    EXPECT_FALSE(session.console().startCountingPending());
    shell.answer = true;
    QTest::keyClick(form, Qt::Key_S, Qt::ControlModifier);
    // After a "yes", only the heat meter counts; the flow meter in the same rig stays idle.
    ASSERT_TRUE(waitFor([&] { return meter().counting(); }));
    EXPECT_TRUE(shell.statusTexts.contains(MeterConsole::kCountingStartedText));
    EXPECT_FALSE(rig.meter(kFlowMeter).counting());
    EXPECT_EQ(form->startCountingAction()->shortcutContext(), Qt::WidgetWithChildrenShortcut);
}

TEST_F(Window, KeySetsAndFamilies)
{
    // For each chosen key set, every button of that set is visible and every button of every other
    // set is hidden.
    for (int set = 0; set < meterpicture::kKeySets; ++set) {
        form->setKeySet(set);
        for (int s = 0; s < meterpicture::kKeySets; ++s)
            for (int k = 0; k < meterpicture::kKeyCount; ++k)
                EXPECT_EQ(form->keyButton(k, s)->isVisible(), s == set) << s << " " << k;
    }
    // Spot checks that the buttons' name, place and tag come through for particular sets.
    EXPECT_EQ(form->keyButton(meterpicture::EscKey, 2)->objectName(), QStringLiteral("Esc_Btn2"));
    EXPECT_EQ(form->keyButton(meterpicture::DownKey, 1)->geometry(), QRect(171, 333, 70, 70));
    EXPECT_EQ(form->keyButton(meterpicture::EnterKey, 0)->property("tag").toInt(), 12);

    auto *vd5 = form->findChild<QLabel *>(QStringLiteral("imgVD5"));
    auto *ykt = form->findChild<QLabel *>(QStringLiteral("imgYKT"));
    EXPECT_TRUE(vd5->isVisible());
    EXPECT_FALSE(ykt->isVisible());
    // Opening table[1] (model 5, YkFamily 1) switches the housing picture from imgVD5 to imgYKT in
    // place.
    session.open(table[1]);
    EXPECT_TRUE(ykt->isVisible());
    EXPECT_FALSE(vd5->isVisible());
    // The window takes the meter's shape: a corner outside the housing is not part of it.
    EXPECT_FALSE(form->mask().contains(QPoint(0, 0)));
    EXPECT_TRUE(form->mask().contains(form->keyButton(meterpicture::EscKey, 2)->geometry().center()));
}

// Hiding and showing the window again clears the model plate and then asks the meter once more, so
// the plate fills a second time.
TEST_F(Window, ShownAfreshItAsksTheMeterAgain)
{
    ASSERT_TRUE(waitFor([&] { return session.console().identityKnown(); }));
    form->hide();
    form->show();
    EXPECT_TRUE(form->findChild<QLabel *>(QStringLiteral("ModelST"))->text().isEmpty());
    ASSERT_TRUE(waitFor([&] { return !form->findChild<QLabel *>(QStringLiteral("ModelST"))->text().isEmpty(); }));
}

TEST_F(Window, DraggedByThePictureAndHeldAtAnEdge)
{
    session.console().stop();
    QWidget *picture = form->findChild<QLabel *>(QStringLiteral("imgVD5"));
    form->move(100, 12);
    // Converts a point in the host's coordinates to form-local coordinates, using the form's
    // position at that moment, and sends the mouse event straight to the picture label. A release
    // carries no held buttons; every other event carries the left button.
    auto send = [&](QEvent::Type type, QPoint hostPoint) {
        const QPointF local = QPointF(hostPoint - form->pos());
        QMouseEvent e(type, local, picture->mapToGlobal(local), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(picture, &e);
    };
    // The press lands at local point (50, 50). Moving up 3 pixels would put the top at 12 - 3 = 9,
    // but the form is held at y 0.
    send(QEvent::MouseButtonPress, {150, 62});
    send(QEvent::MouseMove, {150, 59});   // top would be 9: held at the work area's top
    EXPECT_EQ(form->pos(), QPoint(100, 0));
    send(QEvent::MouseMove, {150, 58});
    EXPECT_EQ(form->y(), 0);
    // With the form at y 0, host y 70 becomes local y 70, which is 20 below the press point's
    // local y of 50, and the form still stays at 0. At host y 71 the offset is 21 and the form
    // moves to y 21.
    send(QEvent::MouseMove, {150, 70});   // 20 below the press point: still held this once
    EXPECT_EQ(form->y(), 0);
    send(QEvent::MouseMove, {150, 71});   // and follows from here
    EXPECT_EQ(form->y(), 21);
    send(QEvent::MouseMove, {158, 71});   // left and right follow freely
    EXPECT_EQ(form->pos(), QPoint(108, 21));
    // After the release, moves no longer move the form.
    send(QEvent::MouseButtonRelease, {158, 71});
    send(QEvent::MouseMove, {300, 300});
    EXPECT_EQ(form->pos(), QPoint(108, 21)) << "no dragging after the button is released";
}

TEST_F(Window, AReadUnderWayAndItsEndShowInTheStatusBar)
{
    // A state read posts kReadingText to the status bar before kExchangeDoneText.
    session.requestRead(TVD5Y::kReadState);
    ASSERT_TRUE(waitFor([&] { return shell.statusTexts.contains(TVD5Y::kExchangeDoneText); }));
    const qsizetype reading = shell.statusTexts.indexOf(MeterConsole::kReadingText);
    ASSERT_GE(reading, 0);
    EXPECT_LT(reading, shell.statusTexts.indexOf(TVD5Y::kExchangeDoneText));

    // With the meter silent for the state command, the same read ends with kExchangeFailedText.
    meter().faults().silentFor = {MeterState};
    shell.statusTexts.clear();
    session.requestRead(TVD5Y::kReadState);
    ASSERT_TRUE(waitFor([&] { return shell.statusTexts.contains(TVD5Y::kExchangeFailedText); }));
    EXPECT_EQ(shell.statusText(1), TVD5Y::kExchangeFailedText) << "nothing of the read left behind";
}
