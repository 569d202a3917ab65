/*
 * Presents the shared MeterTable as a flat Qt table and reads its entries anew at each call, so
 * nothing is cached here and a caller that changed the table must call refresh() or setRowsShown()
 * to repaint. data() routes by role to cellText() for texts and rowColor() for the status colour,
 * while m_rows limits how many of the 14 cells are shown.
 */
#include "panel/MeterListModel.h"

#include "link/Frames.h"
#include "panel/MeterTable.h"
#include "panel/NameTables.h"

namespace zef {

// All 14 rows are shown until setRowsShown() narrows them.
MeterListModel::MeterListModel(const MeterTable &table, QObject *parent)
    : QAbstractTableModel(parent)
    , m_table(table)
    , m_rows(kMeterCells)
{
}

int MeterListModel::rowCount(const QModelIndex &parent) const
{
    // Children of an index get no rows, which keeps the model flat.
    return parent.isValid() ? 0 : m_rows;
}

int MeterListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QStringList MeterListModel::Headers()
{
    return {QStringLiteral("№ ячейки"), QStringLiteral("Номер прибора"), QStringLiteral("Модель"),
            QStringLiteral("Система"),  QStringLiteral("Час"),           QStringLiteral("Сут"),
            QStringLiteral("Мес"),      QStringLiteral("Год"),           QStringLiteral("Ошибок")};
}

QString MeterListModel::cellText(int row, int column) const
{
    if (row < 0 || row >= kMeterCells)
        return {};
    const TMeterEntry &e = m_table[row];
    // The cell number shows even for an empty cell; every other column stays blank while the
    // serial is 0.
    if (column == ColCell)
        return QString::number(e.Cell);
    if (e.Serial == 0)
        return {};
    switch (column) {
    case ColSerial:
        return SerialText(e.Serial);
    case ColModel:
        return MeterListModelText(e.Model, e.Modification);
    case ColSystem:
        return SystemName(e.System);
    case ColHourly:
    case ColDaily:
    case ColMonthly:
    case ColYearly:
    case ColEvents:
        // Columns 4..8 map to archive kinds 1..5: ColDaily (5) gives 5 - 4 + 1 = 2, so archive(2).
        return QString::number(e.archive(column - ColHourly + 1).Count);
    default:
        return {};
    }
}

std::optional<quint32> MeterListModel::rowColor(int row) const
{
    if (row < 0 || row >= kMeterCells || m_table[row].Serial == 0)
        return std::nullopt;
    // Any status other than 1 gets the off colour.
    return m_table[row].Status == 1 ? kStatusOnColor : kStatusOffColor;
}

QVariant MeterListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    if (role == Qt::DisplayRole)
        return cellText(index.row(), index.column());
    if (role == RowColorRole) {
        const auto color = rowColor(index.row());
        // An empty cell gives a null variant, so no colour is offered for it.
        return color ? QVariant(*color) : QVariant();
    }
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    return {};
}

QVariant MeterListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < ColumnCount)
        return Headers().at(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

void MeterListModel::setRowsShown(int rows)
{
    rows = qBound(0, rows, kMeterCells);
    // Same count: only the texts may have changed, so a repaint is enough and views are not reset.
    if (rows == m_rows) {
        refresh();
        return;
    }
    // A changed count resets the model because rows appear or vanish.
    beginResetModel();
    m_rows = rows;
    endResetModel();
}

void MeterListModel::refresh()
{
    // With no rows shown, index(-1, ...) would be invalid, so nothing is emitted.
    if (m_rows > 0)
        Q_EMIT dataChanged(index(0, 0), index(m_rows - 1, ColumnCount - 1));
}

} // namespace zef
