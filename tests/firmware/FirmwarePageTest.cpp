// The firmware page offscreen, on its own with a test shell, against the simulated panel over
// loopback TCP: the buttons and the menu, what each enables, and an update from file to new
// version with the link closed and opened again on the way.
#include "firmware/UploadGuard.h"
#include "controls/ui/Shell.h"
#include "firmware/BootLoader.h"
#include "firmware/FirmwareTestFiles.h"
#include "firmware/FirmwareUpdate.h"
#include "firmware/ui/FirmwarePage.h"
#include "link/Bytes.h"
#include "link/Frames.h"
#include "panel/PanelState.h"
#include "sim/PanelSimulator.h"
#include "sim/TcpListener.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QElapsedTimer>
#include <QLabel>
#include "support/RecordingShell.h"

#include <QMenu>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QToolButton>

using namespace zef;

namespace {


QByteArray ImageA()
{
    QByteArray image = test::BlankImageA();
    image.replace(0, 240, test::PatternBytes(240, 9));
    return image;
}

class FirmwarePageTest : public ::testing::Test {
protected:
    sim::PanelSimulator simulator{Scenario(), 4};
    sim::TcpListener tcp{&simulator};
    PanelLink link;
    PanelState panel;
    UploadGuard guard;
    FirmwareUpdate firmware{link, panel, guard};
    test::RecordingShell shell;
    FirmwarePage page{firmware, shell};
    QTemporaryDir dir;
    QStringList linkTexts;
    QList<QByteArray> frames;

    static sim::Scenario Scenario()
    {
        sim::Scenario scenario = sim::DefaultScenario(4);
        scenario.firmware = 0x0113;
        return scenario;
    }

    void SetUp() override
    {
        ASSERT_TRUE(tcp.listen(QHostAddress::LocalHost, 0));
        LinkSettings s;
        s.linkType = LinkType::Tcp;
        s.tcpAddress = QStringLiteral("127.0.0.1");
        s.tcpPort = tcp.port();
        s.packTimer = 300;
        s.packWaitByte = 3;
        link.setSettings(s);
        QObject::connect(&link, &PanelLink::linkStatus, [this](const QString &t) { linkTexts << t; });
        QObject::connect(&link, &PanelLink::frameSent, [this](const QByteArray &f) { frames << f; });
        simulator.setProgramSilenceMs(150);
        firmware.upload().setSettleMs(10);
        firmware.programming().setTimes({2, 100, 5, 100});
        page.resize(800, 600);
        page.show();
        page.pageEntered();
    }

    QString file(const QString &name, const QByteArray &text)
    {
        return test::WriteTextFile(dir.filePath(name), text);
    }
    void openFile(const QString &path)
    {
        shell.chosenFile = path;
        page.openButton()->click();
    }
    QStringList memo() const { return page.log()->toPlainText().split(u'\n'); }
    int commandFrames() const
    {
        int n = 0;
        for (const QByteArray &f : frames)
            n += U8At(f, 1) == FnWrite && U32At(f, 2) == kBootCommandAddress ? 1 : 0;
        return n;
    }
    // Whether any control that starts something is enabled.
    bool anythingStartable() const
    {
        return page.openButton()->isEnabled() || page.versionButton()->isEnabled() || page.uploadButton()->isEnabled()
            || page.updateButton()->isEnabled() || page.programAction()->isEnabled()
            || page.firstBootloaderAction()->isEnabled();
    }
};

} // namespace

TEST_F(FirmwarePageTest, ControlsAsTheyAreNamed)
{
    EXPECT_EQ(page.objectName(), QStringLiteral("Panel6"));
    EXPECT_EQ(page.openButton()->objectName(), QStringLiteral("RxSpeedButton25"));
    EXPECT_EQ(page.openButton()->text(), QStringLiteral("Открыть \r\nфайл с ПО"));
    EXPECT_EQ(page.versionButton()->objectName(), QStringLiteral("RxSpeedButton27"));
    EXPECT_EQ(page.versionButton()->text(), QStringLiteral("Считать версию ПО"));
    EXPECT_EQ(page.uploadButton()->objectName(), QStringLiteral("RxSpeedButton28"));
    EXPECT_EQ(page.uploadButton()->text(), QStringLiteral("Загрузить \r\nПО в прибор"));
    EXPECT_EQ(page.updateButton()->objectName(), QStringLiteral("RxSpeedButton40"));
    EXPECT_EQ(page.updateButton()->text(), QStringLiteral("Обновить \r\nПО"));
    EXPECT_EQ(page.log()->objectName(), QStringLiteral("Memo1"));
    EXPECT_TRUE(page.log()->isReadOnly());
    EXPECT_EQ(page.menuLabel()->objectName(), QStringLiteral("Label32"));
    EXPECT_EQ(page.menuLabel()->contextMenuPolicy(), Qt::CustomContextMenu);
    EXPECT_EQ(page.popupMenu()->objectName(), QStringLiteral("PopupMenu1"));
    EXPECT_EQ(page.programAction()->objectName(), QStringLiteral("Bootloader1"));
    EXPECT_EQ(page.programAction()->text(), QStringLiteral("Programm"));
    EXPECT_EQ(page.firstBootloaderAction()->objectName(), QStringLiteral("Firstbootloader1"));
    EXPECT_EQ(page.firstBootloaderAction()->text(), QStringLiteral("First bootloader"));
    // The log fills the page below the buttons, 10 pixels in from each side and 20 from the bottom.
    const QRect memo = page.log()->geometry();
    EXPECT_EQ(memo.left(), 10);
    EXPECT_EQ(page.width() - memo.right() - 1, 10);
    EXPECT_EQ(page.height() - memo.bottom() - 1, 20);
}

TEST_F(FirmwarePageTest, FilesEnableTheUploadOncePerVisit)
{
    const QString good = file(QStringLiteral("good.hex"), test::LayoutAFile(ImageA(), 0x0114));
    const QString bad = file(QStringLiteral("bad.hex"), ":04FFEC00612500008C\n:00000001FF\n");
    EXPECT_FALSE(page.programAction()->isEnabled()) << "no image yet";
    EXPECT_TRUE(page.firstBootloaderAction()->isEnabled());

    // Before the panel's generation is known a file is read, but nothing goes to the panel.
    openFile(good);
    EXPECT_EQ(memo().last(), QStringLiteral("Версия ПО прибора не считана"));
    EXPECT_FALSE(page.uploadButton()->isEnabled());
    EXPECT_FALSE(page.programAction()->isEnabled());
    page.versionButton()->click();   // the panel's generation: 01.13, layout A
    ASSERT_TRUE(panel.stateKnown);
    EXPECT_TRUE(page.uploadButton()->isEnabled());

    page.pageEntered();
    EXPECT_FALSE(page.uploadButton()->isEnabled());
    openFile(good);
    EXPECT_TRUE(page.uploadButton()->isEnabled());
    EXPECT_TRUE(page.programAction()->isEnabled());
    EXPECT_FALSE(page.updateButton()->isEnabled()) << "nothing uploaded yet";
    EXPECT_EQ(memo().mid(memo().size() - 4),
              (QStringList{QString(), QStringLiteral("Файл ПО: ") + good, QStringLiteral("Файл успешно считан"),
                           QStringLiteral("Версия ПО в файле: 01.14")}));

    // A rejected file changes neither the image nor the button.
    // It is named with its reason in the log, the status bar and a message.
    openFile(bad);
    const QString why = QStringLiteral("Файл прошивки поврежден: неверная контрольная сумма в строке 1");
    EXPECT_EQ(memo().last(), why);
    EXPECT_EQ(shell.statusText(1), why);
    EXPECT_EQ(shell.messages.last(), why);
    EXPECT_TRUE(page.uploadButton()->isEnabled());
    EXPECT_EQ(firmware.image().versionShown(), QStringLiteral("01.14"));

    // Coming back to the page asks for the file again; a rejected one does not stand in for it.
    page.pageEntered();
    EXPECT_FALSE(page.uploadButton()->isEnabled());
    openFile(bad);
    EXPECT_FALSE(page.uploadButton()->isEnabled());
    openFile(good);
    EXPECT_TRUE(page.uploadButton()->isEnabled());

    // A cancelled dialog does nothing at all.
    const qsizetype lines = memo().size();
    openFile(QString());
    EXPECT_EQ(memo().size(), lines);
}

TEST_F(FirmwarePageTest, UpdateFromFileToNewVersion)
{
    page.versionButton()->click();
    openFile(file(QStringLiteral("fw.hex"), test::LayoutAFile(ImageA(), 0x0114)));
    ASSERT_TRUE(page.uploadButton()->isEnabled());

    // While the blocks go, nothing else can be started, and a click on the others sends nothing.
    int looks = 0;
    const auto during = QObject::connect(&firmware.log(), &FirmwareLog::lastLineReplaced, [&] {
        ++looks;
        EXPECT_FALSE(anythingStartable());
        page.updateButton()->click();
        page.programAction()->trigger();
        page.uploadButton()->click();
    });
    page.uploadButton()->click();
    QObject::disconnect(during);
    EXPECT_GT(looks, 0);
    EXPECT_EQ(commandFrames(), 0);
    EXPECT_EQ(memo().mid(memo().size() - 4),
              (QStringList{QStringLiteral("Выполняется загрузка ПО во FLASH-память"),
                           QStringLiteral("Статус выполнения: 100%"), QStringLiteral("Загрузка ПО выполнена"),
                           QString()}));
    EXPECT_EQ(shell.statusText(1), QString());
    EXPECT_TRUE(page.updateButton()->isEnabled());

    // The update: the link goes down with the panel and comes up again for the checks.
    linkTexts.clear();
    bool looked = false;
    const auto whileProgramming = QObject::connect(&firmware.programming(), &Operation::progressText, [&] {
        looked = true;
        EXPECT_EQ(memo().last(), QStringLiteral("Выполняется обновление ПО "));
        EXPECT_FALSE(anythingStartable());
        page.updateButton()->click();
        page.programAction()->trigger();
    });
    page.updateButton()->click();
    QObject::disconnect(whileProgramming);
    EXPECT_TRUE(looked);
    EXPECT_EQ(commandFrames(), 1);
    EXPECT_EQ(memo().mid(memo().size() - 4),
              (QStringList{QStringLiteral("Загрузка ПО выполнена"), QStringLiteral("Выполняется обновление ПО "),
                           QStringLiteral("Обновление ПО выполнено"), QStringLiteral("Версия ПО ЗЕФ-1: 01.14")}));
    EXPECT_EQ(shell.statusText(1), QStringLiteral("Обновление ПО выполнено"));
    // The status bar counted the restart down and named the check that found the update.
    const qsizetype counted = shell.statusTexts.indexOf(QStringLiteral("Перезапуск прибора: осталось 1 с"));
    ASSERT_GE(counted, 0) << qPrintable(shell.statusTexts.join(u'|'));
    EXPECT_GT(shell.statusTexts.indexOf(QStringLiteral("Проверка версии ПО: 1 из 5")), counted)
        << qPrintable(shell.statusTexts.join(u'|'));
    const qsizetype closed = linkTexts.indexOf(QStringLiteral("Соединение 127.0.0.1 закрыто"));
    ASSERT_GE(closed, 0) << qPrintable(linkTexts.join(u'|'));
    EXPECT_GE(linkTexts.indexOf(QStringLiteral("Соединение 127.0.0.1 открыто"), closed), 0)
        << qPrintable(linkTexts.join(u'|'));
    EXPECT_EQ(simulator.memory().firmware(), 0x0114);
    EXPECT_EQ(panel.FFwVersion, 0x0114);
    EXPECT_FALSE(page.updateButton()->isEnabled());
    EXPECT_TRUE(page.openButton()->isEnabled());
}

// "Отмена" shows only while something runs and stops it at once: the upload ends as aborted;
// the update's wait for the restart ends without sending its command again, and the page says
// the panel finishes by itself.
TEST_F(FirmwarePageTest, CancelStopsTheUploadAndTheUpdateWait)
{
    EXPECT_EQ(page.cancelButton()->objectName(), QStringLiteral("FirmwareCancelButton"));
    EXPECT_EQ(page.cancelButton()->text(), QStringLiteral("Отмена"));
    EXPECT_FALSE(page.cancelButton()->isVisible());
    page.versionButton()->click();
    openFile(file(QStringLiteral("fw.hex"), test::LayoutAFile(ImageA(), 0x0114)));

    bool shown = false;
    auto cancelOnce = [&] {
        if (shown)
            return;
        shown = page.cancelButton()->isVisible() && page.cancelButton()->isEnabled();
        EXPECT_TRUE(shown);
        page.cancelButton()->click();
    };
    auto during = QObject::connect(&firmware.log(), &FirmwareLog::lastLineReplaced, cancelOnce);
    page.uploadButton()->click();
    QObject::disconnect(during);
    EXPECT_TRUE(shown);
    EXPECT_EQ(memo().last(), QStringLiteral("Загрузка ПО была прервана пользователем"));
    EXPECT_FALSE(page.cancelButton()->isVisible());
    EXPECT_FALSE(page.updateButton()->isEnabled());

    page.uploadButton()->click();
    ASSERT_TRUE(page.updateButton()->isEnabled()) << qPrintable(memo().join(u'\n'));
    // A restart wait of a minute: only the cancel lets the test go on in time.
    firmware.programming().setTimes({60, 1000, 5, 100});
    shown = false;
    during = QObject::connect(&firmware.programming(), &Operation::progressText, [&](const QString &text) {
        if (text.startsWith(QStringLiteral("Перезапуск прибора")))
            cancelOnce();
    });
    QElapsedTimer clock;
    clock.start();
    page.updateButton()->click();
    QObject::disconnect(during);
    EXPECT_TRUE(shown);
    EXPECT_LT(clock.elapsed(), 30000) << "the wait went on after the cancel";
    const QString left = QStringLiteral("Ожидание обновления ПО прервано. Прибор завершит обновление сам, итог не проверен.");
    EXPECT_EQ(memo().last(), left);
    EXPECT_EQ(shell.statusText(1), left);
    EXPECT_TRUE(shell.statusTexts.contains(QStringLiteral("Перезапуск прибора: осталось 60 с")));
    EXPECT_FALSE(page.cancelButton()->isVisible());
    EXPECT_EQ(commandFrames(), 1);
    EXPECT_FALSE(page.updateButton()->isEnabled());
    EXPECT_FALSE(page.programAction()->isEnabled());
    page.updateButton()->click();
    page.programAction()->trigger();
    EXPECT_EQ(commandFrames(), 1) << "the program command went a second time";
}

TEST_F(FirmwarePageTest, FirstBootloaderFromTheMenu)
{
    page.versionButton()->click();
    page.firstBootloaderAction()->trigger();
    EXPECT_EQ(memo().last(), QStringLiteral("Обновление ПО будет выполнено после перезагрузки ЗЕФ-1"));
    EXPECT_TRUE(simulator.memory().bootLoader().isPending());
}
