// The meter list and panel console pages inside the main window's panel-management screen,
// after a connect to the simulated panel.
#include "app/AppCore.h"
#include "app/ui/FormMain.h"
#include "app/ui/PanelManagementScreen.h"
#include "app/ui/PanelScreens.h"
#include "panel/MeterListModel.h"
#include "panel/PanelConsole.h"
#include "panel/ui/MeterListPage.h"
#include "panel/ui/PanelConsolePage.h"
#include "sim/PanelSimulator.h"
#include "support/SimTransport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QLabel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace zef;
using zef::test::SimTransport;

namespace {

// Three meters sit in cells 0, 3 and 12, and each serial is 0x5000 plus its cell, so cell 12 gets
// 0x500C. Only cell 3 has status 0, which gives its grid row a different colour.
sim::Scenario YkDuPanel()
{
    sim::Scenario sc = sim::DefaultScenario(4);
    sc.panelKind = 1;  // ЮК-ДУ
    sc.firmware = 0x0113;
    sc.meters.clear();
    for (int cell : {0, 3, 12}) {
        sim::ScenarioMeter m;
        m.cell = cell;
        m.serial = 0x5000 + quint32(cell);
        m.model = 2;
        m.modification = 1;
        m.system = 2;
        m.status = cell == 3 ? 0 : 1;
        sc.meters << m;
    }
    return sc;
}

TEST(PanelPagesInMainWindow, ConnectThenMeterListAndConsole)
{
    QTemporaryDir dir;
    sim::PanelSimulator simulator(YkDuPanel(), 4);
    QList<quint8> keys;
    // Every key code the simulated panel receives is recorded, for the check after the console key
    // press.
    QObject::connect(&simulator, &sim::PanelSimulator::keyPressed, [&](quint8 code) { keys << code; });
    {
        QFile ini(dir.filePath(QStringLiteral("zef.ini")));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        // Connected=1 marks the settings as confirmed, so the connect below asks no question
        // first.
        ini.write("[Connected]\r\nTypeConnected=1\r\nConnected=1\r\nPackTimer=150\r\nPackWaitByte=5\r\n");
    }
    TFormMain form(dir.path());
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    // The factory is installed after show, which is when zef.ini is read. Every opening of the
    // link talks to the simulator.
    form.link().setTransportFactory(
        [&](const LinkSettings &) { return std::make_unique<SimTransport>(&simulator); });

    PanelManagementScreen &screen = *form.panelScreens()->panelScreen();
    auto *meterList = qobject_cast<MeterListPage *>(screen.pageContent(PanelManagementScreen::MeterListPage));
    auto *console = qobject_cast<PanelConsolePage *>(screen.pageContent(PanelManagementScreen::ConsolePage));
    ASSERT_NE(meterList, nullptr);
    ASSERT_NE(console, nullptr);

    // Three rows are left shown before the connect. After it the grid has 14 rows, so the
    // connect's read replaces that count.
    meterList->model()->setRowsShown(3);  // as after a list read that stopped early
    QTest::mouseClick(form.findChild<QToolButton *>(QStringLiteral("RxSpeedButton18")), Qt::LeftButton);
    ASSERT_EQ(form.core().meters()[12].Serial, 0x500Cu);
    // The console page was prepared for this panel while still hidden.
    EXPECT_EQ(console->background(), PanelConsolePage::Image25);

    // The meter list shows what the connect read.
    form.panelScreens()->Image3Click();
    QTest::mouseClick(screen.menuButton(PanelManagementScreen::MeterListPage), Qt::LeftButton);
    ASSERT_TRUE(meterList->isVisible());
    const QAbstractItemModel *grid = meterList->grid()->model();
    EXPECT_EQ(grid->rowCount(), 14);
    EXPECT_EQ(grid->index(3, MeterListModel::ColSerial).data().toString(), QStringLiteral("5003"));
    EXPECT_EQ(grid->index(3, MeterListModel::ColModel).data().toString(), QStringLiteral("DE-5-Б1"));
    // Row 3 holds cell 3, the meter with status 0.
    EXPECT_EQ(grid->index(3, 0).data(MeterListModel::RowColorRole).toUInt(), 0xFFAAAAu);

    QTest::mouseClick(meterList->readButton(), Qt::LeftButton);
    EXPECT_EQ(form.statusText(1), QStringLiteral("Информация с прибора считана"));

    // The console page of the ЮК-ДУ, polling while chosen.
    QTest::mouseClick(screen.menuButton(PanelManagementScreen::ConsolePage), Qt::LeftButton);
    ASSERT_TRUE(console->isVisible());
    EXPECT_TRUE(console->findChild<QWidget *>(QStringLiteral("Image25"))->isVisible());
    EXPECT_TRUE(form.core().console().isPolling());
    QTest::mouseClick(console->key(1, 1), Qt::LeftButton);  // Menu
    // The console polls the panel asynchronously, so the test waits for the cursor to show. Only
    // then does it check the key code and the first display line.
    EXPECT_TRUE(QTest::qWaitFor([&] { return console->cursorLabel()->text() == QStringLiteral("_"); }, 5000));
    EXPECT_EQ(keys, QList<quint8>({0x10}));
    EXPECT_EQ(console->line1Label()->text().trimmed(), QStringLiteral("МЕНЮ"));

    QTest::mouseClick(screen.menuButton(PanelManagementScreen::MeterListPage), Qt::LeftButton);
    // Leaving the console page stops the polling.
    EXPECT_FALSE(form.core().console().isPolling());
}

} // namespace
