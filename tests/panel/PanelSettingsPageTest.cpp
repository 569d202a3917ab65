// "Параметры и настройки" on its own, offscreen, against the in-process simulated panel.
#include "support/RecordingShell.h"
#include "link/Bytes.h"
#include "link/Frames.h"
#include "link/PanelLink.h"
#include "panel/PanelCommandOperation.h"
#include "panel/PanelSettings.h"
#include "panel/PanelState.h"
#include "panel/ui/PanelSettingsPage.h"
#include "sim/PanelSimulator.h"
#include "support/SimTransport.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <memory>

using namespace zef;
using zef::test::RecordingShell;
using zef::test::SimTransport;

namespace {

// Fixed serial, status, LoRa signal and module, and Wi-Fi name and key, so the values shown after
// a read are known in advance. Firmware and modules vary per test, and the meter list is emptied.
sim::Scenario Panel(quint16 firmware, quint8 modules)
{
    sim::Scenario sc = sim::DefaultScenario(21);
    sc.firmware = firmware;
    sc.modules = modules;
    sc.serial = 21050017;
    sc.status = 0x61;  // FLASH fault, Wi-Fi/BT connecting, LoRaWAN connected
    sc.loraSignal = -87;
    sc.loraModule = "RAK3172 v1.0.4";
    sc.settings.wifiName = "ZEF1";
    sc.settings.wifiKey = "SIM-KEY-21";
    sc.meters.clear();
    return sc;
}

// The simulator is declared before the link, so the link and its SimTransport are destroyed while
// the simulator still exists.
struct PageRig {
    std::unique_ptr<sim::PanelSimulator> simulator;
    PanelLink link;
    PanelState panel;
    PanelSettings settings;
    RecordingShell shell;  // answers "Да"
    int saves = 0;
    std::unique_ptr<PanelSettingsPage> page;

    explicit PageRig(quint16 firmware = 0x0113, quint8 modules = 0x07)
        : simulator(std::make_unique<sim::PanelSimulator>(Panel(firmware, modules), 21))
    {
        // Every confirmation the page asks for is answered yes, so commands such as reboot and
        // clearing the list go ahead.
        shell.answer = true;
        LinkSettings s;
        s.linkType = LinkType::Tcp;
        s.packTimer = 300;
        s.packWaitByte = 5;
        link.setSettings(s);
        link.setTransportFactory([this](const LinkSettings &) { return std::make_unique<SimTransport>(simulator.get()); });
        // The save callback counts its calls and always reports success. The Modbus address test
        // expects exactly one call.
        page = std::make_unique<PanelSettingsPage>(link, panel, settings, shell, [this](QString *) {
            ++saves;
            return true;
        });
        page->resize(1100, 800);
        page->show();
    }

    template <typename T = QWidget>
    T *find(const char *name) const
    {
        T *w = page->findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    QLineEdit *edit(const char *name) const { return find<QLineEdit>(name); }
    QComboBox *combo(const char *name) const { return find<QComboBox>(name); }
    QString label(const char *name) const { return find<QLabel>(name)->text(); }
    QColor labelColor(const char *name) const { return find<QLabel>(name)->palette().color(QPalette::WindowText); }
    void click(const char *name) { QTest::mouseClick(find<QToolButton>(name), Qt::LeftButton); }
    // The user replaces an edit's text by typing.
    void type(const char *name, const QString &text)
    {
        QLineEdit *e = edit(name);
        e->selectAll();
        QTest::keyClick(e, Qt::Key_Delete);
        QTest::keyClicks(e, text);
    }
    // The user picks a list item.
    void pick(const char *name, int index)
    {
        QComboBox *c = combo(name);
        c->setCurrentIndex(index);
        // setCurrentIndex alone never emits activated(), which Qt sends only for user picks.
        // Emitting it by hand drives the page's handler the way a real pick would.
        Q_EMIT c->activated(index);
    }
    // A click on a check box's indicator.
    void tick(const char *name)
    {
        QCheckBox *box = find<QCheckBox>(name);
        // QTest clicks the centre by default, which can fall on the text. A point 6 px from the
        // left at half the height lands on the indicator.
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
    }
    // A field counts as marked only when the font is bold and the Text colour is blue; either one
    // alone is not enough.
    bool looksMarked(const char *name) const
    {
        QWidget *w = find(name);
        return w->font().bold() && w->palette().color(QPalette::Text) == QColor(Qt::blue);
    }
    // The raw settings block in the simulator's memory, which the tests index by byte offset.
    QByteArray block() const { return simulator->memory().settingsBlock(); }
};

} // namespace

TEST(PanelSettingsPage, ReadShowsThePanelItsStateAndItsModules)
{
    PageRig rig;
    // The write button stays disabled until a read has supplied a block.
    EXPECT_FALSE(rig.find("RxSpeedButton13")->isEnabled()) << "nothing to write before a read";
    rig.click("RxSpeedButton12");
    EXPECT_EQ(rig.shell.statusTexts.first(), QStringLiteral("Чтение информации с прибора..."));
    EXPECT_EQ(rig.shell.status[1], QStringLiteral("Информация с прибора считана"));
    EXPECT_TRUE(rig.find("RxSpeedButton13")->isEnabled());

    EXPECT_EQ(rig.edit("Edit4")->text(), QStringLiteral("21050017"));
    EXPECT_EQ(rig.edit("Edit10")->text(), QStringLiteral("ЗЕФ-1-WF/BT/LR"));
    // Firmware 0x0113 is shown as its two bytes in hex with a dot, "01.13".
    EXPECT_EQ(rig.edit("Edit6")->text(), QStringLiteral("01.13"));
    EXPECT_EQ(rig.label("FlashStateLabel"), QStringLiteral("НЕ ИСПРАВНА"));
    EXPECT_EQ(rig.labelColor("FlashStateLabel"), QColor(Qt::red));
    EXPECT_EQ(rig.label("WifiBtStateLabel"), QStringLiteral("подключение..."));
    EXPECT_EQ(rig.labelColor("WifiBtStateLabel"), QColor(Qt::blue));
    EXPECT_EQ(rig.label("LoraStateLabel"), QStringLiteral("подключен"));
    EXPECT_EQ(rig.labelColor("LoraStateLabel"), QColor(0x00, 0x80, 0x00));
    EXPECT_EQ(rig.label("JoinStateLabel"), QStringLiteral("подключен"));
    // loraSignal -87 is shown as "RSSI= -87 dBm". The module string "RAK3172 v1.0.4" is shown as a
    // separate model and version.
    EXPECT_EQ(rig.label("SignalLabel"), QStringLiteral("RSSI= -87 dBm"));
    EXPECT_EQ(rig.label("LoraModelLabel"), QStringLiteral("RAK3172"));
    EXPECT_EQ(rig.label("LoraVersionLabel"), QStringLiteral("v1.0.4"));

    EXPECT_EQ(rig.edit("Edit8")->text(), QStringLiteral("ZEF1"));
    EXPECT_EQ(rig.edit("Edit11")->text(), QStringLiteral("ZEF1"));
    EXPECT_EQ(rig.edit("Edit3")->text(), QStringLiteral("192.168.0.50"));
    EXPECT_EQ(rig.combo("ComboBox1")->currentText(), QStringLiteral("9600"));
    EXPECT_EQ(rig.combo("ComboBox12")->currentText(), QStringLiteral("DR5 SF7"));
    EXPECT_EQ(rig.find<QSpinBox>("SpinEdit1")->value(), 6);
    // Edit25 shows the 8 bytes at offset 131 in hex. The clipboard test below names this same
    // range deveui.
    EXPECT_EQ(rig.edit("Edit25")->text(), BytesToHex(rig.block().mid(131, 8), 8));
    EXPECT_FALSE(rig.looksMarked("Edit8"));

    // The key and the LoRaWAN keys are stars until asked for.
    EXPECT_EQ(rig.edit("Edit9")->echoMode(), QLineEdit::Password);
    EXPECT_EQ(rig.edit("Edit27")->echoMode(), QLineEdit::Password);
    EXPECT_EQ(rig.edit("Edit25")->echoMode(), QLineEdit::Normal);
    // Each tick reveals its own fields. Edit25 is never hidden.
    rig.tick("CheckBox4");
    EXPECT_EQ(rig.edit("Edit9")->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(rig.edit("Edit9")->text(), QStringLiteral("SIM-KEY-21"));
    rig.tick("ShowLoraKeys");
    EXPECT_EQ(rig.edit("Edit27")->echoMode(), QLineEdit::Normal);
}

TEST(PanelSettingsPage, RowsAndTabsFollowFirmwareAndModules)
{
    // The tab column follows the module bits in these cases: 0x07 shows all three tabs, 0x06 shows
    // BlueTooth and LoRaWAN, 0x04 shows LoRaWAN, and 0x00 hides the tab widget (current -1). The
    // newer rows are hidden only for 01.12.
    const struct {
        quint16 firmware;
        quint8 modules;
        bool newerRows;
        std::array<bool, 3> tabs;  // Wi-Fi, BlueTooth, LoRaWAN
        int current;
    } cases[] = {
        {0x0113, 0x07, true, {true, true, true}, 0},
        {0x0112, 0x06, false, {false, true, true}, 1},  // 01.12 with LoRa: no LoRaWAN settings
        {0x0200, 0x04, true, {false, false, true}, 2},
        {0x0113, 0x00, true, {false, false, false}, -1},
    };
    for (const auto &c : cases) {
        // The trace is unique per case. For example, 0x0113*16 + 0x07 prints as 4407.
        SCOPED_TRACE(c.firmware * 16 + c.modules);
        PageRig rig(c.firmware, c.modules);
        rig.click("RxSpeedButton12");
        ASSERT_EQ(rig.shell.status[1], QStringLiteral("Информация с прибора считана"));
        for (const char *name : {"Label96", "Edit24", "Label97", "Edit30", "WifiBtStateLabel", "LoraStateLabel",
                                 "LoraSettingsBox", "LoraIdentifiersBox"})
            EXPECT_EQ(rig.find(name)->isHidden(), !c.newerRows) << name;
        QTabWidget *tabs = rig.page->tabs();
        EXPECT_EQ(tabs->isHidden(), c.current < 0);
        for (int tab = 0; tab < 3; ++tab)
            EXPECT_EQ(tabs->isTabVisible(tab), c.tabs[size_t(tab)]) << tab;
        if (c.current >= 0) {
            EXPECT_EQ(tabs->currentIndex(), c.current);
            // Another tab chosen stays through a refresh, and a new read starts from the first again.
            const int last = c.tabs[2] ? 2 : c.current;
            tabs->setCurrentIndex(last);
            // A network refresh from the settings model keeps the user's tab. Only a new read goes
            // back to the first visible tab.
            rig.settings.takeNetworkInformation(QByteArray(6, 0));
            EXPECT_EQ(tabs->currentIndex(), last);
            rig.click("RxSpeedButton12");
            EXPECT_EQ(tabs->currentIndex(), c.current);
        }
    }
}

TEST(PanelSettingsPage, AChangedValueIsBoldBlueUntilThePanelsValueIsBack)
{
    PageRig rig;
    rig.click("RxSpeedButton12");
    // The mark follows the current value, not the typing history: after "00" the field is unmarked
    // again.
    rig.type("Edit2", QStringLiteral("8"));
    EXPECT_TRUE(rig.looksMarked("Edit2"));
    EXPECT_TRUE(rig.settings.isMarked(Setting::ModbusAddress));
    rig.type("Edit2", QStringLiteral("00"));
    EXPECT_FALSE(rig.looksMarked("Edit2"));
    EXPECT_FALSE(rig.settings.isMarked(Setting::ModbusAddress));

    rig.pick("ComboBox3", 6);
    EXPECT_TRUE(rig.looksMarked("ComboBox3"));
    // Picking index 2 again clears the mark, so index 2 matches what was read.
    rig.pick("ComboBox3", 2);
    EXPECT_FALSE(rig.looksMarked("ComboBox3"));

    rig.tick("CheckBox1");
    EXPECT_TRUE(rig.settings.isMarked(Setting::Password));
    rig.tick("CheckBox1");
    EXPECT_FALSE(rig.settings.isMarked(Setting::Password));
    // The Modbus address edit accepts at most three characters.
    EXPECT_EQ(rig.edit("Edit2")->maxLength(), 3);
}

TEST(PanelSettingsPage, TwoChangesAreWrittenAndReadBackEqual)
{
    PageRig rig;
    rig.click("RxSpeedButton12");
    rig.type("Edit7", QStringLiteral("10005"));
    rig.pick("ComboBox10", 1);  // ABP
    rig.click("RxSpeedButton13");
    EXPECT_EQ(rig.shell.status[1], QStringLiteral("Запись параметров выполнена"));
    EXPECT_TRUE(rig.shell.statusTexts.contains(QStringLiteral("Происходит запись параметров в прибор...")));
    // The port is stored as a 16-bit value at offset 20, and ABP sets bit 0x02 of the byte at 130.
    // After the write, the marks clear and the write button is disabled again.
    EXPECT_EQ(U16At(rig.block(), 20), 10005);
    EXPECT_EQ(U8At(rig.block(), 130) & 0x02, 0x02);
    EXPECT_FALSE(rig.looksMarked("Edit7"));
    EXPECT_FALSE(rig.looksMarked("ComboBox10"));
    EXPECT_FALSE(rig.find("RxSpeedButton13")->isEnabled());
    EXPECT_TRUE(rig.shell.messages.isEmpty());

    // Read again: the page shows what the panel now holds.
    rig.click("RxSpeedButton12");
    EXPECT_EQ(rig.edit("Edit7")->text(), QStringLiteral("10005"));
    EXPECT_EQ(rig.combo("ComboBox10")->currentText(), QStringLiteral("ABP"));
}

TEST(PanelSettingsPage, ABadFieldIsNamedAndNothingIsWritten)
{
    PageRig rig;
    rig.click("RxSpeedButton12");
    // 70000 is refused for the port and 30 is entered in Edit12. Only one message appears, and it
    // names «Порт».
    rig.type("Edit7", QStringLiteral("70000"));
    rig.type("Edit12", QStringLiteral("30"));
    rig.page->tabs()->setCurrentIndex(2);
    // An unchanged request count proves that no frame reached the simulator for the refused write.
    const quint64 requests = rig.simulator->requestCount();
    rig.click("RxSpeedButton13");
    EXPECT_EQ(rig.page->tabs()->currentIndex(), 0) << "the port's tab is brought up";
    ASSERT_EQ(rig.shell.messages.size(), 1);
    EXPECT_TRUE(rig.shell.messages.first().contains(QStringLiteral("«Порт»")));
    EXPECT_EQ(rig.simulator->requestCount(), requests);
    EXPECT_TRUE(rig.looksMarked("Edit7"));
    EXPECT_TRUE(rig.looksMarked("Edit12"));
}

TEST(PanelSettingsPage, NoBlockNoWriteAndEveryConnectDropsTheBlock)
{
    PageRig rig;
    // Called directly because the disabled button would ignore a click.
    rig.page->RxSpeedButton13Click();
    EXPECT_EQ(rig.shell.messages, QStringList{QStringLiteral("Нет данных для записи")});

    rig.click("RxSpeedButton12");
    rig.type("Edit7", QStringLiteral("10005"));
    // Dropping the block empties the fields and state labels, clears the marks and disables the
    // write button.
    rig.settings.dropBlock();  // connected again
    EXPECT_FALSE(rig.find("RxSpeedButton13")->isEnabled());
    EXPECT_TRUE(rig.edit("Edit7")->text().isEmpty());
    EXPECT_TRUE(rig.edit("Edit4")->text().isEmpty());
    EXPECT_TRUE(rig.label("FlashStateLabel").isEmpty());
    EXPECT_FALSE(rig.looksMarked("Edit7"));
}

TEST(PanelSettingsPage, ANewModbusAddressIsFollowedSavedAndSaid)
{
    PageRig rig;
    rig.click("RxSpeedButton12");
    rig.type("Edit2", QStringLiteral("5"));
    rig.click("RxSpeedButton13");
    // The simulator now answers at address 5, and the link follows it, so the read that comes next
    // succeeds over the new address.
    EXPECT_EQ(rig.simulator->memory().slaveAddress(), 5);
    EXPECT_EQ(rig.link.settings().addrModbus, 5);
    EXPECT_EQ(rig.saves, 1);
    EXPECT_TRUE(rig.shell.status[1].startsWith(QStringLiteral("Запись параметров выполнена")));
    EXPECT_TRUE(rig.shell.status[1].contains(QStringLiteral("адрес Modbus 5"))) << qPrintable(rig.shell.status[1]);
    rig.click("RxSpeedButton12");
    EXPECT_EQ(rig.shell.status[1], QStringLiteral("Информация с прибора считана"));
}

TEST(PanelSettingsPage, RebootClosesTheKeptLinkAndThePanelIsReachedAfterItsSilence)
{
    PageRig rig;
    // keepOpen leaves the link open after the read, so the test can see the reboot close it.
    rig.link.mutableSettings().keepOpen = true;
    // The simulator stays silent for 400 ms after a reboot.
    rig.simulator->setRebootSilenceMs(400);
    rig.click("RxSpeedButton12");
    ASSERT_TRUE(rig.link.isLinkOpen());
    rig.click("RxSpeedButton38");
    EXPECT_FALSE(rig.link.isLinkOpen());
    EXPECT_EQ(rig.simulator->memory().rebootCount(), 1);
    EXPECT_EQ(rig.shell.status[1], kPanelRestartsText);

    // Reads during the silence fail. Clicking Read again until it succeeds, for at most 20 s,
    // shows the panel is reached once the silence is over.
    QDeadlineTimer deadline(20000);
    do
        rig.click("RxSpeedButton12");
    while (rig.shell.status[1] != QStringLiteral("Информация с прибора считана") && !deadline.hasExpired());
    EXPECT_EQ(rig.shell.status[1], QStringLiteral("Информация с прибора считана"));
}

TEST(PanelSettingsPage, ServiceCommandsAndTheClipboard)
{
    PageRig rig;
    rig.click("RxSpeedButton12");
    rig.click("SpeedButton9");
    EXPECT_EQ(rig.shell.status[1], QStringLiteral("Очистка списка выполнена"));
    rig.click("SpeedButton10");
    EXPECT_EQ(rig.shell.status[1], QStringLiteral("Перезагрузка модуля выполнена"));
    rig.click("SpeedButton11");
    EXPECT_EQ(rig.label("JoinStateLabel"), QStringLiteral("подключен")) << "joined again after the refresh";
    EXPECT_TRUE(rig.find<QToolButton>("SpeedButton11")->toolTip().startsWith(QStringLiteral("Обновить информацию о сети: ")))
        << qPrintable(rig.find<QToolButton>("SpeedButton11")->toolTip());

    rig.click("SpeedButton12");
    const QByteArray b = rig.block();
    // Lower-case hex of a byte range in the block. The clipboard holds six "name: hex" lines
    // joined by CR LF.
    auto hex = [&b](int offset, int size) { return BytesToHex(b.mid(offset, size), size).toLower(); };
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              QStringLiteral("deveui: ") + hex(131, 8) + QStringLiteral("\r\nappeui: ") + hex(143, 8)
                  + QStringLiteral("\r\nappkey: ") + hex(151, 16) + QStringLiteral("\r\ndevaddr: ") + hex(139, 4)
                  + QStringLiteral("\r\nappskey: ") + hex(167, 16) + QStringLiteral("\r\nnwkskey: ") + hex(183, 16));
}

// In a window of 1000x650 the page gets about 880x560: every field scrolls into view while the
// bar of read, write and reboot stays where it is.
TEST(PanelSettingsPage, ASmallWindowReachesEveryFieldAndKeepsTheBar)
{
    PageRig rig;
    // Sized like the page inside a 1000x650 window, so the fields need scrolling.
    rig.page->resize(880, 560);
    rig.click("RxSpeedButton12");
    ASSERT_EQ(rig.shell.status[1], QStringLiteral("Информация с прибора считана"));
    QScrollArea *area = rig.page->fieldsArea();
    ASSERT_NE(area, nullptr);
    // Posted layout events are delivered first; otherwise the scroll bar's maximum can still be
    // stale.
    QCoreApplication::sendPostedEvents();
    ASSERT_GT(area->verticalScrollBar()->maximum(), 0) << "the fields fit: the test proves nothing";

    // Each of the three bar buttons must be visible and lie wholly inside the page, whatever the
    // scroll position.
    const auto barInView = [&] {
        for (const char *name : {"RxSpeedButton12", "RxSpeedButton13", "RxSpeedButton38"}) {
            QWidget *button = rig.find(name);
            EXPECT_TRUE(button->isVisible()) << name;
            const QRect at(button->mapTo(rig.page.get(), QPoint(0, 0)), button->size());
            EXPECT_TRUE(rig.page->rect().contains(at)) << name;
        }
    };
    barInView();
    // Every setting and every other control under the bar: the keys, the service buttons
    // at the foot of the LoRaWAN tab.
    QList<QWidget *> fields;
    for (int i = 0; i < kSettingCount; ++i)
        fields << rig.page->control(SettingAt(i));
    // Adds line edits, buttons and combo boxes that are neither listed already nor children of a
    // listed control. For example, a spin box's own inner line edit is skipped.
    for (QWidget *w : area->widget()->findChildren<QWidget *>())
        if (qobject_cast<QLineEdit *>(w) || qobject_cast<QAbstractButton *>(w) || qobject_cast<QComboBox *>(w))
            if (!fields.contains(w) && !fields.contains(w->parentWidget()))
                fields << w;
    int settingsReached = 0;
    int lowest = 0;
    for (QWidget *field : std::as_const(fields)) {
        // Switches to the tab that holds the field; a field on a hidden tab could never become
        // visible.
        for (int tab = 0; tab < rig.page->tabs()->count(); ++tab)
            if (rig.page->tabs()->widget(tab)->isAncestorOf(field))
                rig.page->tabs()->setCurrentIndex(tab);
        QCoreApplication::sendPostedEvents();
        if (!field->isVisible())
            continue;   // a row this panel does not have, or a tab's own button
        SCOPED_TRACE(field->objectName().toStdString());
        // Zero margins: the field only has to fit exactly within the viewport.
        area->ensureWidgetVisible(field, 0, 0);
        const QRect at(field->mapTo(area->viewport(), QPoint(0, 0)), field->size());
        EXPECT_TRUE(area->viewport()->rect().contains(at));
        barInView();
        // Records the deepest scroll position reached, which shows the bar was checked with the
        // fields moved.
        lowest = qMax(lowest, area->verticalScrollBar()->value());
        // Setting controls were added first, so an index below kSettingCount marks a setting.
        settingsReached += fields.indexOf(field) < kSettingCount ? 1 : 0;
    }
    EXPECT_EQ(settingsReached, kSettingCount);
    EXPECT_GT(lowest, 0) << "nothing needed scrolling: the bar was never tried with the fields moved";
}

// The reason under a refused field goes as soon as the field holds a value the panel takes;
// another wrong value only changes the reason.
TEST(PanelSettingsPage, AFieldsErrorGoesOnceItIsCorrected)
{
    const struct {
        Setting setting;
        const char *edit;
        const char16_t *bad;
        const char16_t *stillBad;   // typed key by key: no prefix of it is a good value
        const char16_t *good;
        const char16_t *name;   // as the reason names the field
    } cases[] = {
        {Setting::TcpPort, "Edit7", u"70000", u"x", u"10005", u"«Порт»"},
        {Setting::ModbusAddress, "Edit2", u"300", u"x", u"5", u"«Адрес в Modbus»"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.edit);
        PageRig rig;
        rig.click("RxSpeedButton12");
        // Each setting has its own error label, hidden until a write refuses the field.
        QLabel *error = rig.page->fieldError(c.setting);
        ASSERT_NE(error, nullptr);
        EXPECT_FALSE(error->isVisible());

        rig.type(c.edit, QString::fromUtf16(c.bad));
        rig.click("RxSpeedButton13");
        ASSERT_EQ(rig.shell.messages.size(), 1);
        EXPECT_TRUE(error->isVisible());
        // The label under the field repeats the exact message shown to the user.
        EXPECT_EQ(error->text(), rig.shell.messages.first());
        EXPECT_TRUE(error->text().contains(QString::fromUtf16(c.name)));

        // While the value is still bad the reason stays visible. A good value hides the label and
        // empties its text.
        rig.type(c.edit, QString::fromUtf16(c.stillBad));
        EXPECT_TRUE(error->isVisible()) << "still refused";
        EXPECT_TRUE(error->text().contains(QString::fromUtf16(c.name)));
        rig.type(c.edit, QString::fromUtf16(c.good));
        EXPECT_FALSE(error->isVisible());
        EXPECT_TRUE(error->text().isEmpty());
    }
}
