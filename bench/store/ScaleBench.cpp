// The store at scale: stores of 100 k, 1 M and 5 M rows (100 meters, every archive kind, hourly
// rows most of them), generated once and cached outside the repository (~/.cache/zef-bench, or
// $ZEF_BENCH_CACHE), each beside an SQLite copy with an index on (Vd5, Narch, Date). Every
// figure is paired with its reference measured in the same run, on the same disk (say which:
// the cache folder's file system is printed), several runs each, min/median/max:
//  - "show": `zefctl show` of one meter's daily archive over a year, as a whole process (wall
//    time, peak resident memory), against `sqlite3` on the indexed copy with the same select,
//    warm (files in the page cache) and cold (their pages dropped from it first);
//  - "refresh": the five statements of a view refresh (one meter, a month) in a fresh process,
//    cold and then warm, against the same five statements through the SQLite library;
//  - "open": opening the store (ArchiveStore::Open) in a fresh process, time and resident
//    memory added, against reading the records table whole, as a table without an index does.
//
// Usage: bench_store_scale [--daily] [ROWS...]   (defaults 100000 1000000 5000000)
// The stores are laid out as if read every hour (each meter's records furthest apart), or
// with --daily as if read once a day (a day's records of a meter one after another).
// The zefctl and sqlite3 programs are taken from ZEF_ZEFCTL (default: beside this program's
// build, src/cli/zefctl) and PATH.
#include "archives/ArchiveStore.h"
#include "store/StoreDateTime.h"
#include "store/TableFormat.h"
#include "store/TableIndex.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QStorageInfo>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

using namespace zef;

namespace {

constexpr int kMeters = 100;
constexpr quint32 kFirstSerial = 0x610000;
constexpr int kRuns = 7;

double NowMs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

QString CacheFolder()
{
    const QByteArray env = qgetenv("ZEF_BENCH_CACHE");
    return env.isEmpty() ? QDir::homePath() + QStringLiteral("/.cache/zef-bench") : QString::fromLocal8Bit(env);
}

void PutLe(QByteArray &out, quint64 v, int n)
{
    for (int i = 0; i < n; ++i)
        out.append(char((v >> (8 * i)) & 0xFF));
}

// One record of data.d in file encoding; a value 0 is not written.
void AppendRecord(QByteArray &out, quint32 serial, int kind, double dateMs, int flags, const float *values)
{
    QByteArray lengths(18, '\0');
    QByteArray body;
    const auto put32 = [&](int field, quint32 v) {
        if (v == 0)
            return;
        lengths[field] = 4;
        PutLe(body, v, 4);
    };
    const auto putDouble = [&](int field, double d) {
        if (d == 0.0)
            return;
        lengths[field] = 8;
        quint64 bits;
        std::memcpy(&bits, &d, 8);
        PutLe(body, bits, 8);
    };
    put32(0, serial);
    put32(1, quint32(kind));
    putDouble(2, dateMs);
    put32(3, quint32(flags));
    for (int i = 0; i < 14; ++i)
        putDouble(4 + i, values ? double(values[i]) : 0.0);
    out += lengths;
    out += body;
}

struct Row
{
    quint32 serial;
    int kind;
    double dateMs;
    int flags;
    float values[14];
};

// The rows of a store of `count` rows, in the order readings append them, each reading taking
// `hoursPerReading` hours of every meter: meter by meter, each hour's hourly record, a daily
// one each day, a monthly one each 30 days, events now and then. One hour per reading (a
// reading every hour) puts each meter's records furthest apart, as far as a query is
// concerned the worst order; 24 is a daily reading, the usual one of a collecting PC.
void GenerateRows(qint64 count, int hoursPerReading, const std::function<void(const Row &)> &onRow)
{
    QRandomGenerator random(7);
    const double start = DateTimeToStoreMs(QDateTime(QDate(2015, 1, 1), QTime(0, 0), Qt::UTC));
    qint64 made = 0;
    for (qint64 reading = 0; made < count; reading += hoursPerReading) {
        for (int m = 0; m < kMeters && made < count; ++m) {
            for (qint64 hour = reading; hour < reading + hoursPerReading && made < count; ++hour) {
                const double t = start + double(hour) * 3600000.0;
                const auto one = [&](int kind) {
                    if (made >= count)
                        return;
                    Row r{kFirstSerial + quint32(m), kind, t, kind == 5 ? 0x81 : 0, {}};
                    if (kind != 5)
                        for (float &v : r.values)
                            v = float(random.bounded(100000)) / 16.0f;
                    onRow(r);
                    ++made;
                };
                one(1);
                if (hour % 24 == 0)
                    one(2);
                if (hour % 720 == 0)
                    one(3);
                if (hour % 8760 == 0)
                    one(4);
                if ((hour + m) % 11 == 0)
                    one(5);
            }
        }
    }
}

// The cached home folder (with data/ in it) of a store of `rows` rows and its SQLite copy.
QString EnsureStore(qint64 rows, int hoursPerReading)
{
    const QString home = CacheFolder() + QStringLiteral("/rows-%1").arg(rows)
        + (hoursPerReading == 1 ? QString() : QStringLiteral("-readings-of-%1h").arg(hoursPerReading));
    const QString data = home + QStringLiteral("/data");
    const QString sqlitePath = home + QStringLiteral("/data.sqlite");
    if (QFileInfo::exists(data + QStringLiteral("/data.d")) && QFileInfo::exists(sqlitePath))
        return home;
    QDir().mkpath(data);
    std::printf("generating %lld rows in %s ...\n", (long long)rows, qPrintable(home));
    std::fflush(stdout);
    QFile::remove(sqlitePath);
    sqlite3 *db = nullptr;
    sqlite3_open(QFile::encodeName(sqlitePath).constData(), &db);
    QString columns;
    for (int i = 1; i <= 14; ++i)
        columns += QStringLiteral(", D%1 real").arg(i);
    sqlite3_exec(db, "pragma journal_mode=off; pragma synchronous=off;", nullptr, nullptr, nullptr);
    const QByteArray create =
        ("create table data(Vd5 integer, Narch integer, Date real, Flags integer" + columns + ")").toUtf8();
    sqlite3_exec(db, create.constData(), nullptr, nullptr, nullptr);
    sqlite3_exec(db, "begin", nullptr, nullptr, nullptr);
    sqlite3_stmt *insert = nullptr;
    sqlite3_prepare_v2(db, "insert into data values(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)", -1, &insert, nullptr);

    QFile file(data + QStringLiteral("/data.d.part"));
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    const QByteArray header0 = BuildHeader(DataTableFields(), 0, 0);
    file.write(header0);
    QByteArray buffer;
    qint64 total = header0.size();
    quint32 written = 0;
    GenerateRows(rows, hoursPerReading, [&](const Row &r) {
        AppendRecord(buffer, r.serial, r.kind, r.dateMs, r.flags, r.values);
        ++written;
        if (buffer.size() > (4 << 20)) {
            file.write(buffer);
            total += buffer.size();
            buffer.clear();
        }
        sqlite3_bind_int(insert, 1, qint32(r.serial));
        sqlite3_bind_int(insert, 2, r.kind);
        sqlite3_bind_double(insert, 3, r.dateMs);
        sqlite3_bind_int(insert, 4, r.flags);
        for (int i = 0; i < 14; ++i)
            sqlite3_bind_double(insert, 5 + i, double(r.values[i]));
        sqlite3_step(insert);
        sqlite3_reset(insert);
    });
    file.write(buffer);
    total += buffer.size();
    file.seek(0);
    file.write(BuildHeader(DataTableFields(), written, quint32(total)));
    file.close();
    sqlite3_finalize(insert);
    sqlite3_exec(db, "commit; create index data_key on data(Vd5, Narch, Date);", nullptr, nullptr, nullptr);
    sqlite3_close(db);

    // The bookkeeping table: one row per meter.
    QByteArray vd5 = EmptyTableFile(Vd5TableFields());
    quint32 vd5Rows = 0;
    for (int m = 0; m < kMeters; ++m) {
        QByteArray rec(11, '\0');
        rec[0] = 4;
        PutLe(rec, kFirstSerial + quint32(m), 4);
        for (int k = 0; k < 5; ++k) {
            rec[6 + k] = 8;
            quint64 bits;
            std::memcpy(&bits, &kZeroDateTimeMs, 8);
            PutLe(rec, bits, 8);
        }
        vd5 += rec;
        ++vd5Rows;
    }
    vd5.replace(0, BuildHeader(Vd5TableFields(), 0, 0).size(), BuildHeader(Vd5TableFields(), vd5Rows, quint32(vd5.size())));
    QFile v(data + QStringLiteral("/vd5.d"));
    v.open(QIODevice::WriteOnly | QIODevice::Truncate);
    v.write(vd5);
    v.close();
    QFile::rename(data + QStringLiteral("/data.d.part"), data + QStringLiteral("/data.d"));
    return home;
}

// Drops the file's pages from the page cache (they are clean: nothing is lost).
void Evict(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fdatasync(fd);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
}

struct Figure
{
    std::vector<double> values;
    void add(double v) { values.push_back(v); }
    double min() const { return *std::min_element(values.begin(), values.end()); }
    double max() const { return *std::max_element(values.begin(), values.end()); }
    double median() const
    {
        std::vector<double> v = values;
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    }
};

void Print(const char *what, const Figure &f, const char *unit)
{
    std::printf("  %-44s min %9.2f  median %9.2f  max %9.2f %s\n", what, f.min(), f.median(), f.max(), unit);
}

// Runs `argv` as a process with its output to /dev/null: wall ms and peak resident KB.
bool RunProcess(const std::vector<std::string> &argv, double *ms, double *peakKb)
{
    const double t0 = NowMs();
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        std::vector<char *> args;
        for (const std::string &a : argv)
            args.push_back(const_cast<char *>(a.c_str()));
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    int status = 0;
    rusage ru{};
    ::wait4(pid, &status, 0, &ru);
    *ms = NowMs() - t0;
    *peakKb = double(ru.ru_maxrss);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Runs `work` in a child process; it returns up to four figures through a pipe.
std::vector<double> InChild(const std::function<std::vector<double>()> &work)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        const std::vector<double> out = work();
        const ssize_t n = ::write(fds[1], out.data(), out.size() * sizeof(double));
        ::_exit(n == ssize_t(out.size() * sizeof(double)) ? 0 : 1);
    }
    ::close(fds[1]);
    std::vector<double> out(4, 0.0);
    const ssize_t n = ::read(fds[0], out.data(), out.size() * sizeof(double));
    ::close(fds[0]);
    ::waitpid(pid, nullptr, 0);
    out.resize(size_t(std::max<ssize_t>(n, 0)) / sizeof(double));
    return out;
}

qint64 StatusKb(const char *field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    f.open(QIODevice::ReadOnly);
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qsizetype(std::strlen(field))).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

QString SqliteSelect(quint32 serial, int kind, double fromMs, double toMs)
{
    return QStringLiteral("select date,flags,D1,D2,D3,D4,D5,D6,D7,D8,D9,D10,D11,D12,D13,D14 from data where Vd5=%1 "
                          "and Narch=%2 and Date>=%3 and Date<=%4")
        .arg(qint32(serial))
        .arg(kind)
        .arg(fromMs, 0, 'f', 0)
        .arg(toMs, 0, 'f', 0);
}

void BenchSize(qint64 rows, int hoursPerReading, const std::string &zefctl)
{
    const QString home = EnsureStore(rows, hoursPerReading);
    const QString data = home + QStringLiteral("/data");
    const QString dataFile = data + QStringLiteral("/data.d");
    const QString indexFile = TableIndex::SidecarPath(dataFile);
    const QString sqlitePath = home + QStringLiteral("/data.sqlite");
    std::printf("\n%lld rows, appended by readings of %d hour(s) each: data.d %.1f MB, SQLite copy %.1f MB, on %s (%s)\n",
                (long long)rows, hoursPerReading, QFileInfo(dataFile).size() / 1e6, QFileInfo(sqlitePath).size() / 1e6, qPrintable(home),
                QStorageInfo(home).fileSystemType().constData());

    // The index beside the table: built when it is missing or no longer matches (the first
    // open after the store came from elsewhere, or after the index's format changed), timed
    // here, then taken as it is by every measured run.
    {
        const std::vector<double> opened = InChild([&] {
            const double t0 = NowMs();
            ArchiveStore store;
            store.Open(data);
            const double ms = NowMs() - t0;
            store.Close();
            return std::vector<double>{ms, double(StatusKb("VmHWM:"))};
        });
        if (opened.size() == 2)
            std::printf("  store opened (its index taken, or built when it did not match) in %.0f ms, peak %.0f MB; index file %.1f MB\n",
                        opened[0], opened[1] / 1024, QFileInfo(indexFile).size() / 1e6);
    }

    const quint32 serial = kFirstSerial + 37;
    const QString serialText = QString::number(serial, 16);
    // The last day all meters have rows of (the rows of other kinds take about a tenth).
    const QDate lastDay = QDate(2015, 1, 1).addDays(int(rows / kMeters / 24 * 10 / 12));
    const QDate firstDay = lastDay.addDays(-365);
    const double fromMs = DateTimeToStoreMs(QDateTime(firstDay, QTime(0, 0), Qt::UTC));
    const double toMs = DateTimeToStoreMs(QDateTime(lastDay.addDays(1), QTime(0, 0), Qt::UTC));
    const std::vector<std::string> show{zefctl,
                                        "--home",
                                        home.toStdString(),
                                        "--quiet",
                                        "show",
                                        serialText.toStdString(),
                                        "2",
                                        firstDay.toString(QStringLiteral("dd.MM.yyyy")).toStdString(),
                                        lastDay.toString(QStringLiteral("dd.MM.yyyy")).toStdString()};
    const std::vector<std::string> sqlite{"sqlite3", sqlitePath.toStdString(),
                                          SqliteSelect(serial, 2, fromMs, toMs).toStdString()};
    for (const bool cold : {false, true}) {
        Figure zMs, zKb, sMs, sKb;
        for (int run = 0; run < kRuns; ++run) {
            double ms, kb;
            if (cold) {
                Evict(dataFile);
                Evict(indexFile);
            }
            if (!RunProcess(show, &ms, &kb))
                std::printf("  zefctl show failed\n");
            zMs.add(ms);
            zKb.add(kb / 1024);
            if (cold)
                Evict(sqlitePath);
            RunProcess(sqlite, &ms, &kb);
            sMs.add(ms);
            sKb.add(kb / 1024);
        }
        std::printf(" %s show (a year of daily rows, whole process):\n", cold ? "cold" : "warm");
        Print("zefctl show, ms", zMs, "ms");
        Print("sqlite3 on the indexed copy, ms", sMs, "ms");
        std::printf("  %-44s %.2f (target <= 2)\n", "ratio of medians", zMs.median() / sMs.median());
        Print("zefctl show, peak MB", zKb, "MB (target <= 64)");
        Print("sqlite3, peak MB", sKb, "MB");
    }

    // A refresh: the five statements of one meter and a month.
    const QDate monthFirst = lastDay.addDays(-30);
    const QDateTime from(monthFirst, QTime(0, 0));
    const QDateTime to(lastDay.addDays(1), QTime(0, 0));
    Figure coldZ, warmZ, coldS, warmS, rowsZ, firstZ, firstS;
    for (int run = 0; run < 2 * kRuns; ++run) {
        // Even runs: the files' pages dropped first (disk-cold); odd runs: a fresh process on
        // files in the page cache (the first refresh of a window opened on a used store).
        const bool diskCold = run % 2 == 0;
        if (diskCold) {
            Evict(dataFile);
            Evict(indexFile);
        }
        const std::vector<double> z = InChild([&] {
            ArchiveStore store;
            store.OpenForQueries(data);
            std::vector<double> out;
            int count = 0;
            for (int pass = 0; pass < 2; ++pass) {
                const double t0 = NowMs();
                count = 0;
                for (int kind = 1; kind <= 5; ++kind) {
                    store.Query1.Close();
                    store.Query1.SetSQL(ArchiveSelectStatement(serial, kind, from, to));
                    store.Query1.Open();
                    for (store.Query1.First(); !store.Query1.Eof(); store.Query1.Next())
                        ++count;
                }
                out.push_back(NowMs() - t0);
            }
            out.push_back(count);
            return out;
        });
        if (diskCold)
            Evict(sqlitePath);
        const std::vector<double> s = InChild([&] {
            sqlite3 *db = nullptr;
            std::vector<double> out;
            const double tOpen = NowMs();
            sqlite3_open_v2(QFile::encodeName(sqlitePath).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
            for (int pass = 0; pass < 2; ++pass) {
                const double t0 = pass == 0 ? tOpen : NowMs();
                for (int kind = 1; kind <= 5; ++kind) {
                    sqlite3_stmt *st = nullptr;
                    const QByteArray sql = SqliteSelect(serial, kind, DateTimeToStoreMs(from), DateTimeToStoreMs(to)).toUtf8();
                    sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr);
                    while (sqlite3_step(st) == SQLITE_ROW) {
                        for (int c = 0; c < 16; ++c)
                            (void)sqlite3_column_double(st, c);
                    }
                    sqlite3_finalize(st);
                }
                out.push_back(NowMs() - t0);
            }
            sqlite3_close(db);
            return out;
        });
        if (z.size() == 3 && s.size() == 2) {
            (diskCold ? coldZ : firstZ).add(z[0]);
            warmZ.add(z[1]);
            rowsZ.add(z[2]);
            (diskCold ? coldS : firstS).add(s[0]);
            warmS.add(s[1]);
        }
    }
    if (!coldZ.values.empty()) {
        std::printf(" refresh (5 statements, one meter, a month: %.0f rows), fresh process:\n", rowsZ.median());
        Print("first refresh, files in page cache, ms", firstZ, "ms (target <= 2 at 5 M)");
        Print("SQLite library, same (open included), ms", firstS, "ms");
        Print("first refresh, disk-cold, ms", coldZ, "ms");
        Print("SQLite library, disk-cold, ms", coldS, "ms");
        Print("warm refresh (second), ms", warmZ, "ms");
        Print("SQLite library, warm, ms", warmS, "ms");
    }

    // Opening the store, against reading the records table whole.
    Figure openMs, openMb, eagerMs, eagerMb;
    for (int run = 0; run < kRuns; ++run) {
        const std::vector<double> o = InChild([&] {
            const double rss0 = double(StatusKb("VmRSS:"));
            const double t0 = NowMs();
            ArchiveStore store;
            store.Open(data);
            const double ms = NowMs() - t0;
            const double hwm = double(StatusKb("VmHWM:"));
            // Leave the index as it is (Close would save what it learnt: nothing here).
            return std::vector<double>{ms, (hwm - rss0) / 1024};
        });
        const std::vector<double> e = InChild([&] {
            const double rss0 = double(StatusKb("VmRSS:"));
            const double t0 = NowMs();
            TStoreDatabase db;
            db.SetDatabasePath(data);
            TStoreTable table(QStringLiteral("T_data"), &db);
            table.TableName = kDataTableName;
            table.ReadOnly = true;
            table.Open();
            const double ms = NowMs() - t0;
            const double hwm = double(StatusKb("VmHWM:"));
            return std::vector<double>{ms, (hwm - rss0) / 1024};
        });
        if (o.size() == 2 && e.size() == 2) {
            openMs.add(o[0]);
            openMb.add(o[1]);
            eagerMs.add(e[0]);
            eagerMb.add(e[1]);
        }
    }
    if (!openMs.values.empty()) {
        std::printf(" open (fresh process, files in the page cache):\n");
        Print("ArchiveStore::Open, ms", openMs, "ms (target <= 50 at 5 M)");
        Print("ArchiveStore::Open, MB added", openMb, "MB (target <= 64)");
        Print("reading data.d whole (no index), ms", eagerMs, "ms");
        Print("reading data.d whole, MB added", eagerMb, "MB");
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::vector<qint64> sizes;
    int hoursPerReading = 1;
    for (int i = 1; i < argc; ++i) {
        if (QByteArray(argv[i]) == "--daily")
            hoursPerReading = 24;
        else
            sizes.push_back(QByteArray(argv[i]).toLongLong());
    }
    if (sizes.empty())
        sizes = {100000, 1000000, 5000000};
    const QByteArray env = qgetenv("ZEF_ZEFCTL");
    const std::string zefctl = env.isEmpty()
        ? (QCoreApplication::applicationDirPath() + QStringLiteral("/../../src/cli/zefctl")).toStdString()
        : env.toStdString();
    std::printf("bench_store_scale: %d runs per figure, 2 cores shared with other work\n", kRuns);
    for (const qint64 rows : sizes)
        BenchSize(rows, hoursPerReading, zefctl);
    return 0;
}
