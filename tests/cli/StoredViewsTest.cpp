// A grown store read three ways gives the same rows: a walk of every record of data.d (no
// index, as the store was read before it had one), the window's views (FillArchiveView, on a
// store opened for writing and on one opened for queries), and `zefctl show` as a process.
// The store grows in three rounds, so that its index has chunks saved at different times and
// lacks the records of the last round; its meters' records are interleaved hour by hour, and some lie
// exactly on the range's ends.
#include "ZefCtlProcess.h"
#include "archives/ArchiveStore.h"
#include "archives/ArchiveViewModel.h"
#include "archives/ArchiveViewer.h"
#include "store/StoreDateTime.h"
#include "store/TStoreDatabase.h"
#include "store/TStoreTable.h"
#include "store/TableIndex.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace zef;

namespace {

constexpr quint32 kSerials[] = {0x12345, 0x12346, 0xABCDE};

QStringList Rendered(const ArchiveViewModel &view)
{
    QStringList rows;
    for (int r = 0; r < view.rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < view.columnCount(); ++c)
            if (!view.isColumnHidden(c))
                cells << view.data(view.index(r, c)).toString();
        rows << cells.join(u'\t');
    }
    return rows;
}

// The rows of a walk of every record in file order, through the view's own formatting.
QStringList Walked(const QString &folder, quint32 serial, int kind, const ArchiveRange &range)
{
    TStoreDatabase db;
    db.SetDatabasePath(folder);
    TStoreTable t(QStringLiteral("T_walk"), &db);
    t.TableName = kDataTableName;
    t.ReadOnly = true;
    t.Open();
    const double from = DateTimeToStoreMs(range.from);
    const double to = DateTimeToStoreMs(range.to);
    ArchiveViewModel view{kind};
    for (t.First(); !t.Eof(); t.Next()) {
        const double at = t.AsDateTimeMs(DataDate);
        if (quint32(t.AsInteger(DataVd5)) != serial || t.AsInteger(DataNarch) != kind || at < from || at > to)
            continue;
        if (kind == 5) {
            view.AppendEvent(at, quint8(t.AsInteger(DataFlags) & 0xFF));
        } else {
            std::array<double, 14> values{};
            for (int i = 0; i < 14; ++i)
                values[size_t(i)] = t.AsFloat(DataD1 + i);
            view.AppendReading(at, values);
        }
    }
    return Rendered(view);
}

} // namespace

TEST(StoredViews, AGrownStoreShowsTheRowsOfAWalkOfItsFile)
{
    QTemporaryDir home;
    const QString folder = QDir(home.path()).filePath(QStringLiteral("data"));
    QString error;
    ASSERT_TRUE(EnsureArchiveTables(folder, &error)) << error.toStdString();

    const QDate firstDay(2024, 3, 1);
    const ArchiveRange range = ArchiveViewRange(QDate(2024, 3, 10), QDate(2024, 4, 5));
    QRandomGenerator random(11);
    const auto add = [&](TStoreTable &t, quint32 serial, int kind, const QDateTime &at, int flags) {
        t.Append();
        t.SetInteger(DataVd5, qint32(serial));
        t.SetInteger(DataNarch, kind);
        t.SetDateTimeMs(DataDate, DateTimeToStoreMs(at));
        t.SetInteger(DataFlags, flags);
        for (int i = 0; i < 14; ++i)
            t.SetFloat(DataD1 + i, random.bounded(4) == 0 ? 0.0 : double(random.bounded(100000)) / 8.0);
        t.Post();
    };
    // Three rounds of 15 days, hour by hour, every meter in turn: two by the store (its index
    // saved as it closes), the last by a writer that keeps no index, so that the index beside
    // the table lacks its records.
    for (int round = 0; round < 3; ++round) {
        ArchiveStore store;
        TStoreDatabase db;
        db.SetDatabasePath(folder);
        TStoreTable plain(QStringLiteral("T_plain"), &db);
        plain.TableName = kDataTableName;
        if (round < 2)
            store.Open(folder);
        else
            plain.Open();
        TStoreTable &t = round < 2 ? store.T_data : plain;
        for (int hour = round * 15 * 24; hour < (round + 1) * 15 * 24; ++hour) {
            const QDateTime at = QDateTime(firstDay, QTime(0, 0)).addSecs(3600 * qint64(hour));
            for (const quint32 serial : kSerials) {
                add(t, serial, 1, at, hour);
                if (hour % 24 == 0)
                    add(t, serial, 2, at, hour);
                if ((hour + int(serial)) % 7 == 0)
                    add(t, serial, 5, at.addSecs(17), 0x80 | (hour & 0x3F));
            }
        }
        if (round == 1) {
            // On the range's ends and just outside them; twice the same time with other flags.
            for (const auto &[at, flags] : {std::pair{range.from, 1}, std::pair{range.from.addSecs(-1), 2},
                                            std::pair{range.to, 3}, std::pair{range.to.addSecs(1), 4},
                                            std::pair{range.to, 5}})
                add(t, kSerials[1], 1, at, flags);
        }
        t.Flush();
        if (round < 2)
            store.T_data.SaveIndex(true);  // however few records: a chunk of its own
        t.Close();
        store.Close();
    }
    ASSERT_TRUE(QFileInfo::exists(TableIndex::SidecarPath(QDir(folder).filePath(kDataTableName))));

    for (const quint32 serial : kSerials) {
        for (const int kind : {1, 2, 3, 5}) {
            SCOPED_TRACE(QStringLiteral("meter %1, kind %2").arg(serial, 0, 16).arg(kind).toStdString());
            const QStringList expected = Walked(folder, serial, kind, range);
            if (kind != 3) {
                EXPECT_FALSE(expected.isEmpty());
            }
            for (const bool writer : {true, false}) {
                ArchiveStore store;
                if (writer)
                    store.Open(folder);
                else
                    store.OpenForQueries(folder);
                ArchiveViewModel view{kind};
                FillArchiveView(store, serial, range, view);
                EXPECT_EQ(Rendered(view), expected) << (writer ? "the window's store" : "a store for queries");
            }
            const test::CliRun run = test::ZefCtl({QStringLiteral("--home"), home.path(), QStringLiteral("--quiet"),
                                                   QStringLiteral("show"), QString::number(serial, 16),
                                                   QString::number(kind), QStringLiteral("10.03.2024"),
                                                   QStringLiteral("05.04.2024")});
            ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
            QStringList lines = run.out.split(u'\n', Qt::SkipEmptyParts);
            ASSERT_FALSE(lines.isEmpty());
            lines.removeFirst();  // the header
            EXPECT_EQ(lines, expected) << "zefctl show";
        }
    }
    // The rows on the ends: the hourly record and the one added at the first midnight, the
    // hourly record and the two added at the closing one, nothing a second outside
    const QStringList ends = Walked(folder, kSerials[1], 1, range);
    // (minutes shown: the record a second after the closing midnight would show as one more).
    EXPECT_EQ(ends.filter(QRegularExpression(QStringLiteral("^06\\.04\\.24 00:00\t"))).size(), 3);
    EXPECT_EQ(ends.filter(QRegularExpression(QStringLiteral("^10\\.03\\.24 00:00\t"))).size(), 2);
}
