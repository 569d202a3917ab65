// The kill test: a full panel (14 meters, every archive full, hourly included) read by zefctl,
// killed with SIGKILL at ten random moments and started again each time, must end with exactly
// the table files of an undisturbed reading of the same panel: the same records once each, the
// same bookkeeping, both files open, no temporary copy left. (scripts/kill-test.sh does the same
// against the zef-panel-sim program, with any scenario and number of kills.)
#include "ZefCtlProcess.h"
#include "archives/ArchiveStore.h"
#include "sim/PanelSimulator.h"
#include "sim/Scenario.h"
#include "sim/TcpListener.h"
#include "support/SimRig.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

using namespace zef;

namespace {

using zef::test::CliRun;
using zef::test::ZefCtl;

QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Starts zefctl and kills it after `ms` milliseconds; true when it was still running then.
bool RunAndKill(const QStringList &args, int ms)
{
    QProcess process;
    process.setProgram(QStringLiteral(ZEF_BINARY_DIR "/src/cli/zefctl"));
    process.setArguments(args);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    bool killed = false;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, [&] {
        if (process.state() == QProcess::Running) {
            process.kill();  // SIGKILL
            killed = true;
        }
    });
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    process.start();
    loop.exec();
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(5000);
    }
    return killed;
}

} // namespace

TEST(KillTest, AFullPanelReadingKilledTenTimesEndsExactlyAsAnUndisturbedOne)
{
    const quint64 seed = 3;
    QString error;
    const auto scenario = sim::LoadScenario(QStringLiteral(ZEF_SOURCE_DIR "/sim/scenarios/full14.json"), seed, &error);
    ASSERT_TRUE(scenario) << qPrintable(error);
    test::SimRig rig{*scenario, seed, {.way = test::SimWay::Tcp}};
    sim::PanelSimulator &simulator = *rig.simulator;
    QTemporaryDir reference, home;
    const auto args = [&](const QString &folder) {
        return QStringList{"--home", folder, "--quiet"} + rig.zefctlArgs()
            + QStringList{"--timeout", "1000", "--wait-byte", "1", "read-archives", "--hourly"};
    };

    QElapsedTimer timer;
    timer.start();
    const CliRun undisturbed = ZefCtl(args(reference.path()));
    const qint64 fullMs = timer.elapsed();
    ASSERT_EQ(undisturbed.exitCode, 0) << qPrintable(undisturbed.err);

    // Ten kills at random moments of the reading (each run starts where the last one stopped,
    // so the moments are drawn from a tenth of a whole reading).
    const quint32 killSeed = QRandomGenerator::global()->generate();
    SCOPED_TRACE(testing::Message() << "kill moments from seed " << killSeed << ", a whole reading " << fullMs << " ms");
    QRandomGenerator random(killSeed);
    int hit = 0;
    QList<int> moments;
    for (int i = 0; i < 10; ++i) {
        const int ms = 30 + random.bounded(qMax<int>(1, int(fullMs / 10)));
        moments << ms;
        hit += RunAndKill(args(home.path()), ms) ? 1 : 0;
    }
    EXPECT_EQ(hit, 10) << "every kill came while the reading ran";
    const CliRun resumed = ZefCtl(args(home.path()));
    ASSERT_EQ(resumed.exitCode, 0) << qPrintable(resumed.err);

    const QString data = QDir(home.path()).filePath(QStringLiteral("data"));
    const QString refData = QDir(reference.path()).filePath(QStringLiteral("data"));
    EXPECT_EQ(ReadAll(QDir(data).filePath(kDataTableName)), ReadAll(QDir(refData).filePath(kDataTableName)))
        << "data.d";
    EXPECT_EQ(ReadAll(QDir(data).filePath(kVd5TableName)), ReadAll(QDir(refData).filePath(kVd5TableName)))
        << "vd5.d";
    ArchiveStore store;
    ASSERT_NO_THROW(store.Open(data));
    int inRings = 0;
    for (int cell = 0; cell < 14; ++cell)
        for (int kind = 1; kind <= 5; ++kind)
            inRings += simulator.memory().ring(cell, kind).count();
    EXPECT_EQ(store.T_data.RecordCount(), inRings);
    EXPECT_EQ(store.T_vd5.RecordCount(), 14);
    store.Close();
    // Beside the tables only the index of data.d, which is derived from it.
    EXPECT_EQ(QDir(data).entryList(QDir::Files | QDir::Hidden),
              (QStringList{QStringLiteral("data.d"), QStringLiteral("data.d.zix"), QStringLiteral("vd5.d")}))
        << "no temporary copy or lock is left";
}
