// Speed and size figures of the table store on a records table of 1,000,000 rows:
//  - AppendPages: 100,000 records appended in flushes of 8 (one panel page each); bytes
//    written against bytes appended, and the median time of one flush (two forced writes);
//    AppendGrouped: the same records as a reading stores them now, each page written ahead and
//    forced to disk with a flush every 32 pages; beside both the bytes the kernel counts as
//    written (/proc/self/io write_bytes) against the bytes appended;
//  - the five queries of one refresh of the archive views (one meter, five kinds, a month):
//    RefreshUnchanged with the file as it was at the last refresh (the mapping and the index
//    kept), RefreshAfterAppend right after a page of records was appended and flushed,
//    RefreshCold by a new query object (the index built by a walk of the whole file); beside
//    them SQLite doing the same five queries without an index (SqliteFiveScans, and one full
//    scan, SqliteFullScan) and with an index on (Vd5, Narch, Date) and PRAGMA mmap_size on, on
//    a connection kept open (SqliteIndexed) and on a new one each time (SqliteIndexedCold);
//    page faults per refresh are reported beside the times;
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
#include <sys/resource.h>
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

// Minor and major page faults of the process so far.
std::pair<long, long> PageFaults()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return {u.ru_minflt, u.ru_majflt};
}

// Bytes this process caused to be written to storage so far, as the kernel counts them.
long long KernelWriteBytes()
{
    std::ifstream io("/proc/self/io");
    std::string line;
    while (std::getline(io, line))
        if (line.rfind("write_bytes:", 0) == 0)
            return std::stoll(line.substr(12));
    return -1;
}

// Page faults of the timed part of a benchmark, per iteration.
struct FaultCount
{
    long minor = 0, major = 0;
    std::pair<long, long> at;
    void start() { at = PageFaults(); }
    void stop()
    {
        const auto now = PageFaults();
        minor += now.first - at.first;
        major += now.second - at.second;
    }
    void report(benchmark::State &state) const
    {
        const double n = double(std::max<benchmark::IterationCount>(state.iterations(), 1));
        state.counters["minor_faults"] = double(minor) / n;
        state.counters["major_faults"] = double(major) / n;
    }
};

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

constexpr int kGroupPages = 32;

// Pages appended as the reading did before (a flush with two forced writes after every page,
// grouped = false) or does now (each page written ahead, a flush every 32 pages).
void Append(benchmark::State &state, bool grouped)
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

        const long long kernelBefore = KernelWriteBytes();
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
            if (grouped) {
                t.WriteAhead();
                if ((i / kPageRecords + 1) % kGroupPages == 0 || i + kPageRecords >= kAppendRecords)
                    t.Flush();
            } else {
                t.Flush();
            }
            flushUs.push_back(double(timer.nsecsElapsed()) / 1000.0);
        }

        state.PauseTiming();
        const qint64 appended = QFileInfo(t.FilePath()).size() - sizeBefore;
        const qint64 written = t.BytesWritten() - writtenBefore;
        state.counters["kernel_written_per_appended"] = double(KernelWriteBytes() - kernelBefore) / double(appended);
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

void AppendPages(benchmark::State &state)
{
    Append(state, false);
}

void AppendGrouped(benchmark::State &state)
{
    Append(state, true);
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

// "Обновить" again with the file as it was: the query object keeps its mapping and index.
void RefreshUnchanged(benchmark::State &state)
{
    CopyOfBase(QStringLiteral("data.d"));
    TStoreDatabase db;
    db.SetDatabasePath(BenchDir());
    TStoreQuery q(QStringLiteral("Query1"), &db);
    RefreshViews(q);
    int rows = 0;
    FaultCount faults;
    for (auto _ : state) {
        faults.start();
        rows = RefreshViews(q);
        faults.stop();
    }
    faults.report(state);
    state.counters["rows_found"] = rows;
}

// The first refresh after a reading stored a page of records (appended and flushed): the
// mapping is extended and the index takes the new records.
void RefreshAfterAppend(benchmark::State &state)
{
    CopyOfBase(QStringLiteral("data.d"));
    TStoreDatabase db;
    db.SetDatabasePath(BenchDir());
    TStoreTable writer(QStringLiteral("T_data"), &db);
    writer.TableName = QStringLiteral("data.d");
    writer.Open();
    TStoreQuery q(QStringLiteral("Query1"), &db);
    RefreshViews(q);
    RowMaker m;
    m.n = kRows;
    int rows = 0;
    FaultCount faults;
    for (auto _ : state) {
        state.PauseTiming();
        for (int k = 0; k < kPageRecords; ++k) {
            m.Next();
            AppendRow(writer, m);
        }
        writer.Flush();
        state.ResumeTiming();
        faults.start();
        rows = RefreshViews(q);
        faults.stop();
    }
    faults.report(state);
    state.counters["rows_found"] = rows;
    writer.Close();
}

// A refresh by a new query object (a new process, as zefctl show): the index is built by one
// walk of the whole file.
void RefreshCold(benchmark::State &state)
{
    const QString path = CopyOfBase(QStringLiteral("data.d"));
    TStoreDatabase db;
    db.SetDatabasePath(BenchDir());
    int rows = 0;
    FaultCount faults;
    for (auto _ : state) {
        faults.start();
        TStoreQuery q(QStringLiteral("Query1"), &db);
        rows = RefreshViews(q);
        faults.stop();
    }
    faults.report(state);
    state.counters["rows_found"] = rows;
    state.counters["file_MB"] = double(QFileInfo(path).size()) / 1e6;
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

QString SqliteIndexedPath()
{
    return QDir(BenchDir()).filePath(QStringLiteral("base-data-indexed.sqlite"));
}

// The same database with an index on (Vd5, Narch, Date).
void EnsureSqliteIndexed()
{
    if (QFileInfo::exists(SqliteIndexedPath()))
        return;
    EnsureSqlite();
    const QString tmp = SqliteIndexedPath() + QStringLiteral(".part");
    QFile::remove(tmp);
    QFile::copy(SqlitePath(), tmp);
    sqlite3 *db = nullptr;
    sqlite3_open(QFile::encodeName(tmp).constData(), &db);
    sqlite3_exec(db, "create index data_meter_kind_date on data(Vd5, Narch, Date);", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    QFile::rename(tmp, SqliteIndexedPath());
}

struct SqliteQueries
{
    sqlite3 *db = nullptr;
    sqlite3_stmt *sel = nullptr;

    SqliteQueries(const QString &path, bool mmap)
    {
        sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
        if (mmap)
            sqlite3_exec(db, "PRAGMA mmap_size=1073741824;", nullptr, nullptr, nullptr);
        sqlite3_prepare_v2(db,
                           "select Date,Flags,D1,D2,D3,D4,D5,D6,D7,D8,D9,D10,D11,D12,D13,D14 from data"
                           " where Vd5=? and Narch=? and Date>=? and Date<=?",
                           -1, &sel, nullptr);
    }
    ~SqliteQueries()
    {
        sqlite3_finalize(sel);
        sqlite3_close(db);
    }
    int run(int kinds)
    {
        int rows = 0;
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
        return rows;
    }
};

// SQLite selecting the same rows (no index: every query scans the whole table).
void SqliteRefresh(benchmark::State &state, int kinds)
{
    EnsureSqlite();
    SqliteQueries q(SqlitePath(), false);
    int rows = 0;
    FaultCount faults;
    for (auto _ : state) {
        faults.start();
        rows = q.run(kinds);
        faults.stop();
    }
    faults.report(state);
    state.counters["rows_found"] = rows;
}

// SQLite with the index and its file mapped, on one connection kept open.
void SqliteIndexed(benchmark::State &state)
{
    EnsureSqliteIndexed();
    SqliteQueries q(SqliteIndexedPath(), true);
    q.run(5);
    int rows = 0;
    FaultCount faults;
    for (auto _ : state) {
        faults.start();
        rows = q.run(5);
        faults.stop();
    }
    faults.report(state);
    state.counters["rows_found"] = rows;
}

// The same on a new connection each time (its page cache empty, the file in the system's).
void SqliteIndexedCold(benchmark::State &state)
{
    EnsureSqliteIndexed();
    int rows = 0;
    FaultCount faults;
    for (auto _ : state) {
        faults.start();
        SqliteQueries q(SqliteIndexedPath(), true);
        rows = q.run(5);
        faults.stop();
    }
    faults.report(state);
    state.counters["rows_found"] = rows;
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
BENCHMARK(AppendGrouped)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(RefreshUnchanged)->Repetitions(5)->Unit(benchmark::kMillisecond);
BENCHMARK(RefreshAfterAppend)->Repetitions(5)->Unit(benchmark::kMillisecond);
BENCHMARK(RefreshCold)->Repetitions(5)->Unit(benchmark::kMillisecond);
#ifdef ZEF_HAVE_SQLITE
BENCHMARK(SqliteFullScan)->Repetitions(5)->Unit(benchmark::kMillisecond);
BENCHMARK(SqliteFiveScans)->Repetitions(5)->Unit(benchmark::kMillisecond);
BENCHMARK(SqliteIndexed)->Repetitions(5)->Unit(benchmark::kMillisecond);
BENCHMARK(SqliteIndexedCold)->Repetitions(5)->Unit(benchmark::kMillisecond);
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
