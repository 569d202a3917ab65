// libFuzzer target for the table reader and the query dialect. Not part of the normal build:
// bench/store/fuzz/run-fuzz.sh builds it with clang (ASan, UBSan) and runs it.
//
// First input byte even: the rest is a table file; it is opened as a table, every field of
// every row is read, and a query selects all of it. A file that opens intact takes new rows
// and must open again with them; a damaged one (its count and length disagree) is never written. Odd: the rest is a statement, run against
// a small table file with fields of every type.

#include "store/StoreError.h"
#include "store/TStoreDatabase.h"
#include "store/TStoreQuery.h"
#include "store/TStoreTable.h"
#include "store/TableFormat.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QString>
#include <QVariantList>

#include <cstdint>
#include <unistd.h>

using namespace zef;

namespace {

QString g_folder;

void Write(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(bytes);
}

void MakeSampleTable()
{
    const QList<TStoreFieldDef> fields{
        TStoreFieldDef::Make(QStringLiteral("Vd5"), 'i'),  TStoreFieldDef::Make(QStringLiteral("Date"), 't'),
        TStoreFieldDef::Make(QStringLiteral("D1"), 'f'),   TStoreFieldDef::Make(QStringLiteral("L"), 'l'),
        TStoreFieldDef::Make(QStringLiteral("B"), 'b'),    TStoreFieldDef::Make(QStringLiteral("Dd"), 'd'),
        TStoreFieldDef::Make(QStringLiteral("V"), 'v'),    TStoreFieldDef::Make(QStringLiteral("E"), 'e'),
        TStoreFieldDef::Make(QStringLiteral("S"), 'A'),    TStoreFieldDef::Make(QStringLiteral("Txt"), 's'),
        TStoreFieldDef::Make(QStringLiteral("Bin"), 'o'),
    };
    const QString path = QDir(g_folder).filePath(QStringLiteral("sample.d"));
    Write(path, EmptyTableFile(fields));
    TStoreTable t(QStringLiteral("T_sample"));
    t.TableName = path;
    t.Open();
    for (int i = 0; i < 20; ++i) {
        t.Append();
        t.SetInteger(0, i * 1000 - 5000);
        t.SetDateTimeMs(1, 63840000000000.0 + i * 3600000.0);
        t.SetFloat(2, i * 0.5);
        t.SetInteger(3, i);
        t.SetInteger(4, i % 2);
        t.SetInteger(5, 738000 + i);
        t.SetInteger(6, i * 1000);
        t.SetInteger(7, qint64(i) << 40);
        t.SetString(8, QString::number(i));
        t.SetString(9, QString(i, u'x'));
        t.SetBytes(10, QByteArray(i, char(i)));
        t.Post();
    }
    t.Flush();
}

// Runs a query and describes its outcome: every value, or the error.
QString Run(TStoreDatabase &db, const QString &sql, qsizetype window)
{
    TStoreQuery q(QStringLiteral("Query1"), &db);
    q.SetScanBufferSize(window);
    q.SetSQL(sql);
    QString outcome;
    try {
        q.Open();
        for (q.First(); !q.Eof(); q.Next()) {
            for (int c = 0; c < q.FieldCount(); ++c) {
                outcome += q.AsString(c);
                (void)q.Value(c);
                (void)q.AsDateTimeMs(c);
            }
            outcome += u';';
        }
    } catch (const StoreError &e) {
        outcome = e.message();
    }
    return outcome;
}

// The query reads the file through a window, or maps it and reads the records of a key
// through the index beside the table (built, taken, or found stale and built again); the way
// must never change the outcome.
void RunBoth(TStoreDatabase &db, const QString &sql, quint8 seed)
{
    const QString whole = Run(db, sql, 4 << 20);
    const QString windowed = Run(db, sql, 1 + seed % 97);
    const QString mapped = Run(db, sql, 0);
    const QString again = Run(db, sql, 0);
    if (whole != windowed || whole != mapped || whole != again)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    g_folder = QDir::tempPath() + QStringLiteral("/zef-store-fuzz-%1").arg(::getpid());
    QDir().mkpath(g_folder);
    MakeSampleTable();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray rest(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));
    TStoreDatabase db;
    db.SetDatabasePath(g_folder);
    if (data[0] % 2 == 0) {
        Write(QDir(g_folder).filePath(QStringLiteral("input.d")), rest);
        TStoreTable t(QStringLiteral("T_input"), &db);
        t.TableName = QStringLiteral("input.d");
        int rows = -1;
        try {
            t.Open();
            rows = t.RecordCount();
            for (t.First(); !t.Eof(); t.Next()) {
                for (int f = 0; f < t.FieldCount(); ++f) {
                    (void)t.Value(f);
                    (void)t.AsString(f);
                    (void)t.AsDateTimeMs(f);
                }
            }
        } catch (const StoreError &) {
        }
        RunBoth(db, QStringLiteral("select * from input"), data[0] >> 1);
        if (rows >= 0 && !t.NotWritableReason().isEmpty()) {
            // A damaged file opens for reading only: no write may touch it.
            const QString path = QDir(g_folder).filePath(QStringLiteral("input.d"));
            t.Append();
            t.Post();
            try {
                t.Flush();
                __builtin_trap();
            } catch (const StoreError &) {
            }
            QFile f(path);
            if (!f.open(QIODevice::ReadOnly) || f.readAll() != rest)
                __builtin_trap();
            t.Close();
        } else if (rows >= 0) {
            // A file that opens takes a copied row and an edit of its first row, and must open
            // again with them.
            t.First();
            QVariantList values;
            for (int f = 0; f < t.FieldCount(); ++f)
                values.append(t.Value(f));
            t.Append();
            for (int f = 0; f < t.FieldCount(); ++f)
                t.SetValue(f, values[f]);
            t.Post();
            t.Flush();
            if (rows > 0 && data[0] & 2) {
                t.First();
                t.Delete();
                t.Flush();
                --rows;
            }
            t.Close();
            t.Open();
            if (t.RecordCount() != rows + 1)
                __builtin_trap();
            t.Close();
        }
    } else {
        RunBoth(db, QString::fromUtf8(rest), data[0] >> 1);
    }
    return 0;
}
