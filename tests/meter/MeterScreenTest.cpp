// The meter screen offscreen against the simulated meters: opening a meter, the six buttons
// of its menu and the views they put into the work area, the console's keys reaching the
// meter, the main-menu button ending every exchange of the console, and the captions of the
// settings window.
#include "MeterRig.h"
#include "app/AppCore.h"
#include "app/ui/MeterPages.h"
#include "controls/ui/Look.h"
#include "meter/MeterConsole.h"
#include "meter/MeterProtocol.h"
#include "meter/MeterSession.h"
#include "meter/TVD5Y.h"
#include "meter/MeterLiveValues.h"
#include "meter/ui/MeterDiagramPage.h"
#include "meter/ui/MeterPicture.h"
#include "meter/ui/MeterScreen.h"
#include "meter/ui/MeterSettingsWindow.h"
#include "meter/ui/TVD5_Form.h"
#include "panel/MeterTable.h"
#include "support/RecordingShell.h"

#include <QAbstractButton>
#include <QAction>
#include <QLabel>
#include <QPointer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

using namespace zef;
using namespace zef::test;

namespace {

// Each test gets a fresh core on a temporary directory, a link whose transports talk to the
// simulated panel, and a meter screen built from the application's own pages. Members are built in
// the order written, so `dir` exists before `core` reads its path, and `sim` exists before any
// transport points at it.
struct Screen : ::testing::Test {
    QTemporaryDir dir;
    // The same two-meter scenario MeterRig uses by default, so cells 0 and 1 hold the heat and
    // flow meters.
    sim::PanelSimulator sim{TwoMeters(), 7};
    AppCore core{dir.path()};
    RecordingShell shell;
    Look look;
    std::unique_ptr<MeterScreen> screen;
    // A view's operation as the rows see it: whether it runs, and whether it was aborted.
    bool diagramRunning = false;
    int diagramAborts = 0;
    // Every frame the link sends, in the order sent. It is filled by the frameSent connection made
    // in SetUp and filtered by commands() and by the tests.
    QList<QByteArray> sent;
    // Left empty, every frame passes. The wrapper in SetUp reads this at each frame, so a test may
    // set or clear it in the middle of an exchange and the next frame sees the change.
    std::function<bool(const QByteArray &)> pass;

    void SetUp() override
    {
        // These settings give one try per exchange and keep the link open between exchanges, as
        // MeterRig does.
        LinkSettings s;
        s.linkType = LinkType::Tcp;
        s.packWaitByte = 5;
        s.packTimer = 150;
        s.packPovt = 1;
        s.keepOpen = true;
        core.link().setSettings(s);
        // Every transport the link creates is a SimTransport on this fixture's simulator. Its
        // filter defers to `pass` at call time instead of copying it.
        core.link().setTransportFactory([this](const LinkSettings &) {
            auto t = std::make_unique<SimTransport>(&sim);
            t->pass = [this](const QByteArray &f) { return !pass || pass(f); };
            return t;
        });
        // This connection is made before any test connects to frameSent. Qt calls direct
        // connections in the order they were made, so by the time a test's own handler runs, the
        // frame is already in `sent`.
        QObject::connect(&core.link(), &PanelLink::frameSent, [this](const QByteArray &f) { sent << f; });
        // The first two table cells carry the serials, models and modifications of the two
        // simulated meters, so opening either cell addresses a meter the simulator answers.
        MeterTable &table = core.meters();
        table[0].Serial = kHeatMeter;
        table[0].Model = 1;
        table[0].Modification = 2;
        table[0].System = 2;
        table[1].Serial = kFlowMeter;
        table[1].Model = 2;
        table[1].Modification = 1;
        table[1].System = 1;
        // Only the Diagram page's row is replaced by hooks that read and change this fixture's
        // fields. A test can then pretend the diagram's operation runs and count the aborts, while
        // every other page keeps the rows MeterPages gave it.
        std::vector<MeterPage> pages = MeterPages(PageServices{core, shell, look});
        for (MeterPage &page : pages) {
            if (page.row.choice != MeterPage::Diagram)
                continue;
            page.row.running = [this](QWidget *) { return diagramRunning; };
            page.row.leaveQuestion = [](QWidget *) { return QStringLiteral("Прервать обмен с прибором?"); };
            page.row.abort = [this](QWidget *) {
                ++diagramAborts;
                diagramRunning = false;
            };
        }
        // The pages are moved into the screen, and the local vector is not used after this.
        screen = std::make_unique<MeterScreen>(core.meterSession(), shell, look, std::move(pages));
        screen->resize(1000, 780);
        screen->show();
        // If the window is never exposed the test stops here, before any click could land on a
        // widget that is not shown.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(screen.get()));
    }
    void TearDown() override { screen.reset(); }

    MeterSession &session() { return core.meterSession(); }
    MeterConsole &console() { return session().console(); }
    TVD5_Form &form() { return *screen->consoleWindow(); }
    // Sets the table's selected cell first, as a user's pick would, and then has the screen show
    // that entry.
    void open(int cell)
    {
        core.meters().selectedCell = cell;
        screen->showMeter(core.meters()[cell]);
    }
    // A real mouse click on the menu button, so the screen's click handling, questions included,
    // runs as it would for a user.
    void click(int choice) { QTest::mouseClick(screen->menuButton(choice), Qt::LeftButton); }
    // The console's button for key `k` in whichever key set the form currently shows.
    QAbstractButton *key(int k) { return form().keyButton(k, form().keySet()); }
    // Meter frames sent to `serial`, by command.
    QList<quint8> commands(quint32 serial) const
    {
        QList<quint8> out;
        for (const QByteArray &f : sent)
            if (f.size() == 16 && U32At(f, 0) == serial)
                out << U8At(f, 4);
        return out;
    }
    // Processes events for up to 10000 ms until `done` holds. It returns false on timeout, so
    // wrapping it in ASSERT_TRUE fails the test instead of hanging it.
    static bool waitFor(const std::function<bool()> &done) { return QTest::qWaitFor(done, 10000); }
    // The views of the work area that are shown, by name.
    QStringList shownViews() const
    {
        QStringList names;
        for (QObject *child : screen->workArea()->children())
            if (auto *w = qobject_cast<QWidget *>(child); w && !w->isHidden())
                names << w->objectName();
        if (!screen->settingsWindow()->isHidden() && screen->settingsWindow()->isWindow())
            names << QStringLiteral("own window");
        return names;
    }
    // Walks every int from Console to Home. Every value in that range must name a menu button, or
    // menuButton would be asked for one that does not exist.
    QList<int> checkedButtons() const
    {
        QList<int> out;
        for (int choice = MeterPage::Console; choice <= MeterPage::Home; ++choice)
            if (screen->menuButton(choice)->isChecked())
                out << choice;
        return out;
    }
};

} // namespace

// Opening a meter addresses it and starts the console idle without showing a view. Each menu
// button then shows exactly one view, checks only itself and sets the console's mode.
TEST_F(Screen, OpeningAMeterAddressesItAndEachButtonShowsItsView)
{
    open(0);
    EXPECT_TRUE(session().isOpen());
    EXPECT_EQ(session().serial(), kHeatMeter);
    EXPECT_EQ(session().serial(), kHeatMeter);
    EXPECT_TRUE(console().isRunning());
    EXPECT_EQ(console().mode(), MeterConsole::Idle);
    EXPECT_EQ(screen->Label34()->text(), QStringLiteral("ГВС"));
    EXPECT_EQ(screen->Label40()->text(), QStringLiteral("RO-5-3"));
    EXPECT_EQ(screen->Label41()->text(), QStringLiteral("№12345"));
    // Opening alone shows no view and checks no button.
    EXPECT_TRUE(shownViews().isEmpty());
    EXPECT_TRUE(checkedButtons().isEmpty());

    struct Case {
        int choice;
        const char *button;
        QString caption;
        int mode;
        QString view;
        QString windowCaption;
    };
    // Archives is chosen twice in a row to show that choosing the current view again changes
    // nothing. The final Console row shows that coming back from Archives restores display mode.
    // For 0x12345 the embedded settings caption gives the serial as six hex digits, "012345".
    const Case cases[] = {
        {MeterPage::Console, "RxSpeedButton17", QStringLiteral("Пульт \r\nсчетчика"), MeterConsole::DisplayMode,
         QStringLiteral("TVD5_Form"), {}},
        {MeterPage::Diagram, "RxSpeedButton29", QStringLiteral("Мнемосхема"), MeterConsole::Diagram,
         QStringLiteral("Panel19"), {}},
        {MeterPage::Readings, "RxSpeedButton22", QStringLiteral("Текущие показания"), MeterConsole::Idle,
         QStringLiteral("TStatVD5Form"), QStringLiteral("Мониторинг значений")},
        {MeterPage::Settings, "RxSpeedButton24", QStringLiteral("Параметры и настройки"), MeterConsole::Idle,
         QStringLiteral("TStatVD5Form"), QStringLiteral("Внутренние настройки RO-5 №012345")},
        {MeterPage::Archives, "RxSpeedButton23", QStringLiteral("Архивы"), MeterConsole::Idle,
         QStringLiteral("Panel20"), {}},
        // Chosen twice in a row: the same.
        {MeterPage::Archives, "RxSpeedButton23", QStringLiteral("Архивы"), MeterConsole::Idle,
         QStringLiteral("Panel20"), {}},
        {MeterPage::Console, "RxSpeedButton17", QStringLiteral("Пульт \r\nсчетчика"), MeterConsole::DisplayMode,
         QStringLiteral("TVD5_Form"), {}},
    };
    for (const Case &c : cases) {
        QToolButton *button = screen->menuButton(c.choice);
        ASSERT_EQ(button->objectName(), QString::fromLatin1(c.button));
        EXPECT_EQ(button->text(), c.caption);
        click(c.choice);
        EXPECT_EQ(screen->currentChoice(), c.choice) << c.button;
        EXPECT_EQ(console().mode(), c.mode) << c.button;
        EXPECT_EQ(shownViews(), QStringList{c.view}) << c.button;
        EXPECT_EQ(checkedButtons(), QList<int>{c.choice}) << c.button;
        EXPECT_TRUE(console().isRunning()) << c.button;
        // The settings window, embedded for both Readings and Settings, sits one pixel in from the
        // work area's corner and is one pixel smaller in each direction. For a 900×700 work area
        // that is 899×699 at 1,1.
        if (c.view == QStringLiteral("TStatVD5Form")) {
            MeterSettingsWindow *w = screen->settingsWindow();
            EXPECT_EQ(w->caption(), c.windowCaption);
            EXPECT_EQ(w->captionLabel()->text(), c.windowCaption);
            EXPECT_EQ(w->mode(), c.choice == MeterPage::Readings ? MeterSettingsWindow::MonitoringMode
                                                                 : MeterSettingsWindow::SettingsMode);
            EXPECT_EQ(w->geometry(), QRect(QPoint(1, 1), screen->workArea()->size() - QSize(1, 1)));
        } else if (c.choice != MeterPage::Console) {
            EXPECT_EQ(screen->page(c.choice)->geometry(), screen->workArea()->rect());
        }
    }
    // The console lies in the work area at 100,100 with the picture of its family.
    EXPECT_EQ(form().parentWidget(), screen->workArea());
    EXPECT_EQ(form().pos(), QPoint(100, 100));
    EXPECT_FALSE(form().findChild<QLabel *>(QStringLiteral("imgVD5"))->isHidden());
    EXPECT_TRUE(form().findChild<QLabel *>(QStringLiteral("imgYKT"))->isHidden());
    // YkFamily 1 on cell 1 switches the console's picture from imgVD5 to imgYKT once the console
    // is chosen for that meter.
    core.meters()[1].YkFamily = 1;
    open(1);
    click(MeterPage::Console);
    EXPECT_TRUE(form().findChild<QLabel *>(QStringLiteral("imgVD5"))->isHidden());
    EXPECT_FALSE(form().findChild<QLabel *>(QStringLiteral("imgYKT"))->isHidden());
}

// While the diagram reports a running operation, leaving it needs the user's consent.
TEST_F(Screen, AViewWhoseOperationRunsStaysUntilTheUserAgreesToBreakItOff)
{
    open(0);
    click(MeterPage::Diagram);
    diagramRunning = true;
    // "Нет": the view, its button and the console mode stay; nothing is aborted.
    shell.answer = false;
    // Both leaving for another view and leaving for the main menu are refused, and each refusal
    // asks the question once, which gives two questions.
    for (const int choice : {int(MeterPage::Console), int(MeterPage::Home)}) {
        click(choice);
        EXPECT_EQ(screen->currentChoice(), MeterPage::Diagram);
        EXPECT_EQ(checkedButtons(), QList<int>{MeterPage::Diagram});
        EXPECT_TRUE(session().isOpen());
    }
    EXPECT_EQ(shell.questions, QStringList(2, QStringLiteral("Прервать обмен с прибором?")));
    EXPECT_EQ(diagramAborts, 0);
    // Choosing the view again asks nothing.
    click(MeterPage::Diagram);
    EXPECT_EQ(shell.questions.size(), 2);
    // "Да": the operation is aborted at once and the chosen view shows.
    shell.answer = true;
    // The abort hook counts the abort and clears diagramRunning, so the operation no longer counts
    // as running.
    click(MeterPage::Console);
    EXPECT_EQ(diagramAborts, 1);
    EXPECT_EQ(screen->currentChoice(), MeterPage::Console);
    // Nothing running: no question.
    click(MeterPage::Diagram);
    click(MeterPage::Home);
    EXPECT_EQ(shell.questions.size(), 3);
    EXPECT_FALSE(session().isOpen());
}

// A console key must travel to the opened meter and change the simulated meter's own menu state.
TEST_F(Screen, TheConsolesKeysReachTheOpenMeter)
{
    open(0);
    click(MeterPage::Console);
    // The model label fills only after the meter's identity has been read, so the keys are pressed
    // once the console talks to the meter.
    ASSERT_TRUE(waitFor([&] { return form().findChild<QLabel *>(QStringLiteral("ModelST"))->text() == "RO-5-3"; }));
    QTest::mouseClick(key(meterpicture::SysKey), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return form().displayText()->text() == QStringLiteral("МЕНЮ: ДАТА      "); }));
    EXPECT_EQ(sim.meter(kHeatMeter)->menu().screen(), sim::MeterMenu::Menu);
    QTest::keyRelease(&form(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return form().cursorText()->text().contains(u'_'); }));
    // Cell 0 is open, so no frame may carry the flow meter's serial.
    EXPECT_TRUE(commands(kFlowMeter).isEmpty());
}

// The main-menu button, pressed while a key frame is being sent, must leave that key's exchange as
// the last one. It also drops the pending time synchronisation and start of counting.
TEST_F(Screen, TheMainMenuEndsEveryExchangeOfTheConsole)
{
    open(0);
    click(MeterPage::Console);
    ASSERT_TRUE(waitFor([&] { return console().identityKnown(); }));
    // The user leaves while a key travels to the meter, with a time synchronisation and a
    // start of counting waiting: the key's exchange is the last one.
    qsizetype atLeave = -1;
    // Runs inside the sending of the first key frame. The two requests are queued and the main
    // menu is left before the key's exchange ends, and `atLeave` records the count that already
    // includes this frame.
    const auto connection = QObject::connect(&core.link(), &PanelLink::frameSent, [&](const QByteArray &f) {
        if (f.size() == 16 && U8At(f, 4) == MeterKey && atLeave < 0) {
            console().requestTimeSync();
            console().requestStartCounting();
            screen->RxSpeedButton21Click();
            atLeave = sent.size();  // this frame included
        }
    });
    QTest::mouseClick(key(meterpicture::DownKey), Qt::LeftButton);
    // The wait ends only when both the console and the link are idle, so any frame sent after the
    // key's would already be in `sent`.
    ASSERT_TRUE(waitFor([&] { return atLeave >= 0 && !console().isBusy() && !core.link().isBusy(); }));
    QObject::disconnect(connection);
    // This counts every frame, not only meter frames, so nothing at all may follow the key's
    // frame.
    EXPECT_EQ(sent.size(), atLeave) << "no meter frame after the key";
    EXPECT_FALSE(console().isRunning());
    EXPECT_EQ(console().mode(), MeterConsole::Idle);
    EXPECT_FALSE(console().timeSyncPending());
    EXPECT_FALSE(console().startCountingPending());
    EXPECT_FALSE(session().isOpen());
    EXPECT_TRUE(shownViews().isEmpty());
    EXPECT_TRUE(checkedButtons().isEmpty()) << "the main-menu button springs back";
    EXPECT_EQ(shell.statusText(1), QString());
    // Ctrl+S in the hidden console starts nothing.
    QTest::keyClick(&form(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_FALSE(console().startCountingPending());

    // The meter picked again: its console runs once it is chosen.
    open(0);
    EXPECT_TRUE(console().isRunning());
    click(MeterPage::Console);
    const qsizetype before = sent.size();
    ASSERT_TRUE(waitFor([&] { return sent.size() > before; }));
}

// Opening another meter forgets what was read of the previous one and the requests queued for it.
// Opening the same meter again keeps what was read.
TEST_F(Screen, AnotherMeterStartsWithNothingOfThePrevious)
{
    open(0);
    // These reads must be done by the time isDone is checked.
    ASSERT_TRUE(session().read(TVD5Y::kReadState).isDone());
    ASSERT_TRUE(session().read(TVD5Y::kReadCalibration).isDone());
    ASSERT_TRUE(session().model().stateHeld());
    console().requestStartCounting();
    open(1);
    EXPECT_EQ(session().serial(), kFlowMeter);
    EXPECT_FALSE(session().model().stateHeld());
    EXPECT_FALSE(session().model().calibrationHeld());
    EXPECT_FALSE(console().startCountingPending()) << "it was the other meter's";
    EXPECT_EQ(screen->Label40()->text(), QStringLiteral("DE-5-Б1"));
    // The same meter opened again keeps what was read of it.
    ASSERT_TRUE(session().read(TVD5Y::kReadState).isDone());
    open(1);
    EXPECT_TRUE(session().model().stateHeld());
}

// A settings window embedded in the screen shows the serial as six hex digits, so 0xABCD gives
// "00ABCD".
TEST_F(Screen, CaptionsOfTheSettingsWindowNameTheOpenMeter)
{
    TMeterEntry &entry = core.meters()[2];
    entry.Serial = 0x00ABCD;
    entry.Model = 1;
    open(2);
    click(MeterPage::Settings);
    EXPECT_EQ(screen->settingsWindow()->caption(), QStringLiteral("Внутренние настройки RO-5 №00ABCD"));

    // The settings key of the console: a window of its own, the number in eight digits; the
    // console's menu is taken away while it is open and comes back when it closes.
    click(MeterPage::Console);
    EXPECT_TRUE(screen->settingsWindow()->isHidden());
    // Opened from the console key, the window stands alone and gives the serial as eight hex
    // digits, so 0xABCD gives "0000ABCD". Pressing the key again closes it.
    QTest::mouseClick(key(meterpicture::SettingsKey), Qt::LeftButton);
    MeterSettingsWindow *w = screen->settingsWindow();
    EXPECT_EQ(w->caption(), QStringLiteral("Внутренние настройки RO-5 №0000ABCD"));
    EXPECT_EQ(shownViews(), (QStringList{QStringLiteral("TVD5_Form"), QStringLiteral("own window")}));
    EXPECT_EQ(w->size(), MeterSettingsWindow::kOwnWindowSize);
    EXPECT_EQ(w->mode(), MeterSettingsWindow::SettingsMode);
    EXPECT_FALSE(form().isPopupMenuEnabled());
    EXPECT_FALSE(form().startCountingAction()->isEnabled());
    QTest::mouseClick(key(meterpicture::SettingsKey), Qt::LeftButton);
    EXPECT_TRUE(w->isHidden());
    EXPECT_TRUE(form().isPopupMenuEnabled());
    // Closed by its own frame, and by the main-menu button, alike.
    QTest::mouseClick(key(meterpicture::SettingsKey), Qt::LeftButton);
    // Closing the window's own frame restores the console's popup menu just as pressing the key
    // again does.
    w->close();
    EXPECT_TRUE(form().isPopupMenuEnabled());
    QTest::mouseClick(key(meterpicture::SettingsKey), Qt::LeftButton);
    // The main-menu button hides the console's own settings window and gives the popup menu back
    // as well.
    screen->RxSpeedButton21Click();
    EXPECT_TRUE(w->isHidden());
    EXPECT_TRUE(form().isPopupMenuEnabled());

    // A meter whose settings screen was never opened: its own number all the same.
    open(0);
    click(MeterPage::Console);
    QTest::mouseClick(key(meterpicture::SettingsKey), Qt::LeftButton);
    // The caption is built from the opened meter's serial, 0x12345 as "00012345", even though the
    // settings screen was never chosen for that meter.
    EXPECT_EQ(w->caption(), QStringLiteral("Внутренние настройки RO-5 №00012345"));
    // A window of its own goes with the screen.
    const QPointer<MeterSettingsWindow> ownWindow = w;
    // QPointer becomes null once the window is destroyed, so this checks that destroying the
    // screen destroys its own window too.
    screen.reset();
    EXPECT_TRUE(ownWindow.isNull());
}

// Returning from the settings screen, the console starts again as if new. It clears the model
// label, shows it is connecting and then that there is no link, and keeps asking the meter.
TEST_F(Screen, TheConsoleAfterTheSettingsScreenConnectsAfresh)
{
    open(0);
    click(MeterPage::Console);
    ASSERT_TRUE(waitFor([&] { return console().identityKnown(); }));
    click(MeterPage::Settings);
    // The meter is silent now: the console shows it connects, then plainly that the meter does
    // not answer, and keeps asking.
    pass = [](const QByteArray &f) { return f.size() != 16; };
    QStringList shown;
    // Records each text the display takes, in order, so the order of connecting and no-link can be
    // checked.
    const auto watch = QObject::connect(&console(), &MeterConsole::displayChanged,
                                        [&] { shown << form().displayText()->text(); });
    click(MeterPage::Console);
    EXPECT_TRUE(form().findChild<QLabel *>(QStringLiteral("ModelST"))->text().isEmpty());
    ASSERT_TRUE(waitFor([&] { return form().displayText()->text() == MeterConsole::kNoLinkText; }));
    const qsizetype connecting = shown.indexOf(MeterConsole::kConnectingText);
    ASSERT_GE(connecting, 0);
    EXPECT_LT(connecting, shown.indexOf(MeterConsole::kNoLinkText));
    // Asked again, it stays "нет связи" (no flicker back to connecting) until the first answer.
    const qsizetype before = shown.size();
    // Waits until at least two more display texts arrive after the no-link text, or until the
    // meter answers.
    ASSERT_TRUE(waitFor([&] { return console().identityKnown() || shown.size() > before + 1; }));
    EXPECT_FALSE(shown.mid(before).contains(MeterConsole::kConnectingText));
    // Clearing the filter lets the meter frames through, and the display must then leave the
    // no-link text without going back to connecting.
    pass = nullptr;
    ASSERT_TRUE(waitFor([&] { return console().identityKnown(); }));
    QObject::disconnect(watch);
    ASSERT_TRUE(waitFor([&] { return form().displayText()->text() != MeterConsole::kNoLinkText; }));
    EXPECT_NE(form().displayText()->text(), MeterConsole::kConnectingText);
}

// Each meter's diagram fills with its own readings. Only modification 2 shows the heat source, and
// that moves Shape1 from x 136 to 120.
TEST_F(Screen, TheDiagramShowsTheMetersReadingsForItsModification)
{
    struct Case {
        int cell;
        QString model;
        bool heatSource;  // modification 2 has the heat source and the make-up line
    } cases[] = {{0, QStringLiteral("RO-5-3"), true}, {1, QStringLiteral("DE-5-Б1"), false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.cell);
        open(c.cell);
        click(MeterPage::Diagram);
        auto *page = qobject_cast<MeterDiagramPage *>(screen->pageContent(MeterPage::Diagram));
        ASSERT_NE(page, nullptr);
        ASSERT_TRUE(page->isVisible());
        EXPECT_EQ(console().mode(), MeterConsole::Diagram);
        // Filled from the meter's answers: the totals and clock, then the values.
        ASSERT_TRUE(waitFor([&] {
            return page->label("Label55")->text() != QStringLiteral("01.01.01 12:12:12")
                && !page->label("Label57")->text().contains(QStringLiteral("\n0,000\n"))
                && !page->label("Label57")->text().contains(QStringLiteral("\n0.000\n"));
        }));
        EXPECT_EQ(page->label("Label54")->text(), c.model);
        const QDateTime meterClock = sim.meter(c.cell == 0 ? kHeatMeter : kFlowMeter)->clock();
        EXPECT_TRUE(page->label("Label55")->text().startsWith(meterClock.toString(QStringLiteral("dd.MM.yy"))));
        for (const char *name : {"Label64", "Label65", "Label67", "Label56"})
            EXPECT_FALSE(page->label(name)->text().contains(QRegularExpression(QStringLiteral("=0[.,]000 ")))) << name;
        EXPECT_TRUE(page->label("Label59")->text().startsWith(QStringLiteral("t1\n")));
        // Both meters have a second flow channel; only modification 2 the heat source.
        EXPECT_TRUE(page->piece("Image10")->isVisibleTo(page));
        EXPECT_TRUE(page->label("Label58")->isVisibleTo(page));
        EXPECT_EQ(page->piece("Shape27")->isVisibleTo(page), c.heatSource);
        EXPECT_EQ(page->piece("Shape1")->x(), c.heatSource ? 120 : 136);
        EXPECT_FALSE(page->label("Image6")->pixmap().isNull()) << "the Look's picture";
        EXPECT_FALSE(page->staleMark()->isVisibleTo(page));
    }
    // Only the diagram's exchanges while it is shown.
    sent.clear();
    ASSERT_TRUE(waitFor([&] { return sent.size() >= 4; }));
    for (const QByteArray &f : sent) {
        if (f.size() == 16) {
            EXPECT_TRUE(U8At(f, 4) == MeterTotals || U8At(f, 4) == MeterCurrentValues) << int(U8At(f, 4));
        }
    }
}

// When the meter stops answering for live values, the diagram marks readings as stale while the
// model label stays unmarked. Both marks clear once the meter answers again.
TEST_F(Screen, TheDiagramMarksStaleValuesUntilTheMeterAnswersAgain)
{
    open(0);
    click(MeterPage::Diagram);
    auto *page = qobject_cast<MeterDiagramPage *>(screen->pageContent(MeterPage::Diagram));
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(waitFor([&] { return session().live().current().has_value(); }));
    const QString g1 = page->label("Label57")->text();
    // The simulated meter stays silent for both commands the diagram polls, so no reading can
    // refresh.
    sim.meter(kHeatMeter)->faults().silentFor = {MeterTotals, MeterCurrentValues};
    ASSERT_TRUE(waitFor([&] { return page->staleMark()->isVisibleTo(page); }));
    EXPECT_EQ(page->staleMark()->text(), MeterLiveValues::kNoLinkText);
    EXPECT_TRUE(page->label("Label57")->property("stale").toBool());
    EXPECT_FALSE(page->label("Label54")->property("stale").toBool()) << "the model is no reading";
    sim.meter(kHeatMeter)->faults().silentFor.clear();
    ASSERT_TRUE(waitFor([&] { return !page->staleMark()->isVisibleTo(page); }));
    EXPECT_FALSE(page->label("Label57")->property("stale").toBool());
}
