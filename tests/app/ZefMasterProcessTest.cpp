// The zef-master executable itself: its options and a start that cannot create data/.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// What one run of the executable left: its exit code (-1 after a crash or kill), whether it ended
// in time, and its two output streams.
struct ProcessRun {
    int exitCode = -1;
    bool finished = false;
    QString out;
    QString err;
};

// Runs the built program on Qt's offscreen platform, so no display is needed, and waits up to
// timeoutMs. A program still running then is killed and waited for, so no process outlives the
// call. The output is read after it has ended.
ProcessRun RunZefMaster(const QStringList &arguments, int timeoutMs = 20000)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(ZEF_MASTER_EXE), arguments);
    ProcessRun run;
    run.finished = process.waitForFinished(timeoutMs);
    if (!run.finished) {
        process.kill();
        process.waitForFinished();
    }
    // A crash or kill gives -1, so a test that expects 0 or 1 cannot pass on it.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

TEST(ZefMaster, VersionAndHelp)
{
    const ProcessRun version = RunZefMaster({QStringLiteral("--version")});
    ASSERT_TRUE(version.finished);
    EXPECT_EQ(version.exitCode, 0);
    // trimmed drops the line end after the version text.
    EXPECT_EQ(version.out.trimmed(), QStringLiteral("zef-master 1.14"));

    const ProcessRun help = RunZefMaster({QStringLiteral("--help")});
    ASSERT_TRUE(help.finished);
    EXPECT_EQ(help.exitCode, 0);
    // Russian throughout, Qt's own words of the parser included.
    EXPECT_TRUE(help.out.startsWith(QStringLiteral("Использование: zef-master [параметры]"))) << help.out.toStdString();
    EXPECT_TRUE(help.out.contains(QStringLiteral("Параметры:"))) << help.out.toStdString();
    EXPECT_TRUE(help.out.contains(QStringLiteral("--home <ПАПКА>"))) << help.out.toStdString();
    // None of the parser's English headings may be left in the help.
    EXPECT_FALSE(help.out.contains(QStringLiteral("Usage"))) << help.out.toStdString();
    EXPECT_FALSE(help.out.contains(QStringLiteral("Options"))) << help.out.toStdString();

    const ProcessRun wrong = RunZefMaster({QStringLiteral("--no-such-option")});
    ASSERT_TRUE(wrong.finished);
    EXPECT_NE(wrong.exitCode, 0);
    // An unknown option must end with a non-zero code and a Russian message naming the option
    // without its dashes.
    EXPECT_TRUE(wrong.err.contains(QStringLiteral("Неизвестный параметр «no-such-option»"))) << wrong.err.toStdString();
}

TEST(ZefMaster, ADataFolderThatCannotBeCreatedEndsTheStartWithAnError)
{
    QTemporaryDir home;
    // A plain file named data stands where the data folder must go, so creating that folder fails.
    QFile blocker(home.filePath(QStringLiteral("data")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const ProcessRun run = RunZefMaster({QStringLiteral("--home"), home.path()});
    ASSERT_TRUE(run.finished);
    EXPECT_NE(run.exitCode, 0);
    // The error names the folder that could not be created, and the start stops before zef.ini is
    // written.
    EXPECT_TRUE(run.err.contains(home.filePath(QStringLiteral("data")))) << run.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(home.filePath(QStringLiteral("zef.ini"))));
}

TEST(ZefMaster, StartsInAFreshHomeFolder)
{
    QTemporaryDir parent;
    // fresh does not exist yet, so the program must create it.
    const QString home = parent.filePath(QStringLiteral("fresh"));
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(ZEF_MASTER_EXE), {QStringLiteral("--home"), home});
    ASSERT_TRUE(process.waitForStarted());
    // The tables appear at start; the program keeps running until it is closed.
    const QString table = home + QStringLiteral("/data/data.d");
    // data.d reaching 194 bytes shows the tables were written; 30 s allows for a slow start.
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFileInfo(table).size() == 194; }, 30000));
    EXPECT_EQ(QFileInfo(table).size(), 194);
    // Still running after 300 ms, since it does not end by itself, so it is killed here.
    EXPECT_FALSE(process.waitForFinished(300));
    process.kill();
    process.waitForFinished();
}

// A second copy on the same program folder does not start half-working: it says which
// process holds the folder and ends; the first one keeps running.
TEST(ZefMaster, ASecondCopyOnTheSameFolderRefusesToStart)
{
    QTemporaryDir home;
    QProcess first;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    first.setProcessEnvironment(env);
    first.start(QStringLiteral(ZEF_MASTER_EXE), {QStringLiteral("--home"), home.path()});
    ASSERT_TRUE(first.waitForStarted());
    // The lock file the program takes in data/; its existence shows the first copy holds the
    // folder.
    const QString lock = home.filePath(QStringLiteral("data/store.lock"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(lock); }, 30000));

    // The second copy must end within RunZefMaster's default 20 s, with exit code 1.
    const ProcessRun second = RunZefMaster({QStringLiteral("--home"), home.path()});
    ASSERT_TRUE(second.finished);
    EXPECT_EQ(second.exitCode, 1);
    EXPECT_TRUE(second.err.contains(QStringLiteral("уже работает"))) << second.err.toStdString();
    // The message names the holder by program name and by the first copy's process id.
    EXPECT_TRUE(second.err.contains(QStringLiteral("zef-master, процесс %1").arg(first.processId())))
        << second.err.toStdString();
    EXPECT_EQ(first.state(), QProcess::Running);
    EXPECT_TRUE(QFileInfo::exists(lock));

    // kill ends the first copy without letting it remove store.lock, which is what makes the lock
    // stale.
    first.kill();
    first.waitForFinished();
    // A lock left by a process that is gone is stale: the next start takes the folder over.
    QProcess third;
    third.setProcessEnvironment(env);
    third.start(QStringLiteral(ZEF_MASTER_EXE), {QStringLiteral("--home"), home.path()});
    ASSERT_TRUE(third.waitForStarted());
    // The folder counts as taken when the lock file's info names the third copy's process id.
    const auto taken = [&] {
        qint64 pid = 0;
        QString host, app;
        return QLockFile(lock).getLockInfo(&pid, &host, &app) && pid == third.processId();
    };
    // Stops waiting as soon as the third copy holds the lock or has stopped running, so a failed
    // start shows up at once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return taken() || third.state() != QProcess::Running; }, 30000));
    EXPECT_TRUE(taken());
    third.kill();
    third.waitForFinished();
}

} // namespace

// The program beside a skin pack that cannot be registered says which pack it misses and ends
// with an error code; zef.ini keeps the skin it named.
TEST(ZefMaster, AMissingSkinPackEndsTheProgram)
{
    // Each case names a skin, the pack file that skin loads, and what to lay beside the copied
    // program under that name.
    struct Case {
        const char *what;
        int skin;
        const char *pack;       // the pack the skin needs
        QByteArray packContent;  // laid beside the program under that name; empty: none
    };
    // Skins 0 and 2 both need res_pc.rcc and skin 1 needs res_tab.rcc; the last case gives a file
    // of that name whose bytes are not a resource file.
    const Case cases[] = {
        {"missing, skin 0", 0, "res_pc.rcc", {}},
        {"missing, skin 2", 2, "res_pc.rcc", {}},
        {"missing, skin 1", 1, "res_tab.rcc", {}},
        {"not a resource file", 0, "res_pc.rcc", QByteArray("MZ\x90\x00 no resources here", 22)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir folder;
        const QString program = folder.filePath(QStringLiteral("zef-master"));
        // The program is copied into an empty folder, so no pack lies beside it unless the case
        // writes one.
        ASSERT_TRUE(QFile::copy(QStringLiteral(ZEF_MASTER_EXE), program));
        // An empty packContent means no pack file is written at all.
        if (!c.packContent.isEmpty()) {
            QFile pack(folder.filePath(QString::fromLatin1(c.pack)));
            ASSERT_TRUE(pack.open(QIODevice::WriteOnly));
            // pack is closed when it leaves scope at the end of the if, before the program starts.
            pack.write(c.packContent);
        }
        const QString home = folder.filePath(QStringLiteral("home"));
        ASSERT_TRUE(QDir().mkpath(home));
        QFile ini(home + QStringLiteral("/zef.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(QStringLiteral("[Skin]\r\nSkin=%1\r\n").arg(c.skin).toLatin1());
        ini.close();

        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process.setProcessEnvironment(env);
        process.start(program, {QStringLiteral("--home"), home});
        // The program must end on its own within 30 s, with a normal exit and code 1, not a crash.
        ASSERT_TRUE(process.waitForFinished(30000));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 1);
        const QString err = QString::fromUtf8(process.readAllStandardError());
        EXPECT_TRUE(err.contains(QStringLiteral("Файл ресурсов ") + QString::fromLatin1(c.pack) + QStringLiteral(" не найден")))
            << err.toStdString();
        // The same QFile is reopened for reading to check that the failed start left the Skin line
        // as written.
        ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
        EXPECT_TRUE(ini.readAll().contains(QStringLiteral("Skin=%1").arg(c.skin).toLatin1()));
    }
}
