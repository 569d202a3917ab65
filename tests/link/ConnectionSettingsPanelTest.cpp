// The connection settings panel in the main window: opening and closing, applying to the link
// and zef.ini, cancel, the all-or-nothing apply, the broker's time-out question, the serial
// port list with its Bluetooth flags, the serial port freed on opening, Bluetooth without an
// adapter and the folder chooser.
#include "base/IniDocument.h"
#include "app/ui/FormMain.h"
#include "link/ui/ConnectionSettingsPanel.h"
#include "support/FakeTransport.h"
#include "support/ModalWatcher.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QRegularExpression>
#include <QTimer>
#include <QToolButton>

#include <memory>

using namespace zef;
using zef::test::FakeTransport;

namespace {

// Answers every message box that comes up while it lives with the button of the given text
// (or closes it when there is no such button) and records what the boxes said.
class MessageAnswerer {
public:
    struct Seen {
        QString title;
        QString text;
    };

    explicit MessageAnswerer(const QString &press)
        : m_press(press)
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { answer(); });
        m_timer.start();
    }

    QList<Seen> seen;

private:
    void answer()
    {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || box == m_last)
            return;
        m_last = box;
        seen.append({box->windowTitle(), box->text()});
        for (QAbstractButton *button : box->buttons()) {
            if (button->text() == m_press) {
                button->click();
                return;
            }
        }
        box->close();
    }

    QString m_press;
    QTimer m_timer;
    QPointer<QMessageBox> m_last;
};

// Every value of the link settings in one line, so that a comparison shows what differs.
QString Describe(const LinkSettings &s)
{
    return QStringList{QString::number(int(s.linkType)), s.serialPort, QString::number(s.bluetoothPortFlag),
                       s.baudRate, s.tcpAddress, QString::number(s.tcpPort), s.broker.Address,
                       QString::number(s.broker.TcpPort), QString::number(s.broker.PanelId),
                       QString::number(s.broker.SpeedIndex), QString::number(s.bluetoothDevice),
                       s.bluetoothAddress, QString::number(s.packTimer), QString::number(s.packPovt),
                       QString::number(s.packWaitByte), QString::number(s.addrModbus),
                       QString::number(s.configured), QString::number(s.keepOpen), s.exportPath}
        .join(u'|');
}

class ConnectionSettingsPanelTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    std::unique_ptr<TFormMain> form;
    TConnectionSettingsPanel *panel = nullptr;

    QString iniPath() const { return dir.filePath(QStringLiteral("zef.ini")); }

    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    void writeIni(const QByteArray &bytes)
    {
        QFile file(iniPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // The main window as the program shows it, with a fixed list of serial ports.
    void create(QList<SerialPortEntry> ports = {})
    {
        form = std::make_unique<TFormMain>(dir.path());
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        panel = form->connectionSettings();
        ASSERT_NE(panel, nullptr);
        panel->setPortSource([ports] { return ports; });
    }

    LinkSettings &settings() { return form->link().mutableSettings(); }

    QWidget *area() const { return form->screenArea(); }

    // "Параметры соединения" on the home screen.
    void pressSettingsButton()
    {
        auto *button = form->findChild<QToolButton *>(QStringLiteral("RxSpeedButton8"));
        ASSERT_NE(button, nullptr);
        button->click();
    }

    void open()
    {
        ASSERT_FALSE(panel->isVisible());
        pressSettingsButton();
        ASSERT_TRUE(panel->isOpen());
        QTRY_COMPARE_WITH_TIMEOUT(panel->size(), panel->fullSize(), 2000);
    }

    void waitClosed() { QTRY_VERIFY_WITH_TIMEOUT(!panel->isVisible(), 2000); }

    void choose(int type)
    {
        auto *radio = panel->findChild<QRadioButton *>(QStringLiteral("RadioGroup1Item%1").arg(type));
        ASSERT_NE(radio, nullptr);
        radio->click();
    }

    void set(QLineEdit *edit, const char *text) { edit->setText(QString::fromUtf8(text)); }

    QString status(int i) const { return form->statusText(i); }

    // A link whose transport answers every frame at once (in a broker envelope holding two
    // bytes, which the other link types take as it is).
    void useAnsweringTransport()
    {
        form->link().setTransportFactory([](const LinkSettings &) {
            auto t = std::make_unique<FakeTransport>();
            t->answer = [](const QByteArray &) {
                return QList<FakeTransport::Chunk>{{1, QByteArray::fromHex("0141010000000200 0002 AABB CCDD")}};
            };
            return t;
        });
    }
};

TEST_F(ConnectionSettingsPanelTest, OpensAtTheRightWithAShortAnimationAndClosesByTheSameButton)
{
    create();
    QSignalSpy closed(panel, &TConnectionSettingsPanel::closed);
    EXPECT_EQ(panel->objectName(), QStringLiteral("Panel9"));
    EXPECT_EQ(panel->parentWidget(), area());
    EXPECT_FALSE(panel->isVisible());

    QElapsedTimer clock;
    clock.start();
    pressSettingsButton();
    EXPECT_TRUE(panel->isOpen());
    EXPECT_LT(panel->width(), panel->fullSize().width());  // it grows from a point
    QTRY_COMPARE_WITH_TIMEOUT(panel->size(), panel->fullSize(), 2000);
    EXPECT_LT(clock.elapsed(), 1500);
    EXPECT_EQ(panel->pos(), QPoint(area()->width() - panel->fullSize().width() - 20, 100));
    EXPECT_EQ(status(1), QStringLiteral("Параметры соединения"));
    // Only the chosen type's controls are shown: serial at a first start.
    EXPECT_TRUE(panel->Panel10->isVisible());
    EXPECT_FALSE(panel->Panel11->isVisible() || panel->Panel33->isVisible() || panel->Panel34->isVisible());

    // It keeps its distance from the right edge when the window grows.
    form->resize(form->width() + 200, form->height() + 50);
    QTRY_COMPARE(panel->x(), area()->width() - panel->fullSize().width() - 20);

    pressSettingsButton();
    EXPECT_FALSE(panel->isOpen());
    waitClosed();
    EXPECT_EQ(closed.count(), 1);
    EXPECT_EQ(panel->size(), panel->fullSize());  // ready for the next opening

    // A double click on the home picture opens it and never closes it.
    auto *image7 = form->findChild<QWidget *>(QStringLiteral("Image7"));
    ASSERT_NE(image7, nullptr);
    QTest::mouseDClick(image7, Qt::LeftButton, Qt::NoModifier, QPoint(200, 200));
    EXPECT_TRUE(panel->isOpen());
    QTest::mouseDClick(image7, Qt::LeftButton, Qt::NoModifier, QPoint(200, 200));
    EXPECT_TRUE(panel->isOpen());
    QTRY_COMPARE_WITH_TIMEOUT(panel->size(), panel->fullSize(), 2000);
}

TEST_F(ConnectionSettingsPanelTest, TypeChoiceShowsExactlyItsSubPanel)
{
    create();
    open();
    const struct {
        int type;
        const char *visible;
    } cases[] = {{1, "Panel11"}, {2, "Panel33"}, {0, "Panel10"}, {3, "Panel34"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.visible);
        choose(c.type);
        EXPECT_EQ(panel->linkTypeChoice(), c.type);
        for (QFrame *sub : {panel->Panel10, panel->Panel11, panel->Panel33, panel->Panel34})
            EXPECT_EQ(sub->isVisible(), sub->objectName() == QLatin1String(c.visible)) << qPrintable(sub->objectName());
    }
}

TEST_F(ConnectionSettingsPanelTest, OkAppliesToTheLinkAndTheValuesReachZefIniAndComeBack)
{
    create();
    QSignalSpy applied(panel, &TConnectionSettingsPanel::settingsApplied);
    open();
    choose(1);
    set(panel->Edit13, "10.1.2.3");
    set(panel->Edit15, "10005");
    set(panel->Edit1, "17");
    set(panel->Edit14, "3");
    set(panel->Edit16, "1500");
    set(panel->Edit20, "80");
    panel->RzCheckBox1->setChecked(true);
    set(panel->Edit22, "/srv/выгрузка");
    QTest::keyClick(panel->Edit20, Qt::Key_Return);  // Enter in a field is "ОК"
    waitClosed();
    EXPECT_EQ(applied.count(), 1);

    const LinkSettings &s = form->link().settings();
    EXPECT_EQ(s.linkType, LinkType::Tcp);
    EXPECT_EQ(s.tcpAddress, QStringLiteral("10.1.2.3"));
    EXPECT_EQ(s.tcpPort, 10005);
    EXPECT_EQ(s.addrModbus, 17);
    EXPECT_EQ(s.packPovt, 3);
    EXPECT_EQ(s.packTimer, 1500);
    EXPECT_EQ(s.packWaitByte, 80);
    EXPECT_TRUE(s.keepOpen);
    EXPECT_EQ(s.exportPath, QStringLiteral("/srv/выгрузка"));
    EXPECT_EQ(s.configured, 1);  // the first connect no longer asks about the settings
    EXPECT_EQ(Describe(form->core().config().link), Describe(s));
    // The serial and broker values were not touched.
    EXPECT_EQ(s.serialPort, DefaultSerialPort());
    EXPECT_EQ(s.broker.Address, QStringLiteral("192.168.0.1"));

    form.reset();
    IniDocument ini;
    ASSERT_TRUE(ini.load(iniPath()));
    const QString c = QStringLiteral("Connected");
    const struct {
        const char *key;
        const char *value;
    } keys[] = {{"TypeConnected", "1"}, {"IP", "10.1.2.3"},   {"Port_IP", "10005"},  {"AddrModbus", "17"},
                {"PackPovt", "3"},      {"PackTimer", "1500"}, {"PackWaitByte", "80"}, {"EnabledPort", "1"},
                {"Connected", "1"},     {"Path_vd5db", "/srv/выгрузка"}, {"IP_Broker", "192.168.0.1"}};
    for (const auto &k : keys)
        EXPECT_EQ(ini.value(c, QString::fromLatin1(k.key)), QString::fromUtf8(k.value)) << k.key;

    // The next run fills the fields from the file.
    create();
    EXPECT_EQ(panel->linkTypeChoice(), 1);
    EXPECT_EQ(panel->Edit13->text(), QStringLiteral("10.1.2.3"));
    EXPECT_EQ(panel->Edit15->text(), QStringLiteral("10005"));
    EXPECT_EQ(panel->Edit1->text(), QStringLiteral("17"));
    EXPECT_EQ(panel->Edit16->text(), QStringLiteral("1500"));
    EXPECT_TRUE(panel->RzCheckBox1->isChecked());
    EXPECT_EQ(panel->Edit22->text(), QStringLiteral("/srv/выгрузка"));
}

TEST_F(ConnectionSettingsPanelTest, CancelAppliesNothingAndKeepsTheTypedTextsForTheNextOpening)
{
    create();
    const QString before = Describe(form->link().settings());
    QSignalSpy applied(panel, &TConnectionSettingsPanel::settingsApplied);
    open();
    choose(2);
    set(panel->Edit17, "10.9.9.9");
    set(panel->Edit14, "5");
    set(panel->Edit1, "99");
    panel->RzCheckBox1->setChecked(true);
    panel->BitBtn2->click();
    waitClosed();
    EXPECT_EQ(applied.count(), 0);
    EXPECT_EQ(Describe(form->link().settings()), before);
    EXPECT_EQ(Describe(form->core().config().link), before);

    open();
    EXPECT_EQ(panel->linkTypeChoice(), 2);
    EXPECT_TRUE(panel->Panel33->isVisible());
    set(panel->Edit19, "8");
    QTest::keyClick(panel->Edit19, Qt::Key_Escape);  // Escape is "Отмена"
    waitClosed();
    EXPECT_EQ(Describe(form->link().settings()), before);

    open();
    EXPECT_EQ(panel->Edit17->text(), QStringLiteral("10.9.9.9"));
    EXPECT_EQ(panel->Edit14->text(), QStringLiteral("5"));
    EXPECT_EQ(panel->Edit1->text(), QStringLiteral("0"));  // the address is shown afresh

    // Enter on "Отмена" when it has the focus cancels, it does not apply.
    {
        MessageAnswerer answerer(QStringLiteral("Нет"));  // "ОК" would ask about the broker's time-out
        panel->BitBtn2->setFocus();
        QTest::keyClick(panel->BitBtn2, Qt::Key_Return);
        waitClosed();
        EXPECT_TRUE(answerer.seen.isEmpty());
    }
    EXPECT_EQ(applied.count(), 0);
    EXPECT_EQ(Describe(form->link().settings()), before);
}

TEST_F(ConnectionSettingsPanelTest, AFieldThatDoesNotConvertStopsOkAndNothingIsApplied)
{
    create();
    const QString before = Describe(form->link().settings());
    const struct {
        int type;
        const char *field;
        const char *text;
        const char *label;
    } cases[] = {
        {0, "Edit1", "abc", "Адрес в ModBus"},
        {0, "Edit1", "300", "Адрес в ModBus"},  // a byte: 300 would become 44
        {1, "Edit14", "-1", "Число попыток запросов"},
        {1, "Edit16", "1e3", "Длительность между повторами (мс)"},
        {1, "Edit16", "0", "Длительность между повторами (мс)"},  // as in zefctl and zef.ini: 1..999999
        {0, "Edit20", "", "Ожидание последнего байта (мс)"},
        {1, "Edit15", "70000", "Порт (TCP)"},
        {2, "Edit18", "x", "Порт (брокер)"},
        {2, "Edit19", "12a", "ID ОМТЛ-5"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.field) + " = '" + c.text + "'");
        open();
        choose(c.type);
        // Every other field holds a new, valid value; the bad one is the last in the order.
        set(panel->Edit1, "5");
        set(panel->Edit14, "4");
        set(panel->Edit16, "7000");
        set(panel->Edit20, "70");
        set(panel->Edit13, "10.0.0.9");
        set(panel->Edit15, "10009");
        set(panel->Edit17, "10.0.0.8");
        set(panel->Edit18, "10008");
        set(panel->Edit19, "42");
        panel->RzCheckBox1->setChecked(true);
        auto *bad = panel->findChild<QLineEdit *>(QString::fromLatin1(c.field));
        ASSERT_NE(bad, nullptr);
        set(bad, c.text);
        {
            MessageAnswerer answerer(QStringLiteral("ОК"));
            panel->BitBtn1->click();
            ASSERT_EQ(answerer.seen.size(), 1);
            EXPECT_EQ(answerer.seen[0].title, QStringLiteral("Ошибка"));
            EXPECT_TRUE(answerer.seen[0].text.contains(QStringLiteral("«") + QString::fromUtf8(c.label) + u'»'))
                << qPrintable(answerer.seen[0].text);
            // The allowed range never breaks over two lines: its words are joined by no-break spaces.
            static const QRegularExpression range(QStringLiteral("от\u00A0-?\\d+\u00A0до\u00A0\\d+\\."));
            EXPECT_TRUE(answerer.seen[0].text.contains(range)) << qPrintable(answerer.seen[0].text);
        }
        EXPECT_TRUE(panel->isOpen());
        EXPECT_EQ(Describe(form->link().settings()), before);
        panel->BitBtn2->click();
        waitClosed();
    }

    // Mended, the same values go in together.
    open();
    choose(1);
    set(panel->Edit1, "5");
    set(panel->Edit15, "10009");
    set(panel->Edit20, "70");
    panel->BitBtn1->click();
    waitClosed();
    EXPECT_EQ(form->link().settings().tcpPort, 10009);
    EXPECT_EQ(form->link().settings().addrModbus, 5);
    EXPECT_EQ(form->link().settings().packWaitByte, 70);
}

TEST_F(ConnectionSettingsPanelTest, TheBrokerAsksToRaiseAShortAnswerTime)
{
    const QString question = QStringLiteral("Работа через ОМТЛ-5. Время ожидания выставлено слишком низким. "
                                            "Рекомендуется увеличить до 5сек. Увеличить ?");
    const struct {
        const char *timer;
        const char *press;
        bool asked;
        int expected;
    } cases[] = {
        {"1000", "Да", true, 5000},
        {"1000", "Нет", true, 1000},
        {"4999", "Да", true, 5000},
        {"5000", "Да", false, 5000},
        {"8000", "Нет", false, 8000},
    };
    create();
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.timer) + " " + c.press);
        open();
        choose(2);
        set(panel->Edit16, c.timer);
        set(panel->Edit17, "127.0.0.1");
        set(panel->Edit18, "10020");
        set(panel->Edit19, "77");
        panel->ComboBox9->setCurrentIndex(6);
        {
            MessageAnswerer answerer(QString::fromUtf8(c.press));
            panel->BitBtn1->click();
            ASSERT_EQ(answerer.seen.size(), c.asked ? 1 : 0);
            if (c.asked) {
                EXPECT_EQ(answerer.seen[0].title, QStringLiteral("Внимание"));
                EXPECT_EQ(answerer.seen[0].text, question);
            }
        }
        waitClosed();
        const LinkSettings &s = form->link().settings();
        EXPECT_EQ(s.packTimer, c.expected);
        EXPECT_EQ(panel->Edit16->text(), QString::number(c.expected));
        EXPECT_EQ(s.linkType, LinkType::Broker);
        EXPECT_EQ(s.broker.Address, QStringLiteral("127.0.0.1"));
        EXPECT_EQ(s.broker.TcpPort, 10020);
        EXPECT_EQ(s.broker.PanelId, 77);
        EXPECT_EQ(s.broker.SpeedIndex, 6);
    }
}

TEST_F(ConnectionSettingsPanelTest, SerialPortListCarriesTheBluetoothFlags)
{
    create({{QStringLiteral("COM3"), {}, QStringLiteral("USB-SERIAL CH340")},
            {QStringLiteral("COM12"), {}, QStringLiteral("Standard Serial over Bluetooth link")},
            {QStringLiteral("COM300"), {}, QStringLiteral("Bluetooth link")},
            {QStringLiteral("ttyUSB0"), QStringLiteral("/dev/ttyUSB0"), {}},
            {QStringLiteral("rfcomm0"), QStringLiteral("/dev/rfcomm0"), {}}});
    settings().serialPort = QStringLiteral("COM12");
    open();
    QStringList listed;
    for (int i = 0; i < panel->ComboBox7->count(); ++i)
        listed << panel->ComboBox7->itemText(i);
    EXPECT_EQ(listed, (QStringList{QStringLiteral("COM3"), QStringLiteral("COM12"), QStringLiteral("COM300"),
                                   QStringLiteral("ttyUSB0"), QStringLiteral("rfcomm0")}));
    EXPECT_EQ(panel->ComboBox7->currentIndex(), 1);
    panel->BitBtn1->click();
    waitClosed();
    EXPECT_EQ(form->link().settings().bluetoothPortFlag, 1);

    const struct {
        const char *port;
        int flag;
    } cases[] = {{"COM3", 0}, {"COM300", 0}, {"rfcomm0", 1}, {"/tmp/ttyB", 0}, {"COM12", 1}, {"ttyUSB0", 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.port);
        open();
        panel->ComboBox7->setEditText(QString::fromUtf8(c.port));
        panel->ComboBox5->setCurrentIndex(6);
        panel->BitBtn1->click();
        waitClosed();
        EXPECT_EQ(form->link().settings().serialPort, QString::fromUtf8(c.port));
        EXPECT_EQ(form->link().settings().bluetoothPortFlag, c.flag);
        EXPECT_EQ(form->link().settings().baudRate, QStringLiteral("115200"));
    }

    // A chosen port that the system does not list now (a pty) stays typed in.
    settings().serialPort = QStringLiteral("/dev/pts/7");
    open();
    EXPECT_EQ(panel->ComboBox7->currentText(), QStringLiteral("/dev/pts/7"));

    // Typing in the port box, Escape cancels and Enter applies, as in the other fields.
    panel->ComboBox7->setFocus();
    panel->ComboBox7->setEditText(QStringLiteral("/dev/pts/8"));
    QTest::keyClick(panel->ComboBox7, Qt::Key_Escape);
    waitClosed();
    EXPECT_EQ(form->link().settings().serialPort, QStringLiteral("/dev/pts/7"));
    open();
    panel->ComboBox7->setFocus();
    panel->ComboBox7->setEditText(QStringLiteral("/dev/pts/9"));
    QTest::keyClick(panel->ComboBox7, Qt::Key_Return);
    waitClosed();
    EXPECT_EQ(form->link().settings().serialPort, QStringLiteral("/dev/pts/9"));
}

TEST_F(ConnectionSettingsPanelTest, UnknownValuesShowNoChoiceAndAreKept)
{
    writeIni("[Connected]\r\nTypeConnected=0\r\nBaudRate=1234\r\nDevice_Bluetooth=7\r\nPort=COM999\r\n");
    create({{QStringLiteral("COM999"), {}, QStringLiteral("Bluetooth")}});
    EXPECT_EQ(panel->ComboBox5->currentIndex(), -1);
    EXPECT_EQ(panel->nrDeviceBox1->currentIndex(), -1);
    open();
    EXPECT_EQ(panel->ComboBox7->currentText(), QStringLiteral("COM999"));
    panel->BitBtn1->click();
    waitClosed();
    const LinkSettings &s = form->link().settings();
    EXPECT_EQ(s.baudRate, QStringLiteral("1234"));
    EXPECT_EQ(s.serialPort, QStringLiteral("COM999"));
    EXPECT_EQ(s.bluetoothPortFlag, 0);  // beyond the flag table
    EXPECT_EQ(s.bluetoothDevice, 7);
}

TEST_F(ConnectionSettingsPanelTest, OpeningFreesAnOpenSerialPortOnly)
{
    const struct {
        LinkType type;
        bool keepOpen;
        bool closed;
        const char *statusAfter;
    } cases[] = {
        {LinkType::Serial, false, true, "%1 закрыт"},
        {LinkType::Serial, true, false, "%1 открыт"},
        {LinkType::Tcp, false, false, "Соединение 192.168.0.1 открыто"},
        {LinkType::Broker, false, false, "Соединение 192.168.0.1 открыто"},
    };
    create();
    useAnsweringTransport();
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.type) * 10 + c.keepOpen);
        settings().linkType = c.type;
        settings().keepOpen = c.keepOpen;
        ASSERT_TRUE(form->link().Transact(QByteArray::fromHex("0003000000000200C5DA")));
        ASSERT_TRUE(form->link().isLinkOpen());
        open();
        EXPECT_EQ(form->link().isLinkOpen(), !c.closed);
        EXPECT_EQ(status(0), QString::fromUtf8(c.statusAfter).replace(QStringLiteral("%1"), DefaultSerialPort()));
        panel->BitBtn2->click();
        waitClosed();
        form->link().CloseLink();
    }
}

TEST_F(ConnectionSettingsPanelTest, OpeningDuringASerialExchangeFreesThePortOnceTheExchangeEnds)
{
    // The panel is opened while an exchange waits for a slow answer: the exchange still gets
    // its answer (instead of waiting out its time-out on a closed port), then the port closes.
    create();
    form->link().setTransportFactory([](const LinkSettings &) {
        auto t = std::make_unique<FakeTransport>();
        t->answer = [](const QByteArray &) {
            return QList<FakeTransport::Chunk>{{300, QByteArray::fromHex("0003020000AABB")}};
        };
        return t;
    });
    settings().linkType = LinkType::Serial;
    settings().keepOpen = false;
    settings().packTimer = 3000;
    settings().packWaitByte = 20;
    // The settings button waits for the free link meanwhile; a double click on the home
    // picture still opens the panel (only "ОК" is refused until the exchange ends).
    bool buttonEnabled = true;
    QTimer::singleShot(150, panel, [this, &buttonEnabled] {
        buttonEnabled = form->findChild<QToolButton *>(QStringLiteral("RxSpeedButton8"))->isEnabled();
        panel->Image7DblClick();
    });
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(form->link().Transact(QByteArray::fromHex("01")));
    EXPECT_LT(clock.elapsed(), 2000);
    EXPECT_FALSE(buttonEnabled);
    EXPECT_EQ(form->link().rxBuffer(), QByteArray::fromHex("0003020000AABB"));
    EXPECT_TRUE(panel->isVisible());
    EXPECT_FALSE(form->link().isLinkOpen());
    EXPECT_EQ(status(0), DefaultSerialPort() + QStringLiteral(" закрыт"));
}

TEST_F(ConnectionSettingsPanelTest, OkDuringAnExchangeAppliesNothingAndSaysWhy)
{
    // The rest of the exchange would go to the new address: "ОК" refuses until it ends, and
    // the typed values are applied by a later "ОК".
    create();
    form->link().setTransportFactory([](const LinkSettings &) {
        auto t = std::make_unique<FakeTransport>();
        t->answer = [](const QByteArray &) {
            return QList<FakeTransport::Chunk>{{300, QByteArray::fromHex("0003020000AABB")}};
        };
        return t;
    });
    settings().packTimer = 3000;
    open();
    set(panel->Edit1, "77");
    const quint8 before = form->link().settings().addrModbus;
    MessageAnswerer answerer(QStringLiteral("OK"));
    int during = -1;
    QTimer::singleShot(150, panel, [this, &during] {
        panel->BitBtn1Click();
        during = form->link().settings().addrModbus;
    });
    EXPECT_TRUE(form->link().Transact(QByteArray::fromHex("01")));
    ASSERT_EQ(answerer.seen.size(), 1);
    EXPECT_EQ(answerer.seen[0].text, kLinkBusyForSettingsText);
    EXPECT_EQ(during, before);
    EXPECT_TRUE(panel->isOpen());

    panel->BitBtn1Click();
    EXPECT_EQ(form->link().settings().addrModbus, 77);
}

TEST_F(ConnectionSettingsPanelTest, ApplyingAnotherFarEndClosesTheOpenLink)
{
    create();
    useAnsweringTransport();
    settings().linkType = LinkType::Tcp;
    settings().tcpAddress = QStringLiteral("10.0.0.5");
    settings().keepOpen = true;
    ASSERT_TRUE(form->link().Transact(QByteArray::fromHex("01")));
    open();
    panel->RzCheckBox1->setChecked(true);
    choose(1);
    set(panel->Edit13, "10.0.0.5");
    set(panel->Edit14, "4");  // the same far end: the link stays
    panel->BitBtn1->click();
    waitClosed();
    EXPECT_TRUE(form->link().isLinkOpen());

    open();
    set(panel->Edit13, "10.0.0.6");
    panel->BitBtn1->click();
    waitClosed();
    EXPECT_FALSE(form->link().isLinkOpen());
    EXPECT_EQ(status(0), QStringLiteral("Соединение 10.0.0.5 закрыто"));
    ASSERT_TRUE(form->link().Transact(QByteArray::fromHex("01")));
    EXPECT_EQ(status(0), QStringLiteral("Соединение 10.0.0.6 открыто"));
}

TEST_F(ConnectionSettingsPanelTest, BluetoothWithoutAnAdapterIsReportedAtOnce)
{
    writeIni("[Connected]\r\nDevice_Bluetooth=0\r\nDevice_Bluetooth_Address=00:11:22:33:44:55\r\n");
    create();
    EXPECT_EQ(panel->nrDeviceBox1->currentIndex(), 0);  // the chosen device is listed from the start
    open();
    QElapsedTimer clock;
    clock.start();
    choose(3);
    QTRY_VERIFY_WITH_TIMEOUT(!panel->bluetoothDevices().isRunning(), 10000);
    if (panel->bluetoothDevices().errorText().isEmpty())
        GTEST_SKIP() << "this machine has a Bluetooth adapter";
    EXPECT_LT(clock.elapsed(), 3000);
    EXPECT_EQ(panel->LabelBluetoothState->text(),
              QStringLiteral("Поиск устройств не удался: ") + panel->bluetoothDevices().errorText());
    EXPECT_TRUE(panel->ButtonBluetoothSearch->isEnabled());

    // The panel stays usable: the search can be asked for again and "ОК" applies the device.
    panel->ButtonBluetoothSearch->click();
    EXPECT_FALSE(panel->bluetoothDevices().isRunning());
    panel->BitBtn1->click();
    waitClosed();
    const LinkSettings &s = form->link().settings();
    EXPECT_EQ(s.linkType, LinkType::Bluetooth);
    EXPECT_EQ(s.bluetoothDevice, 0);
    EXPECT_EQ(s.bluetoothAddress, QStringLiteral("00:11:22:33:44:55"));
}

TEST_F(ConnectionSettingsPanelTest, FolderChooserFillsTheExportPath)
{
    create();
    const QString start = dir.filePath(QStringLiteral("engineer"));
    const QString first = dir.filePath(QStringLiteral("vd5"));
    const QString second = dir.filePath(QStringLiteral("vd5b"));
    for (const QString &folder : {start, first, second})
        ASSERT_TRUE(QDir().mkpath(folder));
    // The window's folder browser is answered as a user would: the folder picked, or cancelled.
    QStringList asked;
    QString answer = first;
    test::ModalWatcher browser([&](QWidget *modal) {
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        if (!dialog || !dialog->isVisible())
            return false;
        asked << dialog->windowTitle() << dialog->directory().absolutePath();
        if (answer.isEmpty()) {
            dialog->reject();
        } else {
            dialog->selectFile(answer);
            static_cast<QDialog *>(dialog)->accept();
        }
        return false;  // and the next one
    });
    open();
    panel->Edit22->setText(start);
    panel->Button1->click();
    EXPECT_EQ(asked, (QStringList{QStringLiteral("Выберите каталог"), start}));
    EXPECT_EQ(panel->Edit22->text(), first);
    answer.clear();  // the browser was cancelled
    panel->Button1->click();
    EXPECT_EQ(panel->Edit22->text(), first);
    // Enter on "<<" when it has the focus opens the browser; nothing is applied yet.
    answer = second;
    panel->Button1->setFocus();
    QTest::keyClick(panel->Button1, Qt::Key_Enter);
    EXPECT_EQ(asked.size(), 6);
    EXPECT_EQ(panel->Edit22->text(), second);
    EXPECT_TRUE(panel->isOpen());
    EXPECT_NE(form->link().settings().exportPath, second);
    panel->BitBtn1->click();
    waitClosed();
    EXPECT_EQ(form->link().settings().exportPath, second);
}

} // namespace

TEST_F(ConnectionSettingsPanelTest, TheDatabaseAddressReachesZefIniWithoutItsPassword)
{
    const struct {
        const char *typed;
        bool told;  // the password was left out, and the user is told so
        const char *kept;
    } cases[] = {
        {"postgresql://zef:secret@db.local:5432/heat", true, "postgresql://zef@db.local:5432/heat"},
        {"postgresql://zef@db.local/heat?password=secret", true, "postgresql://zef@db.local/heat"},
        {"postgresql://zef@db.local:5432/heat", false, "postgresql://zef@db.local:5432/heat"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        create();
        open();
        auto *edit = panel->findChild<QLineEdit *>(QStringLiteral("EditDatabase"));
        ASSERT_NE(edit, nullptr);
        set(edit, c.typed);
        {
            MessageAnswerer answerer(QStringLiteral("OK"));
            panel->BitBtn1->click();
            ASSERT_EQ(answerer.seen.size(), c.told ? 1 : 0);
            if (c.told) {
                EXPECT_TRUE(answerer.seen[0].text.contains(QStringLiteral("PGPASSWORD")));
            }
        }
        waitClosed();
        EXPECT_EQ(edit->text(), QString::fromUtf8(c.kept));
        form.reset();
        QFile file(iniPath());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        EXPECT_FALSE(bytes.contains("secret"));
        IniDocument ini;
        ASSERT_TRUE(ini.load(iniPath()));
        EXPECT_EQ(ini.value(QStringLiteral("Database"), QStringLiteral("Url")), QString::fromUtf8(c.kept));
        // The next run shows it again.
        create();
        EXPECT_EQ(panel->findChild<QLineEdit *>(QStringLiteral("EditDatabase"))->text(), QString::fromUtf8(c.kept));
        form.reset();
    }
}
