#include "archives/ArchiveStore.h"
#include "store/StoreDateTime.h"
#include "store/StoreError.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace zef;

namespace {

QByteArray ReadFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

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
    EXPECT_EQ(vd5.left(17).toHex(' '), QByteArray("8f 00 00 00 53 00 00 00 00 0b 00 00 00 7e 00 00 00"));
    QByteArray description("XXX.Vd5 i\x12");
    for (int i = 0; i < 5; ++i)
        description += "XXX.End" + QByteArray::number(i) + " i\x12";
    for (int i = 0; i < 5; ++i)
        description += "XXX.Date" + QByteArray::number(i) + " t\x12";
    description += '\x14';
    EXPECT_EQ(vd5.mid(17), description);

    const QByteArray data = ReadFile(QDir(folder).filePath(QStringLiteral("data.d")));
    ASSERT_EQ(data.size(), 194);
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
    EXPECT_EQ(store.T_data.FieldCount(), 18);
    EXPECT_EQ(store.T_data.Version(), QStringLiteral("Table Store Engine v5.10"));
    EXPECT_EQ(store.DB.DateFormat, QStringLiteral("dd.mm.yyyy"));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral(".d.")).size(), 0)
        << "no temporary file is left behind";
}

TEST(ArchiveStore, StartUpNeverTouchesExistingFiles)
{
    QTemporaryDir tmp;
    const QString folder = tmp.filePath(QStringLiteral("data"));
    QDir().mkpath(folder);
    const QByteArray junk("not a table at all");
    WriteFile(QDir(folder).filePath(QStringLiteral("data.d")), junk);
    QString error;
    ASSERT_TRUE(EnsureArchiveTables(folder, &error));
    EXPECT_EQ(ReadFile(QDir(folder).filePath(QStringLiteral("data.d"))), junk);
    EXPECT_EQ(ReadFile(QDir(folder).filePath(QStringLiteral("vd5.d"))).size(), 143);

    // The damaged file makes the open fail with the store's message; nothing stays open.
    ArchiveStore store;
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
    WriteFile(blocker, "a file where the folder should be");
    QString error;
    EXPECT_FALSE(EnsureArchiveTables(blocker, &error));
    EXPECT_TRUE(error.contains(QDir::toNativeSeparators(blocker))) << error.toStdString();
}
