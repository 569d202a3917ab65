// zefctl push against a real PostgreSQL server: a second push adds nothing, values and times
// arrive exactly, a push cut off midway leaves whole batches and the next one completes it,
// and the password never shows.
#include "archives/ArchiveStore.h"
#include "cli/ZefCtlProcess.h"
#include "fleet/PgConnection.h"
#include "fleet/PushAfterReading.h"
#include "fleet/PushRow.h"
#include "fleet/PushSchema.h"
#include "store/StoreDateTime.h"
#include "support/PgServer.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <csignal>
#include <cstring>
#include <limits>
#include <memory>

using namespace zef;
using zef::test::CliRun;
using zef::test::PgQuery;
using zef::test::PgServer;
using zef::test::ZefCtl;

namespace {

struct StoreRow {
    quint32 serial;
    int kind;
    QDateTime at;  // wall clock of the panel
    qint64 flags;
    std::array<double, 14> values;
};

// Writes the rows into the home's store (made if missing).
void WriteStore(const QString &home, const QList<StoreRow> &rows)
{
    const QString data = home + QStringLiteral("/data/");
    QString error;
    ASSERT_TRUE(EnsureArchiveTables(data, &error)) << qPrintable(error);
    ArchiveStore store;
    store.Open(data);
    for (const StoreRow &r : rows) {
        store.T_data.Append();
        store.T_data.SetInteger(DataVd5, qint32(r.serial));
        store.T_data.SetInteger(DataNarch, r.kind);
        store.T_data.SetDateTime(DataDate, r.at);
        store.T_data.SetInteger(DataFlags, r.flags);
        for (int i = 0; i < kValueCount; ++i)
            store.T_data.SetFloat(DataD1 + i, r.values[size_t(i)]);
        store.T_data.Post();
    }
    store.T_data.Flush();
    store.Close();
}

QDateTime Wall(int y, int mo, int d, int h, int mi, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
}

// `count` ordinary records of a few meters and kinds, one an hour.
QList<StoreRow> ManyRows(int count)
{
    QList<StoreRow> rows;
    for (int i = 0; i < count; ++i) {
        StoreRow r{0x100u + quint32(i % 3), 1 + i % 4, Wall(2025, 1, 1, 0, 0).addSecs(3600LL * i), i % 5, {}};
        for (int v = 0; v < 14; ++v)
            r.values[size_t(v)] = i * 0.25 + v;
        rows << r;
    }
    return rows;
}

bool SameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}


class Push : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!pg.available())
            GTEST_SKIP() << qPrintable(pg.why());
        ASSERT_TRUE(pg.start()) << qPrintable(pg.why());
        qputenv("PGPASSWORD", PgServer::kPassword);
    }
    void TearDown() override { qunsetenv("PGPASSWORD"); }

    PgServer pg;
    QTemporaryDir home;
};

} // namespace

TEST_F(Push, SecondPushAddsNothingAndValuesAndTimesArriveExactly)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    StoreRow odd{0xFFFFFF01u, 1, Wall(2024, 3, 31, 2, 30), 0x0105,
                 {nan, -0.0, inf, -inf, 1e-300, 0.1, 123456.789, std::numeric_limits<double>::max(),
                  4.9406564584124654e-324, -1.5, 0.0, 1.0 / 3.0, 9007199254740993.0, 42.0}};
    StoreRow same = odd;  // the store counts it as the same record: 0 and -0 are one value
    same.values[1] = 0.0;
    same.values[0] = -std::numeric_limits<double>::quiet_NaN();  // and so are all NaNs
    QList<StoreRow> rows = ManyRows(40);
    rows << odd << same;
    rows << StoreRow{0x200u, 5, Wall(1999, 12, 31, 23, 59, 59), 17, {}};
    WriteStore(home.path(), rows);
    const qsizetype distinct = rows.size() - 1;
    // The values as the store holds them (it keeps a zero as an empty field, so -0 comes back
    // as 0; a NaN and the infinities it keeps).
    std::array<double, 14> stored{};
    {
        ArchiveStore store;
        store.OpenForQueries(home.path() + QStringLiteral("/data/"));
        store.T_data.ReadOnly = true;
        store.T_data.Open();
        bool first = true;
        store.T_data.ScanRows(DataD1 + 13, [&](const FieldSpan *f) {
            const PushRow row = PushRowFromFields(f);
            if (row.meterSerial == odd.serial && first) {
                stored = row.values;
                first = false;
            }
        });
    }
    ASSERT_TRUE(std::isnan(stored[0]));
    ASSERT_TRUE(std::isinf(stored[2]) && std::isinf(stored[3]));

    // Local time of the pushing machine and of the session must not shift the panel's time.
    qputenv("PGTZ", "Asia/Vladivostok");
    CliRun run = ZefCtl({"--home", home.path(), "push", "--db", pg.url(), "--batch", "7"});
    qunsetenv("PGTZ");
    ASSERT_EQ(run.exitCode, 0) << qPrintable(run.err);
    EXPECT_EQ(run.out, QStringLiteral("Отправлено\tДобавлено\tУже были\n%1\t%2\t1\n").arg(rows.size()).arg(distinct));
    EXPECT_TRUE(run.err.contains(QStringLiteral("postgresql://zef@127.0.0.1"))) << qPrintable(run.err);

    run = ZefCtl({"--home", home.path(), "push", "--db", pg.url()});
    ASSERT_EQ(run.exitCode, 0) << qPrintable(run.err);
    EXPECT_EQ(run.out, QStringLiteral("Отправлено\tДобавлено\tУже были\n%1\t0\t%1\n").arg(rows.size()));
    EXPECT_TRUE(run.err.contains(QStringLiteral("Все %1 записей уже были в базе").arg(rows.size()))) << qPrintable(run.err);
    // Without COPY the same.
    run = ZefCtl({"--home", home.path(), "--quiet", "push", "--db", pg.url(), "--no-copy", "--batch", "5"});
    ASSERT_EQ(run.exitCode, 0) << qPrintable(run.err);
    EXPECT_EQ(run.out, QStringLiteral("Отправлено\tДобавлено\tУже были\n%1\t0\t%1\n").arg(rows.size()));

    PgQuery db(pg.socketConninfo());
    ASSERT_TRUE(db.ok()) << qPrintable(db.error());
    EXPECT_EQ(db.value("SELECT count(*) FROM archive_records"), QString::number(distinct));
    EXPECT_EQ(db.value("SELECT version FROM zef_schema"), QString::number(kPushSchemaVersion));
    EXPECT_EQ(db.value("SELECT count(*) FROM archive_meters WHERE last_pushed IS NOT NULL AND panel_serial IS NULL"),
              QStringLiteral("5"));

    QByteArray select = "SELECT to_char(at, 'DD.MM.YYYY HH24:MI:SS.MS'), flags, panel_serial";
    for (int i = 1; i <= 14; ++i)
        select += ", d" + QByteArray::number(i);
    const QList<QStringList> odds = db.rows(select + " FROM archive_records WHERE meter_serial = 4294967041");
    ASSERT_EQ(odds.size(), 1);
    const QStringList &got = odds[0];
    EXPECT_EQ(got[0], QStringLiteral("31.03.2024 02:30:00.000"));
    EXPECT_EQ(got[1], QStringLiteral("261"));
    EXPECT_TRUE(got[2].isNull());
    for (int i = 0; i < 14; ++i) {
        const double back = std::strtod(got[3 + i].toUtf8().constData(), nullptr);
        EXPECT_TRUE(SameBits(back, stored[size_t(i)])) << "d" << i + 1 << " " << qPrintable(got[3 + i]);
    }
    EXPECT_EQ(db.value("SELECT to_char(at, 'DD.MM.YYYY HH24:MI:SS') FROM archive_records WHERE kind = 5"),
              QStringLiteral("31.12.1999 23:59:59"));
}

// A push of 600 records in batches of 100 held after its first batch: a transaction of
// another client holds the key of the second batch's first record, so the push commits its
// first batch and then waits on that key.
class HeldPush : public Push {
protected:
    static constexpr int kBatch = 100;

    void SetUp() override
    {
        Push::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        rows = ManyRows(600);
        WriteStore(home.path(), rows);
        ASSERT_TRUE(holder.connect(QString::fromUtf8(pg.socketConninfo()))) << qPrintable(holder.error());
        QString error;
        ASSERT_TRUE(EnsurePushSchema(holder, &error)) << qPrintable(error);
        const StoreRow &r = rows[kBatch];
        PushRow held{r.serial, r.kind, DateTimeToStoreMs(r.at), r.flags, r.values};
        QByteArray tuple;
        AppendValuesTuple(tuple, held, std::nullopt);
        ASSERT_TRUE(holder.exec("BEGIN"));
        ASSERT_TRUE(holder.exec("INSERT INTO archive_records (" + PushColumnList() + ") VALUES " + tuple))
            << qPrintable(holder.error());

        watch = std::make_unique<PgQuery>(pg.socketConninfo());
        push.setProgram(QStringLiteral(ZEF_BINARY_DIR "/src/cli/zefctl"));
        push.setArguments({"--home", home.path(), "push", "--db", pg.url(), "--batch", QString::number(kBatch)});
        push.start();
        ASSERT_TRUE(QTest::qWaitFor([&] { return watch->value("SELECT count(*) FROM archive_records") == QStringLiteral("100"); }, 60000))
            << qPrintable(QString::fromUtf8(push.readAllStandardError()));
        ASSERT_TRUE(QTest::qWaitFor([&] {
            return watch->value("SELECT count(*) FROM pg_stat_activity WHERE wait_event_type = 'Lock'")
                == QStringLiteral("1");
        }, 60000));
    }
    void TearDown() override
    {
        if (push.state() != QProcess::NotRunning) {
            push.kill();
            push.waitForFinished(5000);
        }
        Push::TearDown();
    }
    // After the held push ended: a push of the whole store again adds the rest, each record once.
    void pushAgainCompletes()
    {
        const CliRun again = ZefCtl({"--home", home.path(), "push", "--db", pg.url(), "--batch", QString::number(kBatch)});
        ASSERT_EQ(again.exitCode, 0) << qPrintable(again.err);
        EXPECT_EQ(again.out, QStringLiteral("Отправлено\tДобавлено\tУже были\n600\t500\t100\n")) << qPrintable(again.out);
        PgQuery db(pg.socketConninfo());
        EXPECT_EQ(db.value("SELECT count(*) FROM archive_records"), QStringLiteral("600"));
        EXPECT_EQ(db.value("SELECT count(*) FROM (SELECT DISTINCT meter_serial, kind, at, flags FROM archive_records) k"),
                  QStringLiteral("600"));
    }

    QList<StoreRow> rows;
    PgConnection holder;
    QProcess push;
    std::unique_ptr<PgQuery> watch;
};

TEST_F(HeldPush, CutOffMidwayKeepsWholeBatchesAndTheNextPushCompletesIt)
{
    ASSERT_TRUE(pg.stop()) << qPrintable(pg.why());
    ASSERT_TRUE(QTest::qWaitFor([&] { return push.state() == QProcess::NotRunning; }, 60000));
    EXPECT_EQ(push.exitCode(), 1);
    const QString err = QString::fromUtf8(push.readAllStandardError());
    EXPECT_TRUE(err.contains(QStringLiteral("Отправка не закончена: Отправлено записей: 100, добавлено: 100, уже были в "
                                            "базе: 0 из 600")))
        << qPrintable(err);
    EXPECT_EQ(QString::fromUtf8(push.readAllStandardOutput()),
              QStringLiteral("Отправлено\tДобавлено\tУже были\n100\t100\t0\n"));

    ASSERT_TRUE(pg.start()) << qPrintable(pg.why());
    pushAgainCompletes();
}

TEST_F(HeldPush, CtrlCStopsAtOnceWithTheBatchUnderWayRolledBack)
{
    // The other client keeps its key: the push does not wait for it, it stops.
    ::kill(pid_t(push.processId()), SIGINT);
    ASSERT_TRUE(QTest::qWaitFor([&] { return push.state() == QProcess::NotRunning; }, 20000));
    EXPECT_EQ(push.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(push.exitCode(), 130);
    const QString err = QString::fromUtf8(push.readAllStandardError());
    EXPECT_TRUE(err.contains(QStringLiteral("Отправка прервана: Отправлено записей: 100, добавлено: 100, уже были в "
                                            "базе: 0 из 600")))
        << qPrintable(err);
    EXPECT_EQ(watch->value("SELECT count(*) FROM archive_records"), QStringLiteral("100"));
    EXPECT_EQ(watch->value("SELECT count(*) FROM pg_stat_activity WHERE wait_event_type = 'Lock'"), QStringLiteral("0"));
    ASSERT_TRUE(holder.exec("ROLLBACK"));
    pushAgainCompletes();
}

TEST_F(Push, PasswordComesFromTheEnvironmentAndNeverShows)
{
    WriteStore(home.path(), ManyRows(3));
    // On the command line it is refused, and not echoed.
    QString withPassword = pg.url();
    withPassword.replace(QStringLiteral("zef@"), QStringLiteral("zef:%1@").arg(QLatin1String(PgServer::kPassword)));
    const QList<QStringList> commands = {
        {"push", "--db", withPassword},
        {"fleet", "--db", withPassword, "--panels", "/dev/null", "--root", home.filePath("fleet")},
    };
    for (const QStringList &command : commands) {
        const CliRun run = ZefCtl(QStringList{"--home", home.path()} + command);
        EXPECT_EQ(run.exitCode, 2) << qPrintable(command.first());
        EXPECT_TRUE(run.err.contains(QStringLiteral("PGPASSWORD"))) << qPrintable(run.err);
        EXPECT_FALSE((run.out + run.err).contains(QLatin1String(PgServer::kPassword)));
    }
    // Without PGPASSWORD and without a password file the server refuses; libpq says why.
    qunsetenv("PGPASSWORD");
    const QString pgpassPath = home.filePath(".pgpass");
    qputenv("PGPASSFILE", pgpassPath.toUtf8());
    CliRun run = ZefCtl({"--home", home.path(), "push", "--db", pg.url()});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains(QStringLiteral("Нет соединения с базой данных: "))) << qPrintable(run.err);
    EXPECT_TRUE(run.err.contains(QStringLiteral("password"))) << qPrintable(run.err);
    // A password file serves as well as PGPASSWORD.
    {
        QFile pgpass(pgpassPath);
        ASSERT_TRUE(pgpass.open(QIODevice::WriteOnly));
        pgpass.write(QStringLiteral("127.0.0.1:%1:*:zef:%2\n").arg(pg.port()).arg(QLatin1String(PgServer::kPassword)).toUtf8());
        pgpass.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    run = ZefCtl({"--home", home.path(), "push", "--db", pg.url()});
    qunsetenv("PGPASSFILE");
    EXPECT_EQ(run.exitCode, 0) << qPrintable(run.err);
    EXPECT_FALSE((run.out + run.err).contains(QLatin1String(PgServer::kPassword)));
}

namespace {

// A reading that ends as it is told to, without a link.
class ScriptedReading : public Operation {
public:
    OperationResult outcome = OperationResult::done();
    ScriptedReading() : Operation(nullptr) {}

protected:
    OperationResult run() override { return outcome; }
};

} // namespace

// In the window, only a reading that ended well is pushed, and only where the settings name a
// database (asked when the reading ends); the records then arrive.
TEST_F(Push, OnlyAReadingThatEndedWellIsPushedWhereTheSettingsSay)
{
    WriteStore(home.path(), ManyRows(12));
    ScriptedReading reading;
    QString address;
    PushAfterReading pushing(&reading, [&] { return address; }, [&] { return home.path() + QStringLiteral("/data/"); });
    int started = 0;
    OperationResult pushed = OperationResult::cancelled();
    int ended = 0;
    QObject::connect(&pushing.push(), &Operation::started, [&] { ++started; });
    QObject::connect(&pushing.push(), &Operation::finished, [&](const OperationResult &r) {
        pushed = r;
        ++ended;
    });
    const struct
    {
        const char *what;
        OperationResult outcome;
        bool withAddress;
    } notPushed[] = {
        {"failed", OperationResult::failed(QStringLiteral("нет связи")), true},
        {"cancelled", OperationResult::cancelled(), true},
        {"done, no database named", OperationResult::done(), false},
    };
    for (const auto &c : notPushed) {
        SCOPED_TRACE(c.what);
        address = c.withAddress ? pg.url() : QString();
        reading.outcome = c.outcome;
        reading.exec();
        QCoreApplication::processEvents();  // a push would have been queued by now
        EXPECT_EQ(started, 0);
    }
    address = pg.url();
    reading.outcome = OperationResult::done();
    reading.exec();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended > 0; }, 60000));
    EXPECT_EQ(started, 1);
    EXPECT_TRUE(pushed.isDone()) << qPrintable(pushed.message);
    PgQuery db(pg.socketConninfo());
    ASSERT_TRUE(db.ok()) << qPrintable(db.error());
    EXPECT_EQ(db.value("SELECT count(*) FROM archive_records"), QStringLiteral("12"));
}
