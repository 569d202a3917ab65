#pragma once
// The archive store: the folder "data" with the bookkeeping table "vd5.d" (one row per meter
// ever read: the ring index and time stamp of the newest record stored, per archive kind) and
// the records table "data.d" (one row per archive record), the objects that work on them and
// the one select statement the views and the export issue.

#include "store/TStoreDatabase.h"
#include "store/TStoreQuery.h"
#include "store/TStoreTable.h"
#include "store/TableFormat.h"

#include "archives/ArchiveRecords.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

namespace zef {

// Archive kinds, the index of every per-kind array.
enum ArchiveKind : int {
    ArchHourly = 1,
    ArchDaily = 2,
    ArchMonthly = 3,
    ArchYearly = 4,
    ArchEvents = 5,
};
constexpr int kArchiveKindCount = 5;

inline bool IsArchiveKind(int kind) { return kind >= 1 && kind <= kArchiveKindCount; }
// "почасовой" ... "событий/ошибок" (the archive chooser).
QString ArchiveKindName(int kind);
// "Почасовой" ... "Ошибок" (the view pages).
QString ArchiveTabName(int kind);
// "часового архива" ... "архива событий" (progress texts).
QString ArchiveGenitiveName(int kind);
// Size of one record of the kind on the panel and in export files: 64, events 8.
int ArchiveRecordSize(int kind);

// Table file names inside the store folder.
inline const QString kVd5TableName = QStringLiteral("vd5.d");
inline const QString kDataTableName = QStringLiteral("data.d");

// Fields of "vd5.d": Vd5, End0..End4 (integers), Date0..Date4 (date-times).
QList<TStoreFieldDef> Vd5TableFields();
// Fields of "data.d": Vd5, Narch, Date, Flags, D1..D14.
QList<TStoreFieldDef> DataTableFields();

// Field numbers of "data.d" and "vd5.d".
enum DataField : int { DataVd5 = 0, DataNarch = 1, DataDate = 2, DataFlags = 3, DataD1 = 4 };
constexpr int kValueCount = 14;
// "vd5.d": field of "End" k−1 is k, of "Date" k−1 is k + 5.
inline int Vd5EndField(int kind) { return kind; }
inline int Vd5DateField(int kind) { return kind + 5; }

// Start-up: creates `dataFolder` when missing and writes the empty "vd5.d" (143 bytes) and
// "data.d" (194 bytes) that do not exist in it. An existing file is never touched, whatever
// it holds. New files are written atomically. On failure returns false and puts a message
// naming the path into *error.
bool EnsureArchiveTables(const QString &dataFolder, QString *error);

// The select statement for one meter, one archive kind and one date range (both ends
// included): "select date,flags,D1,...,D14 from data where Vd5=S and Narch=K and
// Date>= "dd.mm.yy hh:nn:ss" and Date<= "dd.mm.yy hh:nn:ss"". The serial is written as a signed
// 32-bit number.
QString ArchiveSelectStatement(quint32 serial, int kind, const QDateTime &from, const QDateTime &to);
// Result columns of that statement.
enum ArchiveQueryColumn : int { QueryDate = 0, QueryFlags = 1, QueryD1 = 2 };

// A serial number as the meter selector lists it: upper-case hexadecimal, at least six digits.
QString Vd5SelectorText(quint32 serial);

// The store objects the main window (or the command-line tool) owns: the database `DB`, the
// tables `T_vd5` and `T_data` and the query `Query1`.
class ArchiveStore
{
public:
    ArchiveStore();

    // Points `DB` at the folder and opens T_vd5, then T_data (taking the folder's writer lock).
    // Throws StoreError; on failure both tables are closed.
    void Open(const QString &dataFolder);
    // Points `DB` at the folder for queries only: no table is opened and no lock is taken, so a
    // reader works beside the process that writes the folder.
    void OpenForQueries(const QString &dataFolder);
    // Takes the mapping of data.d and its index for the views' statements (Query1), so that
    // the first view costs what the next ones do: by OpenForQueries, and by the views' page
    // of a store opened for writing (a reading alone never asks a view).
    void PrepareQueries();
    // Closes both tables without writing anything and releases the writer lock.
    void Close();
    bool IsOpen() const { return T_vd5.Active() && T_data.Active(); }
    // Why the last Open failed (the store's message); empty after a successful one.
    const QString &OpenError() const { return m_openError; }
    // Why the open store cannot take records although it is open: a table file that is
    // read-only or damaged (see TStoreTable::NotWritableReason). Empty when it can.
    QString NotWritableReason() const;

    // Every serial number of "vd5.d" in table order, for the meter selector.
    QList<quint32> StoredSerials();
    // Makes the "vd5.d" row of `serial` current; false when there is none.
    bool LocateMeter(quint32 serial);
    // Appends the bookkeeping row of a meter read for the first time (every "End" 0, every
    // "Date" the zero date-time), posts it and flushes "vd5.d" unless told not to (a reading
    // writes it with its next commit).
    void AddMeter(quint32 serial, bool flush = true);
    // The bookkeeping pair of an archive kind of the meter: "End" and "Date" (store
    // milliseconds). False, with 0 and the zero date-time, when the meter has no row.
    bool Bookkeeping(quint32 serial, int kind, qint64 *end, double *dateMs);
    // Sets the pair of the kind in the meter's row, posts and flushes "vd5.d" (durably unless
    // asked otherwise, see ReadingCommits; not at all when `flush` is false: the caller flushes
    // several at once); nothing when the meter has no row.
    void SetBookkeeping(quint32 serial, int kind, qint64 end, double dateMs,
                        TStoreTable::FlushMode mode = TStoreTable::FlushMode::Durable, bool flush = true);
    // Deletes every stored record of the meter and kind ("Обновлять старые записи"). The kind's
    // bookkeeping goes back to that of a meter never read first, then the rows go; each step is
    // flushed. In this order a stop in between leaves rows whose bookkeeping has the whole ring
    // read again, and the records found already stored are not stored twice.
    void DeleteRecords(quint32 serial, int kind);
    // The records "data.d" holds for the meter and archive kind (flushed or not).
    QSet<ArchiveRowKey> StoredRecordKeys(quint32 serial, int kind) const;
    // The time stamps of the meter's earliest and latest stored records (of any kind); false
    // when the store holds none of it.
    bool StoredSpan(quint32 serial, QDateTime *first, QDateTime *last) const;

    TStoreDatabase DB;
    TStoreTable T_vd5;
    TStoreTable T_data;
    TStoreQuery Query1;

private:
    QString m_openError;
};

} // namespace zef
