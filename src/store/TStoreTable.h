#pragma once
// A table of the store: the whole file in memory, walked and edited through a cursor.
//
// Rows are kept in their file encoding: the file is read in one piece and each row points at
// its record inside that buffer; new and changed rows are encoded into an arena of their own.
// A row therefore costs its record bytes plus 16 bytes, never a value object per field.
//
// Writing is safe against a stop at any moment, and never shortens what another writer or a
// damaged header left:
//  - WriteAhead() writes the records of rows appended since the last write after the records
//    the file declares, without declaring them and without forcing them to disk: a stop leaves
//    the file as every reader knew it (readers ignore the bytes past the declared records);
//  - Flush(), when only appended rows are new, writes what WriteAhead() has not written yet,
//    forces the records to disk, and only then patches the header's length and record count in
//    place and forces that to disk too;
//  - when rows that are in the file were changed and each keeps its length, Flush() writes them
//    over their old bytes in place (after the appended rows, if any, are declared); a row is
//    one write, so a stop leaves each row either old or new;
//  - when a row that is in the file was deleted, or changed to another length, Flush() writes
//    the whole file beside the old one and replaces it in one rename;
//  - when nothing changed since the last write, nothing is written.
// Either way the file's bytes are those of a full rewrite of the visible rows. Before it writes,
// Flush() checks that the file still declares what this table read or wrote last; a file that
// another program changed meanwhile is not written over.
//
// A table file that cannot be written is opened for reading only, and says why
// (NotWritableReason()): a file without write permission is never replaced through a rename,
// and a file whose header contradicts itself (its record count and its length word disagree)
// is damaged: it is read as far as its record count goes and never written, so no write can
// shorten it.
//
// An indexed table (SetIndexFields) keeps an index of its file by two integer key fields and a
// range field beside it (TableIndex). It maps its file instead of reading it, opens without
// walking its records (the index, checked against the file, vouches for them), finds the rows
// of one key through the index (ScanKey, KeySpan), appends without ever walking the file, and
// walks its rows only for what needs them all (the cursor, Locate, ScanRows, a delete).
//
// Every failure throws StoreError whose message starts with the table object's name and ": ".

#include "store/TableFormat.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

namespace zef {

class TStoreDatabase;

enum TLoadMode { lmFile };
enum class TDatasetState { Inactive, Browse, Edit, Insert };
// State of a row: read from the file, changed, appended since the file was read, deleted,
// deleted after being appended.
enum class TRowState : quint8 { Unchanged, Changed, New, Deleted, DeletedNew };

class TStoreTable
{
public:
    explicit TStoreTable(const QString &objectName, TStoreDatabase *database = nullptr);
    ~TStoreTable();
    TStoreTable(const TStoreTable &) = delete;
    TStoreTable &operator=(const TStoreTable &) = delete;

    const QString &objectName() const { return m_objectName; }
    TStoreDatabase *Database() const { return m_database; }
    void SetDatabase(TStoreDatabase *database);
    QString TableName;
    TLoadMode LoadMode = lmFile;
    // The engine's version text, "Table Store Engine v5.10" (never stored in files).
    static QString Version();
    // Opened read-only, a table takes no writer lock and cannot be flushed.
    bool ReadOnly = false;
    // Why the open table cannot be written even though it was opened for writing: its file has
    // no write permission, or its header is damaged (the text names the file). Empty when it
    // can be written. Flush and WriteAhead fail with this text.
    const QString &NotWritableReason() const { return m_notWritable; }
    // Path of the table file (the database folder followed by TableName).
    QString FilePath() const;

    // Makes the table an indexed one (see above) by the fields so named; set before Open.
    void SetIndexFields(const QString &first, const QString &second, const QString &range);

    // Persistent fields: when set, Open checks that the file has these fields (names without
    // regard to case, same types, same order). Without them the fields come from the file.
    void SetFieldDefs(const QList<TStoreFieldDef> &fields);
    const QList<TStoreFieldDef> &Fields() const { return m_fields; }
    int FieldCount() const { return int(m_fields.size()); }
    // Index of a field by name without regard to case, -1 when there is none.
    int FindField(const QString &name) const;
    // As FindField, but throws "Field 'x' not found".
    int FieldIndex(const QString &name) const;

    // Dataset operations.
    void Open();
    void Close();  // nothing is written; pending and unflushed changes are dropped
    bool Active() const { return m_state != TDatasetState::Inactive; }
    TDatasetState State() const { return m_state; }
    void Append();
    void Edit();
    void Post();
    void Cancel();
    void Delete();
    void First();
    void Next();
    void Last();
    bool Eof() const;
    int RecordCount() const;
    // Makes the first visible row whose fields equal the values current; false (current row
    // kept) when there is none. Values are converted to each field's type before comparing.
    bool Locate(const QStringList &fields, const QVariantList &values);
    bool Locate(const QString &field, const QVariant &value) { return Locate(QStringList{field}, {value}); }
    // Durable: everything written is forced to disk before Flush returns. Deferred (for small
    // tables whose writes may be lost but must never run ahead of what they describe, as the
    // bookkeeping): rows patched in place are not forced, appended rows go with a whole-file
    // replacement (one forced write instead of two) whose folder entry is not forced; the next
    // Durable flush forces what is outstanding.
    enum class FlushMode { Durable, Deferred };
    void Flush(FlushMode mode = FlushMode::Durable);
    // Writes the records appended since the last write past the records the file declares,
    // undeclared and not forced to disk; the next Flush declares them. See above.
    void WriteAhead();

    // Calls `visit` for every visible row in table order with the data of its fields
    // 0..lastField (a pending append or edit is not seen). Much cheaper than a cursor walk.
    void ScanRows(int lastField, const std::function<void(const FieldSpan *fields)> &visit) const;


    // Calls `visit` for every visible row whose first and second index fields hold `a` and `b`,
    // in table order, with the data of its fields 0..lastField (a pending append or edit is
    // not seen). Through the index when the table has one and its rows were not walked.
    void ScanKey(qint64 a, qint64 b, int lastField, const std::function<void(const FieldSpan *fields)> &visit) const;
    // Lowest and highest value of the range field among the rows of key (a, b); false when
    // there are none.
    bool KeySpan(qint64 a, qint64 b, double *lo, double *hi) const;
    // Writes what the index learnt of the rows appended since it was last written (see
    // TableIndex::Save), once they are kIndexSaveRecords or more, or always. Close does it too.
    static constexpr quint32 kIndexSaveRecords = 4096;
    void SaveIndex(bool always = false);

    // Field values of the current row (of the pending row while editing or appending).
    bool IsNull(int field) const;
    qint64 AsInteger(int field) const;
    double AsFloat(int field) const;
    // Date-times in store milliseconds (0.0 for an empty field) and as wall-clock QDateTime.
    double AsDateTimeMs(int field) const;
    QDateTime AsDateTime(int field) const;
    QString AsString(int field) const;
    QByteArray AsBytes(int field) const;  // raw bytes of texts and binaries
    QVariant Value(int field) const;      // null QVariant for an empty non-numeric field

    // Setters, only while editing or appending ("Table is not in edit or insert mode").
    void SetInteger(int field, qint64 value);
    void SetFloat(int field, double value);
    void SetDateTimeMs(int field, double ms);
    void SetDateTime(int field, const QDateTime &value);
    void SetString(int field, const QString &value);  // short texts are cut to their size
    void SetBytes(int field, const QByteArray &value);
    void SetValue(int field, const QVariant &value);
    void Clear(int field);

    // Name-based conveniences.
    qint64 AsInteger(const QString &field) const { return AsInteger(FieldIndex(field)); }
    double AsFloat(const QString &field) const { return AsFloat(FieldIndex(field)); }
    QDateTime AsDateTime(const QString &field) const { return AsDateTime(FieldIndex(field)); }
    void SetInteger(const QString &field, qint64 v) { SetInteger(FieldIndex(field), v); }
    void SetFloat(const QString &field, double v) { SetFloat(FieldIndex(field), v); }
    void SetDateTime(const QString &field, const QDateTime &v) { SetDateTime(FieldIndex(field), v); }

    // State of the current row (for inspection and tests).
    TRowState CurrentRowState() const;
    // Bytes written to disk by this object's flushes since it was created.
    qint64 BytesWritten() const { return m_bytesWritten; }
    // Whether the last Flush wrote the whole file (false: appended or wrote nothing).
    bool LastFlushWasFullRewrite() const { return m_lastFlushFull; }

private:
    struct Row
    {
        const uchar *data;
        quint32 size;
        quint32 offset;  // where its record starts in the file (rows the file holds)
        TRowState state;
    };
    // A field value of the row being edited.
    struct PendingValue
    {
        quint8 len = 0;
        quint64 raw = 0;   // fixed-size types: the little-endian bytes
        QByteArray bytes;  // texts and binaries
    };

    [[noreturn]] void Fail(const QString &message) const;
    void TakeHeader(const TableHeader &header);
    void CheckActive() const;
    void CheckField(int field) const;
    void CheckEditing() const;
    FieldSpan CurrentSpan(int field) const;
    void LoadPending(const Row &row);
    QByteArray EncodePending() const;
    const uchar *Store(const QByteArray &record);
    void SetFixed(int field, quint64 raw, bool empty);
    qsizetype NextVisible(qsizetype from) const;
    bool ValueMatches(int field, const QVariant &value) const;
    void WriteAll(bool syncFolder);
    void AppendTail();
    void PatchInPlace(bool sync);
    void SyncOutstanding();
    QByteArray TailRecords(size_t from, quint32 *count) const;
    // Fails unless the file still declares the records this table last read or wrote.
    void CheckFileUnchanged() const;
    void ForgetWrittenAhead();
    void Reset();
    // Walks the records of the file that no row stands for yet (an indexed table walks them
    // only when asked to); logically const.
    void EnsureLoaded() const;
    void OpenMapped(const QString &path);
    void AttachIndex(const QString &path, bool persist);
    bool Indexed() const { return m_index != nullptr; }

    QString m_objectName;
    TStoreDatabase *m_database = nullptr;
    QList<TStoreFieldDef> m_fieldDefs;  // persistent fields
    QList<TStoreFieldDef> m_fields;     // fields of the open table
    RecordLayout m_layout;
    bool m_hasNotes = false;
    QByteArray m_notes;
    bool m_holdsLock = false;

    TDatasetState m_state = TDatasetState::Inactive;
    std::unique_ptr<uchar[]> m_file;                 // the file as read
    std::vector<std::unique_ptr<uchar[]>> m_chunks;  // records written since
    qsizetype m_chunkUsed = 0;
    qsizetype m_chunkSize = 0;
    std::vector<Row> m_rows;
    qsizetype m_visible = 0;
    qsizetype m_pos = 0;  // index into m_rows of the current row; m_rows.size() past the end
    std::vector<PendingValue> m_pending;

    // What the file on disk holds: rows [0, m_diskRows) of m_rows are its records (some may
    // have been deleted since), its records end at m_diskEnd, its header says m_diskCount.
    qsizetype m_diskRows = 0;
    qint64 m_diskEnd = 0;
    quint32 m_diskCount = 0;
    bool m_headerCanonical = true;  // the file's header is the one a full write produces
    bool m_rewriteNeeded = false;   // a row of the file was deleted or changed its length
    bool m_patchNeeded = false;     // rows of the file were changed, each keeping its length
    bool m_fileUnsynced = false;    // written in place, not yet forced to disk
    bool m_folderUnsynced = false;  // replaced by a rename not yet forced to disk
    // Rows [m_diskRows, m_aheadRows) that are new were written by WriteAhead, one after another,
    // into the file's bytes [m_diskEnd, m_aheadEnd); they are not declared yet.
    qsizetype m_aheadRows = 0;
    qint64 m_aheadEnd = 0;
    QString m_notWritable;
    bool m_lastFlushFull = false;
    qint64 m_bytesWritten = 0;

    // Indexed tables: the file mapped (earlier mappings are kept while rows point into them),
    // its index, and the records of the file that no row stands for yet: the first
    // m_unloaded, ending at m_unloadedEnd, which precede every row of m_rows.
    QStringList m_indexNames;
    std::unique_ptr<class TableIndex> m_index;
    struct Mapping;
    std::vector<std::unique_ptr<Mapping>> m_maps;
    qsizetype m_unloaded = 0;
    qint64 m_unloadedEnd = 0;
    qint64 m_recordsOffset = 0;
    bool m_cursorAtStart = true;  // no row was made current since Open
};

} // namespace zef
