// zefctl fleet: simulated panels read two at a time into homes of their own and pushed into a
// real PostgreSQL server; a dead panel is named and does not stop the others; a bad panels file
// is refused before anything is read.
#include "archives/ArchiveStore.h"
#include "base/IniDocument.h"
#include "cli/ZefCtlProcess.h"
#include "sim/PanelSimulator.h"
#include "support/PgServer.h"
#include "support/SimRig.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using namespace zef;
using zef::test::CliRun;
using zef::test::PgQuery;
using zef::test::PgServer;
using zef::test::ZefCtl;

namespace {

// A panel with one meter whose daily, monthly and event rings hold a few records.
sim::Scenario OneMeterPanel(quint32 serial)
{
    // Starting from the default scenario and clearing its meters leaves exactly one meter per
    // panel, so each home and each serial in the database can be checked on its own.
    sim::Scenario sc = sim::DefaultScenario(5);
    sc.meters.clear();
    sim::ScenarioMeter m;
    m.cell = 2;
    m.serial = serial;
    m.model = 1;
    m.version = 0x0113;
    // Of the five fills, only the second, third and fifth are given numbers; their second numbers,
    // 20, 5 and 12, add up to the 37 records that the fleet test expects in each home and in the
    // database.
    m.archives = {sim::ArchiveFill{}, sim::ArchiveFill{60, 20, 0}, sim::ArchiveFill{24, 5, 0}, sim::ArchiveFill{},
                  sim::ArchiveFill{40, 12, 0}};
    sc.meters << m;
    return sc;
}

// Rows of the home's store, by meter.
QMap<quint32, int> StoredRows(const QString &home)
{
    QMap<quint32, int> rows;
    ArchiveStore store;
    // The store is only scanned here and never written, so it is opened for queries and its data
    // table is set read-only before it opens.
    store.OpenForQueries(home + QStringLiteral("/data/"));
    store.T_data.ReadOnly = true;
    store.T_data.Open();
    // The serial is kept in the store as a signed 32-bit integer. Casting it back to quint32 gives
    // keys that compare equal to the serials used in the scenarios, such as 0x51001.
    store.T_data.ScanRows(DataVd5, [&](const FieldSpan *f) { ++rows[quint32(SpanToInteger('i', f[DataVd5]))]; });
    store.T_data.Close();
    return rows;
}

void WriteText(const QString &path, const QString &text)
{
    QFile f(path);
    // ASSERT_TRUE in a void helper returns only from this helper. The calling test goes on and
    // fails later, on the file's contents.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text.toUtf8());
}


// These global options go in front of the subcommand. The 400 timeout and the two tries keep the
// dead panel's failed reading short, so the run ends soon.
const QStringList kTiming{"--timeout", "400", "--wait-byte", "5", "--tries", "2"};

} // namespace

TEST(Fleet, ReadsLivePanelsIntoTheirHomesAndTheDatabaseDespiteADeadOne)
{
    PgServer pg;
    // Without a usable PostgreSQL server the test is skipped rather than failed.
    if (!pg.available())
        GTEST_SKIP() << qPrintable(pg.why());
    ASSERT_TRUE(pg.start()) << qPrintable(pg.why());
    // The password is passed through the environment because zefctl refuses a password written in
    // the --db address.
    qputenv("PGPASSWORD", PgServer::kPassword);

    // Serials 0x51001 and 0x52002 differ, so each panel's rows can be told apart by meter_serial.
    // One panel is reached over TCP and the other through the broker, so both link kinds are
    // covered.
    test::SimRig north{OneMeterPanel(0x51001), 5, {.way = test::SimWay::Tcp}};
    test::SimRig south{OneMeterPanel(0x52002), 6, {.way = test::SimWay::Broker}};
    quint16 deadPort = 0;
    {
        // The listener is destroyed when the block ends, so deadPort is a free local port that
        // refuses connections.
        QTcpServer probe;  // a port where nothing listens once it is closed
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        deadPort = probe.serverPort();
    }
    QTemporaryDir dir;
    const QString root = dir.filePath("homes");
    const QString panels = dir.filePath("panels.txt");
    WriteText(panels, QStringLiteral("# three boiler houses\n"
                                     "north tcp 127.0.0.1:%1\n"
                                     "dead  tcp 127.0.0.1:%2   # switched off\n"
                                     "south broker 127.0.0.1:%3 %4\n")
                          .arg(north.listener->port())
                          .arg(deadPort)
                          .arg(south.listener->port())
                          .arg(south.simulator->brokerId()));

    // With --jobs 2, two panels are read at once. The dead panel shares the run with the live ones
    // and must not hold them up or stop them.
    const CliRun run = ZefCtl(kTiming + QStringList{"fleet", "--panels", panels, "--root", root, "--jobs", "2", "--db",
                                                    pg.url()});
    // The variable is cleared as soon as the run ends, so later tests in this process start
    // without it.
    qunsetenv("PGPASSWORD");
    // Exit code 1 marks a run in which some panel failed. Exit code 2 is kept for refused input,
    // as the bad-file test shows.
    EXPECT_EQ(run.exitCode, 1) << qPrintable(run.err);
    const QStringList lines = run.out.split(u'\n', Qt::SkipEmptyParts);
    // One header line plus one row for each of the three panels gives 4 lines.
    ASSERT_EQ(lines.size(), 4) << qPrintable(run.out);
    EXPECT_EQ(lines[0], QStringLiteral("Панель\tПриборы\tНовые записи\tВ базу\tСекунды\tИтог"));
    PgQuery db(pg.socketConninfo());
    ASSERT_TRUE(db.ok()) << qPrintable(db.error());
    const QList<QPair<QString, quint32>> live = {{"north", 0x51001}, {"south", 0x52002}};
    for (const auto &[name, serial] : live) {
        SCOPED_TRACE(qPrintable(name));
        const QMap<quint32, int> stored = StoredRows(QDir(root).filePath(name));
        ASSERT_EQ(stored.keys(), QList<quint32>{serial});
        EXPECT_EQ(stored.value(serial), 20 + 5 + 12);
        // The row index comes from the file order: north is row 1 and south is row 3.
        const QStringList row = lines[name == QStringLiteral("north") ? 1 : 3].split(u'\t');
        ASSERT_EQ(row.size(), 6);
        EXPECT_EQ(row[0], name);
        EXPECT_EQ(row[1], QStringLiteral("1"));
        EXPECT_EQ(row[2], QStringLiteral("37"));
        EXPECT_EQ(row[3], QStringLiteral("37"));
        EXPECT_EQ(row[5], QStringLiteral("готово"));
        EXPECT_EQ(db.value("SELECT count(*) FROM archive_records WHERE meter_serial = " + QByteArray::number(serial)),
                  QStringLiteral("37"));
        EXPECT_TRUE(run.err.contains(name + QStringLiteral(": готово"))) << qPrintable(run.err);
        // The home keeps its panel's link in its own zef.ini.
        IniDocument ini;
        ASSERT_TRUE(ini.load(QDir(root).filePath(name + QStringLiteral("/zef.ini"))));
        const QString c = QStringLiteral("Connected");
        const test::SimRig &rig = name == QStringLiteral("north") ? north : south;
        // A home made for a TCP panel records link type 1 and its port under Port_IP. A broker
        // panel records type 2 and Port_Broker.
        EXPECT_EQ(ini.value(c, QStringLiteral("TypeConnected")), name == QStringLiteral("north") ? "1" : "2");
        EXPECT_EQ(ini.value(c, name == QStringLiteral("north") ? QStringLiteral("Port_IP") : QStringLiteral("Port_Broker")),
                  QString::number(rig.listener->port()));
    }
    const QStringList dead = lines[2].split(u'\t');
    ASSERT_EQ(dead.size(), 6);
    EXPECT_EQ(dead[0], QStringLiteral("dead"));
    // A dash in the database column means nothing was pushed for the panel that failed.
    EXPECT_EQ(dead[3], QStringLiteral("-"));
    EXPECT_TRUE(dead[5].startsWith(QStringLiteral("чтение не удалось"))) << qPrintable(dead[5]);
    EXPECT_TRUE(run.err.contains(QStringLiteral("dead: чтение не удалось"))) << qPrintable(run.err);
    // 74 = 2 × 37, one share from each live panel; the dead panel adds nothing.
    EXPECT_EQ(db.value("SELECT count(*) FROM archive_records"), QStringLiteral("74"));
}

TEST(Fleet, BadPanelsFileIsRefusedBeforeAnythingIsRead)
{
    QTemporaryDir dir;
    const QString root = dir.filePath("homes");
    const QString panels = dir.filePath("panels.txt");
    const QList<QPair<QString, QString>> cases = {
        {"a tcp 127.0.0.1:1\nb tcp 127.0.0.1:99999\n", "строка 2: "},
        {"# c\n\na tcp 127.0.0.1:1\na serial /dev/ttyS0 9600\n", "строка 4: панель a уже названа выше"},
        {"../up tcp 127.0.0.1:1\n", "строка 1: имя ../up не годится для папки"},
        {"a bluetooth 00:11\n", "строка 1: связь bluetooth неизвестна"},
    };
    for (const auto &[text, says] : cases) {
        WriteText(panels, text);
        const CliRun run = ZefCtl({"fleet", "--panels", panels, "--root", root});
        // Exit code 2 shows that the file was refused as bad input, not that a reading failed.
        EXPECT_EQ(run.exitCode, 2) << qPrintable(text);
        EXPECT_TRUE(run.err.contains(says)) << qPrintable(run.err);
        EXPECT_TRUE(run.out.isEmpty());
        // The root folder is never created, which shows the file is checked before any home is
        // made or any panel is read.
        EXPECT_FALSE(QDir(root).exists()) << "nothing read, no home made";
    }
}

TEST(Fleet, CtrlCStopsEveryWorkerAndWaitsForThem)
{
    // Panels that take the connection and never answer: each worker waits on its first answer.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    QList<QTcpSocket *> taken;
    // Each connection is kept open and never answered, so a worker stays blocked on its first
    // answer until it is stopped.
    QObject::connect(&silent, &QTcpServer::newConnection, [&] {
        while (QTcpSocket *s = silent.nextPendingConnection())
            taken << s;
    });
    QTemporaryDir dir;
    const QString panels = dir.filePath("panels.txt");
    // All three panels point at the same silent port. How many connections arrive shows how many
    // workers have started.
    WriteText(panels, QStringLiteral("a tcp 127.0.0.1:%1\nb tcp 127.0.0.1:%1\nc tcp 127.0.0.1:%1\n").arg(silent.serverPort()));
    QProcess fleet;
    fleet.setProgram(QStringLiteral(ZEF_BINARY_DIR "/src/cli/zefctl"));
    // The 30000 timeout is far longer than the waits below, so the workers are still waiting when
    // SIGINT arrives and do not time out first.
    fleet.setArguments({"--timeout", "30000", "fleet", "--panels", panels, "--root", dir.filePath("homes"), "--jobs", "2"});
    fleet.start();
    // Exactly two connections are expected because --jobs 2 lets only two workers run at once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return taken.size() == 2; }, 60000)) << qPrintable(QString::fromUtf8(fleet.readAllStandardError()));

    ::kill(pid_t(fleet.processId()), SIGINT);
    ASSERT_TRUE(QTest::qWaitFor([&] { return fleet.state() == QProcess::NotRunning; }, 20000));
    EXPECT_EQ(fleet.exitStatus(), QProcess::NormalExit);
    // 130 is the usual 128 + SIGINT(2) exit code for a run stopped by Ctrl+C, and the exit still
    // counts as a normal one.
    EXPECT_EQ(fleet.exitCode(), 130);
    // The workers ended before the fleet did: their connections are closed.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        // Each taken socket must leave the connected state, which shows that both workers closed
        // their links.
        for (QTcpSocket *s : taken)
            if (s->state() == QAbstractSocket::ConnectedState)
                return false;
        return true;
    }, 5000));
    EXPECT_EQ(taken.size(), 2) << "the third panel was never started";
    const QStringList lines = QString::fromUtf8(fleet.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    // The header is followed by the two stopped panels, marked "прервано", and the panel that
    // never started, marked "не считана".
    ASSERT_EQ(lines.size(), 4);
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("a\t")) && lines[1].endsWith(QStringLiteral("\tпрервано")))
        << qPrintable(lines[1]);
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("b\t")) && lines[2].endsWith(QStringLiteral("\tпрервано")))
        << qPrintable(lines[2]);
    EXPECT_TRUE(lines[3].startsWith(QStringLiteral("c\t")) && lines[3].endsWith(QStringLiteral("\tне считана")))
        << qPrintable(lines[3]);
    // The taken sockets are deleted here, while the server that handed them out still exists.
    qDeleteAll(taken);
}
