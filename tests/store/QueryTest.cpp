// The select dialect: tokens, statement shape, evaluation over the file and its errors.
#include "StoreTestUtil.h"

#include "store/QueryParser.h"
#include "store/StoreDateTime.h"
#include "store/StoreError.h"
#include "store/TStoreDatabase.h"
#include "store/TStoreQuery.h"
#include "store/TStoreTable.h"

#include <QDate>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>

using namespace zef;
using namespace zef::test;

namespace {

double Ms(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    return DateTimeToStoreMs(QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC));
}

// The archive statement, spelled out here so that the dialect is tested on its own.
QString Statement(const QString &serial, int kind, const QString &from, const QString &to)
{
    return QStringLiteral("select date,flags,D1,D2,D3,D4,D5,D6,D7,D8,D9,D10,D11,D12,D13,D14 from data where Vd5=")
        + serial + QStringLiteral(" and Narch=") + QString::number(kind) + QStringLiteral(" and Date>=\"") + from
        + QStringLiteral("\" and Date<=\"") + to + u'"';
}

class Query : public ::testing::Test
{
protected:
    void SetUp() override
    {
        db.SetDatabasePath(tmp.path());
        WriteFile(tmp.filePath(QStringLiteral("data.d")), EmptyTableFile(RecordFields()));
        table.TableName = QStringLiteral("data.d");
        table.Open();
    }

    void Add(qint64 serial, int kind, double dateMs, int flags, double d1 = 0.0)
    {
        table.Append();
        table.SetInteger(0, serial);
        table.SetInteger(1, kind);
        table.SetDateTimeMs(2, dateMs);
        table.SetInteger(3, flags);
        table.SetFloat(4, d1);
        table.SetFloat(17, d1 * 2);
        table.Post();
    }

    // Flags of the rows the statement finds, in order.
    QList<int> Run(const QString &sql)
    {
        query.SetSQL(sql);
        query.Open();
        QList<int> flags;
        for (query.First(); !query.Eof(); query.Next())
            flags.append(int(query.AsInteger(1)));
        EXPECT_EQ(flags.size(), query.RecordCount());
        query.Close();
        return flags;
    }

    QString Error(const QString &sql)
    {
        query.SetSQL(sql);
        try {
            query.Open();
        } catch (const StoreError &e) {
            EXPECT_FALSE(query.Active());
            return e.message();
        }
        return QStringLiteral("(opened)");
    }

    QTemporaryDir tmp;
    TStoreDatabase db;
    TStoreTable table{QStringLiteral("T_data"), &db};
    TStoreQuery query{QStringLiteral("Query1"), &db};
};

} // namespace

TEST_F(Query, ArchiveStatementSelectsOneMeterKindAndRange)
{
    Add(74565, 2, Ms(2024, 3, 1), 1, 1.5);
    Add(74565, 2, Ms(2024, 3, 16), 2);
    Add(74565, 2, Ms(2024, 3, 16, 0, 0, 1), 3);  // one second past the upper end
    Add(74565, 1, Ms(2024, 3, 5), 4);            // another kind
    Add(74566, 2, Ms(2024, 3, 5), 5);            // another meter
    Add(74565, 2, Ms(2024, 2, 29, 23, 59, 59), 6);
    Add(74565, 2, Ms(2024, 3, 10), 7);
    table.Flush();

    const QString sql = Statement(QStringLiteral("74565"), 2, QStringLiteral("01.03.24 00:00:00"),
                                  QStringLiteral("16.03.24 00:00:00"));
    EXPECT_EQ(Run(sql), (QList<int>{1, 2, 7})) << "file order, both ends included";

    query.SetSQL(sql);
    query.Open();
    ASSERT_EQ(query.FieldCount(), 16);
    EXPECT_EQ(query.Fields()[0].type, 't');
    EXPECT_EQ(query.AsDateTime(0), QDateTime(QDate(2024, 3, 1), QTime(0, 0), Qt::UTC));
    EXPECT_EQ(query.AsFloat(2), 1.5);
    EXPECT_EQ(query.AsFloat(15), 3.0);
    query.Close();

    EXPECT_EQ(Run(Statement(QStringLiteral("1"), 2, QStringLiteral("01.03.24 00:00:00"),
                            QStringLiteral("16.03.24 00:00:00"))),
              QList<int>{})
        << "a meter without rows";
    EXPECT_EQ(Run(Statement(QStringLiteral("74565"), 2, QStringLiteral("31.02.24 00:00:00"),
                            QStringLiteral("16.03.24 00:00:00"))),
              (QList<int>{1, 2, 6, 7}))
        << "an invalid lower end is below every date";
    EXPECT_EQ(Run(Statement(QStringLiteral("74565"), 2, QStringLiteral("01.03.24 00:00:00"),
                            QStringLiteral("31.02.24 00:00:00"))),
              QList<int>{})
        << "an invalid upper end is below every date";
}

TEST_F(Query, DialectDetailsOfTheStatement)
{
    Add(qint32(0x80000001u), 5, Ms(2024, 3, 2, 10), 0x79);
    Add(12, 5, Ms(2024, 3, 2, 10), 0x80);
    table.Flush();

    // A serial above 0x7FFFFFFF is written negative and still matches.
    EXPECT_EQ(Run(Statement(QStringLiteral("-2147483647"), 5, QStringLiteral("01.03.24"),
                            QStringLiteral("03.03.24"))),
              QList<int>{0x79});
    // Keywords in any case, field names without regard to case, single quotes, aliases, AS.
    EXPECT_EQ(Run(QStringLiteral("SELECT x.DATE as d, FLAGS FROM data x WHERE x.vd5 = 12 And narch<>4")),
              QList<int>{0x80});
    EXPECT_EQ(Run(QStringLiteral("select date, flags from 'data.d' where Date > '02.03.2024 09:59'")),
              (QList<int>{0x79, 0x80}));
    EXPECT_EQ(Run(QStringLiteral("select date, flags from data where flags >= 128 and D1 = 0 and d14 <> NULL")),
              QList<int>{0x80})
        << "an empty float reads as 0, never null";
    EXPECT_EQ(Run(QStringLiteral("select date, flags from data where Vd5 = Narch")), QList<int>{});
    EXPECT_EQ(Run(QStringLiteral("select date, flags from data where Vd5 = 'abc'")), QList<int>{})
        << "an invalid integer literal is 0";
    query.SetSQL(QStringLiteral("select * from data where narch = 5"));
    query.Open();
    EXPECT_EQ(query.FieldCount(), 18);
    EXPECT_EQ(query.RecordCount(), 2);
}

TEST_F(Query, RowsAreSeenOnlyAfterTheTableIsFlushed)
{
    Add(1, 1, Ms(2024, 1, 1), 1);
    table.Flush();
    Add(1, 1, Ms(2024, 1, 2), 2);
    const QString sql = QStringLiteral("select date,flags from data where Vd5=1");
    EXPECT_EQ(Run(sql), QList<int>{1});
    table.Flush();
    EXPECT_EQ(Run(sql), (QList<int>{1, 2}));
}

TEST_F(Query, ScansFilesLargerThanItsBuffer)
{
    // About 6 MB of rows with long texts, so records straddle the reads of the file.
    const QList<TStoreFieldDef> fields{TStoreFieldDef::Make(QStringLiteral("N"), 'i'),
                                       TStoreFieldDef::Make(QStringLiteral("Txt"), 's', 4000),
                                       TStoreFieldDef::Make(QStringLiteral("Bin"), 'o')};
    WriteFile(tmp.filePath(QStringLiteral("big.d")), EmptyTableFile(fields));
    TStoreTable big(QStringLiteral("T_big"), &db);
    big.TableName = QStringLiteral("big.d");
    big.Open();
    for (int i = 0; i < 3000; ++i) {
        big.Append();
        big.SetInteger(0, i);
        big.SetString(1, QString(1 + (i * 37) % 4000, QChar(u'a' + i % 26)));
        if (i % 500 == 0)
            big.SetBytes(2, QByteArray(100000 + i, char(i)));
        big.Post();
    }
    big.Flush();
    // The mapped file and the default read window.
    for (qsizetype window : {qsizetype(0), TStoreQuery::kDefaultScanWindow}) {
        SCOPED_TRACE(window);
        query.Close();
        query.SetScanBufferSize(window);
        query.SetSQL(QStringLiteral("select N, Txt, Bin from big where N >= 0"));
        query.Open();
        ASSERT_EQ(query.RecordCount(), 3000);
        int i = 0;
        for (query.First(); !query.Eof(); query.Next(), ++i) {
            ASSERT_EQ(query.AsInteger(0), i);
            ASSERT_EQ(query.AsString(1).size(), 1 + (i * 37) % 4000);
            ASSERT_EQ(query.Value(2).toByteArray().size(), i % 500 == 0 ? 100000 + i : 0);
        }
    }
}

TEST_F(Query, AnyReadSizeGivesTheSameResult)
{
    // Records with texts and binaries, walked in the mapped file and read through windows
    // from 1 byte up; damaged copies must fail the same way whichever way.
    const QList<TStoreFieldDef> fields{TStoreFieldDef::Make(QStringLiteral("N"), 'i'),
                                       TStoreFieldDef::Make(QStringLiteral("Txt"), 's'),
                                       TStoreFieldDef::Make(QStringLiteral("Bin"), 'o')};
    WriteFile(tmp.filePath(QStringLiteral("w.d")), EmptyTableFile(fields));
    {
        TStoreTable w(QStringLiteral("T_w"), &db);
        w.TableName = QStringLiteral("w.d");
        w.Open();
        for (int i = 0; i < 40; ++i) {
            w.Append();
            w.SetInteger(0, i);
            w.SetString(1, QString(i * 3, u'a'));
            w.SetBytes(2, QByteArray(i % 7 * 11, char(i)));
            w.Post();
        }
        w.Flush();
    }
    const QByteArray good = ReadFile(tmp.filePath(QStringLiteral("w.d")));
    QByteArray wrongLength = good;
    wrongLength[good.size() - 176] = 9;  // the first length byte of the last record (176 bytes)
    const struct {
        QByteArray file;
        QString error;
    } files[] = {
        {good, QString()},
        {good.left(good.size() - 3), QStringLiteral("Unexpected end of buffer")},
        {good.left(good.size() - 176),
         QStringLiteral("Number of records read (39) does not match declared record count (40)")},
        {wrongLength, QStringLiteral("Field 'N' has wrong length 9 in record 40")},
    };
    for (const auto &[file, error] : files) {
        WriteFile(tmp.filePath(QStringLiteral("w.d")), file);
        QString expected;
        for (qsizetype window : {qsizetype(0), qsizetype(4) << 20, qsizetype(1), qsizetype(2), qsizetype(5), qsizetype(64),
                                 qsizetype(333)}) {
            TStoreQuery q(QStringLiteral("Query1"), &db);
            q.SetScanBufferSize(window);
            q.SetSQL(QStringLiteral("select N, Txt, Bin from w where N <> 5"));
            QString outcome;
            try {
                q.Open();
                for (q.First(); !q.Eof(); q.Next())
                    outcome += q.AsString(0) + u'/' + q.AsString(1) + u'/' + QString::fromLatin1(q.Value(2).toByteArray().toHex()) + u';';
            } catch (const StoreError &e) {
                outcome = e.message();
            }
            if (expected.isNull()) {
                expected = outcome;
                if (!error.isNull()) {
                    EXPECT_EQ(outcome, QStringLiteral("Query1: Error opening table: ") + error);
                }
            }
            EXPECT_EQ(outcome, expected) << "window " << window;
        }
    }
}

TEST_F(Query, ErrorsOfParsingAndOpening)
{
    table.Flush();
    struct Case {
        const char *sql;
        const char *message;
    };
    const Case cases[] = {
        {"select date from data where Date = \"01.01.24", "Unmatched quote"},
        {"select date from data where Vd5 = 12-3", "Token 12-3 is invalid number"},
        {"select date from data where Vd5 = 1.2.3", "Token 1.2.3 is invalid number"},
        {"select date from data where Vd5 = #5", "Invalid symbol in parameter/identificator/reserved word"},
        {"select date from data where Vd5 = :serial", "Invalid symbol in parameter/identificator/reserved word"},
        {"select date from data where (Vd5 = 5", "Unmatched parentheses"},
        {"select date from data where Vd5 = 5)", "Unmatched parentheses"},
        {"select date from", "Fewer than 4 tokens in Select statement"},
        {"delete from data where Vd5=1", "SELECT reserved word is not found"},
        {"select date flags from data", "After date , invalid token flags is found"},
        {"select date, flags data", "After flags , invalid token data is found"},
        {"select date from data where Vd5 = 1 or Vd5 = 2", "Error in comparison expression"},
        {"select date from data where (Vd5 = 1)", "Error in comparison expression"},
        {"select date from data where Vd5 *= 1", "Error in comparison expression"},
        {"select date from data where Vd5 =", "Error in comparison expression"},
        {"select date from data where Vd5 like 'x'", "Error in comparison expression"},
        {"select date, nosuch from data", "Field nosuch is not found in table data"},
        {"select date from data where Nosuch = 1", "Field Nosuch is not found in table data"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Error(QString::fromLatin1(c.sql)), QStringLiteral("Query1: ") + QString::fromLatin1(c.message))
            << c.sql;
    EXPECT_EQ(Error(QStringLiteral("select date from other")),
              QStringLiteral("Query1: Error opening file %1").arg(tmp.filePath(QStringLiteral("other.d"))));

    // A damaged file fails as the table would, with the query's name in front.
    WriteFile(tmp.filePath(QStringLiteral("data.d")), ReadFile(tmp.filePath(QStringLiteral("data.d"))).replace(5, 1, "\x02"));
    EXPECT_EQ(Error(QStringLiteral("select date from data")),
              QStringLiteral("Query1: Error opening table: Number of records read (0) does not match declared record "
                             "count (2)"));
}

TEST(QueryTokens, KindsAndQuotes)
{
    const QList<QueryToken> t = TokenizeQuery(u"Select $a_1,'it''s' \"q\"\"\" >= <> *= -12.5 ( )");
    ASSERT_EQ(t.size(), 12);
    EXPECT_EQ(t[0].kind, QueryToken::Keyword);
    EXPECT_EQ(t[0].text, QStringLiteral("SELECT"));
    EXPECT_EQ(t[1].kind, QueryToken::Identifier);
    EXPECT_EQ(t[3].text, QStringLiteral("it's"));
    EXPECT_EQ(t[4].text, QStringLiteral("q\""));
    EXPECT_EQ(t[5].text, QStringLiteral(">="));
    EXPECT_EQ(t[7].text, QStringLiteral("*="));
    EXPECT_EQ(t[8].kind, QueryToken::Punctuation);
    EXPECT_EQ(t[9].kind, QueryToken::Number);
    EXPECT_EQ(t[9].text, QStringLiteral("12.5"));

    // Aggregate names are keywords only when "(" follows them directly.
    const QList<QueryToken> a = TokenizeQuery(u"count(x) Count max (y) min");
    ASSERT_EQ(a.size(), 10);
    EXPECT_EQ(a[0].kind, QueryToken::Keyword);
    EXPECT_EQ(a[0].text, QStringLiteral("COUNT"));
    EXPECT_EQ(a[4].kind, QueryToken::Identifier);
    EXPECT_EQ(a[4].text, QStringLiteral("Count"));
    EXPECT_EQ(a[5].kind, QueryToken::Identifier);
    EXPECT_EQ(a[9].kind, QueryToken::Identifier);
}

TEST_F(Query, RepeatedStatementsFollowTheFileAsItChanges)
{
    // The views of one meter are asked one after another; between them the file grows by an
    // append, loses a row by a full rewrite, or stays as it is. Every answer must be that of
    // the file as it is at that moment.
    for (int i = 0; i < 40; ++i)
        Add(100 + i % 4, 1 + i % 5, Ms(2024, 3, 1, i % 24), i);
    table.Flush();
    const auto meter = [&](int serial, int kind) {
        return Run(QStringLiteral("select Vd5, Flags from data where Vd5=%1 and Narch=%2").arg(serial).arg(kind));
    };
    const auto expected = [&](int serial, int kind, int rows) {
        QList<int> flags;
        for (int i = 0; i < rows; ++i)
            if (100 + i % 4 == serial && 1 + i % 5 == kind)
                flags.append(i);
        return flags;
    };
    for (int serial : {100, 101, 102, 103, 104})
        for (int kind = 1; kind <= 5; ++kind)
            EXPECT_EQ(meter(serial, kind), expected(serial, kind, 40)) << serial << ' ' << kind;

    // Appended rows are seen by the next statement.
    for (int i = 40; i < 60; ++i)
        Add(100 + i % 4, 1 + i % 5, Ms(2024, 3, 2, i % 24), i);
    table.Flush();
    EXPECT_EQ(meter(101, 2), expected(101, 2, 60));
    EXPECT_EQ(meter(103, 4), expected(103, 4, 60));

    // A deleted row (the file is written anew) is gone for the next statement.
    table.First();
    table.Next();  // flags 1: meter 101, kind 2
    table.Delete();
    table.Flush();
    QList<int> left = expected(101, 2, 60);
    left.removeAll(1);
    EXPECT_EQ(meter(101, 2), left);
    EXPECT_EQ(meter(100, 1), expected(100, 1, 60));

    // The same statements through the read window agree.
    query.SetScanBufferSize(64);
    EXPECT_EQ(meter(101, 2), left);
    EXPECT_EQ(meter(102, 3), expected(102, 3, 60));
}

TEST_F(Query, StatementsGiveTheSameRowsThroughTheIndexAsThroughAFullWalk)
{
    // Each statement is asked of one query object that keeps its mapping and index (as the
    // views do) and of a fresh one that reads the file through a small window and walks every
    // record; between rounds the file grows by appends, gets records written ahead but not
    // declared, and is rewritten after a delete.
    const QStringList statements = {
        Statement(QStringLiteral("100"), 2, QStringLiteral("01.03.24 00:00:00"), QStringLiteral("31.03.24 23:59:59")),
        Statement(QStringLiteral("101"), 5, QStringLiteral("01.03.24"), QStringLiteral("02.03.24 12:00:00")),
        Statement(QStringLiteral("-2147483647"), 1, QStringLiteral("01.01.00"), QStringLiteral("31.12.49")),
        QStringLiteral("select Flags from data where Narch=3 and Vd5=102"),
        QStringLiteral("select Flags from data where Vd5=100"),
        QStringLiteral("select Flags from data where Vd5=100 and Flags=12"),
        QStringLiteral("select Flags from data where Vd5=100 and Narch=1 and Narch=2"),
        QStringLiteral("select Flags from data where Vd5=100 and Narch=1 and Vd5=101"),
        QStringLiteral("select Flags from data where Vd5='abc' and Narch=4"),
        QStringLiteral("select Flags from data where Vd5=999 and Narch=1"),
        QStringLiteral("select Flags from data where Narch<>1 and Vd5=103"),
        QStringLiteral("select Flags from data where Flags>=30"),
    };
    const auto rowsOf = [&](TStoreQuery &q, const QString &sql) {
        q.Close();
        q.SetSQL(sql);
        q.Open();
        QStringList rows;
        for (q.First(); !q.Eof(); q.Next()) {
            QString row;
            for (int c = 0; c < q.FieldCount(); ++c)
                row += q.AsString(c) + u'|';
            rows << row;
        }
        return rows;
    };
    int flags = 0;
    const auto add = [&](int count) {
        for (int i = 0; i < count; ++i, ++flags) {
            const qint64 serial = flags % 7 == 6 ? qint64(qint32(0x80000001u)) : 100 + flags % 4;
            Add(serial, 1 + flags % 5, Ms(2024, 3, 1 + flags % 30, flags % 24), flags, flags * 0.5);
        }
    };
    add(50);
    table.Flush();
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        for (const QString &sql : statements) {
            TStoreQuery walk(QStringLiteral("Query1"), &db);
            walk.SetScanBufferSize(64);
            const QStringList expected = rowsOf(walk, sql);
            EXPECT_EQ(rowsOf(query, sql), expected) << sql.toStdString();
        }
        switch (round) {
        case 0:  // an append
            add(30);
            table.Flush();
            break;
        case 1:  // records written ahead, not declared: not seen
            add(16);
            table.WriteAhead();
            break;
        case 2:  // now declared
            table.Flush();
            break;
        case 3:  // a delete rewrites the file
            table.First();
            table.Next();
            table.Delete();
            table.Flush();
            break;
        }
    }
    // A file replaced by a damaged one fails the same way both ways.
    QByteArray damaged = ReadFile(tmp.filePath(QStringLiteral("data.d")));
    damaged.chop(5);
    table.Close();
    WriteFile(tmp.filePath(QStringLiteral("data.d")), damaged);
    EXPECT_EQ(Error(statements[0]), QStringLiteral("Query1: Error opening table: Unexpected end of buffer"));
    query.SetScanBufferSize(64);
    EXPECT_EQ(Error(statements[0]), QStringLiteral("Query1: Error opening table: Unexpected end of buffer"));
}

TEST_F(Query, AStatementForOneMeterAndKindReadsOnlyTheirRecords)
{
    for (int i = 0; i < 300; ++i)
        Add(100 + i % 2, 1 + i % 2, Ms(2024, 3, 1, i % 24), i + 1);
    table.Flush();
    const QString meterA = QStringLiteral("select Vd5, Flags from data where Vd5=100 and Narch=1");
    EXPECT_EQ(Run(meterA).size(), 150);
    // A record of the other meter in the middle of the file is spoiled in place (a length byte
    // no field accepts) behind the index's back (the file's time is put back, and the index
    // checks only the first and the last bytes it covers): the first meter's statements do not
    // read it; a statement that walks everything does.
    table.Close();
    const QString path = tmp.filePath(QStringLiteral("data.d"));
    const qsizetype spoilt = ReadFile(path).size() - 38 * 99;  // record 202, of meter 101
    struct stat before;
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &before), 0);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.seek(spoilt + 3));
    ASSERT_EQ(f.write(QByteArray(1, char(0x33))), 1);
    f.close();
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
    EXPECT_EQ(Run(meterA).size(), 150);
    EXPECT_EQ(Error(QStringLiteral("select Flags from data where Flags > 0")),
              QStringLiteral("Query1: Error opening table: Field 'Flags' has wrong length 51 in record 202"));
}
