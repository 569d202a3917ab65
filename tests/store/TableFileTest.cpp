// The table file format and the table dataset: byte layout, every field type, damaged files,
// the safe Flush, the cursor operations and the writer lock.
#include "StoreTestUtil.h"

#include "store/AtomicFile.h"
#include "store/DiskSync.h"
#include "store/StoreDateTime.h"
#include "store/StoreError.h"
#include "store/TStoreDatabase.h"
#include "store/TStoreQuery.h"
#include "store/TStoreTable.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cmath>
#include <limits>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace zef;
using namespace zef::test;

namespace {

// Fixture giving each test its own temporary folder as the database path, so table files, lock
// files and leftover copies from one test never reach another.
class TableFile : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Without a usable temporary folder every path below would be meaningless, so the test
        // stops here instead of failing later with confusing file errors.
        ASSERT_TRUE(tmp.isValid());
        // Tables built on db resolve a bare TableName such as "data.d" inside this folder, and the
        // writer lock is taken in this folder too.
        db.SetDatabasePath(tmp.path());
    }

    QString Path(const QString &name = QStringLiteral("data.d")) const { return tmp.filePath(name); }

    // An empty records table on disk, opened as T_data.
    void CreateRecords(TStoreTable &table, const QString &name = QStringLiteral("data.d"))
    {
        // The field definitions given to the table match the file's exactly;
        // OperationErrorsNameTheTable shows that an Open with mismatching persistent fields fails.
        WriteFile(Path(name), EmptyTableFile(RecordFields()));
        table.TableName = name;
        table.SetFieldDefs(RecordFields());
        table.Open();
    }

    // Field indexes follow RecordFields: 0 Vd5, 1 Narch, 2 Date, 3 Flags, 4 D1. Post only changes
    // the table in memory; nothing reaches the file until Flush, as CloseDropsUnflushedChanges
    // shows.
    static void AppendRecord(TStoreTable &t, int serial, int kind, double dateMs, int flags, double d1 = 0.0)
    {
        t.Append();
        t.SetInteger(0, serial);
        t.SetInteger(1, kind);
        t.SetDateTimeMs(2, dateMs);
        t.SetInteger(3, flags);
        t.SetFloat(4, d1);
        t.Post();
    }

    // Returns the StoreError text of a failed Open and checks that the table was not left active;
    // the "(opened)" marker turns an unexpected success into a readable mismatch in EXPECT_EQ.
    static QString OpenError(TStoreTable &t)
    {
        try {
            t.Open();
        } catch (const StoreError &e) {
            EXPECT_FALSE(t.Active());
            return e.message();
        }
        return QStringLiteral("(opened)");
    }

    QTemporaryDir tmp;
    TStoreDatabase db;
};

// Returns 0 when stat fails. Tests compare inodes to tell an in-place write (same inode) from a
// replacement through rename (new inode).
ino_t Inode(const QString &path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

// Builds the stored millisecond value of a UTC wall-clock time, so expected values in the tests do
// not depend on the machine's time zone.
double Ms(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    return DateTimeToStoreMs(QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC));
}

} // namespace

TEST(StoreDateTime, DayNumbersAndKnownBytes)
{
    // Day numbers count from 0001-01-01 as day 1, so 1899-12-30 is day 693594 and 2000-01-01 is
    // 730120.
    EXPECT_EQ(StoreDayNumber(QDate(1899, 12, 30)), 693594);
    EXPECT_EQ(StoreDayNumber(QDate(2000, 1, 1)), 730120);
    EXPECT_EQ(StoreDayNumber(QDate(1, 1, 1)), 1);
    // The zero date-time constant and a real date are checked against fixed little-endian double
    // bytes, pinning the on-disk encoding independently of the conversion code.
    double zero = kZeroDateTimeMs;
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(&zero), 8).toHex(' '), "00 00 2c 84 5d 40 cb 42");
    double d = Ms(2015, 3, 15);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(&d), 8).toHex(' '), "00 00 10 07 99 e7 cc 42");
    EXPECT_EQ(StoreMsToDateTime(Ms(2024, 3, 16, 23, 59, 59)), QDateTime(QDate(2024, 3, 16), QTime(23, 59, 59), Qt::UTC));
    // A stored 0.0 does not convert to a date; it gives an invalid QDateTime.
    EXPECT_FALSE(StoreMsToDateTime(0.0).isValid());
}

TEST(StoreDateTime, TextsWithTwoDigitYearWindow)
{
    struct Case {
        const char *text;
        int currentYear;
        double expected;
    };
    // With current year 2024 the two-digit year window puts 74 in 1974 and 73 in 2073. Surrounding
    // spaces, one-digit parts, four-digit years and a time without seconds are accepted.
    // Impossible dates (Feb 31, all zeros), a non-digit, hour 24, trailing text and the empty
    // string all yield 0.0 instead of an error.
    const Case cases[] = {
        {"16.03.24 00:00:00", 2024, Ms(2024, 3, 16)},
        {"01.01.74 12:00:00", 2024, Ms(1974, 1, 1, 12)},
        {"01.01.73 12:00:00", 2024, Ms(2073, 1, 1, 12)},
        {"01.01.99", 2024, Ms(1999, 1, 1)},
        {" 5.3.2024 7:05 ", 2024, Ms(2024, 3, 5, 7, 5)},
        {"30.12.99 00:00:00", 2024, Ms(1999, 12, 30)},
        {"31.02.24 00:00:00", 2024, 0.0},
        {"00.00.00 00:00:00", 2024, 0.0},
        {"1A.03.24 00:00:00", 2024, 0.0},
        {"16.03.24 24:00:00", 2024, 0.0},
        {"16.03.24x", 2024, 0.0},
        {"", 2024, 0.0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ParseStoreDateTimeText(QString::fromLatin1(c.text), c.currentYear), c.expected) << c.text;
}

// One row holds 18 length bytes (one per field) and then values only for non-zero fields: serial
// 4, kind 4 and date 8, which is 18 + 16 = 34 bytes. Flags 0 and the empty D fields write nothing.
TEST_F(TableFile, RecordsRowIsWrittenInThirtyFourBytes)
{
    TStoreTable t(QStringLiteral("T_data"), &db);
    CreateRecords(t);
    AppendRecord(t, 0x00012345, 2, Ms(2015, 3, 15), 0);
    t.Flush();
    const QByteArray file = ReadFile(Path());
    // The empty records file is 194 bytes, so the single row starts at offset 194.
    ASSERT_EQ(file.size(), 194 + 34);
    QByteArray lengths = Hex("04 04 08 00");
    lengths += QByteArray(14, '\0');
    // The serial 0x00012345 appears little-endian as 45 23 01 00 after the length bytes 04 04 08
    // 00 and fourteen zero lengths.
    EXPECT_EQ(file.mid(194).toHex(' '), (lengths + Hex("45 23 01 00 02 00 00 00 00 00 10 07 99 e7 cc 42")).toHex(' '));
    // The first four bytes are the little-endian file length (0xe4 = 228 = 194 + 34), and bytes 5
    // to 8 hold the record count 1; other tests patch these same offsets.
    EXPECT_EQ(file.left(9).toHex(' '), "e4 00 00 00 53 01 00 00 00");
}

TEST_F(TableFile, EveryFieldTypeRoundTrips)
{
    // One field of each type letter the format knows, with a declared size of 200 on the 's'
    // field, written and read back through a closed and reopened table.
    QList<TStoreFieldDef> fields{
        TStoreFieldDef::Make(QStringLiteral("I"), 'i'),  TStoreFieldDef::Make(QStringLiteral("F"), 'f'),
        TStoreFieldDef::Make(QStringLiteral("T"), 't'),  TStoreFieldDef::Make(QStringLiteral("L"), 'l'),
        TStoreFieldDef::Make(QStringLiteral("B"), 'b'),  TStoreFieldDef::Make(QStringLiteral("C"), 'c'),
        TStoreFieldDef::Make(QStringLiteral("D"), 'd'),  TStoreFieldDef::Make(QStringLiteral("V"), 'v'),
        TStoreFieldDef::Make(QStringLiteral("A"), 'a'),  TStoreFieldDef::Make(QStringLiteral("E"), 'e'),
        TStoreFieldDef::Make(QStringLiteral("S5"), '5'), TStoreFieldDef::Make(QStringLiteral("SZ"), 'Z'),
        TStoreFieldDef::Make(QStringLiteral("Long"), 's', 200), TStoreFieldDef::Make(QStringLiteral("Bin"), 'o'),
        TStoreFieldDef::Make(QStringLiteral("Memo"), 'm'), TStoreFieldDef::Make(QStringLiteral("Rich"), 'r'),
        TStoreFieldDef::Make(QStringLiteral("Pic"), 'g'),
    };
    fields[0].extras = "~1~x";  // kept and written back unchanged
    fields[3].alias = QStringLiteral("T1");
    WriteFile(Path(QStringLiteral("all.d")), EmptyTableFile(fields));
    const QByteArray blob("\x00\x01\xFF\x7F", 4);
    const QDateTime when(QDate(2024, 3, 16), QTime(13, 5, 9, 250), Qt::UTC);
    {
        TStoreTable t(QStringLiteral("T_all"), &db);
        t.TableName = QStringLiteral("all.d");
        t.Open();
        t.Append();
        t.SetInteger(0, -123456);
        t.SetFloat(1, 3.25);
        t.SetDateTime(2, when);
        t.SetInteger(3, -2);
        t.SetInteger(4, 1);
        t.SetFloat(5, 1234.5678);
        t.SetDateTime(6, when);
        t.SetDateTime(7, when);
        t.SetInteger(8, 77);
        t.SetInteger(9, -(qint64(1) << 40));
        t.SetString(10, QStringLiteral("Привет, мир"));  // cut to 5 characters
        t.SetString(11, QStringLiteral("ЗЕФ-1 № 5"));
        t.SetString(12, QString(300, u'x'));
        t.SetBytes(13, blob);
        t.SetString(14, QStringLiteral("memo text"));
        t.SetString(15, QStringLiteral("{\\rtf1}"));
        t.SetBytes(16, QByteArray(1000, 'g'));
        t.Post();
        // The second row is appended and posted with no value set, to check how each type stores
        // and reads an empty value.
        t.Append();  // a row of empty values
        t.Post();
        t.Flush();
    }
    TStoreTable t(QStringLiteral("T_all"), &db);
    t.TableName = QStringLiteral("all.d");
    t.Open();
    EXPECT_EQ(t.Fields()[0].extras, QByteArray("~1~x"));
    EXPECT_EQ(t.Fields()[3].alias, QStringLiteral("T1"));
    // The declared size of the 's' field survives the round trip through the header.
    EXPECT_EQ(t.Fields()[12].size, 200);
    ASSERT_EQ(t.RecordCount(), 2);
    EXPECT_EQ(t.AsInteger(0), -123456);
    EXPECT_EQ(t.AsFloat(1), 3.25);
    EXPECT_EQ(t.AsDateTime(2), when);
    EXPECT_EQ(t.AsInteger(3), -2);
    // The 'b' field reads back as a bool, the 'd' field as a date only and the 'v' field as a time
    // with milliseconds, although all were set from numbers or from one QDateTime.
    EXPECT_EQ(t.Value(4), QVariant(true));
    EXPECT_EQ(t.AsFloat(5), 1234.5678);
    EXPECT_EQ(t.Value(6), QVariant(QDate(2024, 3, 16)));
    EXPECT_EQ(t.Value(7), QVariant(QTime(13, 5, 9, 250)));
    EXPECT_EQ(t.AsInteger(8), 77);
    EXPECT_EQ(t.AsInteger(9), -(qint64(1) << 40));
    EXPECT_EQ(t.AsString(10), QStringLiteral("Приве"));
    EXPECT_EQ(t.AsString(11), QStringLiteral("ЗЕФ-1 № 5"));
    EXPECT_EQ(t.AsString(12), QString(300, u'x'));
    EXPECT_EQ(t.AsBytes(13), blob);
    EXPECT_EQ(t.AsString(14), QStringLiteral("memo text"));
    EXPECT_EQ(t.AsString(15), QStringLiteral("{\\rtf1}"));
    EXPECT_EQ(t.AsBytes(16), QByteArray(1000, 'g'));
    // Moves to the empty second row.
    t.Next();
    // Empty numeric fields read as 0 (not null); the other types read as null.
    for (int f : {0, 1, 3, 4, 5, 7, 8}) {
        EXPECT_FALSE(t.IsNull(f)) << f;
        EXPECT_EQ(t.AsFloat(f), 0.0) << f;
    }
    for (int f : {2, 6, 9, 10, 12, 13, 16})
        EXPECT_TRUE(t.IsNull(f)) << f;
    // An empty 't' field reads as an invalid QVariant, not as a zero date.
    EXPECT_FALSE(t.Value(2).isValid());
    // The empty row is only its length bytes.
    const QByteArray file = ReadFile(Path(QStringLiteral("all.d")));
    // Every field of the empty row has length 0, so the row ends the file as 17 zero bytes.
    EXPECT_EQ(file.right(17), QByteArray(17, '\0'));
}

// Only the float fields D1..D3 (indexes 4 to 6) are set, to check how special values are stored.
TEST_F(TableFile, FloatsKeepInfinityAndWriteNothingForZero)
{
    TStoreTable t(QStringLiteral("T_data"), &db);
    CreateRecords(t);
    t.Append();
    t.SetFloat(4, std::numeric_limits<double>::infinity());
    t.SetFloat(5, -0.0);
    t.SetFloat(6, double(float(0.1f)));
    t.Post();
    t.Flush();
    t.Close();
    const QByteArray file = ReadFile(Path());
    // The length byte of field i sits at 194 + i; infinity keeps its full 8 bytes.
    EXPECT_EQ(quint8(file[194 + 4]), 8);
    EXPECT_EQ(quint8(file[194 + 5]), 0) << "-0.0 is a zero and is not written";
    t.Open();
    EXPECT_TRUE(std::isinf(t.AsFloat(4)));
    // A float widened to double comes back exactly, with no rounding to a shorter stored form.
    EXPECT_EQ(t.AsFloat(6), double(0.1f));
}

TEST_F(TableFile, DamagedFilesFailWithTheirMessages)
{
    const QByteArray empty = EmptyTableFile(RecordFields());
    QByteArray oneRow = empty;
    // A well-formed one-row file whose Flags is 1, so its length bytes are 04 04 08 04 and the row
    // ends with 01 00 00 00.
    oneRow += Hex("04 04 08 04") + QByteArray(14, '\0') + Hex("45 23 01 00 02 00 00 00 00 00 10 07 99 e7 cc 42 01 00 00 00");
    // Rewrites the little-endian record count at bytes 5 to 8.
    auto withCount = [](QByteArray f, quint32 count) {
        for (int i = 0; i < 4; ++i)
            f[5 + i] = char((count >> (8 * i)) & 0xFF);
        return f;
    };
    QByteArray badDescription = empty;
    badDescription[17 + 9] = 'x';  // the end mark of the first entry
    QByteArray unknownType = empty;
    // Puts an unknown type letter where the first field entry keeps its type.
    unknownType[17 + 8] = 'q';
    QByteArray hugeL = empty;
    hugeL[13] = char(0xA0);
    hugeL[14] = char(0x86);
    hugeL[15] = char(0x01);  // 100 000
    QByteArray wrongLength = withCount(empty, 1) + Hex("05") + QByteArray(17, '\0') + QByteArray(5, '\1');
    QByteArray noFields = empty;
    // Zeroes byte 9, which this case expects to be read as a table with no fields.
    noFields[9] = 0;

    struct Case {
        const char *what;
        QByteArray file;
        QString message;
    };
    // Each damaged file must fail Open with its own message: a count that disagrees with the
    // records read, a record cut short, a wrong kind byte, an oversized description, bad field
    // entries, a length byte larger than its field, and files shorter than a header.
    const Case cases[] = {
        {"declared count larger than the records", withCount(oneRow, 3),
         QStringLiteral("Number of records read (1) does not match declared record count (3)")},
        {"truncated in the middle of a record", withCount(oneRow.left(oneRow.size() - 5), 1),
         QStringLiteral("Unexpected end of buffer")},
        {"kind P", QByteArray(empty).replace(4, 1, "P"), QStringLiteral("Buffer structure corruption!")},
        {"kind E", QByteArray(empty).replace(4, 1, "E"), QStringLiteral("Buffer structure corruption!")},
        {"description longer than 99 999", hugeL, QStringLiteral("Buffer structure corruption!")},
        {"missing entry separator", badDescription,
         QStringLiteral("Error in buffer structure (field description section)")},
        {"unknown field type", unknownType, QStringLiteral("Error in buffer structure (field description section)")},
        {"no fields", noFields, QStringLiteral("Error in buffer structure (field description section)")},
        {"length byte larger than the field", wrongLength,
         QStringLiteral("Field 'Vd5' has wrong length 5 in record 1")},
        {"shorter than a header", empty.left(12), QStringLiteral("Unexpected end of buffer")},
        {"empty file", QByteArray(), QStringLiteral("Unexpected end of buffer")},
    };
    for (const Case &c : cases) {
        WriteFile(Path(), c.file);
        TStoreTable t(QStringLiteral("T_data"), &db);
        t.TableName = QStringLiteral("data.d");
        // Every open error names the table and starts with the same prefix, followed by the
        // specific cause.
        EXPECT_EQ(OpenError(t), QStringLiteral("T_data: Error opening table: ") + c.message) << c.what;
        // A failed open must not leave the folder's writer lock held, or no later writer could
        // open it.
        EXPECT_FALSE(db.HoldsWriterLock()) << c.what;
    }

    TStoreTable missing(QStringLiteral("T_vd5"), &db);
    missing.TableName = QStringLiteral("vd5.d");
    // A missing file fails with the full path of the file that was looked for.
    EXPECT_EQ(OpenError(missing),
              QStringLiteral("T_vd5: Error opening table: Error opening file %1").arg(Path(QStringLiteral("vd5.d"))));
}

TEST_F(TableFile, PrefixedFieldLengthsAreChecked)
{
    QList<TStoreFieldDef> fields{TStoreFieldDef::Make(QStringLiteral("Txt"), 's'),
                                 TStoreFieldDef::Make(QStringLiteral("Bin"), 'o')};
    QByteArray header = EmptyTableFile(fields);
    // Sets the record count to 1 so that each case's bytes are read as one record.
    header[5] = 1;
    struct Case {
        QByteArray record;
        QString message;
    };
    // Length bytes of 's' and 'o' fields are checked: a length byte of 2 is rejected; with 4, a
    // prefixed length of 8192 (0x2000) is too long for a string; a BLOB prefix of -1 or 1073741824
    // is rejected; a BLOB declaring 16 bytes with only 2 present runs off the end.
    const Case cases[] = {
        {Hex("02 00 0000"), QStringLiteral("Field 'Txt' has wrong length 2 in record 1")},
        {Hex("04 00 00200000") + QByteArray(8192, 'a'), QStringLiteral("String field 'Txt' has wrong length 8192 in record 1")},
        {Hex("00 04 ffffffff"), QStringLiteral("BLOB field 'Bin' has wrong length -1 in record 1")},
        {Hex("00 04 00000040"), QStringLiteral("BLOB field 'Bin' has wrong length 1073741824 in record 1")},
        {Hex("00 04 10000000 0102"), QStringLiteral("Unexpected end of buffer")},
    };
    for (const Case &c : cases) {
        WriteFile(Path(QStringLiteral("p.d")), header + c.record);
        TStoreTable t(QStringLiteral("T_p"), &db);
        t.TableName = QStringLiteral("p.d");
        EXPECT_EQ(OpenError(t), QStringLiteral("T_p: Error opening table: ") + c.message);
    }
}

TEST_F(TableFile, NotesBlockIsReadAndKept)
{
    const QList<TStoreFieldDef> fields{TStoreFieldDef::Make(QStringLiteral("N"), 'i')};
    // BuildHeader is given count 1 and length 0 here; the real file length is patched into bytes 0
    // to 3 just below, once the record is appended.
    QByteArray file = BuildHeader(fields, 1, 0, true, "remark");
    // One record: length byte 4 and the value 42 in little-endian order.
    file += Hex("04 2a000000");
    for (int i = 0; i < 4; ++i)
        file[i] = char((file.size() >> (8 * i)) & 0xFF);
    WriteFile(Path(QStringLiteral("n.d")), file);
    TStoreTable t(QStringLiteral("T_n"), &db);
    t.TableName = QStringLiteral("n.d");
    t.Open();
    ASSERT_EQ(t.RecordCount(), 1);
    EXPECT_EQ(t.AsInteger(0), 42);
    t.Append();
    t.SetInteger(0, 7);
    t.Post();
    t.Flush();
    const QByteArray after = ReadFile(Path(QStringLiteral("n.d")));
    // After one 5-byte record is appended, the header keeps the notes block "remark" and declares
    // 2 records and the new file length.
    EXPECT_EQ(after, BuildHeader(fields, 2, quint32(file.size() + 5), true, "remark") + Hex("04 2a000000 04 07000000"));
}

TEST_F(TableFile, AppendPathWritesTheBytesOfAFullRewrite)
{
    // A: pages appended by the fast path. B: the same rows, written by a full rewrite.
    TStoreTable a(QStringLiteral("T_data"), &db);
    // Three pages of eight rows go through the append path; each Flush must not rewrite the file.
    CreateRecords(a, QStringLiteral("a.d"));
    for (int page = 0; page < 3; ++page) {
        for (int i = 0; i < 8; ++i)
            AppendRecord(a, 1000 + page, 2, Ms(2024, 3, 1 + i), i, i * 0.5);
        // BytesWritten counts every byte this table wrote, so the difference measures one Flush.
        const qint64 before = a.BytesWritten();
        const qint64 sizeBefore = QFileInfo(Path(QStringLiteral("a.d"))).size();
        a.Flush();
        EXPECT_FALSE(a.LastFlushWasFullRewrite());
        // The page's records plus the patched length and count words.
        EXPECT_EQ(a.BytesWritten() - before, QFileInfo(Path(QStringLiteral("a.d"))).size() - sizeBefore + 9);
    }
    TStoreTable b(QStringLiteral("T_b"), &db);
    CreateRecords(b, QStringLiteral("b.d"));
    // One row is flushed and then deleted, so b's next Flush must rewrite the whole file; this
    // gives the same rows through the other path.
    AppendRecord(b, 1, 1, Ms(2000, 1, 1), 0);
    b.Flush();
    b.First();
    b.Delete();
    for (int page = 0; page < 3; ++page)
        for (int i = 0; i < 8; ++i)
            AppendRecord(b, 1000 + page, 2, Ms(2024, 3, 1 + i), i, i * 0.5);
    b.Flush();
    EXPECT_TRUE(b.LastFlushWasFullRewrite());
    // Both paths must produce identical bytes, so a reader cannot tell how a file was written.
    EXPECT_EQ(ReadFile(Path(QStringLiteral("a.d"))), ReadFile(Path(QStringLiteral("b.d"))));
    EXPECT_EQ(a.RecordCount(), 24);
}

TEST_F(TableFile, StopBetweenRecordsAndHeaderLeavesTheOldRows)
{
    TStoreTable t(QStringLiteral("T_data"), &db);
    CreateRecords(t);
    for (int i = 0; i < 3; ++i)
        AppendRecord(t, 7, 1, Ms(2024, 1, 1, i), i, 1.0 + i);
    t.Flush();
    const QByteArray three = ReadFile(Path());
    for (int i = 3; i < 8; ++i)
        AppendRecord(t, 7, 1, Ms(2024, 1, 1, i), i, 1.0 + i);
    t.Flush();
    const QByteArray eight = ReadFile(Path());
    t.Close();

    // The records reached the disk, the header did not: the file declares three rows.
    WriteFile(Path(), three + eight.mid(three.size()));
    t.Open();
    // Only the rows the header declares are read; the five stray records are ignored.
    ASSERT_EQ(t.RecordCount(), 3);
    for (t.First(); !t.Eof(); t.Next())
        EXPECT_LT(t.AsInteger(3), 3);

    // The next append overwrites the stray bytes; the file is that of the rows it declares.
    AppendRecord(t, 9, 5, Ms(2024, 2, 2), 0x79);
    t.Flush();
    // The append path is still used, writing from the declared end over the stray bytes.
    EXPECT_FALSE(t.LastFlushWasFullRewrite());
    t.Close();
    TStoreTable fresh(QStringLiteral("T_fresh"), &db);
    CreateRecords(fresh, QStringLiteral("fresh.d"));
    for (int i = 0; i < 3; ++i)
        AppendRecord(fresh, 7, 1, Ms(2024, 1, 1, i), i, 1.0 + i);
    AppendRecord(fresh, 9, 5, Ms(2024, 2, 2), 0x79);
    fresh.Flush();
    // The result must match a file built from scratch with the same four rows, so no stray bytes
    // survive.
    EXPECT_EQ(ReadFile(Path()), ReadFile(Path(QStringLiteral("fresh.d"))));
}

TEST_F(TableFile, FlushWritesOnlyWhatChanged)
{
    TStoreTable t(QStringLiteral("T_data"), &db);
    CreateRecords(t);
    AppendRecord(t, 5, 1, Ms(2024, 1, 1), 1);
    t.Flush();
    // BytesWritten and the modification time taken after the first Flush serve as the baseline for
    // the no-op flushes that follow.
    const qint64 written = t.BytesWritten();
    const QDateTime modified = QFileInfo(Path()).lastModified();

    t.Flush();
    t.First();
    t.Edit();
    // Setting a value equal to the current one and then cancelling an append, or appending and
    // deleting before a write, leaves nothing to write, so the Flush below must not touch the
    // file.
    t.SetInteger(3, 1);  // the value it already has
    t.Post();
    t.Append();
    t.Cancel();
    AppendRecord(t, 6, 1, Ms(2024, 1, 1), 1);
    t.Last();
    t.Delete();  // appended and deleted before any write
    t.Flush();
    EXPECT_EQ(t.BytesWritten(), written);
    EXPECT_EQ(QFileInfo(Path()).lastModified(), modified);
    EXPECT_EQ(t.RecordCount(), 1);

    // An edit of a stored row that keeps its length is written over the row in place; one that
    // changes it (0 is not written) rewrites the whole file, atomically. Either way the file
    // holds the bytes of a full rewrite. Deferred, the in-place write is not forced to disk
    // until the next durable flush, and new rows come with a replacement of the file.
    const struct
    {
        const char *what;
        int flags;
        bool append;
        TStoreTable::FlushMode mode;
        bool full;
        int forcedNow;  // fdatasync of the table file by this flush
    } edits[] = {
        {"same length", 2, false, TStoreTable::FlushMode::Durable, false, 1},
        {"shorter", 0, false, TStoreTable::FlushMode::Durable, true, 0},
        {"longer", 3, false, TStoreTable::FlushMode::Durable, true, 0},
        {"same length, deferred", 4, false, TStoreTable::FlushMode::Deferred, false, 0},
        {"same length and a new row, deferred", 5, true, TStoreTable::FlushMode::Deferred, true, 0},
    };
    // The Flags values expected in the file: row 0 follows each edit, and a second entry is added
    // when a case appends a row.
    QList<int> flags{1};
    for (const auto &e : edits) {
        SCOPED_TRACE(e.what);
        // An unchanged inode after Flush means an in-place write; a new inode means the file was
        // replaced.
        const ino_t before = Inode(Path());
        t.First();
        t.Edit();
        t.SetInteger(3, e.flags);
        flags[0] = e.flags;
        if (e.append) {
            AppendRecord(t, 6, 2, Ms(2024, 1, 2), 7);
            flags << 7;
        }
        const qint64 syncs = DiskSyncs().dataSyncs;
        t.Flush(e.mode);  // posts the pending edit first
        EXPECT_EQ(t.LastFlushWasFullRewrite(), e.full);
        EXPECT_EQ(Inode(Path()) == before, !e.full);
        // forcedNow counts fdatasync calls on the table file made by this Flush alone.
        EXPECT_EQ(DiskSyncs().dataSyncs - syncs, e.forcedNow);
        if (e.mode == TStoreTable::FlushMode::Deferred && !e.full) {
            // A deferred in-place write is forced to disk by the next durable Flush, which makes
            // exactly one data sync.
            t.Flush();
            EXPECT_EQ(DiskSyncs().dataSyncs - syncs, 1) << "forced by the next durable flush";
        }
        TStoreTable fresh(QStringLiteral("T_fresh"), &db);
        // Each case compares against a freshly built file holding the same rows, so the bytes on
        // disk must equal those of a full rewrite.
        QFile::remove(Path(QStringLiteral("fresh.d")));
        CreateRecords(fresh, QStringLiteral("fresh.d"));
        AppendRecord(fresh, 5, 1, Ms(2024, 1, 1), flags[0]);
        if (flags.size() > 1)
            AppendRecord(fresh, 6, 2, Ms(2024, 1, 2), flags[1]);
        fresh.Flush();
        fresh.Close();
        EXPECT_EQ(ReadFile(Path()), ReadFile(Path(QStringLiteral("fresh.d"))));
    }
    // An atomic rewrite must not leave its temporary copy beside data.d; hidden files are listed
    // as well.
    EXPECT_EQ(QDir(tmp.path()).entryList({QStringLiteral("data.d*")}, QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("data.d")})
        << "no temporary file is left";
    t.Close();
    t.Open();
    // The last case set Flags to 5, and after reopening that is the value on disk.
    EXPECT_EQ(t.AsInteger(3), 5);
}

TEST_F(TableFile, CloseDropsUnflushedChanges)
{
    TStoreTable t(QStringLiteral("T_data"), &db);
    CreateRecords(t);
    AppendRecord(t, 5, 1, Ms(2024, 1, 1), 1);
    t.Flush();
    const QByteArray before = ReadFile(Path());
    t.First();
    t.Edit();
    t.SetInteger(0, 99);
    t.Post();
    // Both an edit of a stored row and a new row are pending when Close runs.
    AppendRecord(t, 6, 1, Ms(2024, 1, 1), 1);
    t.Close();
    // Close discards what was not flushed, leaving the file byte for byte as it was.
    EXPECT_EQ(ReadFile(Path()), before);
}

TEST_F(TableFile, CursorDeleteAndLocate)
{
    TStoreTable t(QStringLiteral("T_data"), &db);
    CreateRecords(t);
    // Rows i = 0..5 hold Vd5 100,101,100,101,100,101, Narch 1,2,3,1,2,3 and Flags i, so Flags
    // identifies the row that Locate found.
    for (int i = 0; i < 6; ++i)
        AppendRecord(t, 100 + i % 2, 1 + i % 3, Ms(2024, 1, 1 + i), i);
    t.Flush();

    // Field names are matched without regard to case; the first row with Vd5 101 is i = 1.
    EXPECT_TRUE(t.Locate(QStringLiteral("vd5"), 101));
    EXPECT_EQ(t.AsInteger(3), 1);
    // Vd5 100 together with Narch 3 first occurs at i = 2.
    EXPECT_TRUE(t.Locate(QStringList{QStringLiteral("VD5"), QStringLiteral("narch")}, {100, 3}));
    EXPECT_EQ(t.AsInteger(3), 2);
    EXPECT_FALSE(t.Locate(QStringLiteral("Vd5"), 555));
    EXPECT_EQ(t.AsInteger(3), 2) << "a failed Locate keeps the current row";
    // A QDateTime is matched against the 't' field; January 5 is row i = 4.
    EXPECT_TRUE(t.Locate(QStringLiteral("Date"), StoreMsToDateTime(Ms(2024, 1, 5))));
    EXPECT_EQ(t.AsInteger(3), 4);

    // Delete every row of meter 100, walking from the first row.
    t.First();
    // Delete moves to the next row, so the loop advances only when it keeps a row; this removes
    // rows 0, 2 and 4 and leaves Flags 1, 3, 5.
    while (!t.Eof()) {
        if (t.AsInteger(0) == 100)
            t.Delete();  // the next row becomes current
        else
            t.Next();
    }
    EXPECT_EQ(t.RecordCount(), 3);
    t.Last();
    t.Delete();  // the last row: end of table
    EXPECT_TRUE(t.Eof());
    t.Flush();
    // Byte 5 is the low byte of the record count: 2 after the Flags 5 row is also deleted.
    EXPECT_EQ(quint8(ReadFile(Path())[5]), 2);
    t.Close();
    t.Open();
    ASSERT_EQ(t.RecordCount(), 2);
    EXPECT_EQ(t.AsInteger(3), 1);
    t.Next();
    EXPECT_EQ(t.AsInteger(3), 3);
}

TEST_F(TableFile, OperationErrorsNameTheTable)
{
    TStoreTable t(QStringLiteral("T_data"), &db);
    auto message = [](auto &&op) {
        try {
            op();
        } catch (const StoreError &e) {
            return e.message();
        }
        return QStringLiteral("(no error)");
    };
    // A closed table refuses cursor operations, and an opened empty table has no current record to
    // Edit or Delete; every message starts with the table name.
    EXPECT_EQ(message([&] { t.Append(); }), QStringLiteral("T_data: Cannot do this operation on closed dataset"));
    CreateRecords(t);
    EXPECT_EQ(message([&] { t.SetInteger(0, 1); }), QStringLiteral("T_data: Table is not in edit or insert mode"));
    EXPECT_EQ(message([&] { t.Post(); }), QStringLiteral("T_data: Table is not in edit or insert mode"));
    EXPECT_EQ(message([&] { t.Edit(); }), QStringLiteral("T_data: Record is not found"));
    EXPECT_EQ(message([&] { t.Delete(); }), QStringLiteral("T_data: Error deleting record: Record is not found"));
    EXPECT_EQ(message([&] { t.FieldIndex(QStringLiteral("nope")); }), QStringLiteral("T_data: Field 'nope' not found"));
    t.Close();

    // Persistent fields must match the file's.
    QList<TStoreFieldDef> other = RecordFields();
    // The file still declares Date as 't', so an Open with persistent fields saying 'i' must fail.
    other[2].type = 'i';
    t.SetFieldDefs(other);
    EXPECT_EQ(message([&] { t.Open(); }),
              QStringLiteral("T_data: Error opening table: Field 'Date' of the table does not match the file"));
}

TEST_F(TableFile, OneWriterPerFolder)
{
    WriteFile(Path(), EmptyTableFile(RecordFields()));
    TStoreTable first(QStringLiteral("T_data"), &db);
    first.TableName = QStringLiteral("data.d");
    first.Open();
    // Opening for writing creates the lock file in the folder.
    EXPECT_TRUE(QFileInfo::exists(tmp.filePath(TStoreDatabase::LockFileName())));

    // A second database object on the same folder acts as a second writer and must be refused.
    TStoreDatabase otherDb;
    otherDb.SetDatabasePath(tmp.path());
    TStoreTable second(QStringLiteral("T_data"), &otherDb);
    second.TableName = QStringLiteral("data.d");
    try {
        second.Open();
        FAIL() << "a second writer must not open the folder";
    } catch (const StoreError &e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("T_data: "))) << e.what();
        // The refusal names the folder by its absolute native path.
        EXPECT_TRUE(e.message().contains(QDir::toNativeSeparators(QFileInfo(tmp.path()).absoluteFilePath())))
            << e.what();
    }
    EXPECT_FALSE(second.Active());

    // Readers need no lock.
    TStoreTable reader(QStringLiteral("T_read"), &otherDb);
    reader.TableName = QStringLiteral("data.d");
    // A read-only table opens without the writer lock, even while the first writer holds it, and
    // refuses Flush.
    reader.ReadOnly = true;
    EXPECT_NO_THROW(reader.Open());
    EXPECT_THROW(reader.Flush(), StoreError);

    first.Close();
    // Once the first writer closes, the lock is free and the second can open.
    EXPECT_NO_THROW(second.Open());
}

TEST_F(TableFile, TheWriterRemovesCopiesLeftByAStoppedRewrite)
{
    // A rewrite stopped before its rename leaves its new copy beside the table. The next
    // writer removes such copies; a reader leaves them, and other files stay whatever their
    // names look like.
    WriteFile(Path(), EmptyTableFile(RecordFields()));
    // A copy with the writer's copy suffix next to data.d, as a rewrite stopped before its rename
    // would leave it.
    const QString leftover = Path() + QLatin1String(AtomicFileWriter::kCopySuffix) + QStringLiteral("a1B2c3");
    // These look similar but must survive: a .backup file, a suffix without the copy marker, and a
    // copy belonging to another table's file.
    const QStringList kept = {Path() + QStringLiteral(".backup"), Path() + QStringLiteral(".a1B2c3"),
                              tmp.filePath(QStringLiteral("vd5.d")) + QLatin1String(AtomicFileWriter::kCopySuffix)
                                  + QStringLiteral("a1B2c3")};
    for (const QString &f : QStringList{leftover} + kept)
        WriteFile(f, QByteArray(1000, 'x'));

    TStoreTable reader(QStringLiteral("T_read"), &db);
    reader.TableName = QStringLiteral("data.d");
    reader.ReadOnly = true;
    reader.Open();
    // A reader leaves the leftover copy in place.
    EXPECT_TRUE(QFileInfo::exists(leftover));
    reader.Close();

    TStoreTable writer(QStringLiteral("T_data"), &db);
    writer.TableName = QStringLiteral("data.d");
    writer.Open();
    // Opening as writer removes the leftover copy of this table's file only.
    EXPECT_FALSE(QFileInfo::exists(leftover));
    for (const QString &f : kept)
        EXPECT_TRUE(QFileInfo::exists(f)) << f.toStdString();

    // A rewrite of this writer leaves no copy behind.
    writer.Append();
    writer.SetInteger(0, 5);
    writer.Post();
    writer.Flush();
    writer.First();
    // Deleting the only row forces a full rewrite, which must not leave its copy behind.
    writer.Delete();
    writer.Flush();
    EXPECT_EQ(QDir(tmp.path()).entryList({QStringLiteral("data.d.zefnew-*")}, QDir::Files), QStringList());
}

TEST_F(TableFile, AHeaderThatContradictsItselfIsReadButNeverWritten)
{
    // Ten rows, then the header is spoiled three ways. The rows the count declares are read,
    // the damage is named, and no write touches the file (none can shorten it to the count).
    TStoreTable t(QStringLiteral("T_data"), &db);
    CreateRecords(t);
    // A consistent file of ten rows is built, then its header is damaged in three ways below.
    for (int i = 0; i < 10; ++i)
        AppendRecord(t, 7, 1, Ms(2024, 1, 1, i), i, 1.0 + i);
    t.Flush();
    t.Close();
    const QByteArray good = ReadFile(Path());
    // Rewrites a 4-byte little-endian word at the given offset of the intact file: offset 0 is the
    // length word and offset 5 the count.
    auto patched = [&](int offset, quint32 value) {
        QByteArray b = good;
        for (int i = 0; i < 4; ++i)
            b[offset + i] = char((value >> (8 * i)) & 0xFF);
        return b;
    };
    const struct {
        const char *what;
        QByteArray file;
        int rows;
    } cases[] = {
        {"count lowered", patched(5, 4), 4},
        {"length word lowered", patched(0, quint32(good.size() - 40)), 10},
        {"length word raised", patched(0, quint32(good.size() + 1000)), 10},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(Path(), c.file);
        t.Open();
        // With the count lowered only 4 rows are read; with the length word off by 40 or 1000 all
        // 10 are still read, but in each case the table is marked not writable.
        EXPECT_EQ(t.RecordCount(), c.rows);
        EXPECT_TRUE(t.NotWritableReason().contains(QStringLiteral("поврежден"))) << t.NotWritableReason().toStdString();
        AppendRecord(t, 8, 2, Ms(2024, 2, 1), 99);
        try {
            t.Flush();
            // Neither an append nor a rewrite may run, since either would shorten the file to what
            // its header claims; the error text is the table name plus the reason.
            ADD_FAILURE() << "a damaged table was written";
        } catch (const StoreError &e) {
            EXPECT_EQ(e.message(), QStringLiteral("T_data: ") + t.NotWritableReason());
        }
        EXPECT_THROW(t.WriteAhead(), StoreError);
        t.First();
        t.Delete();
        EXPECT_THROW(t.Flush(), StoreError);
        t.Close();
        // After all the refused writes the damaged file is still byte for byte what was written.
        EXPECT_EQ(ReadFile(Path()), c.file);

        // A query reads the same rows and names the damage too.
        TStoreQuery q(QStringLiteral("Query1"), &db);
        // A query on the same file reads the rows the count declares and reports the same damage.
        q.SetSQL(QStringLiteral("select Flags from data where Vd5=7"));
        q.Open();
        EXPECT_EQ(q.RecordCount(), c.rows);
        EXPECT_TRUE(q.Damage().contains(QStringLiteral("поврежден")));
    }
    // The intact file has no damage.
    WriteFile(Path(), good);
    t.Open();
    EXPECT_TRUE(t.NotWritableReason().isEmpty());
}

TEST_F(TableFile, AReadOnlyFileIsReadButNeverReplaced)
{
    TStoreTable t(QStringLiteral("T_data"), &db);
    CreateRecords(t);
    AppendRecord(t, 7, 1, Ms(2024, 1, 1), 1);
    t.Flush();
    t.Close();
    const QByteArray before = ReadFile(Path());
    // Only read permission is left on the file.
    ASSERT_TRUE(QFile::setPermissions(Path(), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    const ino_t inode = Inode(Path());
    t.Open();
    EXPECT_EQ(t.RecordCount(), 1);
    // The reason says the file is write-protected, and writing is refused before any I/O.
    EXPECT_TRUE(t.NotWritableReason().contains(QStringLiteral("защищен от записи")));
    // Neither an append nor a rewrite reaches the file.
    AppendRecord(t, 7, 1, Ms(2024, 1, 2), 2);
    EXPECT_THROW(t.Flush(), StoreError);
    t.First();
    t.Delete();
    EXPECT_THROW(t.Flush(), StoreError);
    t.Close();
    EXPECT_EQ(ReadFile(Path()), before);
    // The refused rewrite did not go around the permission by renaming a new copy over the file.
    EXPECT_EQ(Inode(Path()), inode) << "not replaced through a rename";
    // Permissions remain as they were set.
    EXPECT_EQ(QFileInfo(Path()).permissions() & QFile::WriteOwner, 0);
}

TEST_F(TableFile, RecordsWrittenAheadAreDeclaredOnlyByFlush)
{
    TStoreTable t(QStringLiteral("T_data"), &db);
    CreateRecords(t);
    for (int i = 0; i < 3; ++i)
        AppendRecord(t, 7, 1, Ms(2024, 1, 1, i), i);
    t.Flush();
    const QByteArray three = ReadFile(Path());
    // Counts the rows a separate read-only open sees, so it reports what the header on disk
    // declares, not the writer's memory.
    auto rowsOnDisk = [&] {
        TStoreTable reader(QStringLiteral("T_read"), &db);
        reader.TableName = QStringLiteral("data.d");
        reader.ReadOnly = true;
        reader.Open();
        return reader.RecordCount();
    };

    // Two pages written ahead: the file grows, but declares the three rows it had.
    for (int page = 0; page < 2; ++page) {
        for (int i = 0; i < 8; ++i)
            AppendRecord(t, 8, 2, Ms(2024, 2, 1 + page, i), 10 * page + i, i);
        // WriteAhead writes the new records past the declared end but leaves the header alone.
        t.WriteAhead();
    }
    EXPECT_GT(QFileInfo(Path()).size(), three.size());
    // The first bytes, including the header, are still those of the three-row file.
    EXPECT_EQ(ReadFile(Path()).left(three.size()), three);
    EXPECT_EQ(rowsOnDisk(), 3);

    // Flush declares them; the file is that of a full rewrite.
    const qint64 written = t.BytesWritten();
    t.Flush();
    EXPECT_FALSE(t.LastFlushWasFullRewrite());
    // The records are already on disk, so Flush only writes the 9 header bytes; 3 + 16 = 19 rows
    // are then declared.
    EXPECT_EQ(t.BytesWritten() - written, 9) << "only the header is left to write";
    EXPECT_EQ(rowsOnDisk(), 19);
    TStoreTable full(QStringLiteral("T_full"), &db);
    CreateRecords(full, QStringLiteral("full.d"));
    // Copies every visible row into a new table to build the reference file of a full write.
    for (full.First(), t.First(); !t.Eof(); t.Next()) {
        full.Append();
        for (int f = 0; f < t.FieldCount(); ++f)
            full.SetValue(f, t.Value(f));
        full.Post();
    }
    full.Flush();
    EXPECT_EQ(ReadFile(Path()), ReadFile(Path(QStringLiteral("full.d"))));

    // A row written ahead and then deleted (or changed) is left out; the file is again that of
    // its visible rows.
    for (int i = 0; i < 4; ++i)
        AppendRecord(t, 9, 3, Ms(2024, 3, 1, i), 100 + i);
    t.WriteAhead();
    t.Last();
    // The last of the four rows written ahead is deleted, leaving 100, 101 and 102 before the new
    // row 200.
    t.Delete();
    AppendRecord(t, 9, 3, Ms(2024, 3, 2), 200);
    t.Flush();
    t.Close();
    t.Open();
    QList<int> flags;
    for (t.First(); !t.Eof(); t.Next())
        if (t.AsInteger(0) == 9)
            flags << int(t.AsInteger(3));
    EXPECT_EQ(flags, (QList<int>{100, 101, 102, 200}));

    // Written ahead, then the program stops: the file declares what it did before, and the
    // next writer writes over the stray bytes.
    const QByteArray declared = ReadFile(Path());
    AppendRecord(t, 9, 3, Ms(2024, 4, 1), 300);
    t.WriteAhead();
    // Close drops the row written ahead: its bytes stay in the file, but the header still declares
    // 19 + 4 = 23 rows.
    t.Close();
    EXPECT_GT(QFileInfo(Path()).size(), declared.size());
    t.Open();
    EXPECT_EQ(t.RecordCount(), 23);
    AppendRecord(t, 9, 3, Ms(2024, 4, 2), 301);
    // The next Flush writes over the stray record; one row more gives 24.
    t.Flush();
    EXPECT_EQ(rowsOnDisk(), 24);
}

TEST_F(TableFile, AFileAnotherProgramChangedIsNotWrittenOver)
{
    TStoreTable t(QStringLiteral("T_data"), &db);
    CreateRecords(t);
    for (int i = 0; i < 4; ++i)
        AppendRecord(t, 7, 1, Ms(2024, 1, 1, i), i);
    t.Flush();
    // Behind the table's back the file loses its last row (38 bytes); count and length follow.
    const QByteArray four = ReadFile(Path());
    // Each row is 38 bytes: 18 length bytes and 4 + 4 + 8 + 4 value bytes, since the last row's
    // Flags is 3 and not zero.
    QByteArray shorter = four.left(four.size() - 38);
    for (int i = 0; i < 4; ++i) {
        // Patches the length word to the shorter size and the count to 3, so the file stays
        // self-consistent.
        shorter[i] = char((shorter.size() >> (8 * i)) & 0xFF);
        shorter[5 + i] = char((3 >> (8 * i)) & 0xFF);
    }
    WriteFile(Path(), shorter);
    {
        // The shorter file checks as intact, so the refusals below come from detecting the outside
        // change and not from damage.
        TStoreTable check(QStringLiteral("T_check"));
        check.TableName = Path();
        check.ReadOnly = true;
        check.Open();
        ASSERT_EQ(check.RecordCount(), 3);
        ASSERT_TRUE(check.NotWritableReason().isEmpty());
    }
    // Both the append path and the full rewrite are refused, and the file keeps the other
    // program's bytes.
    for (bool rewrite : {false, true}) {
        SCOPED_TRACE(rewrite);
        if (rewrite) {
            t.First();
            t.Delete();
        } else {
            AppendRecord(t, 7, 1, Ms(2024, 1, 2), 9);
        }
        try {
            t.Flush();
            ADD_FAILURE() << "written over";
        } catch (const StoreError &e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("изменен другой программой"))) << e.what();
        }
        EXPECT_EQ(ReadFile(Path()), shorter);
    }
}

TEST_F(TableFile, ALockFileNobodyHoldsIsTakenOver)
{
    WriteFile(Path(), EmptyTableFile(RecordFields()));
    const QString lock = tmp.filePath(TStoreDatabase::LockFileName());
    // Files left by a process that ended (a crash, a power cut while it was written): whatever
    // they say, no process holds them.
    const struct {
        const char *what;
        QByteArray contents;
    } cases[] = {
        {"empty", ""},
        {"garbled", "\x01\xff garbage"},
        {"process 0", "0\nzefctl\n"},
        {"a process that is gone", "2147483000\nzefctl\n"},
        {"this very process, from an earlier lock", QByteArray::number(QCoreApplication::applicationPid()) + "\nzefctl\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(lock, c.contents);
        // WriterHolder returns an empty text when nobody holds the lock.
        EXPECT_TRUE(TStoreDatabase::WriterHolder(tmp.path()).isEmpty());
        TStoreTable t(QStringLiteral("T_data"), &db);
        t.TableName = QStringLiteral("data.d");
        EXPECT_NO_THROW(t.Open());
        EXPECT_TRUE(db.HoldsWriterLock());
        // The taken-over lock file is rewritten to start with this process's id and a newline.
        EXPECT_TRUE(ReadFile(lock).startsWith(QByteArray::number(QCoreApplication::applicationPid()) + '\n'));
        t.Close();
        // Close releases the lock and removes the file.
        EXPECT_FALSE(QFileInfo::exists(lock));
    }
}

// The kernel's lock decides, not the file's age or contents: a file held by another open
// description (as by another process) is not taken over, whatever it says, and the refusal
// names the holder the file names.
TEST_F(TableFile, AHeldLockIsRefusedWithItsHolder)
{
    WriteFile(Path(), EmptyTableFile(RecordFields()));
    const QString lock = tmp.filePath(TStoreDatabase::LockFileName());
    // The lock file names a process id, a program name and a host on separate lines.
    WriteFile(lock, "4242\nzef-master\nhost\n");
    const int fd = ::open(QFile::encodeName(lock).constData(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // An exclusive flock on a separate open description acts like another process holding the
    // lock, even in this same process.
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    // The holder text combines the program name and the process id from the lock file.
    EXPECT_EQ(TStoreDatabase::WriterHolder(tmp.path()), QStringLiteral("zef-master, процесс 4242"));
    TStoreTable t(QStringLiteral("T_data"), &db);
    t.TableName = QStringLiteral("data.d");
    try {
        t.Open();
        ADD_FAILURE() << "a held lock was taken over";
    } catch (const StoreError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("zef-master, процесс 4242"))) << e.what();
    }
    EXPECT_FALSE(db.HoldsWriterLock());
    // A refused writer leaves the held lock file in place.
    EXPECT_TRUE(QFileInfo::exists(lock));
    ::close(fd);  // its holder ends
    // Closing the descriptor releases the flock, so the lock counts as free and the next Open
    // takes it over.
    EXPECT_TRUE(TStoreDatabase::WriterHolder(tmp.path()).isEmpty());
    EXPECT_NO_THROW(t.Open());
    EXPECT_TRUE(db.HoldsWriterLock());
    t.Close();
}
