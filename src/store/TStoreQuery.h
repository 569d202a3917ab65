#pragma once
// A read-only query over one table file (the select dialect of QueryParser.h).
//
// Open reads the table's file from disk, tests its records against the conditions and keeps
// only the selected columns of the records that pass; the file is never copied into memory
// whole. Because it reads the file, rows that a table has not flushed yet are not seen. The
// result keeps file order.
//
// The file is mapped, and the mapping is kept from one statement to the next (the five views
// of a refresh, and the refreshes after them) while the file is the same one: when a writer
// appends records, the mapping is extended instead of made anew. A statement whose conditions
// ask integer fields for one value each ("Vd5=S and Narch=K") reads only the records that hold
// those values within its range of dates, through the index of the file by those fields
// (TableIndex): taken from beside the table when it matches the file, extended by the records
// appended since, and built by one walk of the file (and saved beside it) when there is none
// or it does not match. Every record the index names is tested against all conditions, so the
// index decides only which records are read, never which pass.
//
// Errors throw StoreError prefixed with the query object's name and ": "; errors of the file
// itself read "<name>: Error opening table: <message>".

#include "store/ScatteredReader.h"
#include "store/TableFormat.h"

#include <QByteArray>
#include <QDateTime>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <vector>

namespace zef {

class TStoreDatabase;

class TStoreQuery
{
public:
    explicit TStoreQuery(const QString &objectName = QStringLiteral("Query1"), TStoreDatabase *database = nullptr);

    const QString &objectName() const { return m_objectName; }
    TStoreDatabase *Database() const { return m_database; }
    void SetDatabase(TStoreDatabase *database);

    // The statement; changing it closes the query.
    QStringList SQL() const { return m_sql; }
    void SetSQL(const QStringList &lines);
    void SetSQL(const QString &text) { SetSQL(QStringList{text}); }

    void Open();
    // Takes what Open would for the statement (the table's mapping and the index its
    // conditions use) without reading a record, and stays closed: the next statement on that
    // table with those key fields starts with them. Failures are left for Open to report.
    void Prepare();
    void Close();  // the mapping and the index stay for the next statement
    // Drops the mapping and the index kept between statements (the store is closed).
    void ReleaseFile();
    // The file the last Open read is damaged although its records could be read: its header's
    // record count and length word disagree. Empty when it is not.
    const QString &Damage() const { return m_damage; }

    // The mapping of a table file and its index (opaque).
    struct MappedFile;
    // How the records are walked: 0 (the default) maps the file; a size reads it through a
    // window of that many bytes. Every way gives the same result.
    static constexpr qsizetype kDefaultScanWindow = 4 << 20;
    void SetScanBufferSize(qsizetype bytes) { m_scanBufferSize = qMax<qsizetype>(bytes, 0); }
    bool Active() const { return m_active; }

    int RecordCount() const;
    void First();
    void Next();
    bool Eof() const;

    // Result columns in the order of the select list, with the types of the table's fields.
    const QList<TStoreFieldDef> &Fields() const { return m_columns; }
    int FieldCount() const { return int(m_columns.size()); }

    // Column values of the current row.
    bool IsNull(int column) const;
    qint64 AsInteger(int column) const;
    double AsFloat(int column) const;
    double AsDateTimeMs(int column) const;
    QDateTime AsDateTime(int column) const;
    QString AsString(int column) const;
    QVariant Value(int column) const;

private:
    [[noreturn]] void Fail(const QString &message) const;
    FieldSpan Span(int column) const;

    QString m_objectName;
    TStoreDatabase *m_database = nullptr;
    QStringList m_sql;
    bool m_active = false;
    qsizetype m_scanBufferSize = 0;
    bool m_prepareOnly = false;

    QString m_damage;
    QList<TStoreFieldDef> m_columns;
    RecordLayout m_layout;
    // Kept rows encoded as records of the result columns, one after another.
    QByteArray m_rowsData;
    std::vector<quint32> m_rowStart;
    qsizetype m_pos = 0;

    // The mapped table file and its index, kept across Close().
    std::shared_ptr<MappedFile> m_file;

    // Working space kept from one statement to the next and taken ahead by Prepare, so that a
    // view brings in no fresh pages: a result's rows (up to kKeptBytes of them are kept), and
    // the offsets and pieces of the records an index names.
    static constexpr qsizetype kKeptBytes = 4 << 20;
    static constexpr qsizetype kWarmBytes = 128 << 10;
    static constexpr size_t kWarmRecords = 1024;
    void KeepForNext();
    void WarmScratch();
    QByteArray m_spareRows;
    std::vector<quint32> m_spareStarts;
    std::vector<quint32> m_offsets;
    std::vector<ScatteredReader::Piece> m_pieces;
    std::vector<size_t> m_firstOf;
};

} // namespace zef
