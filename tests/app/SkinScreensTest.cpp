// Every screen of the program in each of the three skins, against the in-process simulated
// panel of each kind: the home screen before and after connecting, the connection settings,
// the panel-management pages, the panel console, and a meter's screens with its console,
// diagram, live readings, settings window tabs and archives. Each skin's pack must give every
// picture the screens ask for. With ZEF_SCREENSHOT_DIR set, each screen is saved there as
// skin<N>-<panel>-<NN>-<screen>.png (scripts/screenshots.sh).
#include "app/ui/FormMain.h"
#include "app/ui/PanelManagementScreen.h"
#include "app/ui/PanelPages.h"
#include "app/ui/PanelScreens.h"
#include "app/AppCore.h"
#include "link/PanelLink.h"
#include "link/ui/ConnectionSettingsPanel.h"
#include "meter/MeterConsole.h"
#include "meter/MeterSession.h"
#include "meter/ui/MeterScreen.h"
#include "meter/ui/MeterSettingsWindow.h"
#include "panel/ui/HomeDiagram.h"
#include "panel/ui/TSensor.h"
#include "service/ui/TStatVD5Form.h"
#include "sim/PanelSimulator.h"
#include "sim/Scenario.h"
#include "support/SimTransport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <memory>

using namespace zef;
using zef::test::SimTransport;

namespace {

// One parameter of the suite: the skin number written to zef.ini and which simulated panel to run.
struct SkinCase {
    int skin;
    const char *panel;  // "gen1", "gen2" or "ykdu" (the second-generation scenario as a ЮК-ДУ)
};

// Gives each instance a readable name, so skin 1 on gen2 becomes Skin1_gen2.
std::string CaseName(const ::testing::TestParamInfo<SkinCase> &info)
{
    return "Skin" + std::to_string(info.param.skin) + "_" + info.param.panel;
}

// gen1 reads gen1.json, while gen2 and ykdu both read gen2.json, and ykdu then sets panelKind to
// 1. A load failure is recorded as a test failure, and DefaultScenario(3) is used so the walk can
// still run.
sim::Scenario ScenarioOf(const std::string &panel)
{
    QString error;
    const QString file = panel == "gen1" ? QStringLiteral("gen1.json") : QStringLiteral("gen2.json");
    auto sc = sim::LoadScenario(QStringLiteral(ZEF_SOURCE_DIR "/sim/scenarios/") + file, 3, &error);
    EXPECT_TRUE(sc.has_value()) << error.toStdString();
    sim::Scenario scenario = sc.value_or(sim::DefaultScenario(3));
    if (panel == "ykdu")
        scenario.panelKind = 1;
    return scenario;
}

// Answers every message box with "No" (or closes it): the walk asks nothing to be done.
class Dismisser {
public:
    // Every 20 ms the timer checks the active modal widget and acts only on a QMessageBox,
    // clicking its No button when it has one and closing it otherwise. It fires from the event
    // loop, so it works during any qWaitFor or processEvents.
    Dismisser()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                if (QAbstractButton *no = box->button(QMessageBox::No))
                    no->click();
                else
                    box->close();
            }
        });
        m_timer.start(20);
    }

private:
    QTimer m_timer;
};

// Fixture for one skin-and-panel case: it writes zef.ini, opens the main window at its smallest
// size, routes its link to the simulator, and takes numbered screenshots.
class SkinScreensTest : public ::testing::TestWithParam<SkinCase> {
protected:
    QTemporaryDir dir;
    std::unique_ptr<sim::PanelSimulator> simulator;
    std::unique_ptr<TFormMain> form;
    // Empty when the variable is unset; then shot only counts and saves nothing.
    QString shotDir = qEnvironmentVariable("ZEF_SCREENSHOT_DIR");
    // Gives each file name its two-digit NN and is checked at the end to show how far the walk
    // got.
    int shotCount = 0;

    void start()
    {
        // The simulator must exist before the transport factory below hands out its pointer.
        simulator = std::make_unique<sim::PanelSimulator>(ScenarioOf(GetParam().panel), 3);
        QFile ini(dir.filePath(QStringLiteral("zef.ini")));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        // zef.ini must be in place before TFormMain is built on dir.path(); it holds the
        // [Connected] values and the [Skin] number under test, with CRLF line ends.
        ini.write(QStringLiteral("[Connected]\r\nTypeConnected=1\r\nConnected=1\r\nPackTimer=300\r\nPackWaitByte=5\r\n"
                                 "[Skin]\r\nSkin=%1\r\n")
                      .arg(GetParam().skin)
                      .toLatin1());
        ini.close();
        form = std::make_unique<TFormMain>(dir.path());
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        // Confirms the form took its skin from the file.
        ASSERT_EQ(form->look().skin(), GetParam().skin);
        // The smallest window the skin allows: what is cut off shows here first.
        form->resize(form->minimumSize());
        ASSERT_TRUE(QTest::qWaitFor([&] { return form->size() == form->minimumSize(); }, 5000));
        // Every link the form opens gets a SimTransport on this simulator, whatever LinkSettings
        // it asks for, so no real port is used.
        form->link().setTransportFactory(
            [this](const LinkSettings &) { return std::make_unique<SimTransport>(simulator.get()); });
    }

    void shot(const QString &name, QWidget *window = nullptr)
    {
        // Defaults to the main window; a settings window that is top-level is passed in.
        QWidget *w = window ? window : form.get();
        // Laid out and painted before it is taken.
        QApplication::processEvents();
        ++shotCount;
        if (shotDir.isEmpty())
            return;
        QDir().mkpath(shotDir);
        // The third shot of skin 1 on gen2, named home-connected, becomes
        // skin1-gen2-03-home-connected.png.
        const QString file = QStringLiteral("%1/skin%2-%3-%4-%5.png")
                                 .arg(shotDir)
                                 .arg(GetParam().skin)
                                 .arg(QString::fromLatin1(GetParam().panel))
                                 .arg(shotCount, 2, 10, QLatin1Char('0'))
                                 .arg(name);
        EXPECT_TRUE(w->grab().save(file)) << file.toStdString();
    }

    // Valid only after start has built form.
    PanelScreens &screens() const { return *form->panelScreens(); }
};

TEST_P(SkinScreensTest, EveryScreenHasItsPictures)
{
    // Declared before start so its timer runs before any message box can appear, and it lives to
    // the end of the test.
    Dismisser dismisser;
    start();
    shot(QStringLiteral("home"));

    // Emitting the signal directly opens the settings panel without finding the skin's button.
    Q_EMIT form->connectionSettingsRequested();
    TConnectionSettingsPanel *settings = form->connectionSettings();
    // Waits until the panel is open and has reached its full size, so the shot does not catch it
    // smaller.
    ASSERT_TRUE(QTest::qWaitFor([&] { return settings->isOpen() && settings->size() == settings->fullSize(); }, 5000));
    shot(QStringLiteral("connection-settings"));
    // BitBtn2Click closes the panel, and the walk waits until it is hidden before going on.
    settings->BitBtn2Click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !settings->isVisible(); }, 5000));

    // The connect button has a different object name in the touch look than in the others.
    QTest::mouseClick(form->findChild<QToolButton *>(form->look().touch() ? QStringLiteral("RxSpeedButton30")
                                                                           : QStringLiteral("RxSpeedButton18")),
                      Qt::LeftButton);
    // Connecting counts as done once the home diagram has tiles from the simulator; up to 20 s is
    // allowed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return screens().homeDiagram()->tileCount() > 0; }, 20000));
    shot(QStringLiteral("home-connected"));

    // The panel-management screen, page by page.
    PanelManagementScreen &panel = *screens().panelScreen();
    panel.open();
    // Each page is chosen through its menu button, and the screen must report it as current before
    // its shot.
    for (const int choice : {PanelPage::MeterList, PanelPage::Archives, PanelPage::Settings, PanelPage::Firmware,
                             PanelPage::Console}) {
        QTest::mouseClick(panel.menuButton(choice), Qt::LeftButton);
        ASSERT_EQ(panel.currentChoice(), choice);
        if (choice == PanelPage::Console) {
            // Taken once the panel's display is on it.
            auto *line = panel.findChild<QLabel *>(QStringLiteral("Label15"));
            ASSERT_NE(line, nullptr);
            EXPECT_TRUE(QTest::qWaitFor([&] { return !line->text().trimmed().isEmpty(); }, 10000));
        }
        shot(QStringLiteral("panel-") + panel.page(choice)->objectName());
        if (choice == PanelPage::Archives) {
            // On the archives page RxSpeedButton35 opens the archive view for its own shot, then
            // RxSpeedButton36 is clicked before the next page is chosen.
            auto *show = panel.findChild<QToolButton *>(QStringLiteral("RxSpeedButton35"));
            ASSERT_NE(show, nullptr);
            QTest::mouseClick(show, Qt::LeftButton);
            shot(QStringLiteral("panel-archive-view"));
            QTest::mouseClick(panel.findChild<QToolButton *>(QStringLiteral("RxSpeedButton36")), Qt::LeftButton);
        }
    }
    // Back to the home screen, whose diagram supplies the meter tiles.
    QTest::mouseClick(panel.menuButton(PanelPage::Home), Qt::LeftButton);

    // A meter's screens: the first meter, and on the second-generation panel a ЮК meter too.
    const int tiles = screens().homeDiagram()->tileCount();
    // Tiles 0 and 3 are visited; with fewer than four tiles the second is skipped, so with 2 tiles
    // only meter0 is shot.
    for (const int k : {0, 3}) {
        if (k >= tiles)
            continue;
        screens().openMeter(screens().homeDiagram()->tile(k)->cell());
        MeterScreen &meter = *screens().meterScreen();
        const QString prefix = QStringLiteral("meter%1-").arg(k);
        for (const int choice : {MeterPage::Console, MeterPage::Diagram, MeterPage::Readings, MeterPage::Settings,
                                 MeterPage::Archives}) {
            QTest::mouseClick(meter.menuButton(choice), Qt::LeftButton);
            ASSERT_EQ(meter.currentChoice(), choice);
            if (choice == MeterPage::Console) {
                const MeterConsole &console = form->core().meterSession().console();
                // The console counts only once its text is neither blank nor kConnectingText.
                EXPECT_TRUE(QTest::qWaitFor([&] { return !console.displayText().trimmed().isEmpty()
                                                         && console.displayText() != MeterConsole::kConnectingText; },
                                            10000));
            }
            if (choice == MeterPage::Settings || choice == MeterPage::Readings) {
                // Settings and Readings both shoot the same settings window tab by tab; a
                // top-level window is grabbed itself, otherwise the main window that holds it is
                // grabbed.
                auto *window = qobject_cast<TStatVD5Form *>(meter.settingsWindow());
                ASSERT_NE(window, nullptr);
                QWidget *shown = window->isWindow() ? static_cast<QWidget *>(window) : form.get();
                // Hidden tabs are skipped, so tab numbers in file names can have gaps.
                for (int tab = 0; tab < window->pages()->count(); ++tab) {
                    if (!window->pages()->isTabVisible(tab))
                        continue;
                    window->pages()->setCurrentIndex(tab);
                    shot(prefix + QStringLiteral("%1-tab%2").arg(QLatin1String(choice == MeterPage::Settings ? "settings" : "readings")).arg(tab),
                         shown);
                }
            } else {
                shot(prefix + QStringLiteral("choice%1").arg(choice));
            }
        }
        QTest::mouseClick(meter.homeButton(), Qt::LeftButton);
    }

    // The first nine shots come before any meter (three home and settings, five panel pages, one
    // archive view), so passing needs at least two meter shots.
    EXPECT_GT(shotCount, 10);
    // Every picture the screens asked for came from the skin's pack.
    EXPECT_EQ(form->look().missingNames(), QStringList());
}

// Three skins times three panels give nine instances, each named by CaseName.
INSTANTIATE_TEST_SUITE_P(Skins, SkinScreensTest,
                         ::testing::Values(SkinCase{0, "gen1"}, SkinCase{0, "gen2"}, SkinCase{0, "ykdu"},
                                           SkinCase{1, "gen1"}, SkinCase{1, "gen2"}, SkinCase{1, "ykdu"},
                                           SkinCase{2, "gen1"}, SkinCase{2, "gen2"}, SkinCase{2, "ykdu"}),
                         CaseName);

} // namespace
