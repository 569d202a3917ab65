/*
 * Drives the main window TFormMain as a user would, inside a temporary folder that holds zef.ini
 * and the data files the window creates. The fixture builds the window with create(), shows it
 * with show(), and finds its buttons and status panels by object name. The order matters: zef.ini
 * is read only when the window is first shown, and written only when the window is destroyed with
 * form.reset(), so checks of the written file come after the reset. Modal dialogs are answered
 * from ModalWatcher callbacks. A WCAG contrast helper measures how readable the home buttons are
 * in images grabbed from the screen.
 */
#include "base/IniDocument.h"
#include "app/QtTranslations.h"
#include "app/ui/FormAbout.h"
#include "app/ui/FormMain.h"
#include "app/ui/HelpWindow.h"
#include "archives/ui/ArchivePage.h"
#include "link/Bytes.h"
#include "link/Frames.h"
#include "link/ui/ProtocolForm.h"
#include "support/FakeTransport.h"
#include "support/ModalWatcher.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTranslator>

#include <algorithm>
#include <cmath>
#include <memory>

using namespace zef;

namespace {

// Counts the events of one type a watched object gets.
class EventCounter : public QObject {
public:
    // The count is kept through a pointer, so the test reads its own int after the filter has run.
    // That int must outlive the installed filter.
    EventCounter(QEvent::Type type, int *count)
        : m_type(type)
        , m_count(count)
    {
    }
    // Counts the events that match and returns false, so each event still reaches the watched
    // widget. Returning true would swallow the paint events being counted.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == m_type)
            ++*m_count;
        return false;
    }

private:
    QEvent::Type m_type;
    int *m_count;
};

// dir is declared before form, so form is destroyed first. The window writes zef.ini into dir when
// it is destroyed, so the folder must still exist at that point.
class FormMainTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    std::unique_ptr<TFormMain> form;

    QString iniPath() const { return dir.filePath(QStringLiteral("zef.ini")); }

    // The windows of a run, as the program creates them.
    void create()
    {
        // The window is given the folder it works in. The startup checks below expect the data
        // files and the startup error to come from this constructor, before anything is shown.
        form = std::make_unique<TFormMain>(dir.path());
        // The protocol and about forms are parented to the window, so form.reset() destroys them
        // along with it.
        form->setProtocolForm(new TProtocolForm(form.get()));
        form->setFormAbout(new TFormAbout(form.get()));
    }
    void show()
    {
        form->show();
        // Because this is an ASSERT inside a void helper, a failure returns only from the helper
        // and the test body carries on. Only the failure that gtest records marks the test as
        // failed.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    }
    void writeIni(const QByteArray &bytes)
    {
        QFile file(iniPath());
        // WriteOnly truncates the file, so each call replaces the whole of zef.ini. The skin loop
        // relies on this to start every case from one line.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    IniDocument readIni() const
    {
        IniDocument ini;
        ini.load(iniPath());
        return ini;
    }
    QToolButton *button(const char *name) const
    {
        // findChild searches all descendants and returns nullptr when no child has that name. Most
        // callers ASSERT on the result before they use it.
        return form->findChild<QToolButton *>(QString::fromLatin1(name));
    }
    QLabel *statusPanel(int i) const
    {
        // Panels are looked up only under the status bar, by the names StatusPanel0 and
        // StatusPanel1.
        return form->statusBar()->findChild<QLabel *>(QStringLiteral("StatusPanel%1").arg(i));
    }
};

// With no zef.ini present, the window uses defaults, creates its data files, and writes no ini
// until it is destroyed.
TEST_F(FormMainTest, FirstStartInAnEmptyFolder)
{
    create();
    EXPECT_TRUE(form->startUpError().isEmpty()) << form->startUpError().toStdString();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("ЗЕФ-Мастер. Версия: 1.14"));
    // Only the sizes of the created data files are checked here, not their contents.
    EXPECT_EQ(QFileInfo(dir.filePath(QStringLiteral("data/vd5.d"))).size(), 143);
    EXPECT_EQ(QFileInfo(dir.filePath(QStringLiteral("data/data.d"))).size(), 194);
    show();

    const LinkSettings &link = form->link().settings();
    EXPECT_EQ(link.linkType, LinkType::Serial);
    EXPECT_EQ(link.serialPort, DefaultSerialPort()) << "a port of this system, never COM1";
    EXPECT_TRUE(link.serialPort.startsWith(QStringLiteral("/dev/tty")) || link.serialPort.startsWith(QStringLiteral("/dev/rfcomm")));
    EXPECT_EQ(link.baudRate, QStringLiteral("9600"));
    EXPECT_EQ(link.packTimer, 1000);
    EXPECT_EQ(link.configured, 0);  // the first connect asks about the settings
    // The archive page builds its list of meters at its first opening.
    auto *archives = form->findChild<ArchivePage *>();
    ASSERT_NE(archives, nullptr);
    // The meter list is still marked stale after show, so the archive page will read it when it is
    // first opened.
    EXPECT_TRUE(archives->meterListStale());
    EXPECT_TRUE(form->core().archiveStore().IsOpen());
    // 1000x650 is the minimum size for skin 0. Skin 1 raises it to 1200x750 in the next test.
    EXPECT_EQ(form->minimumSize(), QSize(1000, 650));
    EXPECT_EQ(form->currentScreen(), form->homeScreen());
    EXPECT_EQ(form->homeScreen()->objectName(), QStringLiteral("Panel7"));

    // Each row pairs the small and the large button that share one caption. The skin decides which
    // set of the two is visible.
    const struct {
        const char *small;
        const char *large;
        const char *text;
    } homeButtons[] = {
        {"RxSpeedButton18", "RxSpeedButton30", "Подключить"},
        {"RxSpeedButton8", "RxSpeedButton31", "Параметры соединения"},
        {"RxSpeedButton1", "RxSpeedButton32", "Помощь"},
        {"RxSpeedButton14", "RxSpeedButton33", "О программе"},
        {"RxSpeedButton3", "RxSpeedButton34", "Выход"},
    };
    for (const auto &b : homeButtons) {
        SCOPED_TRACE(b.small);
        ASSERT_NE(button(b.small), nullptr);
        ASSERT_NE(button(b.large), nullptr);
        EXPECT_EQ(button(b.small)->text(), QString::fromUtf8(b.text));
        EXPECT_EQ(button(b.large)->text(), QString::fromUtf8(b.text));
        EXPECT_TRUE(button(b.small)->isVisible());  // skin 0: the small set
        EXPECT_FALSE(button(b.large)->isVisible());
    }
    // The home buttons keep their distance from the right edge.
    EXPECT_EQ(button("RxSpeedButton3")->x(), form->width() - 110);
    EXPECT_EQ(button("RxSpeedButton18")->x(), form->width() - 510);

    for (int i = 0; i < 2; ++i)
        ASSERT_NE(statusPanel(i), nullptr);
    // Panel 0 is 300 wide; panel 1 at least so, with the free space of the bar.
    EXPECT_EQ(statusPanel(0)->width(), 300);
    EXPECT_GE(statusPanel(1)->width(), 300);
    // Panel 1 ends within 60 px of the bar's right end, which shows that it takes up the free
    // space of the bar.
    EXPECT_GT(statusPanel(1)->geometry().right(), form->statusBar()->width() - 60);
    // No zef.ini exists while the window lives. It appears only after the reset below.
    EXPECT_FALSE(QFileInfo::exists(iniPath()));

    // Destroying the window is the step that writes zef.ini.
    form.reset();
    const IniDocument ini = readIni();
    EXPECT_EQ(ini.value(QStringLiteral("Connected"), QStringLiteral("Port")), DefaultSerialPort());
    EXPECT_EQ(ini.value(QStringLiteral("Skin"), QStringLiteral("Skin")), QStringLiteral("0"));
}

TEST_F(FormMainTest, ConfigIsReadWhenShownAndWrittenWhenDestroyed)
{
    // The file starts with a comment line and holds a key, Mine, that the program never sets. Both
    // must survive the rewrite.
    writeIni("; my notes\r\n[Connected]\r\nTypeConnected=1\r\nIP=127.0.0.1\r\nPort_IP=5020\r\nMine=1\r\n"
             "[Skin]\r\nSkin=1\r\n");
    create();
    // Before show the settings are still the defaults, because creating the window does not read
    // zef.ini.
    EXPECT_EQ(form->link().settings().linkType, LinkType::Serial);
    show();
    EXPECT_EQ(form->link().settings().linkType, LinkType::Tcp);
    EXPECT_EQ(form->link().settings().tcpAddress, QStringLiteral("127.0.0.1"));
    // Skin 1: the large home buttons and the larger minimum size.
    EXPECT_TRUE(button("RxSpeedButton30")->isVisible());
    EXPECT_FALSE(button("RxSpeedButton18")->isVisible());
    EXPECT_EQ(form->minimumSize(), QSize(1200, 750));

    // The settings are changed after show. They should reach the file only when the window is
    // destroyed.
    LinkSettings settings = form->link().settings();
    settings.configured = 1;
    settings.tcpPort = 6000;
    form->link().setSettings(settings);
    // Closing the window closes the tables but does not write zef.ini. Port_IP is still 5020 right
    // after the close.
    form->close();
    EXPECT_FALSE(form->core().archiveStore().IsOpen());  // tables closed with the window
    EXPECT_EQ(readIni().value(QStringLiteral("Connected"), QStringLiteral("Port_IP")), QStringLiteral("5020"));

    form.reset();
    const IniDocument ini = readIni();
    EXPECT_EQ(ini.value(QStringLiteral("Connected"), QStringLiteral("Port_IP")), QStringLiteral("6000"));
    // The configured flag is written under the key Connected, and the unknown key Mine is kept.
    EXPECT_EQ(ini.value(QStringLiteral("Connected"), QStringLiteral("Connected")), QStringLiteral("1"));
    EXPECT_EQ(ini.value(QStringLiteral("Connected"), QStringLiteral("Mine")), QStringLiteral("1"));
    // The leading comment, the CRLF line ends and the original key order are all kept, because
    // only the values are rewritten.
    EXPECT_TRUE(ini.toBytes().startsWith("; my notes\r\n[Connected]\r\nTypeConnected=1\r\n"));
}

// "Оформление" in the connection settings changes the skin at once, and zef.ini keeps the
// choice; a skin index that names no skin is shown as skin 0 and stays as it was in zef.ini
// until the user picks one.
TEST_F(FormMainTest, TheSkinIsChosenInTheConnectionSettings)
{
    // One case for each line of the table: the skin stored in the file, the pick made in the box,
    // and what should follow.
    struct Case {
        const char *iniSkin;
        int pick;            // -1: nothing picked
        bool large;          // the large home buttons after the pick
        QSize minimum;
        const char *written;
    };
    // Case 1: skin "7" with no pick shows skin 0 but writes "7" back unchanged. Picks 1 and 2 both
    // give the large set, and pick 0 gives the small set.
    const Case cases[] = {
        {"7", -1, false, QSize(1000, 650), "7"},
        {"7", 2, true, QSize(1200, 750), "2"},
        {"0", 1, true, QSize(1200, 750), "1"},
        {"1", 0, false, QSize(1000, 650), "0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.iniSkin) + " -> " + std::to_string(c.pick));
        // Each case rewrites zef.ini from scratch, so a case never sees the skin that the previous
        // case wrote.
        writeIni(QByteArray("[Skin]\r\nSkin=") + c.iniSkin + "\r\n");
        create();
        show();
        if (c.pick >= 0) {
            auto *box = form->findChild<QComboBox *>(QStringLiteral("SkinBox"));
            ASSERT_NE(box, nullptr);
            box->setCurrentIndex(c.pick);
            // setCurrentIndex emits only currentIndexChanged, while QComboBox emits activated only
            // on user interaction. The test emits activated itself, which is the signal the window
            // acts on.
            Q_EMIT box->activated(c.pick);
        }
        // With no pick the look reports skin 0, even though zef.ini says 7.
        EXPECT_EQ(form->look().skin(), c.pick >= 0 ? c.pick : 0);
        EXPECT_EQ(button("RxSpeedButton30")->isVisible(), c.large);
        EXPECT_EQ(button("RxSpeedButton18")->isVisible(), !c.large);
        EXPECT_EQ(form->minimumSize(), c.minimum);
        // The status bar is 22 px high for the small set and 30 px for the large one.
        EXPECT_EQ(form->statusBar()->height(), c.large ? 30 : 22);
        form.reset();
        EXPECT_EQ(readIni().value(QStringLiteral("Skin"), QStringLiteral("Skin")), QString::fromLatin1(c.written));
    }
}

TEST_F(FormMainTest, ARunThatNeverShowedTheWindowLeavesTheSettingsAlone)
{
    writeIni("[Connected]\r\nTypeConnected=1\r\n");
    create();
    form.reset();
    // A window that was never shown did not read zef.ini. Its destruction must leave the file byte
    // for byte as it was.
    EXPECT_EQ(readIni().toBytes(), QByteArray("[Connected]\r\nTypeConnected=1\r\n"));
}

TEST_F(FormMainTest, WindowPlacementIsRestored)
{
    create();
    show();
    const QRect placed(40, 50, 1100, 700);
    // The window manager applies a new geometry asynchronously, hence the wait. The ASSERT stops
    // the test if the placement was refused, because the saved values would then mean nothing.
    form->setGeometry(placed);
    EXPECT_TRUE(QTest::qWaitFor([&] { return form->geometry() == placed; }, 5000));
    ASSERT_EQ(form->geometry(), placed);
    form->close();
    form.reset();
    // Width is saved under the MainWindow section when the window is destroyed.
    EXPECT_EQ(readIni().value(QStringLiteral("MainWindow"), QStringLiteral("Width")), QStringLiteral("1100"));

    // A second window in the same folder reads the saved placement when it is first shown.
    create();
    show();
    EXPECT_EQ(form->geometry(), placed);
}

TEST_F(FormMainTest, ADataFolderThatCannotBeCreatedStopsTheStart)
{
    // A plain file named data takes the place of the folder, so the folder cannot be created. The
    // error is reported through startUpError without showing the window.
    QFile blocker(dir.filePath(QStringLiteral("data")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    create();
    EXPECT_TRUE(form->startUpError().contains(dir.filePath(QStringLiteral("data"))))
        << form->startUpError().toStdString();
    EXPECT_TRUE(form->startUpError().startsWith(QStringLiteral("Не удалось создать папку архивов ")))
        << form->startUpError().toStdString();
}

TEST_F(FormMainTest, StatusBarShowsTheLinkAndOpensTheLogOnDoubleClick)
{
    create();
    show();
    // The link's state is painted before the link goes on (opening a port may block).
    int paints = 0;
    // No event loop runs between the signal and the check, so at least one paint means the panel
    // was repainted during the emit itself.
    EventCounter counter(QEvent::Paint, &paints);
    statusPanel(0)->installEventFilter(&counter);
    Q_EMIT form->link().linkStatus(QStringLiteral("Соединение 127.0.0.1 открыто"));
    EXPECT_GE(paints, 1);
    // The filter is removed before counter goes out of scope.
    statusPanel(0)->removeEventFilter(&counter);
    EXPECT_EQ(form->statusText(0), QStringLiteral("Соединение 127.0.0.1 открыто"));
    form->setStatusText(1, QStringLiteral("Архивы"));
    EXPECT_EQ(statusPanel(1)->text(), QStringLiteral("Архивы"));
    // A long text never widens the window, and the whole of it is in the tip.
    const QString longText = QStringLiteral("Чтение списка подключенных теплосчетчиков и расходомеров...").repeated(4);
    const int widthBefore = form->width();
    form->setStatusText(1, longText);
    EXPECT_EQ(statusPanel(1)->toolTip(), longText);
    // The size hint stays within the 1000 px minimum, and processEvents lets any layout change
    // happen before the width is compared.
    EXPECT_LE(form->minimumSizeHint().width(), 1000);
    QApplication::processEvents();
    EXPECT_EQ(form->width(), widthBefore);

    // The reason of a failure stays with the failure's status text, and goes with the next.
    Q_EMIT form->link().linkProblem(QStringLiteral("Connection refused"));
    Q_EMIT form->link().linkStatus(QStringLiteral("Ошибка открытия 127.0.0.1"));
    EXPECT_EQ(statusPanel(0)->toolTip(), QStringLiteral("Connection refused"));
    Q_EMIT form->link().linkStatus(QStringLiteral("Соединение 127.0.0.1 открыто"));
    EXPECT_TRUE(statusPanel(0)->toolTip().isEmpty());

    ASSERT_FALSE(form->protocolForm()->isVisible());
    QTest::mouseDClick(statusPanel(0), Qt::LeftButton);
    EXPECT_TRUE(form->protocolForm()->isVisible());

    form->protocolForm()->hide();
    // Anywhere on the bar, not only on the panels.
    QTest::mouseDClick(form->statusBar(), Qt::LeftButton, {}, QPoint(form->statusBar()->width() - 60, 5));
    EXPECT_TRUE(form->protocolForm()->isVisible());
    form->close();
    // Closing the main window also hides the protocol log.
    EXPECT_FALSE(form->protocolForm()->isVisible());
}

TEST_F(FormMainTest, AboutBoxIsModalAndAClickClosesIt)
{
    create();
    show();
    QString description;
    QString version;
    bool wasModal = false;
    // The callback is offered each modal widget and returns whether it handled it. It ignores
    // anything other than TFormAbout, reads that dialog's texts while it is open, then clicks
    // inside it to close it.
    zef::test::ModalWatcher watcher([&](QWidget *modal) {
        auto *about = qobject_cast<TFormAbout *>(modal);
        if (!about)
            return false;
        wasModal = true;
        description = about->descriptionText();
        version = about->versionText();
        QTest::mouseClick(about, Qt::LeftButton, {}, QPoint(5, 5));
        return true;
    });
    // The about dialog runs modally, so by the time this click returns, the callback has already
    // run and the dialog has closed.
    QTest::mouseClick(button("RxSpeedButton14"), Qt::LeftButton);
    EXPECT_TRUE(wasModal);
    EXPECT_EQ(description, QStringLiteral("Программа для работы с\nпанелью доступа и\nуправления\n"
                                          "теплосчетчиками и\nсчетчиками-расходомерами"));
    EXPECT_EQ(version, QStringLiteral("Версия 1.14"));
    EXPECT_FALSE(form->formAbout()->isVisible());
}

TEST_F(FormMainTest, HelpOpensTheRussianGuideOnceAndTheFirstStepIsInvitedUntilAConnect)
{
    create();
    show();
    // kFirstStepText invites the first step in status panel 1 as soon as the window is shown.
    EXPECT_EQ(form->statusText(1), kFirstStepText);
    // Two clicks still leave one HelpWindow child, so a second click reuses the open window.
    for (int click = 0; click < 2; ++click)
        QTest::mouseClick(button("RxSpeedButton1"), Qt::LeftButton);
    HelpWindow *help = form->helpWindow();
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(help->isVisible());
    EXPECT_EQ(form->findChildren<HelpWindow *>().size(), 1);
    const QString guide = help->browser()->toPlainText();
    // Only the presence of each topic name in the guide's plain text is checked.
    for (const char *topic : {"Подключение", "dialout", "Архивы", "Выгрузка", "Параметры панели", "Обновление ПО",
                              "Пульт прибора", "zef.ini", "data/"})
        EXPECT_TRUE(guide.contains(QString::fromUtf8(topic))) << topic;
    help->close();
    // An empty status is the invitation until the first connect, then stays empty.
    form->setStatusText(1, QString());
    EXPECT_EQ(form->statusText(1), kFirstStepText);
    Q_EMIT form->core().session().connectStarted();
    form->setStatusText(1, QString());
    EXPECT_EQ(form->statusText(1), QString());
}

TEST_F(FormMainTest, HomeButtonsConnectAndExit)
{
    create();
    show();
    int connects = 0;
    int settings = 0;
    // The counters show which signals each home button emits.
    QObject::connect(form.get(), &TFormMain::connectRequested, [&] { ++connects; });
    QObject::connect(form.get(), &TFormMain::connectionSettingsRequested, [&] { ++settings; });
    // Settings never confirmed: "Подключить" asks first, and "Нет" ends it there.
    zef::test::ModalWatcher watcher([](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        if (box)
            box->button(QMessageBox::No)->click();
        return box != nullptr;
    });
    QTest::mouseClick(button("RxSpeedButton18"), Qt::LeftButton);
    QTest::mouseClick(button("RxSpeedButton8"), Qt::LeftButton);
    QTest::mouseClick(button("RxSpeedButton1"), Qt::LeftButton);  // "Помощь": nothing
    // connectRequested is counted once, even though the question was answered No.
    EXPECT_EQ(connects, 1);
    EXPECT_EQ(settings, 1);
    EXPECT_TRUE(form->isVisible());

    // A screen added by another part of the program replaces the home screen while shown.
    auto *screen = new QWidget;
    // Adding a screen does not switch to it. The home screen stays current until showScreen is
    // called.
    form->addScreen(screen);
    EXPECT_EQ(form->currentScreen(), form->homeScreen());
    form->showScreen(screen);
    EXPECT_EQ(form->currentScreen(), screen);
    EXPECT_FALSE(form->homeScreen()->isVisible());
    form->showHomeScreen();
    EXPECT_TRUE(form->homeScreen()->isVisible());

    // The exit button closes the window.
    QTest::mouseClick(button("RxSpeedButton3"), Qt::LeftButton);
    EXPECT_FALSE(form->isVisible());
}

TEST_F(FormMainTest, TablesThatCannotBeOpenedAreReportedAndTheWindowStaysUsable)
{
    writeIni("[Connected]\r\nTypeConnected=1\r\n");
    // Another copy of the program holds the store folder.
    AppCore other(dir.path());
    QString error;
    ASSERT_TRUE(other.startUp(&error));
    ASSERT_TRUE(other.openTables(&error)) << error.toStdString();

    create();
    QString message;
    zef::test::ModalWatcher watcher([&](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        if (box) {
            message = box->text();
            box->close();
        }
        return box != nullptr;
    });
    show();
    // The message box comes up from the event loop after show, so the test waits for the watcher
    // to catch it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !message.isEmpty(); }, 3000));
    // Any modal still open is closed so it cannot block the rest of the test.
    if (QWidget *modal = QApplication::activeModalWidget())
        modal->close();
    EXPECT_TRUE(message.contains(dir.path())) << message.toStdString();
    // In the user's words, naming the holder.
    EXPECT_TRUE(message.contains(QStringLiteral("уже открыты для записи другой программой")))
        << message.toStdString();
    // The holder is this very test process, so its pid is the one the message must name.
    EXPECT_TRUE(message.contains(QStringLiteral(", процесс %1").arg(QCoreApplication::applicationPid())))
        << message.toStdString();
    EXPECT_FALSE(form->core().archiveStore().IsOpen());
    // The failure to open the tables does not stop zef.ini from being read.
    EXPECT_EQ(form->link().settings().linkType, LinkType::Tcp);  // zef.ini was read all the same
    // The other core releases the tables before the temporary folder is removed.
    other.closeTables();
}

// An exchange through the window's link: the log shows the bare frame and the bare answer of
// a broker exchange, and nothing of exchanges made while it was hidden.
TEST_F(FormMainTest, ExchangeLogShowsTheFramesOfTheLinkOnlyWhileShown)
{
    create();
    show();
    // The request is built by PanelReadRequest. The answer is an arbitrary fixed payload that the
    // log and rxBuffer must show unchanged.
    const QByteArray request = PanelReadRequest(0, FnReadInfo, 0, 0x26);
    const QByteArray answer = QByteArray::fromHex("0004020102");
    LinkSettings settings = form->link().settings();
    settings.linkType = LinkType::Broker;
    settings.packWaitByte = 10;
    settings.packTimer = 2000;
    form->link().setSettings(settings);
    // Every opening of the link gets a new FakeTransport, whose reply wraps the payload in a
    // broker header and two trailing bytes. rxBuffer must contain the payload alone.
    form->link().setTransportFactory([&](const LinkSettings &) {
        auto transport = std::make_unique<test::FakeTransport>();
        transport->answer = [&](const QByteArray &) {
            // Broker header (panel 1, length, 00, speed index), the answer, a check.
            QByteArray reply("\x01\x41", 2);
            AppendU32(reply, 1);
            AppendU16(reply, quint16(answer.size()));
            AppendU8(reply, 0);
            AppendU8(reply, 2);
            reply += answer + QByteArray("\xAA\xBB", 2);
            return QList<test::FakeTransport::Chunk>{{5, reply}};
        };
        return std::unique_ptr<Transport>(std::move(transport));
    });

    // This first exchange happens while the log is hidden, so it must leave nothing in the log.
    ASSERT_TRUE(form->link().Transact(request));
    TProtocolForm *log = form->protocolForm();
    EXPECT_TRUE(log->logText().isEmpty());

    form->StatusBar1DblClick();
    ASSERT_TRUE(log->isVisible());
    // Opening the log does not replay exchanges made while it was hidden.
    EXPECT_TRUE(log->logText().isEmpty());  // earlier exchanges do not appear later
    ASSERT_TRUE(form->link().Transact(request));
    // rxBuffer holds just the payload: the header and the trailing two bytes are stripped.
    ASSERT_EQ(form->link().rxBuffer(), answer);
    // Exactly two lines, one sent and one received, with no trailing newline. Each line ends in
    // uppercase hex bytes separated by spaces, followed by one space.
    const QStringList lines = log->logText().split(u'\n');
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral(" < ") + QString::fromLatin1(request.toHex(' ').toUpper()) + u' '))
        << lines[0].toStdString();
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral(" > 00 04 02 01 02 "))) << lines[1].toStdString();
}

// WCAG contrast ratio of two colours.
double Contrast(QRgb a, QRgb b)
{
    // Each channel is linearised from sRGB and weighted into relative luminance. The ratio puts
    // the lighter colour on top, giving values from 1 up to 21. White on black gives (1 + 0.05) /
    // (0 + 0.05) = 21, and any colour against itself gives 1.
    const auto luminance = [](QRgb c) {
        const auto channel = [](int v) {
            const double x = v / 255.0;
            return x <= 0.03928 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The home buttons as the user sees them on the home picture, at rest, pointed at and
// pressed: the caption stands out from what is behind it, the glyph is not dark on the dark
// background, and every glyph has the same size.
TEST_F(FormMainTest, HomeButtonsAreReadableInEveryState)
{
    create();
    show();
    const char *const names[] = {"RxSpeedButton18", "RxSpeedButton8", "RxSpeedButton1", "RxSpeedButton14",
                                 "RxSpeedButton3"};
    enum State { Normal, Hovered, Pressed };
    for (const State state : {Normal, Hovered, Pressed}) {
        QList<QSize> glyphSizes;
        for (const char *name : names) {
            SCOPED_TRACE(std::string(name) + " state " + std::to_string(int(state)));
            QToolButton *b = button(name);
            ASSERT_NE(b, nullptr);
            // The hover and pressed looks are forced on the button so it can be grabbed in each
            // state. Both are reset right after the grab, so the next button starts from rest.
            b->setAttribute(Qt::WA_UnderMouse, state == Hovered);
            b->setDown(state == Pressed);
            // The grab is taken from the home screen, so the background picture behind the button
            // is part of the image.
            const QImage image = form->homeScreen()->grab(b->geometry()).toImage();
            b->setAttribute(Qt::WA_UnderMouse, false);
            b->setDown(false);
            ASSERT_EQ(image.size(), b->size());
            // Behind the caption and the glyph: the button's left edge, half way down.
            const QRgb back = image.pixel(2, image.height() / 2);
            // The glyph is assumed to start 4 px from the top. The caption is searched from 2 px
            // below the glyph to 2 px above the bottom, with a 4 px margin at the sides.
            const int glyphBottom = 4 + b->iconSize().height();
            double caption = 0;
            for (int y = glyphBottom + 2; y < image.height() - 2; ++y)
                for (int x = 4; x < image.width() - 4; ++x)
                    caption = std::max(caption, Contrast(image.pixel(x, y), back));
            // 4.5 and 3.0 are the WCAG minimums for normal text and for graphics.
            EXPECT_GE(caption, 4.5) << "caption contrast";
            double glyph = 0;
            QRect ink;
            for (int y = 2; y < glyphBottom + 1; ++y) {
                for (int x = 4; x < image.width() - 4; ++x) {
                    const double c = Contrast(image.pixel(x, y), back);
                    glyph = std::max(glyph, c);
                    // Pixels with a contrast of at least 2 count as ink. Uniting them into one
                    // rectangle, starting from an empty QRect, gives the glyph's drawn bounds.
                    if (c >= 2.0)
                        ink |= QRect(x, y, 1, 1);
                }
            }
            EXPECT_GE(glyph, 3.0) << "glyph contrast";
            glyphSizes << ink.size();
        }
        for (const QSize &size : glyphSizes) {
            // Every glyph must be within 4 px of the first button's glyph. Its height must also
            // reach three quarters of the icon size: for example 36 px for an icon 48 px high.
            EXPECT_NEAR(size.width(), glyphSizes[0].width(), 4) << "state " << int(state);
            EXPECT_NEAR(size.height(), glyphSizes[0].height(), 4) << "state " << int(state);
            EXPECT_GE(size.height(), button(names[0])->iconSize().height() * 3 / 4);
        }
    }
}

// Qt's own texts (standard buttons, the folder chooser) come in Russian from the system's Qt
// translations, which scripts/setup.sh installs.
TEST(QtTranslations, QtOwnTextsAreRussian)
{
    // InstallQtTranslations returns the installed translator, or nullptr when Qt's Russian files
    // cannot be found. In that case the test is skipped rather than failed.
    QTranslator *translator = InstallQtTranslations(*QCoreApplication::instance());
    if (!translator)
        GTEST_SKIP() << "qtbase_ru not installed (qt6-translations-l10n)";
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Отмена"));
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Folder"), QStringLiteral("Папка"));
    QCoreApplication::removeTranslator(translator);
    delete translator;
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"));
    // A folder that does not exist yields nullptr.
    EXPECT_EQ(InstallQtTranslations(*QCoreApplication::instance(), QStringLiteral("/nonexistent")), nullptr);
}

} // namespace
