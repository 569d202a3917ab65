// zefctl's firmware commands against the simulated panel over TCP: an update from file to
// new version, the refusals that come before a byte is written, a panel that stops answering,
// Ctrl-C, and the exit codes.
#include "ZefCtlProcess.h"
#include "firmware/FirmwareTestFiles.h"
#include "sim/PanelSimulator.h"
#include "sim/TcpListener.h"
#include "support/SimRig.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <csignal>

using namespace zef;

namespace {

using zef::test::CliRun;
using zef::test::ZefCtl;

// Keeps the default scenario seeded with 8 and changes only the firmware version the simulated
// panel reports. The fixture passes 0x0200, which firmware-version prints as 02.00 in
// VersionBootloaderAndUsage.
sim::Scenario Panel(quint16 firmware)
{
    sim::Scenario scenario = sim::DefaultScenario(8);
    scenario.firmware = firmware;
    return scenario;
}

// Each test gets a fresh temporary home folder, a simulated panel reached over TCP, and a count of
// the panel's memory writes. command() builds every zefctl argument list from these.
class FirmwareCommandsTest : public ::testing::Test {
protected:
    QTemporaryDir home;
    // simulator below is bound to *rig.simulator. Members initialize in declaration order, so rig
    // must stay declared above it.
    test::SimRig rig{Panel(0x0200), 8, {.way = test::SimWay::Tcp}};
    sim::PanelSimulator &simulator = *rig.simulator;
    // Counts memoryWritten signals from SetUp onward. RefusedBeforeAByteIsWritten expects it to
    // stay 0 across all its refused runs.
    int writes = 0;
    QStringList link;  // zefctl's options that reach the panel (kept when it stops listening)

    void SetUp() override
    {
        link = rig.zefctlArgs();
        simulator.setProgramSilenceMs(200);
        // Every memoryWritten emission bumps writes, whatever was written, so any write the panel
        // saw shows up in the count.
        QObject::connect(&simulator, &sim::PanelSimulator::memoryWritten, [this] { ++writes; });
    }

    // Order: --home, the link options captured in SetUp, --timeout 300, --wait-byte waitByte, then
    // the command's own arguments. waitByte is 2 unless a test passes another value, as
    // CtrlCAbortsTheUpload does with 20.
    QStringList command(const QStringList &args, int waitByte = 2) const
    {
        return QStringList{QStringLiteral("--home"), home.path()} + link
            + QStringList{QStringLiteral("--timeout"), QStringLiteral("300"), QStringLiteral("--wait-byte"),
                          QString::number(waitByte)}
            + args;
    }
    QString file(const QString &name, const QByteArray &text) const
    {
        return test::WriteTextFile(home.filePath(name), text);
    }
    // Always writes to b.hex, so a later call overwrites the file an earlier call produced.
    QString imageB(quint16 version) const
    {
        return file(QStringLiteral("b.hex"), test::LayoutBFile(test::PatternBytes(0xD000, 11), version));
    }
    // Empty parts are dropped, so a blank or trailing line never becomes the last() or part of
    // mid() that the tests compare.
    static QStringList lines(const QString &text) { return text.split(u'\n', Qt::SkipEmptyParts); }
};

} // namespace

// --settle 0, --restart-wait 300 and --poll-gap 200 keep the wait around the panel's restart
// short. The run must end with exit 0 and the panel storing version 0x0201.
TEST_F(FirmwareCommandsTest, UploadAndProgramToTheNewVersion)
{
    const CliRun run = ZefCtl(command({QStringLiteral("firmware-upload"), imageB(0x0201), QStringLiteral("--program"),
                                       QStringLiteral("--settle"), QStringLiteral("0"), QStringLiteral("--restart-wait"),
                                       QStringLiteral("300"), QStringLiteral("--poll-gap"), QStringLiteral("200")}));
    ASSERT_EQ(run.exitCode, 0) << qPrintable(run.out + run.err);
    const QStringList out = lines(run.out);
    EXPECT_TRUE(out.contains(QStringLiteral("Статус выполнения: 100%"))) << qPrintable(run.out);
    EXPECT_TRUE(out.contains(QStringLiteral("Загрузка ПО выполнена")));
    // mid(size - 3) takes the last three non-empty lines. The trailing space in the first expected
    // line is part of the output.
    EXPECT_EQ(out.mid(out.size() - 3),
              (QStringList{QStringLiteral("Выполняется обновление ПО "), QStringLiteral("Обновление ПО выполнено"),
                           QStringLiteral("Версия ПО ЗЕФ-1: 02.01")}));
    EXPECT_EQ(simulator.memory().firmware(), 0x0201);
    // The link went down with the panel and came up again for the checks.
    const qsizetype closed = run.err.indexOf(QStringLiteral("Соединение 127.0.0.1 закрыто"));
    ASSERT_GE(closed, 0) << qPrintable(run.err);
    // The search starts at the close message, so only a reopen that comes after the close passes.
    EXPECT_GE(run.err.indexOf(QStringLiteral("Соединение 127.0.0.1 открыто"), closed), 0) << qPrintable(run.err);
    // Standard error counted the restart down and named the check, as the window's status bar does.
    const qsizetype counted = run.err.indexOf(QStringLiteral("Перезапуск прибора: осталось 1 с"));
    ASSERT_GE(counted, 0) << qPrintable(run.err);
    // Must be strictly greater, so the version check message has to follow the restart countdown,
    // not precede it.
    EXPECT_GT(run.err.indexOf(QStringLiteral("Проверка версии ПО: 1 из 5"), counted), counted) << qPrintable(run.err);
}

// Three refusals are checked: a layout-A file with version 0x0114, rejected by both
// firmware-upload --program and firmware-program, and a file that firmware-upload rejects with a
// checksum error. None of them may write panel memory.
TEST_F(FirmwareCommandsTest, RefusedBeforeAByteIsWritten)
{
    // A file for the older panels, and a damaged one.
    const QString older = file(QStringLiteral("a.hex"), test::LayoutAFile(test::BlankImageA(), 0x0114));
    CliRun run = ZefCtl(command({QStringLiteral("firmware-upload"), older, QStringLiteral("--program")}));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(lines(run.out).contains(QStringLiteral("Файл ПО предназначен для приборов с ПО до 02.00")))
        << qPrintable(run.out);
    run = ZefCtl(command({QStringLiteral("firmware-program"), older}));
    EXPECT_EQ(run.exitCode, 1);
    const QString damaged = file(QStringLiteral("d.hex"), ":020000041D00DD\n:0130000000CE\n:00000001FF\n");
    run = ZefCtl(command({QStringLiteral("firmware-upload"), damaged}));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(lines(run.out).contains(QStringLiteral("Файл прошивки поврежден: неверная контрольная сумма в строке 2")))
        << qPrintable(run.out);
    // writes has counted since SetUp, so this covers all three refused runs at once.
    EXPECT_EQ(writes, 0);

    // Nothing staged: the boot loader is not asked to program.
    run = ZefCtl(command({QStringLiteral("firmware-program"), imageB(0x0201)}));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(lines(run.out).last(),
              QStringLiteral("ПО во FLASH имеет неверный формат. Попробуйте повторить процедуру загрузки ПО заново."));
    EXPECT_EQ(simulator.memory().bootLoader().programCommands(), 0);
}

TEST_F(FirmwareCommandsTest, PanelSilentMidUpload)
{
    // With the staging answer limit set here, the boot loader stops answering partway through the
    // upload. The run must fail with the upload error and no program command.
    simulator.memory().bootLoader().setStagingAnswerLimit(3);
    const CliRun run = ZefCtl(command({QStringLiteral("firmware-upload"), imageB(0x0201), QStringLiteral("--program")}));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(lines(run.out).last(), QStringLiteral("Произошла ошибка загрузки ПО")) << qPrintable(run.out);
    EXPECT_EQ(simulator.memory().bootLoader().programCommands(), 0);
}

TEST_F(FirmwareCommandsTest, CtrlCAbortsTheUpload)
{
    // Runs the binary through QProcess so the test can signal it while the upload is still going.
    QProcess process;
    process.setProgram(QStringLiteral(ZEF_BINARY_DIR "/src/cli/zefctl"));
    process.setArguments(
        command({QStringLiteral("firmware-upload"), imageB(0x0201), QStringLiteral("--program")}, 20));
    process.start();
    ASSERT_TRUE(process.waitForStarted(10000));
    QElapsedTimer clock;
    clock.start();
    // Each 5 ms event loop lets the simulator, which lives in this process, keep serving the link
    // while the test waits. The 60 s cap stops the wait, and the assertion below then fails.
    while (simulator.memory().bootLoader().stagingWrites() < 5 && clock.elapsed() < 60000) {
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    ASSERT_GE(simulator.memory().bootLoader().stagingWrites(), 5);
    ::kill(static_cast<pid_t>(process.processId()), SIGINT);
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    // The connection is made before the state check, so a process that has already finished skips
    // the loop. The 30 s single-shot bounds the wait.
    if (process.state() != QProcess::NotRunning)
        loop.exec();
    ASSERT_EQ(process.state(), QProcess::NotRunning);
    EXPECT_EQ(process.exitCode(), 1);
    const QStringList out = lines(QString::fromUtf8(process.readAllStandardOutput()));
    EXPECT_EQ(out.last(), QStringLiteral("Загрузка ПО была прервана пользователем"));
    // The interrupt must be reported as the user's abort, not as the generic upload error.
    EXPECT_FALSE(out.contains(QStringLiteral("Произошла ошибка загрузки ПО")));
    EXPECT_LT(simulator.memory().bootLoader().stagingWrites(), 222) << "the upload stopped";
    EXPECT_EQ(simulator.memory().bootLoader().programCommands(), 0);
}

TEST_F(FirmwareCommandsTest, VersionBootloaderAndUsage)
{
    CliRun run = ZefCtl(command({QStringLiteral("firmware-version")}));
    EXPECT_EQ(run.exitCode, 0) << qPrintable(run.err);
    // The whole output is compared, including the blank line and the final newline, for a panel
    // whose FLASH holds nothing staged.
    EXPECT_EQ(run.out, QStringLiteral("Версия ПО ЗЕФ-1: 02.00\n\nВерсия ПО во FLASH-памяти: 02.00\nКол-во байт: 0\n"
                                      "Контрольная сумма: FFFFFFFF\nДанные ПО считаны\n"));

    run = ZefCtl(command({QStringLiteral("firmware-bootloader")}));
    EXPECT_EQ(run.exitCode, 0) << qPrintable(run.err);
    EXPECT_EQ(run.out, QStringLiteral("Обновление ПО будет выполнено после перезагрузки ЗЕФ-1\n"));
    // The bootloader command only leaves the update pending in the simulator. The printed line
    // says it will happen after the panel restarts.
    EXPECT_TRUE(simulator.memory().bootLoader().isPending());

    // Each list misuses a command: no file, two files, --settle with no value after it, --program
    // given to firmware-program, or an extra operand. Each must exit 2.
    for (const QStringList &args :
         {QStringList{QStringLiteral("firmware-upload")}, QStringList{QStringLiteral("firmware-upload"), "a.hex", "b.hex"},
          QStringList{QStringLiteral("firmware-upload"), "a.hex", "--settle"},
          QStringList{QStringLiteral("firmware-program"), "a.hex", "--program"},
          QStringList{QStringLiteral("firmware-version"), "x"}, QStringList{QStringLiteral("firmware-bootloader"), "x"}})
        EXPECT_EQ(ZefCtl(command(args)).exitCode, 2) << qPrintable(args.join(u' '));

    // No panel at the other end.
    rig.listener->close();
    run = ZefCtl(command({QStringLiteral("firmware-upload"), imageB(0x0201)}));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains(QStringLiteral("Ошибка чтения"))) << qPrintable(run.err);
}
