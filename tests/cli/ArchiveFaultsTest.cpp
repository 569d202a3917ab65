// Archives read by zefctl when things go wrong: pages that always come short, a panel that goes
// silent, a full disk, a read-only or damaged store, a lock left by a power cut, bad arguments.
// After each disturbance the next reading must end with exactly the files of an undisturbed one.
#include "ZefCtlProcess.h"
#include "archives/ArchiveReader.h"
#include "archives/ArchiveStore.h"
#include "sim/PanelSimulator.h"
#include "sim/TcpListener.h"
#include "support/SimRig.h"
#include "store/TStoreDatabase.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <csignal>

#include <sys/stat.h>

using namespace zef;

namespace {

using zef::test::CliRun;
using zef::test::ZefCtl;

// Two meters with a few hundred records, so a reading takes many pages.
sim::Scenario TwoMeters()
{
    sim::Scenario sc = sim::DefaultScenario(17);
    sc.firmware = 0x0200;
    sc.meters.clear();
    sim::ScenarioMeter a;
    a.cell = 0;
    a.serial = 0x31111;
    a.model = 1;
    a.version = 0x0113;
    a.archives = {sim::ArchiveFill{200, 200, 37}, sim::ArchiveFill{100, 90, 0}, sim::ArchiveFill{40, 13, 0},
                  sim::ArchiveFill{10, 10, 4}, sim::ArchiveFill{300, 150, 0}};
    sim::ScenarioMeter b = a;
    b.cell = 4;
    b.serial = 0x42222;
    b.model = 2;
    b.archives = {sim::ArchiveFill{100, 60, 0}, sim::ArchiveFill{60, 60, 11}, sim::ArchiveFill{}, sim::ArchiveFill{10, 3, 0},
                  sim::ArchiveFill{200, 70, 0}};
    sc.meters << a << b;
    return sc;
}

// A file that is missing or cannot be opened reads as an empty array, so two missing files compare
// equal; expectExact also checks the folder's file list, which catches a missing table.
QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Runs zefctl under /bin/sh with a limit on the size of the files it writes (512-byte blocks),
// as a disk that fills up; the signal that would end it is ignored, so writes fail instead.
CliRun ZefCtlWithFileLimit(int blocks, const QStringList &args)
{
    // Each argument is wrapped in single quotes, and every embedded quote becomes '\'' (close the
    // quote, add an escaped quote, reopen it), so sh passes it through unchanged: it's becomes
    // 'it'\''s'.
    QStringList quoted;
    for (const QString &a : args)
        quoted << u'\'' + QString(a).replace(u'\'', QStringLiteral("'\\''")) + u'\'';
    // trap '' XFSZ ignores the signal sent when a write passes the ulimit -f size, so the write
    // fails with "File too large" instead of killing zefctl. exec replaces the shell, so the exit
    // code and output are zefctl's own.
    return test::RunProgram(QStringLiteral("/bin/sh"),
                      {QStringLiteral("-c"), QStringLiteral("trap '' XFSZ; ulimit -f %1; exec '%2' %3")
                                                 .arg(blocks)
                                                 .arg(QStringLiteral(ZEF_BINARY_DIR "/src/cli/zefctl"), quoted.join(u' '))});
}

// Each test gets a fresh simulator and two empty folders. SetUp fills `reference` before the test
// adds any fault, so every later reading from `home` is compared against one undisturbed result
// from the same panel.
class ArchiveFaults : public ::testing::Test {
protected:
    // The designated initializer connects zefctl to the simulator over TCP.
    test::SimRig rig{TwoMeters(), 17, {.way = test::SimWay::Tcp}};
    sim::PanelSimulator &simulator = *rig.simulator;
    QTemporaryDir reference;  // an undisturbed reading
    QTemporaryDir home;       // the disturbed one

    // This reading already sends requests to the simulator, which is why tests that count requests
    // or answers take a baseline first.
    void SetUp() override
    {
        const CliRun run = ZefCtl(link(reference.path()) + QStringList{"read-archives", "--hourly"});
        ASSERT_EQ(run.exitCode, 0) << qPrintable(run.err);
    }

    QStringList link(const QString &folder) const
    {
        // --tries 2 is the figure the short-pages test uses for its request bound;
        // rig.zefctlArgs() points the link at this rig's simulator.
        return QStringList{"--home", folder, "--timeout", "300", "--wait-byte", "2", "--tries", "2"} + rig.zefctlArgs();
    }
    // The table path is `<folder>/data/<table>`, with the main table by default.
    QString data(const QString &folder, const QString &table = kDataTableName) const
    {
        return QDir(folder).filePath(QStringLiteral("data/") + table);
    }
    // The store of `home` is exactly that of the undisturbed reading, both tables open, and no
    // temporary copy is left.
    void expectExact()
    {
        // The files are compared byte for byte, so the order of records and any padding must match
        // the reference as well.
        EXPECT_EQ(ReadAll(data(home.path())), ReadAll(data(reference.path()))) << "data.d";
        EXPECT_EQ(ReadAll(data(home.path(), kVd5TableName)), ReadAll(data(reference.path(), kVd5TableName)))
            << "vd5.d";
        // Open reports a broken store by throwing, which EXPECT_NO_THROW turns into a test
        // failure.
        ArchiveStore store;
        EXPECT_NO_THROW(store.Open(QDir(home.path()).filePath(QStringLiteral("data"))));
        store.Close();
        // Beside the tables only the index of data.d, which is derived from it.
        EXPECT_EQ(QDir(QDir(home.path()).filePath(QStringLiteral("data"))).entryList(QDir::Files | QDir::Hidden),
                  (QStringList{QStringLiteral("data.d"), QStringLiteral("data.d.zix"), QStringLiteral("vd5.d")}));
    }
    // Extra options go after --hourly, for example to limit the reading to certain cells.
    CliRun readAll(QStringList extra = {})
    {
        return ZefCtl(link(home.path()) + QStringList{"read-archives", "--hourly"} + extra);
    }
};

} // namespace

TEST_F(ArchiveFaults, PagesThatAlwaysComeShortEndTheRunAfterABoundedNumberOfTries)
{
    sim::Faults f;
    f.shortPages = true;
    simulator.setFaults(f);
    // SetUp's reading already counted requests, so only the difference from here on is measured.
    const quint64 before = simulator.requestCount();
    const CliRun run = readAll();
    EXPECT_EQ(run.exitCode, 1) << qPrintable(run.err);
    // Each of the nine archives: its first page asked --tries (2) times, each exchange tried
    // twice; the meter list and the two cells besides.
    EXPECT_LE(simulator.requestCount() - before, quint64(9 * 2 * 2 + 20));
    // Each row is name, record count and status, separated by tabs; a count of 0 means no page of
    // that meter was ever accepted.
    EXPECT_TRUE(run.out.contains(QStringLiteral("VD5-031111\t0\tОшибка связи"))) << qPrintable(run.out);
    EXPECT_TRUE(run.out.contains(QStringLiteral("GN5-042222\t0\tОшибка связи"))) << qPrintable(run.out);
    EXPECT_TRUE(run.err.contains(QStringLiteral("Ошибка связи: архивы считаны не полностью (VD5-031111, GN5-042222)")))
        << qPrintable(run.err);
    EXPECT_FALSE(run.err.contains(kReadDoneText));

    // With the faults cleared, the same home must end up equal to the reference. The failed run's
    // partial state must therefore neither block the next reading nor leave extra records.
    simulator.setFaults({});
    EXPECT_EQ(readAll().exitCode, 0);
    expectExact();
}

TEST_F(ArchiveFaults, APanelThatGoesSilentFailsTheRowsAndTheNextReadingCompletesExactly)
{
    sim::Faults f;
    // The limit counts answers in absolute terms, so it is set 12 past those already given,
    // including SetUp's.
    f.silentAfter = int(simulator.answerCount()) + 12;  // the list, a cell and some pages
    simulator.setFaults(f);
    const CliRun run = readAll();
    EXPECT_EQ(run.exitCode, 1);
    const QStringList out = run.out.split(u'\n', Qt::SkipEmptyParts);
    // The first of the three lines is not checked here; the other two are the two meters' rows.
    ASSERT_EQ(out.size(), 3) << qPrintable(run.out);
    EXPECT_TRUE(out[1].startsWith(QStringLiteral("VD5-031111\t"))) << qPrintable(out[1]);
    EXPECT_TRUE(out[1].endsWith(QStringLiteral("\tОшибка связи")));
    // Some VD5 pages arrived before the silence, so its count is above zero even though the row
    // failed.
    EXPECT_GT(out[1].section(u'\t', 1, 1).toInt(), 0);
    EXPECT_EQ(out[2], QStringLiteral("GN5-042222\t0\tОшибка связи"));
    // The failure is named once, and the reading never says it completed.
    EXPECT_EQ(run.err.count(QStringLiteral("Ошибка связи: архивы считаны не полностью")), 1) << qPrintable(run.err);
    EXPECT_FALSE(run.err.contains(kReadDoneText)) << qPrintable(run.err);

    simulator.setFaults({});
    const CliRun again = readAll();
    EXPECT_EQ(again.exitCode, 0) << qPrintable(again.err);
    expectExact();
}

TEST_F(ArchiveFaults, AFullDiskIsReportedOnceAndTheNextReadingCompletesExactly)
{
    // The disk fills up when data.d has grown to about half its final size.
    const int blocks = int(QFileInfo(data(reference.path())).size() / 2 / 512);
    const CliRun full = ZefCtlWithFileLimit(blocks, link(home.path()) + QStringList{"read-archives", "--hourly"});
    EXPECT_EQ(full.exitCode, 1) << qPrintable(full.err);
    // Exactly one "File too large" is expected, so later writes that also fail must not repeat the
    // message.
    EXPECT_EQ(full.err.count(QStringLiteral("File too large")), 1) << qPrintable(full.err);
    EXPECT_FALSE(full.err.contains(kReadDoneText)) << qPrintable(full.err);
    EXPECT_TRUE(full.out.contains(QStringLiteral("Ошибка записи"))) << qPrintable(full.out);
    EXPECT_GT(QFileInfo(data(home.path())).size(), 194);

    // This run has no size limit and reuses the same home, starting from whatever the full-disk
    // run left.
    const CliRun again = readAll();
    EXPECT_EQ(again.exitCode, 0) << qPrintable(again.err);
    expectExact();
}

TEST_F(ArchiveFaults, AReadOnlyStoreIsSaidSoAndLeftAsItIs)
{
    // Reading cell 0 alone first creates the store, so there is a file to make read-only.
    ASSERT_EQ(readAll({"--cells", "0"}).exitCode, 0);
    const QString file = data(home.path());
    const QByteArray before = ReadAll(file);
    // The inode is recorded so that a new file renamed over the old path would show up as a
    // different inode.
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0);
    ASSERT_TRUE(QFile::setPermissions(file, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    // New records on the panel give the reading something to write. The request count must still
    // stay unchanged, so the refusal has to come before any exchange.
    simulator.advanceArchives(2);
    const quint64 requests = simulator.requestCount();
    const CliRun run = readAll();
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains(QStringLiteral("Архивы не могут быть записаны"))) << qPrintable(run.err);
    EXPECT_TRUE(run.err.contains(QStringLiteral("защищен от записи"))) << qPrintable(run.err);
    EXPECT_EQ(simulator.requestCount(), requests) << "the panel is not asked";
    struct stat after;
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &after), 0);
    EXPECT_EQ(after.st_ino, st.st_ino) << "not replaced through a rename";
    EXPECT_EQ(ReadAll(file), before);
}

TEST_F(ArchiveFaults, ALoweredRecordCountIsDamageThatIsShownAndNeverWritten)
{
    ASSERT_EQ(readAll().exitCode, 0);
    QByteArray file = ReadAll(data(home.path()));
    // The four bytes from offset 5 become 10, 0, 0, 0; the count that show later prints confirms
    // the file is read as declaring 10 records.
    file[5] = 10;  // the record count
    file[6] = file[7] = file[8] = 0;
    QFile f(data(home.path()));
    // Truncating and rewriting the whole buffer keeps the file's length; only the count changes.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(file);
    f.close();

    // show prints what the count declares and says the file is damaged.
    CliRun run = ZefCtl({"--home", home.path(), "show", "31111", "1", "01.01.2000", "31.12.2060"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains(QStringLiteral("поврежден"))) << qPrintable(run.err);
    // One line before the records and then exactly the 10 the count declares.
    EXPECT_EQ(run.out.split(u'\n', Qt::SkipEmptyParts).size(), 1 + 10);

    // A reading refuses to write to it, before asking the panel; the file keeps its size.
    simulator.advanceArchives(1);
    run = readAll();
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains(QStringLiteral("поврежден"))) << qPrintable(run.err);
    // The whole file must still equal the damaged buffer, so nothing was appended or repaired.
    EXPECT_EQ(ReadAll(data(home.path())), file);
}

TEST_F(ArchiveFaults, ALockLeftEmptyOrGarbledIsTakenOver)
{
    const QString lock = QDir(home.path()).filePath(QStringLiteral("data/") + TStoreDatabase::LockFileName());
    QDir().mkpath(QFileInfo(lock).absolutePath());
    // Both an empty lock and one holding non-text bytes must be taken over, each by a full
    // reading.
    for (const QByteArray &contents : {QByteArray(), QByteArray("\xff\xfe garbage \x01")}) {
        QFile f(lock);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(contents);
        f.flush();
        // The modification time is set 600 seconds back, as a lock left by an earlier run would
        // be.
        ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(-600), QFileDevice::FileModificationTime));
        f.close();
        const CliRun run = readAll();
        EXPECT_EQ(run.exitCode, 0) << qPrintable(run.err);
        // A successful reading removes its lock, so none is left for the next run.
        EXPECT_FALSE(QFileInfo::exists(lock));
    }
    // The second reading runs over data that is already complete and must add nothing.
    expectExact();
}

TEST_F(ArchiveFaults, AFailedListReadLabelsRowsByTheirCells)
{
    // With this function silent, the rows cannot be labelled by their meters; each must instead be
    // labelled by the cell it was asked for.
    simulator.setFunctionMuted(3, true);
    const CliRun run = ZefCtl(link(home.path()) + QStringList{"read-archives", "--cells", "0,4"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_FALSE(run.err.contains(QStringLiteral("000000"))) << qPrintable(run.err);
    EXPECT_FALSE(run.out.contains(QStringLiteral("000000"))) << qPrintable(run.out);
    EXPECT_TRUE(run.out.contains(QStringLiteral("ячейка 0\t0\tОшибка связи"))) << qPrintable(run.out);
    EXPECT_TRUE(run.out.contains(QStringLiteral("ячейка 4\t0\tОшибка связи"))) << qPrintable(run.out);
}

// These calls are checked without a simulator. Each must be refused with exit code 2, a message
// prefixed with "zefctl <command>: ", and the usage line.
TEST(ArchiveCommandUsage, ErrorsSayWhatWasWrong)
{
    QTemporaryDir home;
    const struct {
        QStringList args;
        QString says;
    } cases[] = {
        {{"read-archives", "--cells", "14"}, QStringLiteral("--cells 14:")},
        {{"read-archives", "--cells", "3-1"}, QStringLiteral("--cells 3-1:")},
        {{"read-archives", "--bogus"}, QStringLiteral("неизвестный параметр --bogus")},
        {{"read-archives", "extra"}, QStringLiteral("лишний аргумент extra")},
        {{"read-archives", "--hourly=1"}, QStringLiteral("--hourly не принимает значения")},
        {{"clear-archives"}, QStringLiteral("нужен --cells")},
        {{"export", "--dir"}, QStringLiteral("--dir: не указана папка")},
        {{"show", "12345", "6", "01.01.2024", "02.01.2024"}, QStringLiteral("вид архива 6:")},
        {{"show", "12G45", "1", "01.01.2024", "02.01.2024"}, QStringLiteral("номер прибора 12G45:")},
        {{"show", "12345", "1", "31.02.2024", "02.03.2024"}, QStringLiteral("31.02.2024: нет такой даты")},
        {{"show", "12345", "1", "01.01.2024", "1.13.2024"}, QStringLiteral("1.13.2024: нет такой даты")},
        {{"show", "12345", "1", "01.01.2024"}, QStringLiteral("нужны четыре аргумента")},
    };
    for (const auto &c : cases) {
        const CliRun run = ZefCtl(QStringList{"--home", home.path()} + c.args);
        EXPECT_EQ(run.exitCode, 2) << qPrintable(c.args.join(u' '));
        const QString command = c.args.first();
        // The first argument names the command, so for example the sixth case must print "zefctl
        // clear-archives: нужен --cells".
        EXPECT_TRUE(run.err.contains(QStringLiteral("zefctl %1: %2").arg(command, c.says)))
            << qPrintable(c.args.join(u' ') + QStringLiteral(" -> ") + run.err);
        EXPECT_TRUE(run.err.contains(QStringLiteral("Использование: zefctl"))) << qPrintable(run.err);
    }
}

TEST_F(ArchiveFaults, CtrlCInterruptsTheReadingWhichSaysSoAndTheNextCompletesIt)
{
    // A slow line, so that the reading is still on its first meter when Ctrl-C comes.
    sim::Faults slow;
    // Every answer is delayed 20 ms, which keeps the reading on its first meter long enough to be
    // interrupted.
    slow.delayMs = 20;
    simulator.setFaults(slow);
    QProcess process;
    process.setProgram(QStringLiteral(ZEF_BINARY_DIR "/src/cli/zefctl"));
    process.setArguments(link(home.path()) + QStringList{"read-archives", "--hourly"});
    QString err;
    // Standard error is collected as it arrives, because the wait below has to see the first
    // meter's progress line before the signal is sent.
    QObject::connect(&process, &QProcess::readyReadStandardError,
                     [&] { err += QString::fromUtf8(process.readAllStandardError()); });
    process.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return err.contains(QStringLiteral("VD5-031111: Чтение")); }, 30000))
        << qPrintable(err);
    ::kill(pid_t(process.processId()), SIGINT);
    ASSERT_TRUE(QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 30000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    // NormalExit with code 130 (128 + SIGINT's number 2) means zefctl caught the signal and exited
    // itself rather than being killed.
    EXPECT_EQ(process.exitCode(), 130);
    // Output that was still buffered when the process ended is added here, so the interruption
    // message is not missed.
    err += QString::fromUtf8(process.readAllStandardError());
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    EXPECT_TRUE(err.contains(QStringLiteral("Чтение архивов прервано"))) << qPrintable(err);
    // The interrupted row keeps the count already read and the status "Прервано".
    EXPECT_TRUE(out.contains(QRegularExpression(QStringLiteral("VD5-031111\\t\\d+\\tПрервано")))) << qPrintable(out);
    EXPECT_FALSE(out.contains(QStringLiteral("Выполнено"))) << qPrintable(out);

    simulator.setFaults({});
    const CliRun again = readAll();
    EXPECT_EQ(again.exitCode, 0) << qPrintable(again.err);
    expectExact();
}
