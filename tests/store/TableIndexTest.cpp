// The index beside a table file: queries through it return exactly the rows a walk of the file
// returns, however the index and the file came to be (built, taken, stale, torn); an indexed
// table opens without walking its records, finds a key's rows through the index, appends, and
// walks everything only when asked to.
#include "StoreTestUtil.h"

#include "store/StoreDateTime.h"
#include "store/ScatteredReader.h"
#include "store/StoreError.h"
#include "store/TStoreDatabase.h"
#include "store/TStoreQuery.h"
#include "store/TStoreTable.h"
#include "store/TableIndex.h"

#include <QDateTime>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

using namespace zef;
using namespace zef::test;

namespace {

double Ms(int y, int mo, int d, int h = 0)
{
    return DateTimeToStoreMs(QDateTime(QDate(y, mo, d), QTime(h, 0), Qt::UTC));
}

class TableIndexTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        db.SetDatabasePath(tmp.path());
        WriteFile(Path(), EmptyTableFile(RecordFields()));
    }
    QString Path() const { return tmp.filePath(QStringLiteral("data.d")); }
    QString IndexPath() const { return TableIndex::SidecarPath(Path()); }

    void Open(TStoreTable &t, bool indexed = true)
    {
        t.TableName = QStringLiteral("data.d");
        t.SetFieldDefs(RecordFields());
        if (indexed)
            t.SetIndexFields(QStringLiteral("Vd5"), QStringLiteral("Narch"), QStringLiteral("Date"));
        t.Open();
    }

    // Rows of three meters and three kinds, hour by hour from `hour`, values telling them apart.
    static void AppendRows(TStoreTable &t, int count, int hour)
    {
        for (int i = 0; i < count; ++i) {
            t.Append();
            t.SetInteger(0, 100 + (hour + i) % 3);
            t.SetInteger(1, 1 + (hour + i) % 7 % 3);
            t.SetDateTimeMs(2, Ms(2024, 1, 1) + (hour + i) * 3600000.0);
            t.SetInteger(3, hour + i);
            t.SetFloat(4, (hour + i) * 0.25);
            t.Post();
        }
    }

    // The rows of every key and two ranges, as the query gives them: through the index (mapped)
    // and by a walk of the file through a window (which never uses the index).
    QString Rows(bool indexed)
    {
        QString out;
        TStoreQuery q(QStringLiteral("Query1"), &db);
        q.SetScanBufferSize(indexed ? 0 : 4096);
        for (int serial = 100; serial <= 103; ++serial) {
            for (int kind = 1; kind <= 3; ++kind) {
                for (const auto &[from, to] : {std::pair{"01.01.24 00:00:00", "31.12.30 00:00:00"},
                                               std::pair{"02.01.24 05:00:00", "03.01.24 05:00:00"}}) {
                    q.SetSQL(QStringLiteral("select date,flags,D1 from data where Vd5=%1 and Narch=%2 and "
                                            "Date>=\"%3\" and Date<=\"%4\"")
                                 .arg(serial)
                                 .arg(kind)
                                 .arg(QLatin1String(from), QLatin1String(to)));
                    q.Open();
                    out += QStringLiteral("%1/%2:").arg(serial).arg(kind);
                    for (q.First(); !q.Eof(); q.Next())
                        out += q.AsString(1) + u',';
                    out += u'\n';
                    q.Close();
                }
            }
        }
        return out;
    }

    QTemporaryDir tmp;
    TStoreDatabase db;
};

TEST_F(TableIndexTest, QueriesThroughTheIndexReturnWhatAWalkOfTheFileReturns)
{
    TStoreTable t(QStringLiteral("T_data"), &db);
    Open(t, false);
    AppendRows(t, 200, 0);
    t.Flush();
    t.Close();

    // Each step leaves the table and the index beside it in another state; the rows asked for
    // must always be those of the file.
    const struct
    {
        const char *what;
        std::function<void()> step;
    } steps[] = {
        {"no index yet: built", [] {}},
        {"index taken as it is", [] {}},
        {"records appended by a writer that did not save the index",
         [&] {
             TStoreTable w(QStringLiteral("T_w"), &db);
             Open(w, false);
             AppendRows(w, 37, 200);
             w.Flush();
         }},
        {"records appended by an indexed writer, index saved",
         [&] {
             TStoreTable w(QStringLiteral("T_w"), &db);
             Open(w);
             AppendRows(w, 50, 237);
             w.Flush();
             w.SaveIndex(true);
         }},
        {"the entries of the newest chunk lost after its header was kept (a power cut)",
         [&] {
             TStoreTable w(QStringLiteral("T_w"), &db);
             Open(w);
             AppendRows(w, 30, 287);
             w.Flush();
             w.SaveIndex(true);
             w.Close();
             QByteArray index = ReadFile(IndexPath());
             index.replace(index.size() - 36, 36, QByteArray(36, '\0'));
             WriteFile(IndexPath(), index);
         }},
        {"rows deleted: the file replaced",
         [&] {
             TStoreTable w(QStringLiteral("T_w"), &db);
             Open(w, false);
             w.First();
             for (int i = 0; i < 20; ++i)
                 w.Delete();
             w.Flush();
         }},
        {"a record written over in place by another program, same size",
         [&] {
             QByteArray bytes = ReadFile(Path());
             const qsizetype at = bytes.indexOf(QByteArray::fromHex("65000000"), 300);  // a Vd5 101
             bytes[at] = 0x66;                                                        // now 102
             QFile f(Path());
             ASSERT_TRUE(f.open(QIODevice::ReadWrite));
             f.write(bytes);
         }},
        {"the index torn", [&] { WriteFile(IndexPath(), ReadFile(IndexPath()).left(900)); }},
        {"the index garbage", [&] { WriteFile(IndexPath(), QByteArray(5000, 'x')); }},
    };
    for (const auto &s : steps) {
        SCOPED_TRACE(s.what);
        s.step();
        const QString walked = Rows(false);
        EXPECT_EQ(Rows(true), walked);
        EXPECT_TRUE(QFileInfo::exists(IndexPath()));
        EXPECT_EQ(Rows(true), walked) << "with the index written by the query before";
        ScatteredReader::PlainReadsOnly(true);
        EXPECT_EQ(Rows(true), walked) << "the records read one call each";
        ScatteredReader::PlainReadsOnly(false);
    }
}

// A writer that appended a few records leaves the index file as it was (the next open walks
// them); once there are many, or when asked, they go into it.
TEST_F(TableIndexTest, FewAppendedRecordsAreWalkedAgainRatherThanWritten)
{
    {
        TStoreTable t(QStringLiteral("T_data"), &db);
        Open(t);
        AppendRows(t, 100, 0);
        t.Flush();
    }  // the first index file is written however few records there are
    const QByteArray first = ReadFile(IndexPath());
    ASSERT_FALSE(first.isEmpty());
    const auto appendAndClose = [&](int count, int hour) {
        TStoreTable t(QStringLiteral("T_data"), &db);
        Open(t);
        AppendRows(t, count, hour);
        t.Flush();
        t.Close();
    };
    appendAndClose(40, 100);
    EXPECT_EQ(ReadFile(IndexPath()), first);
    const QString walked = Rows(false);
    EXPECT_EQ(Rows(true), walked);
    appendAndClose(int(TStoreTable::kIndexSaveRecords), 140);
    EXPECT_NE(ReadFile(IndexPath()), first);
    EXPECT_EQ(Rows(true), Rows(false));
}

TEST_F(TableIndexTest, AnIndexedTableFindsKeysWithoutWalkingAndWalksWhenAsked)
{
    {
        TStoreTable t(QStringLiteral("T_data"), &db);
        Open(t, false);
        AppendRows(t, 300, 0);
        t.Flush();
    }
    // What a plain table sees of key (101, 2).
    const auto keyRows = [](const TStoreTable &t, std::function<void(const std::function<void(const FieldSpan *)> &)> scan) {
        QList<qint64> flags;
        scan([&](const FieldSpan *f) {
            if (SpanToInteger('i', f[0]) == 101 && SpanToInteger('i', f[1]) == 2)
                flags << SpanToInteger('i', f[3]);
        });
        Q_UNUSED(t);
        return flags;
    };
    TStoreTable plain(QStringLiteral("T_plain"), &db);
    plain.ReadOnly = true;
    Open(plain, false);
    const QList<qint64> expected = keyRows(plain, [&](auto visit) { plain.ScanRows(3, visit); });
    plain.Close();
    ASSERT_FALSE(expected.isEmpty());

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "index built at open" : "index taken at open");
        TStoreTable t(QStringLiteral("T_data"), &db);
        Open(t);
        EXPECT_EQ(t.RecordCount(), 300);
        QList<qint64> found;
        t.ScanKey(101, 2, 3, [&](const FieldSpan *f) { found << SpanToInteger('i', f[3]); });
        EXPECT_EQ(found, expected);
        double lo = 0, hi = 0;
        ASSERT_TRUE(t.KeySpan(101, 2, &lo, &hi));
        EXPECT_LT(lo, hi);
        EXPECT_FALSE(t.KeySpan(999, 2, &lo, &hi));
        t.Close();
    }

    // Rows appended before the cursor walks: found by key at once, declared by Flush, saved in
    // the index; the walk sees the file's rows first, then them.
    TStoreTable t(QStringLiteral("T_data"), &db);
    Open(t);
    AppendRows(t, 7, 300);  // keys of hours 300..306
    QList<qint64> found;
    t.ScanKey(101, 2, 3, [&](const FieldSpan *f) { found << SpanToInteger('i', f[3]); });
    QList<qint64> withNew = expected;
    for (int h = 300; h < 307; ++h)
        if (100 + h % 3 == 101 && 1 + h % 7 % 3 == 2)
            withNew << h;
    EXPECT_EQ(found, withNew);
    t.Flush();
    EXPECT_EQ(t.RecordCount(), 307);
    EXPECT_EQ(t.AsInteger(3), 306) << "the row appended last is current, as in a table that walked its rows";
    int walked = 0;
    for (t.First(); !t.Eof(); t.Next())
        EXPECT_EQ(t.AsInteger(3), walked++);
    EXPECT_EQ(walked, 307);
    t.Close();

    TStoreTable again(QStringLiteral("T_data"), &db);
    Open(again);
    found.clear();
    again.ScanKey(101, 2, 3, [&](const FieldSpan *f) { found << SpanToInteger('i', f[3]); });
    EXPECT_EQ(found, withNew);
    EXPECT_EQ(again.RecordCount(), 307);
}

TEST_F(TableIndexTest, ADamagedTableFailsToOpenAsWithoutTheIndex)
{
    {
        TStoreTable t(QStringLiteral("T_data"), &db);
        Open(t);
        AppendRows(t, 10, 0);
        t.Flush();
    }
    const QByteArray good = ReadFile(Path());
    const struct
    {
        const char *what;
        QByteArray bytes;
        const char *message;
    } cases[] = {
        {"cut in a record", good.left(good.size() - 5), "Unexpected end of buffer"},
        {"count above the records", [&] {
             QByteArray b = good;
             b[5] = 11;
             return b;
         }(), "Number of records read (10) does not match declared record count (11)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(Path(), c.bytes);
        TStoreTable t(QStringLiteral("T_data"), &db);
        try {
            Open(t);
            ADD_FAILURE() << "opened";
        } catch (const StoreError &e) {
            EXPECT_EQ(e.message(), QStringLiteral("T_data: Error opening table: ") + QLatin1String(c.message));
        }
        EXPECT_FALSE(t.Active());
    }
}

} // namespace

// A build that spills its entries in runs and merges them writes the very file a build in
// memory writes, whatever the size of the runs; keys of negative numbers, range values that
// repeat, out of order, and NaNs included (a key with nothing but NaNs keeps their bits).
TEST_F(TableIndexTest, AnIndexBuiltInRunsIsTheOneBuiltInMemory)
{
    {
        TStoreTable t(QStringLiteral("T_data"), &db);
        Open(t, false);
        for (int i = 0; i < 700; ++i) {
            t.Append();
            t.SetInteger(0, i % 5 == 4 ? qint64(qint32(0x80000001u)) : 100 + i % 4);
            t.SetInteger(1, 1 + i * 7 % 3);
            // In time order first (as readings append), then going back in time.
            const int hour = i < 400 ? i / 3 : (1100 - i) / 3;
            const double ms = i % 37 == 5 ? std::nan("") : Ms(2024, 1, 1) + double(hour) * 3600000.0;
            t.SetDateTimeMs(2, ms);
            t.SetInteger(3, i);
            t.Post();
        }
        // A key whose times are all a NaN other than the usual one.
        const quint64 bits = 0xfff8000000000001ull;
        double odd;
        std::memcpy(&odd, &bits, 8);
        for (int i = 0; i < 5; ++i) {
            t.Append();
            t.SetInteger(0, 200);
            t.SetInteger(1, 1);
            t.SetDateTimeMs(2, odd);
            t.Post();
        }
        t.Flush();
    }
    const auto build = [&](size_t runEntries) {
        TableIndex::SetBuildRunEntries(runEntries);
        QFile::remove(IndexPath());
        const QString rows = Rows(true);
        TableIndex::SetBuildRunEntries(size_t(1) << 20);
        return std::pair{ReadFile(IndexPath()), rows};
    };
    const auto [inMemory, rows] = build(0);
    ASSERT_FALSE(inMemory.isEmpty());
    EXPECT_EQ(rows, Rows(false));
    for (const size_t runEntries : {size_t(1), size_t(7), size_t(100), size_t(704), size_t(705), size_t(1) << 20}) {
        SCOPED_TRACE(runEntries);
        const auto [file, rowsThen] = build(runEntries);
        EXPECT_EQ(file, inMemory);
        EXPECT_EQ(rowsThen, rows);
    }
}
