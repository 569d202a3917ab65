// The main window's panel screens against the in-process simulated panel: connecting and the
// tiles it draws, the progress panel's cancel, the question about default settings, the
// panel-management menu with its firmware-upload guard and the panel console's polling.
#include "app/AppCore.h"
#include "app/ui/FormMain.h"
#include "app/ui/PanelManagementScreen.h"
#include "app/ui/PanelScreens.h"
#include "controls/ui/Pictures.h"
#include "archives/ArchiveReader.h"
#include "archives/ui/ArchivePage.h"
#include "archives/ui/ArchiveReadListModel.h"
#include "app/ui/ProgressPanel.h"
#include "controls/ui/PictureLabel.h"
#include "firmware/ui/FirmwarePage.h"
#include "link/Bytes.h"
#include "link/ui/ConnectionSettingsPanel.h"
#include "link/Frames.h"
#include "link/Operation.h"
#include "link/PanelLink.h"
#include "app/ui/MeterPages.h"
#include "meter/MeterConsole.h"
#include "meter/MeterSession.h"
#include "meter/ui/MeterPicture.h"
#include "meter/ui/MeterScreen.h"
#include "meter/ui/TVD5_Form.h"
#include "panel/ConnectSequence.h"
#include "panel/MeterTable.h"
#include "panel/NameTables.h"
#include "panel/PanelConsole.h"
#include "panel/PanelSession.h"
#include "panel/PanelSettings.h"
#include "panel/TileLayout.h"
#include "panel/ui/HomeDiagram.h"
#include "panel/ui/MeterListPage.h"
#include "panel/ui/PanelSettingsPage.h"
#include "panel/ui/TSensor.h"
#include "sim/PanelSimulator.h"
#include "sim/Scenario.h"
#include "support/FakeTransport.h"
#include "support/SimTransport.h"

#include <gtest/gtest.h>

#include <QMenu>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QRegularExpression>
#include <QTimer>
#include <QToolButton>

#include <functional>
#include <memory>

using namespace zef;
using zef::test::SimTransport;

namespace {

sim::Scenario Gen2Scenario()
{
    QString error;
    // On a load failure the EXPECT records the error and the default scenario is used instead, so
    // the size checks of the calling test report the rest.
    const auto sc = sim::LoadScenario(QStringLiteral(ZEF_SOURCE_DIR "/sim/scenarios/gen2.json"), 3, &error);
    EXPECT_TRUE(sc.has_value()) << error.toStdString();
    return sc.value_or(sim::DefaultScenario(3));
}

// Answers every message box that comes up while it lives with the given button and keeps
// their texts.
class MessageAnswerer {
public:
    // A 20 ms timer looks for the active modal QMessageBox. The timer keeps firing inside the
    // box's own event loop, which is how a box that blocks the test still gets answered. The box
    // is clicked with the current answer, or closed when it has no such button.
    explicit MessageAnswerer(QMessageBox::StandardButton initial)
        : answer(initial)
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            // m_last is a QPointer, so the same box is never answered twice. It turns null once
            // that box has been deleted.
            if (!box || box == m_last)
                return;
            m_last = box;
            texts << box->text();
            if (QAbstractButton *button = box->button(answer))
                button->click();
            else
                box->close();
        });
        m_timer.start(20);
    }
    // The answer is read as each box appears, so a test can change it between two boxes.
    QMessageBox::StandardButton answer;  // may change for the boxes still to come
    QStringList texts;

private:
    // The timer is a member, so it stops when the answerer goes out of scope. Its scope bounds
    // which boxes get answered.
    QTimer m_timer;
    QPointer<QMessageBox> m_last;
};

bool IsMeterListRead(const QByteArray &frame)
{
    // A frame counts as a meter list read when it is 10 bytes long, its byte 1 is FnRead, and the
    // 32-bit value at offset 2 is at or above kMeterListAddress.
    return frame.size() == 10 && U8At(frame, 1) == FnRead && U32At(frame, 2) >= kMeterListAddress;
}

class PanelScreensTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // form is declared after simulator, so it is destroyed first. The transport factory reaches
    // the simulator through this until the form is gone.
    std::unique_ptr<sim::PanelSimulator> simulator;
    std::unique_ptr<TFormMain> form;
    // Each frame the transport is given is first appended to sent. The result of this filter, or
    // true when no filter is set, is what SimTransport's pass hook returns.
    std::function<bool(const QByteArray &)> pass;
    QList<QByteArray> sent;

    void start(const sim::Scenario &scenario, bool configured = true)
    {
        simulator = std::make_unique<sim::PanelSimulator>(scenario, 3);
        // Without the written zef.ini, configured stays 0 and the first connect asks about the
        // default settings.
        if (configured) {
            QFile ini(dir.filePath(QStringLiteral("zef.ini")));
            ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
            ini.write("[Connected]\r\nTypeConnected=1\r\nConnected=1\r\nPackTimer=150\r\nPackWaitByte=5\r\n");
        }
        form = std::make_unique<TFormMain>(dir.path());
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        // Each opening of the link makes a new SimTransport on the current simulator, with the
        // frame recording and the pass filter attached.
        form->link().setTransportFactory([this](const LinkSettings &) {
            auto t = std::make_unique<SimTransport>(simulator.get());
            t->pass = [this](const QByteArray &f) {
                sent << f;
                return !pass || pass(f);
            };
            return t;
        });
    }

    PanelScreens &screens() const { return *form->panelScreens(); }
    HomeDiagram &diagram() const { return *screens().homeDiagram(); }
    PanelManagementScreen &panelScreen() const { return *screens().panelScreen(); }
    AppCore &core() const { return form->core(); }
    PanelSession &session() const { return form->core().session(); }

    void connectPanel()
    {
        QToolButton *button = form->findChild<QToolButton *>(QStringLiteral("RxSpeedButton18"));
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
    }
    void clickMenu(int choice)
    {
        QTest::mouseClick(panelScreen().menuButton(choice), Qt::LeftButton);
    }
    // The page shown (by its name), or "" while the pages are hidden.
    QString currentPage() const
    {
        const int choice = panelScreen().currentChoice();
        // Choice 0 is no page.
        return choice == 0 ? QString() : panelScreen().page(choice)->objectName();
    }
};

TEST_F(PanelScreensTest, FourteenMetersAreDrawnInTwoRows)
{
    sim::Scenario sc = Gen2Scenario();
    ASSERT_EQ(sc.meters.size(), 14);
    // Meter 5 stays silent, so its tile must show the not-answered state.
    sc.meters[5].answers = false;
    start(sc);
    // A window where the diagram is drawn at its own size.
    form->resize(1400, 850);
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->width() == 1400; }, 5000));
    connectPanel();
    EXPECT_EQ(diagram().scale().factor(), 1.0);

    EXPECT_EQ(form->statusText(1), QStringLiteral("Информация с прибора считана"));
    EXPECT_FALSE(screens().progressPanel()->isVisible());
    // The bar is left at its maximum while the panel itself is hidden.
    EXPECT_EQ(screens().progressPanel()->progressBar()->value(), ProgressPanel::kMaximum);

    // The second-generation ЗЕФ-1 with Wi-Fi and Bluetooth, its caption and serial.
    EXPECT_TRUE(diagram().Image23()->isVisible());
    EXPECT_FALSE(diagram().Image3()->isVisible());
    EXPECT_FALSE(diagram().Image22()->isVisible());
    EXPECT_TRUE(diagram().Image9()->isVisible());
    EXPECT_EQ(diagram().Image9()->geometry().left(), 312);
    EXPECT_EQ(diagram().Image9()->width(), 51);
    EXPECT_TRUE(diagram().Image2()->isVisible());
    EXPECT_EQ(diagram().Label35()->text(), QStringLiteral("ЗЕФ-1-WF/BT"));
    EXPECT_EQ(diagram().Label36()->text(), QStringLiteral("№ 24030115"));
    EXPECT_EQ(diagram().Label35()->y(), 140);
    EXPECT_EQ(diagram().Label35()->width(), 120);
    EXPECT_EQ(panelScreen().title()->text(), QStringLiteral("Настройки ЗЕФ-1"));
    EXPECT_EQ(screens().N11()->text(), QStringLiteral("Настройки ЗЕФ-1"));

    ASSERT_EQ(diagram().tileCount(), 14);
    for (int k = 0; k < 14; ++k) {
        SCOPED_TRACE(k);
        TSensor *tile = diagram().tile(k);
        EXPECT_EQ(tile->cell(), k);
        // First row 176 pixels apart at top 400; second row 80 lower and half a step right.
        const QPoint expected = k < 7 ? QPoint(25 + 176 * k, 400) : QPoint(25 + 176 * (k - 7) + 88, 480);
        EXPECT_EQ(tile->Image()->pos(), expected);
        EXPECT_TRUE(tile->Image()->isVisible());
        const TilePlacement place = PlaceTile(k);
        EXPECT_EQ(tile->ImageLine1()->geometry(), place.line1);
        EXPECT_EQ(tile->ImageLine2()->geometry(), place.line2);
        // Only the first tile hides its second connecting line.
        EXPECT_EQ(tile->ImageLine2()->isVisible(), k != 0);
        EXPECT_EQ(tile->Text1()->pos(), place.text1);
        EXPECT_EQ(tile->Text3()->pos(), place.text3);
        EXPECT_EQ(tile->Text1()->width(), 100);
        EXPECT_EQ(tile->ImageState()->pos(), place.state);
        EXPECT_TRUE(tile->ImageState()->isVisible());
        EXPECT_EQ(tile->Text1()->text(), SystemName(sc.meters[k].system));
        EXPECT_EQ(tile->Text3()->text(), QStringLiteral("№") + SerialText(sc.meters[k].serial));
        const bool answered = k != 5;
        EXPECT_EQ(tile->ImageState()->pixmap().toImage(),
                  (answered ? pictures::Answered() : pictures::NotAnswered()).toImage());
        if (!answered) {
            EXPECT_TRUE(tile->Text2()->text().isEmpty());
        }
        // The meter is in the store's register now.
        EXPECT_TRUE(core().archiveStore().LocateMeter(sc.meters[k].serial));
    }
    EXPECT_EQ(diagram().tile(0)->Text2()->text(), QStringLiteral("RO-5-3"));
    EXPECT_EQ(diagram().tile(1)->Text2()->text(), QStringLiteral("DE-5-Б1"));
    EXPECT_EQ(diagram().tile(3)->Text2()->text(), QStringLiteral("ZO-Z-П"));
    EXPECT_EQ(diagram().tile(8)->Text2()->text(), QStringLiteral("RO-5-4"));
    EXPECT_EQ(diagram().tile(0)->Text3()->text(), QStringLiteral("№510000"));

    // A second connect replaces the tiles instead of adding to them.
    QPointer<QWidget> oldImage = diagram().tile(0)->Image();
    connectPanel();
    EXPECT_EQ(diagram().tileCount(), 14);
    EXPECT_TRUE(oldImage.isNull());
}

TEST_F(PanelScreensTest, APanelWithoutStateStillGetsItsTiles)
{
    start(Gen2Scenario());
    // The simulator ignores FnReadInfo, so the panel's state is never read. The tiles still come,
    // while the caption, serial and panel pictures stay empty.
    simulator->setFunctionMuted(FnReadInfo, true);
    connectPanel();
    EXPECT_EQ(form->statusText(1), QStringLiteral("Информация с прибора считана"));
    EXPECT_EQ(diagram().tileCount(), 14);
    EXPECT_TRUE(diagram().Label35()->text().isEmpty());
    EXPECT_TRUE(diagram().Label36()->text().isEmpty());
    EXPECT_FALSE(diagram().Image3()->isVisible() || diagram().Image22()->isVisible() || diagram().Image23()->isVisible());
}

TEST_F(PanelScreensTest, FailuresLeaveNoTiles)
{
    start(Gen2Scenario());
    connectPanel();
    ASSERT_EQ(diagram().tileCount(), 14);

    // A list block the panel never answers: the error box, then "Ошибка чтения".
    pass = [](const QByteArray &f) { return !IsMeterListRead(f); };
    {
        MessageAnswerer answerer(QMessageBox::Ok);
        connectPanel();
        EXPECT_EQ(answerer.texts, QStringList{QStringLiteral("Ошибка чтения данных")});
    }
    EXPECT_EQ(form->statusText(1), QStringLiteral("Ошибка чтения"));
    EXPECT_EQ(diagram().tileCount(), 0);
    EXPECT_FALSE(screens().progressPanel()->isVisible());

    // No identity: nothing after it, no box.
    pass = [](const QByteArray &f) { return !(f.size() == 10 && U8At(f, 1) == FnRead && U32At(f, 2) == 0); };
    sent.clear();
    {
        MessageAnswerer answerer(QMessageBox::Ok);
        connectPanel();
        EXPECT_TRUE(answerer.texts.isEmpty());
    }
    EXPECT_EQ(sent.size(), core().link().settings().packPovt);
    EXPECT_EQ(form->statusText(1), QStringLiteral("Ошибка чтения"));
    EXPECT_TRUE(diagram().Label35()->text().isEmpty());
}

// "Отмена" on the progress panel at a given point of the sequence.
struct CancelCase {
    const char *name;
    // At progress 1 the identity is done, and at progress 2 the list read has begun.
    int atProgress;      // cancel when the progress bar reaches this value (-1: at a meter check)
    int atProbedTile;    // with atProgress -1: cancel when this tile's check starts
    bool listRead;
    int tiles;
    // The count of tiles whose state picture is visible, which means their check ran.
    int checked;         // tiles whose check ran
};

class PanelScreensCancelTest : public PanelScreensTest, public ::testing::WithParamInterface<CancelCase> {};

TEST_P(PanelScreensCancelTest, CancelStopsBeforeTheNextStep)
{
    const CancelCase &c = GetParam();
    start(Gen2Scenario());
    ConnectSequence *sequence = &session().connectSequence();
    // The cancel is clicked from inside the progress signal, so it lands between two steps of the
    // running sequence.
    QObject::connect(sequence, &ConnectSequence::progress, [&](int value) {
        if (value == c.atProgress)
            QTest::mouseClick(screens().progressPanel()->cancelButton(), Qt::LeftButton);
    });
    QObject::connect(sequence, &ConnectSequence::meterProbeStarted, [&](int, int k) {
        if (c.atProgress < 0 && k == c.atProbedTile)
            QTest::mouseClick(screens().progressPanel()->cancelButton(), Qt::LeftButton);
    });
    connectPanel();

    EXPECT_EQ(form->statusText(1), QStringLiteral("Отмена чтения"));
    EXPECT_FALSE(screens().progressPanel()->isVisible());
    bool listRead = false;
    for (const QByteArray &f : std::as_const(sent))
        listRead = listRead || IsMeterListRead(f);
    EXPECT_EQ(listRead, c.listRead);
    EXPECT_EQ(diagram().tileCount(), c.tiles);
    int checked = 0;
    for (int k = 0; k < diagram().tileCount(); ++k)
        checked += diagram().tile(k)->ImageState()->isVisible() ? 1 : 0;
    EXPECT_EQ(checked, c.checked);
    // The panel was identified and its state read before the cancel took effect.
    EXPECT_EQ(diagram().Label35()->text(), QStringLiteral("ЗЕФ-1-WF/BT"));
}

// Cancelling when tile 3's check starts leaves all 14 tiles and 4 checked, tiles 0 to 3, so the
// check that had started still completes. The two earlier points cancel before any tile is drawn.
INSTANTIATE_TEST_SUITE_P(Points, PanelScreensCancelTest,
                         ::testing::Values(CancelCase{"AfterIdentity", 1, 0, false, 0, 0},
                                           CancelCase{"DuringTheList", 2, 0, true, 0, 0},
                                           CancelCase{"DuringTheChecks", -1, 3, true, 14, 4}),
                         [](const ::testing::TestParamInfo<CancelCase> &info) { return std::string(info.param.name); });

TEST_F(PanelScreensTest, ASecondPressWhileConnectingIsIgnored)
{
    start(Gen2Scenario());
    int finished = 0;
    // The handler clicks connect again from inside connectStarted. There must be only one finish
    // and one identity read, which is a 10-byte FnRead frame at address 0.
    QObject::connect(&session(), &PanelSession::connectStarted, [&] { screens().RxSpeedButton18Click(); });
    QObject::connect(&session(), &PanelSession::connectFinished, [&] { ++finished; });
    connectPanel();
    EXPECT_EQ(finished, 1);
    int identityReads = 0;
    for (const QByteArray &f : std::as_const(sent))
        identityReads += f.size() == 10 && U8At(f, 1) == FnRead && U32At(f, 2) == 0 ? 1 : 0;
    EXPECT_EQ(identityReads, 1);
    EXPECT_EQ(diagram().tileCount(), 14);
}

TEST_F(PanelScreensTest, ClosingTheWindowWhileConnectingEndsTheConnect)
{
    start(Gen2Scenario());
    OperationOutcome outcome = OperationOutcome::Done;
    QObject::connect(&session().connectSequence(), &ConnectSequence::progress, [&](int value) {
        if (value == 2)
            form->close();  // the tables close while the list is being read
    });
    QObject::connect(&session(), &PanelSession::connectFinished,
                     [&](const OperationResult &r) { outcome = r.outcome; });
    connectPanel();
    EXPECT_EQ(outcome, OperationOutcome::Cancelled);
    EXPECT_EQ(diagram().tileCount(), 0);
    // Nothing was entered in the closed store.
    QString error;
    // The tables are reopened only to look for tile 0's serial, shown as №510000 in the first
    // test. They are closed again afterwards.
    ASSERT_TRUE(core().openTables(&error)) << error.toStdString();
    EXPECT_FALSE(core().archiveStore().LocateMeter(0x510000));
    core().closeTables();
}

TEST_F(PanelScreensTest, DefaultSettingsAskBeforeAnythingIsSent)
{
    // With configured 0 every connect asks first, and an answer of No or of Yes both stop the
    // connect before it sends a frame.
    start(Gen2Scenario(), false);
    ASSERT_EQ(core().link().settings().configured, 0);
    int settingsRequests = 0;
    QObject::connect(form.get(), &TFormMain::connectionSettingsRequested, [&] { ++settingsRequests; });

    for (const auto answer : {QMessageBox::No, QMessageBox::Yes}) {
        MessageAnswerer answerer(answer);
        connectPanel();
        ASSERT_EQ(answerer.texts.size(), 1);
        EXPECT_EQ(answerer.texts[0], QStringLiteral("Программа была запущена с настройками по умолчанию.\r"
                                                    "Хотите проверить настройки подключения?"));
    }
    EXPECT_EQ(settingsRequests, 1);  // only Yes opens the settings
    EXPECT_TRUE(sent.isEmpty());
    EXPECT_EQ(diagram().tileCount(), 0);
}

TEST_F(PanelScreensTest, MenuPagesAndTheFirmwareUploadGuard)
{
    start(Gen2Scenario());
    connectPanel();
    // Clicking the panel picture opens the management screen with no page chosen, and puts the
    // screen's title in status panel 1.
    QTest::mouseClick(diagram().Image23(), Qt::LeftButton);
    EXPECT_EQ(form->currentScreen(), &panelScreen());
    EXPECT_EQ(currentPage(), QString());  // no page until a menu choice
    EXPECT_EQ(panelScreen().menu()->x(), 0);  // the menu keeps to the left edge meanwhile
    EXPECT_EQ(form->statusText(1), QStringLiteral("Настройки ЗЕФ-1"));
    QToolButton *home = panelScreen().menuButton(PanelManagementScreen::HomeScreen);
    // The home button sits 90 px above the bottom of the menu.
    EXPECT_EQ(home->y(), panelScreen().menu()->height() - 90);

    const struct {
        int choice;
        const char *page;
    } pages[] = {{1, "TabSheet4"}, {2, "TabSheet5"}, {3, "TabSheet6"}, {6, "TabSheet8"}, {4, "TabSheet7"}};
    for (const auto &p : pages) {
        clickMenu(p.choice);
        EXPECT_EQ(currentPage(), QString::fromLatin1(p.page)) << p.choice;
        EXPECT_EQ(panelScreen().currentChoice(), p.choice);
        EXPECT_TRUE(panelScreen().menuButton(p.choice)->isChecked());
        EXPECT_EQ(form->statusText(1), panelScreen().menuButton(p.choice)->text());
        EXPECT_TRUE(panelScreen().page(p.choice)->layout() != nullptr);
    }

    // An upload runs on the firmware page: choosing it again does not ask, leaving it does.
    core().uploadGuard().begin();
    {
        MessageAnswerer answerer(QMessageBox::No);
        clickMenu(PanelManagementScreen::FirmwarePage);
        EXPECT_TRUE(answerer.texts.isEmpty());
        clickMenu(PanelManagementScreen::MeterListPage);
        clickMenu(PanelManagementScreen::HomeScreen);
        EXPECT_EQ(answerer.texts, QStringList(2, QStringLiteral("Прервать загрузку ПО в прибор?")));
    }
    EXPECT_EQ(currentPage(), QStringLiteral("TabSheet7"));
    EXPECT_EQ(form->currentScreen(), &panelScreen());
    EXPECT_TRUE(panelScreen().menuButton(PanelManagementScreen::FirmwarePage)->isChecked());
    EXPECT_TRUE(core().uploadGuard().FUploadRunning);
    EXPECT_FALSE(core().uploadGuard().FUploadAbort);
    {
        // Yes cancels the upload: the running flag clears, the abort flag is set, and the archives
        // page TabSheet5 shows.
        MessageAnswerer answerer(QMessageBox::Yes);
        clickMenu(PanelManagementScreen::ArchivesPage);
        EXPECT_EQ(answerer.texts.size(), 1);
    }
    EXPECT_EQ(currentPage(), QStringLiteral("TabSheet5"));
    EXPECT_FALSE(core().uploadGuard().FUploadRunning);
    EXPECT_TRUE(core().uploadGuard().FUploadAbort);

    // Back home: the status text goes, the home screen shows, the menu button pops up.
    clickMenu(PanelManagementScreen::HomeScreen);
    EXPECT_EQ(form->currentScreen(), form->homeScreen());
    EXPECT_TRUE(form->statusText(1).isEmpty());
    EXPECT_FALSE(home->isChecked());

    // The menu item N11 opens the screen as the picture does.
    screens().N11()->trigger();
    EXPECT_EQ(form->currentScreen(), &panelScreen());
    EXPECT_EQ(currentPage(), QString());

    // The connection settings' refresh (choice 0) shows the pages again and releases their
    // hidden menu button, without changing the page.
    panelScreen().linkSettingsButton()->setChecked(true);
    panelScreen().ShowPanelPage(PanelManagementScreen::NoPage);
    EXPECT_EQ(currentPage(), QStringLiteral("TabSheet5"));
    EXPECT_FALSE(panelScreen().linkSettingsButton()->isChecked());
}

TEST_F(PanelScreensTest, TheConsolePollsOnlyOnItsPage)
{
    start(Gen2Scenario());
    connectPanel();
    PanelConsole &console = core().console();
    // Three ways of leaving the console page, each of which must stop the polling.
    const std::function<void()> leaves[] = {
        [&] { clickMenu(PanelManagementScreen::MeterListPage); },
        [&] { clickMenu(PanelManagementScreen::FirmwarePage); },
        [&] { clickMenu(PanelManagementScreen::HomeScreen); },
    };
    for (size_t i = 0; i < std::size(leaves); ++i) {
        screens().Image3Click();
        EXPECT_FALSE(console.isPolling());
        clickMenu(PanelManagementScreen::ConsolePage);
        EXPECT_TRUE(console.isPolling()) << i;
        leaves[i]();
        EXPECT_FALSE(console.isPolling()) << i;
    }
    // The panel picture and a tile stop it too.
    form->showHomeScreen();
    // The polling is started by hand, to show that the panel picture and a tile click each stop
    // it.
    console.start();
    QTest::mouseClick(diagram().Image23(), Qt::LeftButton);
    EXPECT_FALSE(console.isPolling());
    form->showHomeScreen();
    console.start();
    QTest::mouseClick(diagram().tile(2)->Image(), Qt::LeftButton);
    EXPECT_FALSE(console.isPolling());

    // The console's poll reads the display while its page is chosen.
    screens().Image3Click();
    clickMenu(PanelManagementScreen::ConsolePage);
    int reads = 0;
    pass = [&](const QByteArray &f) {
        // Counts FnReadInfo frames whose 32-bit address at offset 2 is kDisplayAddress, which are
        // the display reads. Every frame still passes.
        reads += U8At(f, 1) == FnReadInfo && U32At(f, 2) == PanelConsole::kDisplayAddress ? 1 : 0;
        return true;
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return reads >= 1; }, 5000));
    clickMenu(PanelManagementScreen::MeterListPage);
    const int stopped = reads;
    // A timer with the poll's own interval has to fire twice, so any poll still running would have
    // read at least once more in that time.
    int ticks = 0;  // two poll intervals, counted by a timer of the poll's own interval
    QTimer intervals;
    intervals.setInterval(PanelConsole::kPollInterval);
    QObject::connect(&intervals, &QTimer::timeout, [&ticks] { ++ticks; });
    intervals.start();
    EXPECT_TRUE(QTest::qWaitFor([&] { return ticks >= 2; }, 20000));
    EXPECT_EQ(reads, stopped);
}

// With 14 meters the diagram is wider and taller than the smallest window: it shrinks to fit,
// so no tile is cut at the right edge and no text falls under the status bar, and no part of
// one tile covers another's; in a window large enough it is drawn at its own size and stays
// where it is when the window grows further.
TEST_F(PanelScreensTest, FourteenTilesFitTheWindowAndStayPutWhenItIsLarger)
{
    start(Gen2Scenario());
    // The window starts at its minimum of 1000x650, which is narrower than the unscaled diagram.
    ASSERT_EQ(form->size(), QSize(1000, 650));
    connectPanel();
    ASSERT_EQ(diagram().tileCount(), 14);
    QWidget *home = form->homeScreen();
    ASSERT_TRUE(home->isVisible());

    const auto partsOf = [](TSensor *tile) {
        return QList<QWidget *>{tile->Image(), tile->ImageLine1(), tile->ImageLine2(), tile->Text1(),
                                tile->Text2(),  tile->Text3(),      tile->ImageState()};
    };
    const auto checkInView = [&](const char *size) {
        SCOPED_TRACE(size);
        // The home screen ends where the status bar begins.
        const QRect homeInWindow(home->mapTo(form.get(), QPoint(0, 0)), home->size());
        EXPECT_LE(homeInWindow.bottom(), form->statusBar()->geometry().top());
        const QRect view = home->rect();
        for (int k = 0; k < 14; ++k) {
            for (QWidget *part : partsOf(diagram().tile(k))) {
                // Hidden parts such as tile 0's second line are skipped.
                if (part->isHidden())
                    continue;
                EXPECT_TRUE(view.contains(part->geometry())) << k << " " << qPrintable(part->objectName()) << " at "
                                                             << part->x() << "," << part->y() << " "
                                                             << part->width() << "x" << part->height();
            }
        }
        for (QWidget *part : {static_cast<QWidget *>(diagram().Image23()), static_cast<QWidget *>(diagram().Image9())})
            EXPECT_TRUE(view.contains(part->geometry())) << qPrintable(part->objectName());
        // A meter picture never lies under another tile's texts.
        for (int k = 0; k < 14; ++k) {
            for (int j = 0; j < 14; ++j) {
                if (j == k)
                    continue;
                TSensor *a = diagram().tile(k);
                TSensor *b = diagram().tile(j);
                for (QLabel *text : {b->Text1(), b->Text2(), b->Text3()}) {
                    // What the text covers: its centred ink, not the whole label.
                    const int inkWidth = QFontMetrics(text->font()).horizontalAdvance(text->text());
                    const QRect ink(text->x() + (text->width() - inkWidth) / 2, text->y(), inkWidth, text->height());
                    EXPECT_FALSE(ink.intersects(a->Image()->geometry()))
                        << "tile " << k << " picture under " << qPrintable(text->objectName());
                }
            }
        }
    };
    checkInView("1000x650");
    EXPECT_LT(diagram().scale().factor(), 1.0);

    form->resize(1400, 850);
    // The wait includes the home screen's width as well, because the layout settles after the
    // window has taken its new size.
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->width() == 1400 && home->width() >= 1300; }, 5000));
    checkInView("1400x850");
    EXPECT_EQ(diagram().scale().factor(), 1.0);
    const QPoint last = diagram().tile(13)->Image()->pos();
    // The last tile lies at 25 + 176·6 + 88 = 1169, y 480, exactly as the unscaled layout in the
    // first test.
    EXPECT_EQ(last, QPoint(25 + 176 * 6 + 88, 480));

    form->resize(1700, 1000);
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->width() == 1700; }, 5000));
    checkInView("1700x1000");
    // At 1700x1000 both the first and the last tile keep their places: the diagram grows no
    // further and is not recentred.
    EXPECT_EQ(diagram().tile(13)->Image()->pos(), last);
    EXPECT_EQ(diagram().tile(0)->Image()->pos(), QPoint(25, 400));

    // Back to the smallest size: fitted again.
    form->resize(1000, 650);
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->width() == 1000; }, 5000));
    checkInView("1000x650 again");
}

TEST_F(PanelScreensTest, ATileOpensItsMeterScreen)
{
    start(Gen2Scenario());
    connectPanel();
    ASSERT_EQ(diagram().tileCount(), 14);
    QTest::mouseClick(diagram().tile(1)->Image(), Qt::LeftButton);
    MeterScreen &meter = *screens().meterScreen();
    EXPECT_EQ(form->currentScreen(), &meter);
    // The clicked tile's cell becomes the selected meter.
    EXPECT_EQ(core().meters().selectedCell, 1);
    EXPECT_EQ(meter.Label34()->text(), SystemName(2));
    EXPECT_EQ(meter.Label40()->text(), QStringLiteral("DE-5-Б1"));
    EXPECT_EQ(meter.Label41()->text(), QStringLiteral("№510111"));
    EXPECT_EQ(meter.homeButton()->y(), meter.height() - 90);
    // The progress panel centres on the part of the meter screen right of its menu.
    const QSize bigger(form->width() + 100, form->height() + 40);
    form->resize(bigger);
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->size() == bigger; }, 5000));
    const int menu = meter.menu()->width();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const QRect p = screens().progressPanel()->geometry();
            // Centre x = menu + (area − menu) / 2. For example, a 200 px menu in a 1100 px area
            // gives 650.
            return qAbs(p.center().x() - (menu + (form->screenArea()->width() - menu) / 2)) <= 2;
        },
        5000));
    const QRect progress = screens().progressPanel()->geometry();
    EXPECT_NEAR(progress.center().x(), menu + (form->screenArea()->width() - menu) / 2, 2);
    EXPECT_NEAR(progress.center().y(), form->screenArea()->height() / 2, 2);

    // The core's meter session is open on the tile's meter, its cycle idle until a view is
    // chosen; the console shows that meter and its keys reach it.
    MeterSession &meterSession = core().meterSession();
    const TMeterEntry &entry = core().meters()[1];
    EXPECT_EQ(meterSession.serial(), entry.Serial);
    EXPECT_TRUE(meterSession.console().isRunning());
    // The session's console runs from the moment the screen opens, but stays idle until a view is
    // chosen.
    EXPECT_EQ(meterSession.console().mode(), MeterConsole::Idle);
    QTest::mouseClick(meter.menuButton(MeterPage::Console), Qt::LeftButton);
    TVD5_Form &console = *meter.consoleWindow();
    EXPECT_TRUE(console.isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return meterSession.console().identityKnown(); }, 10000));
    EXPECT_EQ(console.findChild<QLabel *>(QStringLiteral("NumST"))->text(),
              QStringLiteral("№") + QStringLiteral("%1").arg(entry.Serial, 6, 16, QLatin1Char('0')).toUpper());
    QTest::mouseClick(console.keyButton(meterpicture::SysKey, console.keySet()), Qt::LeftButton);
    // The key reaches the simulated meter, which switches to its menu screen.
    ASSERT_TRUE(QTest::qWaitFor([&] { return simulator->meter(entry.Serial)->menu().screen() == sim::MeterMenu::Menu; },
                                10000));

    QTest::mouseClick(meter.homeButton(), Qt::LeftButton);
    EXPECT_EQ(form->currentScreen(), form->homeScreen());
    // Going home stops the meter console and hides its window.
    EXPECT_FALSE(meterSession.console().isRunning());
    EXPECT_FALSE(console.isVisible());
}

TEST_F(PanelScreensTest, ButtonsThatStartAnExchangeWaitForAFreeLink)
{
    start(Gen2Scenario());
    auto *meterList = qobject_cast<MeterListPage *>(panelScreen().pageContent(PanelManagementScreen::MeterListPage));
    auto *archives = panelScreen().pageContent(PanelManagementScreen::ArchivesPage);
    ASSERT_NE(meterList, nullptr);
    ASSERT_NE(archives, nullptr);
    // "Подключить" (both sets), "Считать список", "Изменить данные", "Считать архивы",
    // "Очистить архивы"; "Выгрузка в файл *.vd5" only reads the store.
    const QList<QAbstractButton *> exchanging = {
        form->findChild<QToolButton *>(QStringLiteral("RxSpeedButton18")),
        form->findChild<QToolButton *>(QStringLiteral("RxSpeedButton30")),
        meterList->readButton(),
        meterList->editButton(),
        archives->findChild<QToolButton *>(QStringLiteral("RxSpeedButton6")),
        archives->findChild<QToolButton *>(QStringLiteral("RxSpeedButton2")),
        // "Параметры соединения" (both sets): new settings would redirect what runs.
        form->findChild<QToolButton *>(QStringLiteral("RxSpeedButton8")),
        form->findChild<QToolButton *>(QStringLiteral("RxSpeedButton31")),
    };
    QAbstractButton *exportButton = archives->findChild<QToolButton *>(QStringLiteral("RxSpeedButton37"));
    // Takes a snapshot of whether each exchanging button is enabled, in the order of the list.
    auto enabled = [&] {
        QList<bool> states;
        for (QAbstractButton *b : exchanging)
            states << b->isEnabled();
        return states;
    };
    const QList<bool> all(exchanging.size(), true), none(exchanging.size(), false);
    EXPECT_EQ(enabled(), all);

    // A connect: disabled during its exchanges and in the pauses between its meter checks,
    // when the link itself is idle.
    QList<QList<bool>> duringConnect;
    bool linkBusyAtCheck = true;
    QObject::connect(&session().connectSequence(), &ConnectSequence::meterProbeStarted, [&](int, int k) {
        // At tile 0's check the link itself is idle, which shows that the buttons follow the
        // running connect rather than the link's busy state.
        if (k == 0)
            linkBusyAtCheck = core().link().isBusy();
        duringConnect << enabled();
    });
    // Snapshots are taken after each answer during the connect and at each meter check. Every one
    // of them must show all buttons disabled.
    QObject::connect(&core().link(), &PanelLink::answerReceived, [&] {
        if (session().isConnecting())
            duringConnect << enabled();
    });
    connectPanel();
    ASSERT_FALSE(duringConnect.isEmpty());
    EXPECT_FALSE(linkBusyAtCheck);
    for (const QList<bool> &states : std::as_const(duringConnect))
        EXPECT_EQ(states, none);
    EXPECT_EQ(enabled(), all);
    // The export only reads the store, so it stays enabled.
    EXPECT_TRUE(exportButton->isEnabled());

    // The panel console's poll: disabled while its exchange is under way, and a list read
    // asked for meanwhile is refused.
    screens().Image3Click();
    clickMenu(PanelManagementScreen::ConsolePage);
    QList<bool> duringPoll;
    int listReads = 0;
    pass = [&](const QByteArray &f) {
        listReads += IsMeterListRead(f) ? 1 : 0;
        return true;
    };
    // At the first answer of the console poll, the handler takes a snapshot and asks for a list
    // read. The read must be refused, so no list read frame is ever sent.
    const auto c = QObject::connect(&core().link(), &PanelLink::answerReceived, [&] {
        if (duringPoll.isEmpty()) {
            duringPoll = enabled();
            meterList->RxSpeedButton10Click();
        }
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !duringPoll.isEmpty(); }, 5000));
    // Once the first poll answer has been handled, the connection is removed.
    QObject::disconnect(c);
    clickMenu(PanelManagementScreen::MeterListPage);
    EXPECT_EQ(duringPoll, none);
    EXPECT_EQ(listReads, 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return enabled() == all; }, 5000));
}

TEST_F(PanelScreensTest, ARunningOperationHoldsItsPageAndTheConnectionSettings)
{
    start(Gen2Scenario());
    connectPanel();
    screens().Image3Click();
    auto *settingsPage = qobject_cast<PanelSettingsPage *>(panelScreen().pageContent(PanelManagementScreen::SettingsPage));
    auto *firmwarePage = qobject_cast<FirmwarePage *>(panelScreen().pageContent(PanelManagementScreen::FirmwarePage));
    auto *archives = panelScreen().pageContent(PanelManagementScreen::ArchivesPage);
    ASSERT_NE(settingsPage, nullptr);
    ASSERT_NE(firmwarePage, nullptr);
    ASSERT_NE(archives, nullptr);
    // The settings write needs a block read from this panel.
    clickMenu(PanelManagementScreen::SettingsPage);
    settingsPage->RxSpeedButton12Click();
    // A settings write is possible only after a block has been read from this panel.
    ASSERT_TRUE(core().panelSettings().isWritable());

    TConnectionSettingsPanel *linkSettings = form->connectionSettings();
    QAbstractButton *settingsButton = form->findChild<QToolButton *>(QStringLiteral("RxSpeedButton8"));
    const quint8 address = core().link().settings().addrModbus;

    // Each operation, seen from the moment it starts: `starts` begins it on its page, `hook`
    // calls back once the operation is running.
    using Hook = std::function<void(const std::function<void(Operation &)> &)>;
    const struct {
        const char *name;
        int choice;
        Hook hook;
        std::function<void()> starts;
        QString question;
    } cases[] = {
        {"archive reading", PanelManagementScreen::ArchivesPage,
         [&](const auto &then) {
             auto *reader = static_cast<ArchivePage *>(archives)->reader();
             QObject::connect(reader, &Operation::started, reader, [reader, then] { then(*reader); },
                              Qt::SingleShotConnection);
         },
         [&] {
             static_cast<ArchivePage *>(archives)->readList()->setCheckedCell(0, true);
             QTest::mouseClick(archives->findChild<QToolButton *>(QStringLiteral("RxSpeedButton6")), Qt::LeftButton);
         },
         QStringLiteral("Прервать чтение архивов?")},
        {"settings write", PanelManagementScreen::SettingsPage,
         [&](const auto &then) {
             // The settings page announces its operation first. Only then can the handler be
             // attached to that operation's started signal.
             QObject::connect(
                 settingsPage, &PanelSettingsPage::operationStarted, settingsPage,
                 [then](Operation &op) {
                     QObject::connect(&op, &Operation::started, &op, [&op, then] { then(op); }, Qt::SingleShotConnection);
                 },
                 Qt::SingleShotConnection);
         },
         [&] { settingsPage->RxSpeedButton13Click(); }, QStringLiteral("Прервать запись настроек в прибор?")},
        {"firmware version read", PanelManagementScreen::FirmwarePage,
         [&](const auto &then) {
             Operation *read = &core().firmware().versionRead();
             QObject::connect(read, &Operation::started, read, [read, then] { then(*read); }, Qt::SingleShotConnection);
         },
         [&] { firmwarePage->RxSpeedButton27Click(); }, QStringLiteral("Прервать чтение версии ПО?")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        clickMenu(c.choice);
        const QString page = currentPage();
        bool seen = false;
        OperationResult result;
        MessageAnswerer answerer(QMessageBox::Ok);
        c.hook([&](Operation &op) {
            seen = true;
            QObject::connect(&op, &Operation::finished, &op, [&](const OperationResult &r) { result = r; },
                             Qt::SingleShotConnection);
            // Between exchanges the link itself is idle, yet nothing may redirect the operation.
            EXPECT_FALSE(settingsButton->isEnabled());
            // An address one higher is offered while the operation runs. The apply is refused with
            // kLinkBusyForSettingsText and addrModbus stays unchanged.
            linkSettings->Edit1->setText(QString::number(address + 1));
            linkSettings->BitBtn1Click();
            EXPECT_EQ(core().link().settings().addrModbus, address);
            // Leaving asks; "Нет" keeps the page and the operation.
            answerer.answer = QMessageBox::No;
            clickMenu(PanelManagementScreen::MeterListPage);
            EXPECT_EQ(currentPage(), page);
            EXPECT_FALSE(op.isCancelRequested());
            // "Да" cancels it at once and the chosen page shows.
            answerer.answer = QMessageBox::Yes;
            clickMenu(PanelManagementScreen::MeterListPage);
            EXPECT_EQ(currentPage(), QStringLiteral("TabSheet4"));
            EXPECT_TRUE(op.isCancelRequested());
            answerer.answer = QMessageBox::Ok;  // whatever the page says of the cancel
        });
        c.starts();
        ASSERT_TRUE(QTest::qWaitFor([&] { return seen && core().activity().isIdle(); }, 10000));
        // The first three boxes are the refused settings apply and the two leave questions: one
        // answered No, one answered Yes.
        EXPECT_EQ(answerer.texts.mid(0, 3), (QStringList{kLinkBusyForSettingsText, c.question, c.question}));
        EXPECT_EQ(result.outcome, OperationOutcome::Cancelled);
        EXPECT_TRUE(settingsButton->isEnabled());
    }
    // Once the link is free the settings apply again.
    linkSettings->BitBtn1Click();
    EXPECT_EQ(core().link().settings().addrModbus, address + 1);
}

TEST_F(PanelScreensTest, QuittingAsksWhileSomethingRunsAndNotOtherwise)
{
    start(Gen2Scenario());
    connectPanel();
    screens().Image3Click();
    auto *archives = static_cast<ArchivePage *>(panelScreen().pageContent(PanelManagementScreen::ArchivesPage));
    auto *firmwarePage = qobject_cast<FirmwarePage *>(panelScreen().pageContent(PanelManagementScreen::FirmwarePage));
    ASSERT_NE(archives, nullptr);
    ASSERT_NE(firmwarePage, nullptr);

    // Each operation is caught as it starts; the close box is clicked then.
    const struct {
        const char *name;
        int choice;
        std::function<Operation *()> operation;
        std::function<void()> starts;
        QString question;
    } cases[] = {
        {"archive reading", PanelManagementScreen::ArchivesPage, [&] { return archives->reader(); },
         [&] {
             archives->readList()->setCheckedCell(0, true);
             QTest::mouseClick(archives->findChild<QToolButton *>(QStringLiteral("RxSpeedButton6")), Qt::LeftButton);
         },
         QStringLiteral("Прервать чтение архивов?")},
        {"firmware version read", PanelManagementScreen::FirmwarePage,
         [&] { return &core().firmware().versionRead(); }, [&] { firmwarePage->RxSpeedButton27Click(); },
         QStringLiteral("Прервать чтение версии ПО?")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        clickMenu(c.choice);
        Operation *op = c.operation();
        MessageAnswerer answerer(QMessageBox::No);
        bool began = false;
        bool stayed = false;
        // The handler is connected to the form as context, so it closes the window the moment the
        // operation starts. Answering No keeps both the window and the operation.
        QObject::connect(
            op, &Operation::started, form.get(),
            [&] {
                began = true;
                // "Нет": the window and the operation stay.
                form->close();
                stayed = form->isVisible() && !op->isCancelRequested();
            },
            Qt::SingleShotConnection);
        c.starts();
        // The page starts its operation from the event loop: it has begun, then ended.
        ASSERT_TRUE(QTest::qWaitFor([&] { return began && !op->isRunning() && core().activity().isIdle(); }, 15000));
        EXPECT_TRUE(stayed);
        EXPECT_EQ(answerer.texts, QStringList{c.question});
        EXPECT_TRUE(form->isVisible());
    }

    // "Да" during a reading: it is broken off at once and the window closes once it has wound up.
    clickMenu(PanelManagementScreen::ArchivesPage);
    // This time the answer is Yes. The reading is cancelled, and the window hides only after the
    // reading has ended and closed the store.
    MessageAnswerer agree(QMessageBox::Yes);
    QObject::connect(archives->reader(), &Operation::started, form.get(), [&] { form->close(); },
                     Qt::SingleShotConnection);
    cases[0].starts();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form->isVisible(); }, 15000));
    EXPECT_EQ(agree.texts, QStringList{cases[0].question});
    EXPECT_FALSE(core().archiveStore().IsOpen());
}

TEST_F(PanelScreensTest, QuittingWithNothingRunningAsksNothing)
{
    start(Gen2Scenario());
    connectPanel();
    MessageAnswerer answerer(QMessageBox::No);
    // Nothing is running, so closing the window asks no question.
    form->close();
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(answerer.texts.isEmpty());
}

TEST_F(PanelScreensTest, TheSettingsAndFirmwarePagesHaveTheirRowsAndASettingsBlockStaysWithItsPanel)
{
    start(Gen2Scenario());
    EXPECT_NE(qobject_cast<PanelSettingsPage *>(panelScreen().pageContent(PanelManagementScreen::SettingsPage)),
              nullptr);
    auto *firmwarePage = qobject_cast<FirmwarePage *>(panelScreen().pageContent(PanelManagementScreen::FirmwarePage));
    ASSERT_NE(firmwarePage, nullptr);

    // The firmware page's service menu opens from the settings page's top bar "Panel18" too.
    auto *settingsPage = qobject_cast<PanelSettingsPage *>(panelScreen().pageContent(PanelManagementScreen::SettingsPage));
    QWidget *topBar = settingsPage->findChild<QWidget *>(QStringLiteral("Panel18"));
    ASSERT_NE(topBar, nullptr);
    EXPECT_EQ(topBar->contextMenuPolicy(), Qt::CustomContextMenu);
    // The signal is emitted directly, just as a right-click on the top bar would emit it.
    Q_EMIT topBar->customContextMenuRequested(QPoint(5, 5));
    EXPECT_TRUE(firmwarePage->popupMenu()->isVisible());
    firmwarePage->popupMenu()->hide();

    // A block read from one panel is dropped when a connect begins and when other connection
    // settings are applied: it is never written to another panel.
    PanelSettings &settings = core().panelSettings();
    // An arbitrary 130-byte block stands for one read from the panel.
    settings.takeBlock(QByteArray(130, '\x01'));
    ASSERT_TRUE(settings.isWritable());
    // Starting a connect drops the block, and applying connection settings drops it too.
    connectPanel();
    EXPECT_FALSE(settings.hasBlock());
    EXPECT_FALSE(settings.isWritable());
    settings.takeBlock(QByteArray(130, '\x01'));
    form->connectionSettings()->BitBtn1Click();
    EXPECT_FALSE(settings.hasBlock());
}

TEST_F(PanelScreensTest, ALostLinkShowsOnTheDiagramAndBothConsolesUntilThePanelAnswersAgain)
{
    start(Gen2Scenario());
    connectPanel();
    ASSERT_TRUE(QTest::qWaitFor([&] { return diagram().tileCount() > 0 && core().activity().isIdle(); }, 10000));
    ASSERT_TRUE(diagram().tile(0)->showsAnswered());
    ASSERT_FALSE(diagram().linkLost());

    // The far end goes away: every opening of the link fails from now on.
    bool dead = true;
    // While dead is true, every opening of the link fails. The test sets dead back to false to let
    // the simulator answer again.
    form->link().setTransportFactory([this, &dead](const LinkSettings &) -> std::unique_ptr<Transport> {
        if (dead) {
            auto t = std::make_unique<zef::test::FakeTransport>();
            t->failOpen = true;
            return t;
        }
        return std::make_unique<SimTransport>(simulator.get());
    });
    // Closing the link makes the next exchange open it again through the factory.
    form->link().CloseLink();
    MessageAnswerer answerer(QMessageBox::Ok);
    screens().Image3Click();
    clickMenu(PanelManagementScreen::ConsolePage);
    PanelConsole &console = core().console();
    ASSERT_TRUE(QTest::qWaitFor([&] { return console.linkLost(); }, 10000));
    // The console's two display lines, joined by a space, read "Нет связи с панелью" while the
    // link stays down.
    EXPECT_EQ(console.line1() + u' ' + console.line2(), QStringLiteral("Нет связи с панелью"));
    EXPECT_TRUE(diagram().linkLost());
    EXPECT_FALSE(diagram().tile(0)->showsAnswered());

    // Back: the first answer restores the diagram and the display.
    dead = false;
    // The first answer after the link comes back restores the console, the diagram and tile 0's
    // answered state.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !console.linkLost(); }, 10000));
    EXPECT_FALSE(diagram().linkLost());
    EXPECT_TRUE(diagram().tile(0)->showsAnswered());

    // A meter's console says "нет связи" once its display read gets no answer, and the first
    // answer replaces it.
    clickMenu(PanelManagementScreen::HomeScreen);
    screens().openMeter(diagram().tile(0)->cell());
    QTest::mouseClick(screens().meterScreen()->menuButton(MeterPage::Console), Qt::LeftButton);
    MeterConsole &meterConsole = core().meterSession().console();
    // The check waits for a real display text first, so the no-link message that follows is known
    // to replace it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !meterConsole.displayText().isEmpty()
                                             && meterConsole.displayText() != MeterConsole::kConnectingText; },
                                10000));
    dead = true;
    form->link().CloseLink();
    ASSERT_TRUE(QTest::qWaitFor([&] { return meterConsole.displayText() == MeterConsole::kNoLinkText; }, 10000));
    dead = false;
    ASSERT_TRUE(QTest::qWaitFor([&] { return meterConsole.displayText() != MeterConsole::kNoLinkText
                                             && meterConsole.displayText() != MeterConsole::kConnectingText; },
                                10000));
    QTest::mouseClick(screens().meterScreen()->homeButton(), Qt::LeftButton);
}

TEST_F(PanelScreensTest, ALinkThatCannotBeOpenedIsExplainedInAMessage)
{
    start(Gen2Scenario());
    // Every opening of the link fails, so the connect reports a single box built from the
    // failure's own text.
    form->link().setTransportFactory([](const LinkSettings &) {
        auto t = std::make_unique<zef::test::FakeTransport>();
        t->failOpen = true;
        return t;
    });
    MessageAnswerer answerer(QMessageBox::Ok);
    connectPanel();
    EXPECT_EQ(form->statusText(1), QStringLiteral("Ошибка чтения"));
    ASSERT_EQ(answerer.texts.size(), 1);
    EXPECT_TRUE(answerer.texts[0].startsWith(QStringLiteral("Ошибка открытия "))) << qPrintable(answerer.texts[0]);
    // The text after the colon is the reason the failing transport gave.
    EXPECT_TRUE(answerer.texts[0].endsWith(QStringLiteral(": scripted failure"))) << qPrintable(answerer.texts[0]);
    EXPECT_EQ(diagram().tileCount(), 0);
}

// Connecting to nothing through the real transports: the message names the far end and the
// system's reason in Russian, and no English text of the platform reaches the user.
TEST_F(PanelScreensTest, ConnectingToNothingIsExplainedForEveryKindOfLink)
{
    start(Gen2Scenario());
    const struct {
        const char *name;
        LinkType type;
        const char *farEnd;
    } cases[] = {
        {"tcp", LinkType::Tcp, "127.0.0.1:1"},
        {"broker", LinkType::Broker, "127.0.0.1:1 (ОМТЛ-5 № 1)"},
        {"serial", LinkType::Serial, "/nonexistent/ttyZEF"},
        {"bluetooth", LinkType::Bluetooth, "ZEF-BT (00:11:22:33:44:55)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        LinkSettings s = form->link().settings();
        s.linkType = c.type;
        s.configured = 1;
        s.tcpAddress = QStringLiteral("127.0.0.1");
        // On loopback nothing listens on port 1, so each connection attempt fails at once.
        s.tcpPort = 1;  // nothing listens there
        s.broker.Address = QStringLiteral("127.0.0.1");
        s.broker.TcpPort = 1;
        s.broker.PanelId = 1;
        s.serialPort = QStringLiteral("/nonexistent/ttyZEF");
        s.bluetoothAddress = QStringLiteral("00:11:22:33:44:55");
        s.bluetoothName = QStringLiteral("ZEF-BT");
        form->link().setSettings(s);
        // The test relies on an empty factory to let the link open the real transport for each
        // type, as the comment above this test says.
        form->link().setTransportFactory({});
        MessageAnswerer answerer(QMessageBox::Ok);
        connectPanel();
        ASSERT_EQ(answerer.texts.size(), 1);
        const QString text = answerer.texts[0];
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.farEnd) + QStringLiteral(": "))) << qPrintable(text);
        const QString farEnd = QString::fromUtf8(c.farEnd);
        // The reason is whatever follows the far end and its ": ", which is 2 characters.
        const QString reason = text.mid(text.indexOf(farEnd) + farEnd.size() + 2);
        EXPECT_FALSE(reason.isEmpty());
        static const QRegularExpression latinWord(QStringLiteral("[A-Za-z]{3,}"));
        static const QRegularExpression cyrillic(QStringLiteral("[А-Яа-я]"));
        // A reason made only of Latin words, such as "Connection refused", fails the check. The
        // reason must contain at least one Cyrillic letter.
        EXPECT_FALSE(reason.contains(latinWord) && !reason.contains(cyrillic)) << qPrintable(text);
        EXPECT_TRUE(reason.contains(cyrillic)) << qPrintable(text);
        // Status panel 0 shows the failure as well.
        EXPECT_TRUE(form->statusText(0).startsWith(QStringLiteral("Ошибка "))) << qPrintable(form->statusText(0));
    }
}

TEST_F(PanelScreensTest, ProgressDotsRunWithTheWindow)
{
    start(Gen2Scenario());
    // The progress dots are running as soon as the window has been shown.
    EXPECT_TRUE(core().progressDots().isRunning());
}

} // namespace
