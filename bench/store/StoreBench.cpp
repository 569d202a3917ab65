// Speed and size figures of the table store on a records table of 1,000,000 rows:
//  - AppendPages: 100,000 records appended in flushes of 8 (one panel page each); bytes
//    written against bytes appended, and the median time of one flush (two forced writes);
//  - Refresh: the five queries of one refresh of the archive views after the file changed
//    (RefreshUnchanged: again with the file as it was), and beside them a full scan of the
//    same rows by SQLite and its five queries, over a table without an index;
//  - OpenPeakMemory: the peak resident memory that opening the table adds, against its size.
//
// The generated files are kept in $ZEF_BENCH_DIR (default: /tmp/zef-bench-store) and reused.

#include "archives/ArchiveStore.h"
#include "store/StoreDateTime.h"
#include "store/TStoreDatabase.h"
#include "store/TStoreQuery.h"
#include "store/TStoreTable.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <benchmark/benchmark.h>
#ifdef ZEF_HAVE_SQLITE
#include <sqlite3.h>
#endif

#include <algorithm>
#include <cstring>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

using namespace zef;

namespace {

constexpr int kRows = 1000000;
constexpr int kMeters = 50;
constexpr int kAppendRecords = 100000;
constexpr int kPageRecords = 8;
const quint32 kSerialBase = 0x00012300;

QString BenchDir()
{
    const QString dir = qEnvironmentVariableIsEmpty("ZEF_BENCH_DIR") ? QStringLiteral("/tmp/zef-bench-store")
                                                                     : qEnvironmentVariable("ZEF_BENCH_DIR");
    QDir().mkpath(dir);
    return dir;
}

QString BasePath()
{
    return QDir(BenchDir()).filePath(QStringLiteral("base-data.d"));
}

// The rows of the benchmark: pages of 8 records of one meter and one kind, as a reading
// stores them; 60 % hourly, 20 % daily, 5 % monthly, 5 % yearly, 10 % events.
struct RowMaker
{
    quint32 serial = kSerialBase;
    int kind = 1;
    double date = 0;
    quint32 n = 0;

    void Next()
    {
        if (n % kPageRecords == 0) {
            const quint32 page = n / kPageRecords;
            serial = kSerialBase + page % kMeters;
            const int pick = int((page * 2654435761u) >> 24) % 20;
            kind = pick < 12 ? 1 : pick < 16 ? 2 : pick == 16 ? 3 : pick == 17 ? 4 : 5;
        }
        const double day = 86400000.0;
        date = DateTimeToStoreMs(QDateTime(QDate(2020, 1, 1), QTime(0, 0), Qt::UTC)) + double(n / kMeters) * day / 24
            + (kind == 5 ? 1000.0 * (n % 60) : 0.0);
        ++n;
    }

    double Value(int i) const { return double(float(1.0 + (n % 1000) * 0.25 + i)); }
    int Flags() const { return kind == 5 ? int(0x80 | (n % 127)) : int(n % 3); }
};

void AppendRow(TStoreTable &t, const RowMaker &m)
{
    t.Append();
    t.SetInteger(DataVd5, qint32(m.serial));
    t.SetInteger(DataNarch, m.kind);
    t.SetDateTimeMs(DataDate, m.date);
    t.SetInteger(DataFlags, m.Flags());
    if (m.kind != 5) {
        for (int i = 0; i < kValueCount; ++i)
            t.SetFloat(DataD1 + i, m.Value(i));
    }
    t.Post();
}

void EnsureBaseFile()
{
    if (QFileInfo::exists(BasePath()))
        return;
    const QString tmp = BasePath() + QStringLiteral(".part");
    QFile f(tmp);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(tmp));
    f.write(EmptyTableFile(DataTableFields()));
    f.close();
    TStoreTable t(QStringLiteral("T_data"));
    t.TableName = tmp;
    t.ReadOnly = false;
    t.Open();
    RowMaker m;
    for (int i = 0; i < kRows; ++i) {
        m.Next();
        AppendRow(t, m);
    }
    t.Flush();
    t.Close();
    QFile::rename(tmp, BasePath());
}

QString CopyOfBase(const QString &name)
{
    EnsureBaseFile();
    const QString path = QDir(BenchDir()).filePath(name);
    QFile::remove(path);
    QFile::copy(BasePath(), path);
    QFile(path).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    return path;
}

void AppendPages(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        const QString folder = QDir(BenchDir()).filePath(QStringLiteral("append"));
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        EnsureBaseFile();
        QFile::copy(BasePath(), QDir(folder).filePath(QStringLiteral("data.d")));
        TStoreDatabase db;
        db.SetDatabasePath(folder);
        TStoreTable t(QStringLiteral("T_data"), &db);
        t.TableName = QStringLiteral("data.d");
        t.Open();
        const qint64 sizeBefore = QFileInfo(t.FilePath()).size();
        const qint64 writtenBefore = t.BytesWritten();
        state.ResumeTiming();

        RowMaker m;
        m.n = kRows;
        std::vector<double> flushUs;
        flushUs.reserve(kAppendRecords / kPageRecords);
        QElapsedTimer timer;
        for (int i = 0; i < kAppendRecords; i += kPageRecords) {
            for (int k = 0; k < kPageRecords; ++k) {
                m.Next();
                AppendRow(t, m);
            }
            timer.start();
            t.Flush();
            flushUs.push_back(double(timer.nsecsElapsed()) / 1000.0);
        }

        state.PauseTiming();
        const qint64 appended = QFileInfo(t.FilePath()).size() - sizeBefore;
        const qint64 written = t.BytesWritten() - writtenBefore;
        std::sort(flushUs.begin(), flushUs.end());
        state.counters["bytes_appended"] = double(appended);
        state.counters["bytes_written"] = double(written);
        state.counters["written_per_appended"] = double(written) / double(appended);
        state.counters["flush_median_us"] = flushUs[flushUs.size() / 2];
        state.counters["flush_p99_us"] = flushUs[flushUs.size() * 99 / 100];
        state.counters["rows_after"] = t.RecordCount();
        t.Close();
        QDir(folder).removeRecursively();
        state.ResumeTiming();
    }
}

// One refresh: the five kinds of one meter over a month.
const QDateTime kFrom(QDate(2021, 3, 1), QTime(0, 0), Qt::UTC);
const QDateTime kTo(QDate(2021, 4, 1), QTime(0, 0), Qt::UTC);
const quint32 kSerial = kSerialBase + 7;

// One refresh: the five statements through one query object, as the views ask them.
int RefreshViews(TStoreQuery &q)
{
    int rows = 0;
    for (int k = 1; k <= 5; ++k) {
        q.Close();
        q.SetSQL(ArchiveSelectStatement(kSerial, k, kFrom, kTo));
        q.Open();
        for (q.First(); !q.Eof(); q.Next())
            benchmark::DoNotOptimize(q.AsFloat(2));
        rows += q.RecordCount();
        q.Close();
    }
    return rows;
}

// The first refresh after the file changed (a reading stored records): a new query object
// each time, so the first statement walks the whole file.
void Refresh(benchmark::State &state)
{
    const QString path = CopyOfBase(QStringLiteral("data.d"));
    TStoreDatabase db;
    db.SetDatabasePath(BenchDir());
    int rows = 0;
    for (auto _ : state) {
        TStoreQuery q(QStringLiteral("Query1"), &db);
        rows = RefreshViews(q);
    }
    state.counters["rows_found"] = rows;
    state.counters["file_MB"] = double(QFileInfo(path).size()) / 1e6;
}

// "Обновить" again with the file unchanged.
void RefreshUnchanged(benchmark::State &state)
{
    CopyOfBase(QStringLiteral("data.d"));
    TStoreDatabase db;
    db.SetDatabasePath(BenchDir());
    TStoreQuery q(QStringLiteral("Query1"), &db);
    RefreshViews(q);
    int rows = 0;
    for (auto _ : state)
        rows = RefreshViews(q);
    state.counters["rows_found"] = rows;
}

#ifdef ZEF_HAVE_SQLITE
QString SqlitePath()
{
    return QDir(BenchDir()).filePath(QStringLiteral("base-data.sqlite"));
}

void EnsureSqlite()
{
    if (QFileInfo::exists(SqlitePath()))
        return;
    EnsureBaseFile();
    const QString tmp = SqlitePath() + QStringLiteral(".part");
    QFile::remove(tmp);
    sqlite3 *db = nullptr;
    sqlite3_open(QFile::encodeName(tmp).constData(), &db);
    sqlite3_exec(db,
                 "create table data(Vd5 integer, Narch integer, Date real, Flags integer, D1 real, D2 real, D3 real,"
                 " D4 real, D5 real, D6 real, D7 real, D8 real, D9 real, D10 real, D11 real, D12 real, D13 real,"
                 " D14 real); begin;",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt *ins = nullptr;
    sqlite3_prepare_v2(db, "insert into data values(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)", -1, &ins, nullptr);
    TStoreTable t(QStringLiteral("T_data"));
    t.TableName = BasePath();
    t.ReadOnly = true;
    t.Open();
    for (t.First(); !t.Eof(); t.Next()) {
        sqlite3_bind_int64(ins, 1, t.AsInteger(0));
        sqlite3_bind_int64(ins, 2, t.AsInteger(1));
        sqlite3_bind_double(ins, 3, t.AsDateTimeMs(2));
        sqlite3_bind_int64(ins, 4, t.AsInteger(3));
        for (int i = 0; i < kValueCount; ++i)
            sqlite3_bind_double(ins, 5 + i, t.AsFloat(DataD1 + i));
        sqlite3_step(ins);
        sqlite3_reset(ins);
    }
    sqlite3_finalize(ins);
    sqlite3_exec(db, "commit;", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    QFile::rename(tmp, SqlitePath());
}

// SQLite selecting the same rows (no index: every query scans the whole table).
void SqliteRefresh(benchmark::State &state, int kinds)
{
    EnsureSqlite();
    sqlite3 *db = nullptr;
    sqlite3_open_v2(QFile::encodeName(SqlitePath()).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *sel = nullptr;
    sqlite3_prepare_v2(db,
                       "select Date,Flags,D1,D2,D3,D4,D5,D6,D7,D8,D9,D10,D11,D12,D13,D14 from data"
                       " where Vd5=? and Narch=? and Date>=? and Date<=?",
                       -1, &sel, nullptr);
    int rows = 0;
    for (auto _ : state) {
        rows = 0;
        for (int k = 1; k <= kinds; ++k) {
            sqlite3_bind_int64(sel, 1, kSerial);
            sqlite3_bind_int64(sel, 2, k);
            sqlite3_bind_double(sel, 3, DateTimeToStoreMs(kFrom));
            sqlite3_bind_double(sel, 4, DateTimeToStoreMs(kTo));
            while (sqlite3_step(sel) == SQLITE_ROW) {
                benchmark::DoNotOptimize(sqlite3_column_double(sel, 2));
                ++rows;
            }
            sqlite3_reset(sel);
        }
    }
    state.counters["rows_found"] = rows;
    sqlite3_finalize(sel);
    sqlite3_close(db);
}

void SqliteFullScan(benchmark::State &state)
{
    SqliteRefresh(state, 1);
}

void SqliteFiveScans(benchmark::State &state)
{
    SqliteRefresh(state, 5);
}
#endif

long StatusKb(const char *key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(key, 0) == 0)
            return std::stol(line.substr(std::strlen(key)));
    }
    return -1;
}

// Opens the table in a child process, which starts small: its peak resident size minus its
// size before the open is what the open costs.
void OpenPeakMemory(benchmark::State &state)
{
    EnsureBaseFile();
    const qint64 fileSize = QFileInfo(BasePath()).size();
    double added = 0, ms = 0;
    for (auto _ : state) {
        int fds[2];
        if (::pipe(fds) != 0)
            qFatal("pipe");
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(fds[0]);
            { std::ofstream("/proc/self/clear_refs") << "5"; }
            const long before = StatusKb("VmRSS:");
            QElapsedTimer timer;
            timer.start();
            TStoreTable t(QStringLiteral("T_data"));
            t.TableName = BasePath();
            t.ReadOnly = true;
            t.Open();
            const double result[2] = {double(StatusKb("VmHWM:") - before) * 1024.0,
                                      double(timer.nsecsElapsed()) / 1e6};
            if (::write(fds[1], result, sizeof result) != sizeof result)
                ::_exit(1);
            ::_exit(t.RecordCount() == kRows ? 0 : 1);
        }
        ::close(fds[1]);
        double result[2] = {0, 0};
        if (::read(fds[0], result, sizeof result) != sizeof result)
            state.SkipWithError("the child did not report");
        ::close(fds[0]);
        int status = 0;
        ::waitpid(child, &status, 0);
        added = result[0];
        ms = result[1];
    }
    state.counters["file_bytes"] = double(fileSize);
    state.counters["peak_added_bytes"] = added;
    state.counters["peak_per_file_size"] = added / double(fileSize);
    state.counters["open_ms"] = ms;
}

} // namespace

BENCHMARK(AppendPages)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Refresh)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
BENCHMARK(RefreshUnchanged)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
#ifdef ZEF_HAVE_SQLITE
BENCHMARK(SqliteFullScan)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
BENCHMARK(SqliteFiveScans)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
#endif
BENCHMARK(OpenPeakMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
