/*
 * Tests EnsureArchiveTables, which creates the data folder and writes vd5.d and data.d as empty
 * tables byte for byte, leaves any file already there untouched, and names the path when it
 * cannot. One test replaces the link and no-replace rename calls in AtomicFileCalls with failing
 * ones, which forces the fallback ways of creating a file without replacing it. It puts the saved
 * calls back before checking results. The other tests open the tables through ArchiveStore. They
 * check that a damaged table fails the open with nothing left open, and that deleting one meter's
 * records of one kind removes only those rows and zeros their bookkeeping.
 */
#include "archives/ArchiveStore.h"
#include "store/StoreDateTime.h"
#include "store/AtomicFile.h"
#include "store/StoreError.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cerrno>

#include <gtest/gtest.h>

using namespace zef;

namespace {

// A file that cannot be opened reads as empty, so a missing file has size 0.
QByteArray ReadFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Replaces the file's whole content; a failing ASSERT here leaves only this helper, not the
// calling test.
void WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

} // namespace

TEST(ArchiveStore, StartUpCreatesFolderAndByteExactEmptyTables)
{
    QTemporaryDir tmp;
    const QString folder = tmp.filePath(QStringLiteral("data"));
    QString error;
    ASSERT_TRUE(EnsureArchiveTables(folder, &error)) << error.toStdString();

    const QByteArray vd5 = ReadFile(QDir(folder).filePath(QStringLiteral("vd5.d")));
    ASSERT_EQ(vd5.size(), 143);
    // The 17-byte head holds 8f = 143, the whole file's size; 0b = 11 fields; and 7e = 126, the
    // length of the description after the head (143 - 17).
    EXPECT_EQ(vd5.left(17).toHex(' '), QByteArray("8f 00 00 00 53 00 00 00 00 0b 00 00 00 7e 00 00 00"));
    // Each field is written as its name, a type letter and byte 12, and the list ends with byte
    // 14; the file numbers the ends and dates End0..End4 and Date0..Date4.
    QByteArray description("XXX.Vd5 i\x12");
    for (int i = 0; i < 5; ++i)
        description += "XXX.End" + QByteArray::number(i) + " i\x12";
    for (int i = 0; i < 5; ++i)
        description += "XXX.Date" + QByteArray::number(i) + " t\x12";
    description += '\x14';
    EXPECT_EQ(vd5.mid(17), description);

    const QByteArray data = ReadFile(QDir(folder).filePath(QStringLiteral("data.d")));
    ASSERT_EQ(data.size(), 194);
    // data.d has the same head: c2 = 194 bytes, 12 = 18 fields, and b1 = 177 = 194 - 17.
    EXPECT_EQ(data.left(17).toHex(' '), QByteArray("c2 00 00 00 53 00 00 00 00 12 00 00 00 b1 00 00 00"));
    QByteArray records("XXX.Vd5 i\x12XXX.Narch i\x12XXX.Date t\x12XXX.Flags i\x12");
    for (int i = 1; i <= 14; ++i)
        records += "XXX.D" + QByteArray::number(i) + " f\x12";
    records += '\x14';
    EXPECT_EQ(data.mid(17), records);

    // Both open as empty tables with the archive fields.
    ArchiveStore store;
    store.Open(folder);
    EXPECT_EQ(store.T_vd5.RecordCount(), 0);
    EXPECT_EQ(store.T_data.RecordCount(), 0);
    // The 18 fields are Vd5, Narch, Date, Flags and D1..D14.
    EXPECT_EQ(store.T_data.FieldCount(), 18);
    EXPECT_EQ(store.T_data.Version(), QStringLiteral("Table Store Engine v5.10"));
    EXPECT_EQ(store.DB.DateFormat, QStringLiteral("dd.mm.yyyy"));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral("new-")).size(), 0)
        << "no temporary file is left behind";
}

TEST(ArchiveStore, StartUpNeverTouchesExistingFiles)
{
    QTemporaryDir tmp;
    const QString folder = tmp.filePath(QStringLiteral("data"));
    QDir().mkpath(folder);
    const QByteArray junk("not a table at all");
    // A file already named data.d is kept as it is; only the missing vd5.d is created.
    WriteFile(QDir(folder).filePath(QStringLiteral("data.d")), junk);
    QString error;
    ASSERT_TRUE(EnsureArchiveTables(folder, &error));
    EXPECT_EQ(ReadFile(QDir(folder).filePath(QStringLiteral("data.d"))), junk);
    EXPECT_EQ(ReadFile(QDir(folder).filePath(QStringLiteral("vd5.d"))).size(), 143);

    // The damaged file makes the open fail with the store's message; nothing stays open.
    ArchiveStore store;
    // Open throws StoreError with the table's name in its message; afterwards T_vd5 is not active
    // and no writer lock is held.
    try {
        store.Open(folder);
        FAIL() << "a damaged data.d must not open";
    } catch (const StoreError &e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("T_data: Error opening table: "))) << e.what();
    }
    EXPECT_FALSE(store.T_vd5.Active());
    EXPECT_FALSE(store.DB.HoldsWriterLock());
}

TEST(ArchiveStore, StartUpFailureNamesThePath)
{
    QTemporaryDir tmp;
    const QString blocker = tmp.filePath(QStringLiteral("data"));
    // A file in the folder's place makes the folder impossible to create, and the message carries
    // the path with native separators.
    WriteFile(blocker, "a file where the folder should be");
    QString error;
    EXPECT_FALSE(EnsureArchiveTables(blocker, &error));
    EXPECT_TRUE(error.contains(QDir::toNativeSeparators(blocker))) << error.toStdString();
}

TEST(ArchiveStore, StartUpCreatesTheTablesAlsoWhereThereAreNoHardLinks)
{
    // FAT and exFAT have no hard links; where even a rename that refuses an existing name is
    // missing, a rename after a check stands in. Each way the new tables appear whole, and an
    // existing file is never replaced.
    struct Calls
    {
        static int noLink(const char *, const char *)
        {
            // Each replacement fails without touching any file; the two differ only in the errno
            // they set.
            errno = EPERM;
            return -1;
        }
        static int noRenameNoReplace(const char *, const char *)
        {
            errno = EINVAL;
            return -1;
        }
    };
    // The file calls are swapped for failing ones and the saved set is put back right after each
    // use, so the checks and later tests run with the real calls.
    NewNameCalls &calls = AtomicFileCalls();
    const NewNameCalls saved = calls;
    // With true, only link fails and the no-replace rename is used; with false, both fail, which
    // leaves the rename after a check.
    for (bool renameNoReplace : {true, false}) {
        SCOPED_TRACE(renameNoReplace);
        calls.link = Calls::noLink;
        if (!renameNoReplace)
            calls.renameNoReplace = Calls::noRenameNoReplace;
        QTemporaryDir tmp;
        const QString folder = tmp.filePath(QStringLiteral("data"));
        QDir().mkpath(folder);
        const QByteArray junk("an existing vd5.d");
        WriteFile(QDir(folder).filePath(QStringLiteral("vd5.d")), junk);
        QString error;
        // vd5.d already exists, so only data.d is made, and success is expected even though the
        // hard-link call fails.
        EXPECT_TRUE(EnsureArchiveTables(folder, &error)) << error.toStdString();
        calls = saved;
        EXPECT_EQ(ReadFile(QDir(folder).filePath(QStringLiteral("vd5.d"))), junk);
        EXPECT_EQ(ReadFile(QDir(folder).filePath(QStringLiteral("data.d"))).size(), 194);
        // Only vd5.d and data.d remain, so neither way leaves a temporary file behind.
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 2) << "no temporary file is left";

        // The same calls when the name is taken meanwhile: the file there stays.
        calls.link = Calls::noLink;
        if (!renameNoReplace)
            calls.renameNoReplace = Calls::noRenameNoReplace;
        // Writing over the taken vd5.d fails with either fallback, and the file keeps its content.
        EXPECT_FALSE(WriteFileAtomically(QDir(folder).filePath(QStringLiteral("vd5.d")), "new", &error, false));
        calls = saved;
        EXPECT_EQ(ReadFile(QDir(folder).filePath(QStringLiteral("vd5.d"))), junk);
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 2);
    }
}

TEST(ArchiveStore, DeletingRecordsResetsTheirBookkeepingAndKeysTellStoredRecords)
{
    QTemporaryDir tmp;
    const QString folder = tmp.filePath(QStringLiteral("data"));
    QString error;
    ASSERT_TRUE(EnsureArchiveTables(folder, &error));
    ArchiveStore store;
    store.Open(folder);
    store.AddMeter(5);
    // Meter 5's kind-2 end becomes 41 and its date a nonzero value, so the reset to 0 and to the
    // zero date can be seen.
    store.SetBookkeeping(5, 2, 41, 63840000000000.0);
    // A 64-byte record whose only nonzero bytes are the BCD date.
    QByteArray record(64, '\0');
    record[1] = 0x15;  // 15.03.24 00:00:00
    record[2] = 0x03;
    record[3] = 0x24;
    // This stores rows for meter 5 kinds 2 and 3, and for meter 6 kind 2; keys are asked for per
    // meter and kind.
    StoreRecord(store.T_data, 5, 2, record, 2024);
    StoreRecord(store.T_data, 5, 3, record, 2024);
    StoreRecord(store.T_data, 6, 2, record, 2024);
    store.T_data.Flush();
    // The key set for meter 5 kind 2 is the single key that RecordRowKey builds from the same
    // record.
    EXPECT_EQ(store.StoredRecordKeys(5, 2), QSet<ArchiveRowKey>{RecordRowKey(2, record, 2024)});
    EXPECT_EQ(store.StoredRecordKeys(5, 3).size(), 1);
    EXPECT_TRUE(store.StoredRecordKeys(5, 1).isEmpty());

    // Only meter 5's kind-2 rows go. The reopen below shows that the deletion reached the file and
    // that the other two rows stayed.
    store.DeleteRecords(5, 2);
    qint64 end = -1;
    double date = 0;
    EXPECT_TRUE(store.Bookkeeping(5, 2, &end, &date));
    EXPECT_EQ(end, 0);
    EXPECT_EQ(date, kZeroDateTimeMs);
    store.Close();
    store.Open(folder);
    EXPECT_EQ(store.T_data.RecordCount(), 2);
    EXPECT_TRUE(store.StoredRecordKeys(5, 2).isEmpty());
    EXPECT_EQ(store.StoredRecordKeys(6, 2).size(), 1);
}
