// Reading the version, uploading, programming and the boot loader command against the
// simulated panel: what goes on the wire, what the panel ends up with, and what the log says.
#include "firmware/UploadGuard.h"
#include "firmware/BootLoader.h"
#include "firmware/FirmwareTestFiles.h"
#include "firmware/FirmwareUpdate.h"
#include "firmware/ImageFit.h"
#include "firmware/UploadPlan.h"
#include "link/Bytes.h"
#include "link/Frames.h"
#include "panel/PanelState.h"
#include "sim/PanelSimulator.h"
#include "support/SimRig.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTimer>

#include <memory>

using namespace zef;

namespace {

const QString kAborted = QStringLiteral("Загрузка ПО была прервана пользователем");
const QString kFailed = QStringLiteral("Произошла ошибка загрузки ПО");
const QString kUploaded = QStringLiteral("Загрузка ПО выполнена");
const QString kUpdated = QStringLiteral("Обновление ПО выполнено");
const QString kNotUpdated = QStringLiteral("Обновление ПО не выполнено");
const QString kFormat =
    QStringLiteral("ПО во FLASH имеет неверный формат. Попробуйте повторить процедуру загрузки ПО заново.");

// A layout A image with three written blocks (0, 10 and the one holding the mark and the
// version) among blank program words.
QByteArray ImageA()
{
    QByteArray image = test::BlankImageA();
    image.replace(0, 240, test::PatternBytes(240, 1));
    image[10 * 240 + 5] = 0;   // one byte that is not a filler
    return image;
}

class FirmwareOpsTest : public ::testing::Test {
protected:
    test::SimRig rig{sim::DefaultScenario(3), 3, {.packTimer = 300, .packWaitByte = 1}};
    const std::unique_ptr<sim::PanelSimulator> &simulator = rig.simulator;
    PanelLink &link = rig.link;
    PanelState panel;
    UploadGuard guard;
    FirmwareUpdate firmware{link, panel, guard};
    QTemporaryDir dir;
    QList<QByteArray> &frames = rig.sent;  // every frame sent, each try
    std::function<bool(const QByteArray &)> &pass = rig.pass;
    std::function<QByteArray(const QByteArray &, const QByteArray &)> &alter = rig.alter;
    int files = 0;

    void SetUp() override
    {
        firmware.upload().setSettleMs(0);
        firmware.programming().setTimes({2, 5, 5, 5});
    }

    // A panel running `version`, its generation read as the page would have it.
    void startPanel(quint16 version)
    {
        sim::Scenario scenario = sim::DefaultScenario(3);
        scenario.firmware = version;
        rig.replacePanel(scenario, 3);
        simulator->setProgramSilenceMs(0);
        ASSERT_TRUE(firmware.readPanelGeneration());
        frames.clear();
    }

    bool open(const QByteArray &text)
    {
        return firmware.openFile(test::WriteTextFile(dir.filePath(QStringLiteral("fw%1.hex").arg(++files)), text));
    }

    static bool IsWriteTo(const QByteArray &frame, quint32 from, quint32 to)
    {
        return U8At(frame, 1) == FnWrite && U32At(frame, 2) >= from && U32At(frame, 2) < to;
    }
    // Image offsets of the staging writes sent.
    QList<quint32> stagingOffsets() const
    {
        QList<quint32> offsets;
        for (const QByteArray &f : frames)
            if (IsWriteTo(f, kStagingAddress, 0xFFFFFFFF))
                offsets << U32At(f, 2) - kStagingAddress;
        return offsets;
    }
    QList<QByteArray> commandFrames() const
    {
        QList<QByteArray> out;
        for (const QByteArray &f : frames)
            if (IsWriteTo(f, kBootCommandAddress, kBootCommandAddress + 1))
                out << f;
        return out;
    }
    int checksAfter(const QByteArray &frame) const
    {
        const qsizetype from = frames.indexOf(frame);
        int n = 0;
        for (qsizetype i = from + 1; from >= 0 && i < frames.size(); ++i)
            n += frames[i] == BootStatusRequest(0, kBootCheckLength) ? 1 : 0;
        return n;
    }
    QStringList log() const { return firmware.log().lines(); }
    const sim::PanelBootLoader &boot() const { return simulator->memory().bootLoader(); }
};

} // namespace

TEST_F(FirmwareOpsTest, LayoutAUploadSkipsBlankBlocksThenTheUpdateProgramsIt)
{
    startPanel(0x0113);
    ASSERT_TRUE(open(test::LayoutAFile(ImageA(), 0x0114)));
    EXPECT_TRUE(firmware.canUpload());
    EXPECT_FALSE(firmware.canUpdate());

    ASSERT_TRUE(firmware.uploadImage().isDone()) << qPrintable(log().join(u'\n'));
    // Blocks 0 and 10, the block with the mark and version, and the last block, blank as it is.
    EXPECT_EQ(stagingOffsets(), (QList<quint32>{0, 2400, 230 * 240, 1407 * 240}));
    const QByteArray &image = firmware.image().FirmwareImage;
    EXPECT_EQ(boot().stagedCount(), 337920u);
    for (quint32 offset : stagingOffsets())
        EXPECT_EQ(boot().staged().sliced(offset, 240), QByteArrayView(image).sliced(offset, 240)) << offset;
    EXPECT_EQ(boot().staged().sliced(240, 240), QByteArray(240, char(0xFF))) << "a skipped block stays erased";
    EXPECT_EQ(log().mid(log().size() - 4),
              (QStringList{QStringLiteral("Выполняется загрузка ПО во FLASH-память"),
                           QStringLiteral("Статус выполнения: 100%"), kUploaded, QString()}));
    EXPECT_TRUE(firmware.canUpdate());
    panel.FPanelSerial += 1;
    EXPECT_FALSE(firmware.canUpdate()) << "another panel was connected since: its staging area is its own";
    panel.FPanelSerial -= 1;

    frames.clear();
    const qsizetype before = log().size();
    QStringList linkTexts;
    const auto watching = QObject::connect(&link, &PanelLink::linkStatus, [&](const QString &t) { linkTexts << t; });
    const bool done = firmware.programImage().isDone();
    QObject::disconnect(watching);
    ASSERT_TRUE(done) << qPrintable(log().join(u'\n'));
    EXPECT_EQ(commandFrames(), (QList<QByteArray>{ProgramRequestA(0)}));
    // This panel keeps the line after its answer: the tool itself closes it, and the check
    // opens it again.
    EXPECT_EQ(linkTexts, (QStringList{QStringLiteral("Соединение 192.168.0.1 закрыто"),
                                      QStringLiteral("Соединение 192.168.0.1 открыто")}));
    EXPECT_EQ(simulator->restartCount(), 1);
    // The wait line takes the empty line that closed the upload's report.
    EXPECT_EQ(log().mid(before - 1), (QStringList{QStringLiteral("Выполняется обновление ПО "), kUpdated,
                                                  QStringLiteral("Версия ПО ЗЕФ-1: 01.14")}));
    EXPECT_EQ(panel.FFwVersion, 0x0114);
    EXPECT_FALSE(firmware.canUpdate()) << "the staged image is programmed";
}

TEST_F(FirmwareOpsTest, LayoutBSendsEveryBlockAndTheUpdateCarriesTheChecksum)
{
    startPanel(0x0200);
    const QByteArray image = test::PatternBytes(1000, 2);
    ASSERT_TRUE(open(test::LayoutBFile(image, 0)));
    ASSERT_TRUE(firmware.uploadImage().isDone());
    EXPECT_EQ(stagingOffsets(), (QList<quint32>{0, 240, 480, 720, 960}));
    EXPECT_EQ(frames.last().size(), 10 + 40);
    EXPECT_EQ(boot().staged(), image);

    frames.clear();
    ASSERT_TRUE(firmware.programImage().isDone()) << qPrintable(log().join(u'\n'));
    ASSERT_EQ(commandFrames().size(), 1);
    // 0x99, status bytes 2..9 as the check read them, the image checksum low byte first.
    QByteArray expected = QByteArray::fromHex("99 5AA5 0002 E8030000");
    AppendU32(expected, FirmwareChecksum(image));
    EXPECT_EQ(commandFrames().first().sliced(8, 13).toHex(' '), expected.toHex(' '));
    EXPECT_EQ(log().last(), QStringLiteral("Версия ПО ЗЕФ-1: FF.FF")) << "the version the staged image holds";
}

TEST_F(FirmwareOpsTest, StagedCountThatDiffersSendsNoProgramCommand)
{
    startPanel(0x0113);
    ASSERT_TRUE(open(test::LayoutAFile(ImageA(), 0x0114)));
    // Nothing staged: the menu's "Programm" finds 0 bytes instead of 337,920.
    EXPECT_TRUE(firmware.canProgram());
    EXPECT_TRUE(firmware.programImage().isFailed());
    EXPECT_EQ(log().last(), kFormat);
    EXPECT_TRUE(commandFrames().isEmpty());
    EXPECT_EQ(boot().programCommands(), 0);
    EXPECT_FALSE(log().contains(QStringLiteral("Выполняется обновление ПО ")));
}

TEST_F(FirmwareOpsTest, UpdateNeverConfirmedIsNotDone)
{
    startPanel(0x0200);
    ASSERT_TRUE(open(test::LayoutBFile(test::PatternBytes(1000, 4), 0)));
    ASSERT_TRUE(firmware.uploadImage().isDone());
    // A staged byte changes behind the tool's back: the boot loader's checksum test fails.
    QByteArray answer;
    ASSERT_TRUE(simulator->handleFrame(StagingWriteRequest(0, 5, "XY"), answer));

    frames.clear();
    EXPECT_TRUE(firmware.programImage().isFailed());
    ASSERT_EQ(commandFrames().size(), 1);
    EXPECT_EQ(checksAfter(commandFrames().first()), 5) << "five checks for 0x88, then it gives up";
    EXPECT_EQ(boot().state(), 0x00);
    EXPECT_EQ(log().mid(log().size() - 2), (QStringList{kNotUpdated, QStringLiteral("Версия ПО ЗЕФ-1: 02.00")}));
    // Its command went: "Обновить ПО" waits for a new upload. The checks all found the update
    // not applied, so the menu's "Programm" may still try what is staged.
    EXPECT_FALSE(firmware.canUpdate()) << "the update is offered again after its command went";
    EXPECT_TRUE(firmware.canProgram());
    ASSERT_TRUE(firmware.uploadImage().isDone());
    EXPECT_TRUE(firmware.canUpdate()) << "the same image may be tried again after a new upload";
}

// The panel programs for longer than the tool waits and checks: silence says nothing about the
// update, so the result is "not confirmed", never "not done", and the command stays sent.
TEST_F(FirmwareOpsTest, SilenceAfterTheProgramCommandLeavesTheResultUnconfirmed)
{
    startPanel(0x0200);
    ASSERT_TRUE(open(test::LayoutBFile(test::PatternBytes(600, 9), 0)));
    ASSERT_TRUE(firmware.uploadImage().isDone());
    simulator->setProgramSilenceMs(60000);
    link.mutableSettings().packTimer = 100;
    frames.clear();
    const OperationResult result = firmware.programImage();
    EXPECT_TRUE(result.isFailed());
    EXPECT_TRUE(result.message.startsWith(QStringLiteral("Итог обновления не подтвержден"))) << qPrintable(result.message);
    EXPECT_TRUE(log().contains(result.message));
    EXPECT_FALSE(log().contains(kNotUpdated));
    EXPECT_EQ(checksAfter(commandFrames().first()), 5 * link.settings().packPovt);
    EXPECT_EQ(boot().programCommands(), 1);
    EXPECT_TRUE(firmware.programming().mayHaveProgrammed());
    EXPECT_FALSE(firmware.canProgram()) << "a command that may have been applied is not sent again";
}

TEST_F(FirmwareOpsTest, AbortGivesOnlyTheAbortLine)
{
    struct Case {
        const char *name;
        int atWrite;   // the staging write during which the abort comes (of 9)
        std::function<void()> abort;
    };
    const QList<Case> cases = {
        {"the user leaves the page and agrees", 2, [this] { guard.abort(); }},
        {"Ctrl-C", 2, [this] { firmware.upload().cancel(); }},
        {"the user leaves while the last block goes", 9, [this] { guard.abort(); }},
    };
    for (const Case &c : cases) {
        startPanel(0x0200);
        firmware.log().clear();
        ASSERT_TRUE(open(test::LayoutBFile(test::PatternBytes(2000, 5), 0)));
        int writes = 0;
        const auto connection = QObject::connect(simulator.get(), &sim::PanelSimulator::memoryWritten, [&] {
            if (++writes == c.atWrite)
                c.abort();
        });
        EXPECT_TRUE(firmware.uploadImage().isCancelled()) << c.name;
        QObject::disconnect(connection);
        EXPECT_EQ(boot().stagingWrites(), c.atWrite) << c.name;
        EXPECT_EQ(log().last(), kAborted) << c.name;
        EXPECT_FALSE(log().contains(kFailed)) << c.name;
        EXPECT_FALSE(log().contains(kUploaded)) << c.name;
        EXPECT_FALSE(guard.FUploadRunning) << c.name;
        EXPECT_FALSE(firmware.canUpdate()) << c.name;
    }
}

TEST_F(FirmwareOpsTest, PanelSilentMidUploadFailsInBothLayouts)
{
    struct Case {
        quint16 version;
        QByteArray file;
    };
    const QList<Case> cases = {
        {0x0113, test::LayoutAFile(ImageA(), 0x0114)},
        {0x0200, test::LayoutBFile(test::PatternBytes(1000, 6), 0)},
    };
    for (const Case &c : cases) {
        startPanel(c.version);
        firmware.log().clear();
        simulator->memory().bootLoader().setStagingAnswerLimit(2);
        ASSERT_TRUE(open(c.file));
        EXPECT_TRUE(firmware.uploadImage().isFailed()) << c.version;
        EXPECT_EQ(stagingOffsets().size(), 2 + 2) << "two answered, the third tried twice";
        EXPECT_EQ(log().last(), kFailed);
        EXPECT_FALSE(log().contains(kUploaded));
        EXPECT_FALSE(firmware.canUpdate());
        // The menu's "Programm" still asks the boot loader, which holds too few bytes.
        EXPECT_TRUE(firmware.programImage().isFailed());
        EXPECT_EQ(log().last(), kFormat);
        EXPECT_TRUE(commandFrames().isEmpty());
    }
}

TEST_F(FirmwareOpsTest, ProgramCommandIsNeverSentTwice)
{
    startPanel(0x0200);
    ASSERT_TRUE(open(test::LayoutBFile(test::PatternBytes(600, 7), 0)));
    ASSERT_TRUE(firmware.uploadImage().isDone());

    // Its answer is lost: the link's second try is not made for this command.
    pass = [](const QByteArray &f) { return !IsWriteTo(f, kBootCommandAddress, kBootCommandAddress + 1); };
    frames.clear();
    EXPECT_TRUE(firmware.programImage().isFailed());
    EXPECT_EQ(commandFrames().size(), 1);
    EXPECT_TRUE(log().contains(kNotUpdated));
    EXPECT_EQ(link.settings().packPovt, 2) << "the tries of every other exchange stay";

    // While it runs, nothing else starts, from the page or otherwise.
    pass = nullptr;
    frames.clear();
    bool checked = false;
    const auto connection = QObject::connect(&firmware.programming(), &Operation::progressText, [&] {
        checked = true;
        EXPECT_FALSE(firmware.canProgram() || firmware.canUpdate() || firmware.canUpload() || firmware.canOpenFile()
                     || firmware.canReadVersion() || firmware.canRequestFirstBootloader());
        EXPECT_TRUE(firmware.programImage().isFailed());
        EXPECT_TRUE(firmware.uploadImage().isFailed());
    });
    EXPECT_TRUE(firmware.programImage().isDone());
    QObject::disconnect(connection);
    EXPECT_TRUE(checked);
    EXPECT_EQ(commandFrames().size(), 1);
    EXPECT_EQ(boot().programCommands(), 1) << "the lost one never reached the panel";
}

TEST_F(FirmwareOpsTest, ImageOfTheOtherGenerationIsNeverSent)
{
    // A layout A file for a panel of the newer generation is refused as it is read.
    startPanel(0x0200);
    const qsizetype before = log().size();
    EXPECT_FALSE(open(test::LayoutAFile(ImageA(), 0x0114)));
    // The file is good, only not for this panel: that is all the log says of it.
    QStringList added = log().mid(before);
    added.removeAll(QString());
    EXPECT_EQ(added, QStringList{QStringLiteral("Файл ПО предназначен для приборов с ПО до 02.00")});
    EXPECT_EQ(firmware.fileRefusal(), log().last());
    EXPECT_FALSE(firmware.image().loaded());
    EXPECT_FALSE(firmware.canUpload());
    EXPECT_TRUE(firmware.uploadImage().isFailed());
    EXPECT_TRUE(frames.isEmpty());

    // The panel turns out to be of the other generation after the file was read.
    startPanel(0x0113);
    ASSERT_TRUE(open(test::LayoutAFile(ImageA(), 0x0114)));
    EXPECT_TRUE(firmware.canUpload());
    simulator->memory().setFirmware(0x0200);
    EXPECT_TRUE(firmware.readVersion().isDone());
    EXPECT_TRUE(panel.FFirmwareV2) << "the generation follows the version read";
    EXPECT_FALSE(firmware.canUpload());
    EXPECT_FALSE(firmware.canProgram());
    EXPECT_EQ(log().last(), QStringLiteral("Файл ПО предназначен для приборов с ПО до 02.00"));
    frames.clear();
    EXPECT_TRUE(firmware.uploadImage().isFailed());
    EXPECT_TRUE(firmware.programImage().isFailed());
    EXPECT_TRUE(frames.isEmpty());
    EXPECT_EQ(boot().stagingWrites(), 0);
}

TEST_F(FirmwareOpsTest, VersionReadShowsThePanelAndItsBootLoader)
{
    struct Case {
        quint16 version;
        QStringList lines;
    };
    const QList<Case> cases = {
        {0x0113,
         {QStringLiteral("Версия ПО ЗЕФ-1: 01.13"), QString(), QStringLiteral("Версия ПО во FLASH-памяти: 01.13"),
          QStringLiteral("Кол-во байт: 0"), QStringLiteral("Данные ПО считаны")}},
        {0x0200,
         {QStringLiteral("Версия ПО ЗЕФ-1: 02.00"), QString(), QStringLiteral("Версия ПО во FLASH-памяти: 02.00"),
          QStringLiteral("Кол-во байт: 0"), QStringLiteral("Контрольная сумма: FFFFFFFF"),
          QStringLiteral("Данные ПО считаны")}},
    };
    for (const Case &c : cases) {
        startPanel(c.version);
        firmware.log().clear();
        EXPECT_TRUE(firmware.readVersion().isDone());
        EXPECT_EQ(log(), c.lines);
    }
    simulator->setFunctionMuted(FnRead, true);
    EXPECT_TRUE(firmware.readVersion().isFailed());
    EXPECT_EQ(log().mid(cases.last().lines.size()),
              (QStringList{QString(), QStringLiteral("Версия ПО ЗЕФ-1: 02.00"), QString(),
                           QStringLiteral("Данные ПО не были считаны")}));
}

TEST_F(FirmwareOpsTest, FirstBootloaderCommand)
{
    startPanel(0x0200);
    EXPECT_TRUE(firmware.requestFirstBootloader().isDone());
    EXPECT_EQ(frames, (QList<QByteArray>{FirstBootloaderRequest(0)}));
    EXPECT_EQ(log(), (QStringList{QStringLiteral("Обновление ПО будет выполнено после перезагрузки ЗЕФ-1")}));
    EXPECT_TRUE(boot().isPending());

    simulator->setFunctionMuted(FnWrite, true);
    const OperationResult refused = firmware.requestFirstBootloader();
    EXPECT_TRUE(refused.isFailed());
    EXPECT_EQ(refused.message, QStringLiteral("Ошибка записи"));
    EXPECT_EQ(log().size(), 1) << "nothing is added for a command without an answer";
}

// The program command went and the panel took it; the run is cancelled while the panel
// restarts. Neither "Обновить ПО" nor a second press may send the command again.
TEST_F(FirmwareOpsTest, TheUpdateIsDisarmedOnceItsCommandWent)
{
    startPanel(0x0200);
    ASSERT_TRUE(open(test::LayoutBFile(test::PatternBytes(600, 7), 0)));
    ASSERT_TRUE(firmware.uploadImage().isDone());
    frames.clear();
    const auto c = QObject::connect(&link, &PanelLink::frameSent, [this](const QByteArray &f) {
        if (IsWriteTo(f, kBootCommandAddress, kBootCommandAddress + 1))
            QTimer::singleShot(0, [this] { firmware.programming().cancel(); });
    });
    EXPECT_TRUE(firmware.programImage().isCancelled());
    QObject::disconnect(c);
    EXPECT_EQ(boot().programCommands(), 1);
    EXPECT_FALSE(firmware.canUpdate()) << "the update is still offered after its command went";
    firmware.programImage();
    EXPECT_EQ(boot().programCommands(), 1) << "a second program command reached the panel";
}

// The panel takes the program command but its answer is lost: the update may have been
// applied, so the tool waits for the restart and checks, and never sends the command again
// until a new upload.
TEST_F(FirmwareOpsTest, AnUnansweredProgramCommandMayHaveBeenApplied)
{
    startPanel(0x0200);
    ASSERT_TRUE(open(test::LayoutBFile(test::PatternBytes(600, 8), 0)));
    ASSERT_TRUE(firmware.uploadImage().isDone());
    link.mutableSettings().packPovt = 3;
    alter = [](const QByteArray &f, const QByteArray &a) {
        return IsWriteTo(f, kBootCommandAddress, kBootCommandAddress + 1) ? QByteArray() : a;
    };
    frames.clear();
    const OperationResult result = firmware.programImage();
    EXPECT_TRUE(result.isDone()) << qPrintable(result.message);
    EXPECT_EQ(commandFrames().size(), 1);
    EXPECT_GE(checksAfter(commandFrames().first()), 1) << "the checks follow the unanswered command";
    EXPECT_TRUE(log().contains(QStringLiteral("Выполняется обновление ПО ")));
    EXPECT_EQ(log().filter(kUpdated).size(), 1);
    EXPECT_FALSE(log().contains(kNotUpdated));
    EXPECT_EQ(simulator->restartCount(), 1);

    // Programmed: neither the button nor the menu sends the command again.
    EXPECT_FALSE(firmware.canUpdate());
    EXPECT_FALSE(firmware.canProgram());
    EXPECT_EQ(firmware.programImage().message,
              QStringLiteral("Команда обновления ПО уже отправлена в прибор. Загрузите ПО в прибор заново."));
    EXPECT_EQ(boot().programCommands(), 1);

    // A new upload arms the update again.
    alter = nullptr;
    ASSERT_TRUE(firmware.uploadImage().isDone());
    EXPECT_TRUE(firmware.canUpdate());
    EXPECT_TRUE(firmware.canProgram());
}

// A refused file is named with its reason: the other generation's file, the damaged line, what
// its layout misses.
TEST_F(FirmwareOpsTest, ARefusedFileSaysWhy)
{
    QByteArray damaged = test::LayoutBFile(test::PatternBytes(64, 3), 0);
    damaged.replace(damaged.indexOf("\n:") + 3, 1, "7");   // the second line's byte count changes
    const struct {
        quint16 panel;
        QByteArray file;
        const char16_t *text;
    } cases[] = {
        {0x0113, test::LayoutBFile(test::PatternBytes(64, 3), 0), u"Файл ПО предназначен для приборов с ПО 02.00 и новее"},
        {0x0200, test::LayoutAFile(ImageA(), 0x0114), u"Файл ПО предназначен для приборов с ПО до 02.00"},
        {0x0200, damaged, u"Файл прошивки поврежден: длина строки 2 не соответствует числу байт в записи"},
        {0x0113, test::HexFile({test::HexRecord(0x00, 0x2800, "\x01\x02")}),
         u"В файле прошивки нет признака годности ПО для приборов с ПО до 02.00"},
        {0x0200, test::HexFile({}), u"В файле прошивки нет данных ПО для приборов с ПО 02.00 и новее"},
        {0x0200, QByteArray(), u"Файл прошивки пуст"},
        {0x0200, ":020000041D00DD\n", u"Файл прошивки неполный: нет записи конца файла"},
    };
    for (const auto &c : cases) {
        startPanel(c.panel);
        const QString text = QString::fromUtf16(c.text);
        EXPECT_FALSE(open(c.file)) << qPrintable(text);
        EXPECT_EQ(firmware.fileRefusal(), text);
        EXPECT_EQ(log().last(), text);
        EXPECT_FALSE(firmware.canUpload());
    }
    startPanel(0x0200);
    ASSERT_TRUE(open(test::LayoutBFile(test::PatternBytes(64, 3), 0)));
    EXPECT_TRUE(firmware.fileRefusal().isEmpty());
}

TEST(FirmwareRestartWait, SecondsLeftAreRoundedUp)
{
    const struct {
        ProgrammingTimes times;
        QList<int> seconds;   // before each step
    } cases[] = {
        {{22, 1000, 5, 5000}, {22, 21, 20, 19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1}},
        {{3, 833, 5, 5000}, {3, 2, 1}},   // zefctl's --restart-wait 2500
        {{2, 100, 5, 100}, {1, 1}},
    };
    for (const auto &c : cases) {
        QList<int> seconds;
        for (int step = 0; step < c.times.restartSteps; ++step)
            seconds << RestartSecondsLeft(c.times, step);
        EXPECT_EQ(seconds, c.seconds) << c.times.restartSteps;
    }
}

// The update tells how long the panel's restart still takes, and names each check after it.
TEST_F(FirmwareOpsTest, TheUpdateCountsDownTheRestartAndNamesEachCheck)
{
    startPanel(0x0200);
    ASSERT_TRUE(open(test::LayoutBFile(test::PatternBytes(1000, 4), 0)));
    ASSERT_TRUE(firmware.uploadImage().isDone());
    // The boot loader's checksum test fails: every check is made.
    QByteArray answer;
    ASSERT_TRUE(simulator->handleFrame(StagingWriteRequest(0, 5, "XY"), answer));
    QStringList texts;
    const auto watching = QObject::connect(&firmware.programming(), &Operation::progressText,
                                           [&](const QString &text) { texts << text; });
    EXPECT_TRUE(firmware.programImage().isFailed());
    QObject::disconnect(watching);
    EXPECT_EQ(texts, (QStringList{QStringLiteral("Выполняется обновление ПО "),
                                  QStringLiteral("Перезапуск прибора: осталось 1 с"),
                                  QStringLiteral("Перезапуск прибора: осталось 1 с"),
                                  QStringLiteral("Проверка версии ПО: 1 из 5"), QStringLiteral("Проверка версии ПО: 2 из 5"),
                                  QStringLiteral("Проверка версии ПО: 3 из 5"), QStringLiteral("Проверка версии ПО: 4 из 5"),
                                  QStringLiteral("Проверка версии ПО: 5 из 5")}));
}

// Cancelled after its command went, the update leaves the panel to finish by itself and says
// so; cancelled before, it says the command was not sent.
TEST_F(FirmwareOpsTest, ACancelledUpdateSaysWhatBecomesOfThePanel)
{
    for (const bool afterCommand : {true, false}) {
        startPanel(0x0200);
        ASSERT_TRUE(open(test::LayoutBFile(test::PatternBytes(600, 7), 0)));
        ASSERT_TRUE(firmware.uploadImage().isDone());
        const int commandsBefore = boot().programCommands();
        const auto c = QObject::connect(&link, &PanelLink::frameSent, [&](const QByteArray &f) {
            const bool command = IsWriteTo(f, kBootCommandAddress, kBootCommandAddress + 1);
            if (command == afterCommand)
                QTimer::singleShot(0, [this] { firmware.cancel(); });
        });
        EXPECT_TRUE(firmware.programImage().isCancelled()) << afterCommand;
        QObject::disconnect(c);
        EXPECT_EQ(boot().programCommands() - commandsBefore, afterCommand ? 1 : 0);
        EXPECT_EQ(log().last(), afterCommand
                                    ? QStringLiteral("Ожидание обновления ПО прервано. Прибор завершит обновление сам, итог не проверен.")
                                    : QStringLiteral("Обновление ПО прервано, команда обновления не отправлена"));
        EXPECT_EQ(firmware.canUpdate(), !afterCommand);
    }
}
