/*
 * Holds the check list rows and shows them as a three-column table. Reading, clearing and export
 * address a row by meter cell, which ReadListRowOfCell turns into a row index. Every change emits
 * dataChanged across the whole row. setRows resets the model, and the page refits its grid on that
 * reset. Checking goes through setChecked, from toggle or setData. flags leave out
 * ItemIsUserCheckable, so the view does not toggle the box itself.
 */
#include "archives/ui/ArchiveReadListModel.h"

#include <algorithm>

namespace zef {

ArchiveReadListModel::ArchiveReadListModel(QObject *parent)
    : QAbstractTableModel(parent)
{
}

int ArchiveReadListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int ArchiveReadListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ArchiveReadListModel::data(const QModelIndex &index, int role) const
{
    // A row beyond the list yields an empty value.
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const TReadArchZef1 &row = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case ColumnMeter:
            return row.Caption;
        case ColumnRecords:
            return QString::number(row.RecordsRead);
        case ColumnState:
            return row.State;
        default:
            return {};
        }
    case Qt::CheckStateRole:
        // Only the meter column carries a check box.
        if (index.column() == ColumnMeter)
            return row.Checked ? Qt::Checked : Qt::Unchecked;
        return {};
    case Qt::BackgroundRole:
        // Every cell gets the same background colour.
        return CellColor();
    case Qt::ForegroundRole:
        return QColor(Qt::black);
    default:
        return {};
    }
}

QVariant ArchiveReadListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case ColumnMeter:
        return QStringLiteral("Прибор");
    case ColumnRecords:
        return QStringLiteral("Записи");
    case ColumnState:
        return QStringLiteral("Состояние");
    default:
        return {};
    }
}

Qt::ItemFlags ArchiveReadListModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // The check box is drawn but not toggled by the view itself: a click anywhere in the row,
    // the box included, toggles it once (the page does that).
    return Qt::ItemIsEnabled;
}

bool ArchiveReadListModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // Only the check state of the meter column is accepted; other edits are refused.
    if (!index.isValid() || role != Qt::CheckStateRole || index.column() != ColumnMeter)
        return false;
    setChecked(index.row(), value.toInt() == Qt::Checked);
    return true;
}

void ArchiveReadListModel::setRows(const QList<TReadArchZef1> &rows)
{
    beginResetModel();
    m_rows = rows;
    endResetModel();
}

void ArchiveReadListModel::toggle(int row)
{
    if (row >= 0 && row < m_rows.size())
        setChecked(row, !m_rows.at(row).Checked);
}

void ArchiveReadListModel::setChecked(int row, bool checked)
{
    // An out-of-range row, including the -1 an unknown cell gives through setCheckedCell, is
    // ignored.
    if (row < 0 || row >= m_rows.size())
        return;
    m_rows[row].Checked = checked;
    rowChanged(row);
}

void ArchiveReadListModel::setState(int cell, const QString &state)
{
    const int row = ReadListRowOfCell(m_rows, cell);
    if (row < 0)
        return;
    m_rows[row].State = state;
    rowChanged(row);
}

void ArchiveReadListModel::setRecordsRead(int cell, int records)
{
    const int row = ReadListRowOfCell(m_rows, cell);
    if (row < 0)
        return;
    // The count is clamped to fit quint16: 70000 becomes 65535, and -5 becomes 0.
    m_rows[row].RecordsRead = quint16(std::clamp(records, 0, 0xFFFF));
    rowChanged(row);
}

void ArchiveReadListModel::setCheckedCell(int cell, bool checked)
{
    setChecked(ReadListRowOfCell(m_rows, cell), checked);
}

void ArchiveReadListModel::rowChanged(int row)
{
    // The whole row is signalled, so the state and records columns redraw together with the box.
    Q_EMIT dataChanged(index(row, 0), index(row, ColumnCount - 1));
}

} // namespace zef
