#pragma once
// A read-only query over one table file (the select dialect of QueryParser.h).
//
// Open reads the table's file from disk record by record through a fixed-size buffer, tests
// each record against the conditions and keeps only the selected columns of the records that
// pass; neither the table nor the file is ever held in memory whole. Because it reads the
// file, rows that a table has not flushed yet are not seen. The result keeps file order.
//
// Errors throw StoreError prefixed with the query object's name and ": "; errors of the file
// itself read "<name>: Error opening table: <message>".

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
    void Close();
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

    QList<TStoreFieldDef> m_columns;
    RecordLayout m_layout;
    // Kept rows encoded as records of the result columns, one after another.
    QByteArray m_rowsData;
    std::vector<quint32> m_rowStart;
    qsizetype m_pos = 0;

    // Where each value of one integer field occurs in a table file, built by a full walk of
    // the mapped file for a statement that asks for one value of it ("Vd5 = n") and used by
    // the next such statements while the file is unchanged: the five views of a refresh walk
    // the file once. Kept across Close().
    struct ValueIndex;
    std::shared_ptr<ValueIndex> m_index;
};

} // namespace zef
