#pragma once
// The five in-memory view tables of the archive screen (dt1 hourly, dt2 daily, dt3 monthly,
// dt4 yearly, dt5 events) as item models the grids show. They are filled from the archive
// query and never written anywhere.
//
// Reading views: "id_r" (hidden, never filled), "date", then the fourteen values "ta" ..
// "Twork". Events view: "id_r" (hidden), "date", "errn" (the event code byte) and "errstr"
// (the event text, at most 40 characters).
//
// Roles: DisplayRole gives the text in the column's display format with the locale's decimal
// separator; EditRole the raw value (QDateTime, double, int, QString). headerData gives the
// caption (DisplayRole) and, with kWidthRole, the column width in characters.

#include <QAbstractTableModel>
#include <QList>
#include <QString>

#include <array>
#include <vector>

namespace zef {

class TStoreQuery;

struct ArchiveViewColumn
{
    QString field;          // "id_r", "date", "ta", ...
    QString caption;        // "№", "Дата", "ta,°C", ...
    QString displayFormat;  // "dd.mm.yy hh:nn", "0.00", ... (empty: plain)
    int width = 0;          // characters
    bool hidden = false;
};

// Columns of view `kind` 1..5.
QList<ArchiveViewColumn> ArchiveViewColumns(int kind);

class ArchiveViewModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    static constexpr int kWidthRole = Qt::UserRole + 1;
    static constexpr int kColumnIdR = 0;
    static constexpr int kColumnDate = 1;
    static constexpr int kColumnFirstValue = 2;  // views 1..4
    static constexpr int kColumnErrn = 2;        // view 5
    static constexpr int kColumnErrstr = 3;      // view 5

    explicit ArchiveViewModel(int kind, QObject *parent = nullptr);

    int kind() const { return m_kind; }
    const QList<ArchiveViewColumn> &columns() const { return m_columns; }
    bool isColumnHidden(int column) const { return m_columns.value(column).hidden; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Empties the view.
    void Clear();
    // Appends a reading row (views 1..4) or an event row (view 5, code = flags & 0xFF).
    void AppendReading(double dateMs, const std::array<double, 14> &values);
    void AppendEvent(double dateMs, quint8 code);
    // Appends every row of an open query whose columns are those of the archive statement
    // (date, flags, D1..D14), in the query's order.
    void AppendQueryRows(TStoreQuery &query);

    // Row values.
    QDateTime RowDateTime(int row) const;
    double RowDateTimeMs(int row) const { return m_rows.at(size_t(row)).dateMs; }
    double RowValue(int row, int valueIndex) const { return m_rows.at(size_t(row)).values[size_t(valueIndex)]; }
    quint8 RowEventCode(int row) const { return m_rows.at(size_t(row)).code; }
    QString RowEventText(int row) const;

private:
    struct Row
    {
        double dateMs = 0.0;
        std::array<double, 14> values{};
        quint8 code = 0;
    };

    QString DisplayText(const Row &row, int column) const;

    int m_kind;
    QList<ArchiveViewColumn> m_columns;
    std::vector<int> m_decimals;  // per column, for the "0.00" formats
    std::vector<Row> m_rows;
};

} // namespace zef
