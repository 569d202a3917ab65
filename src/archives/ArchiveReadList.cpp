/*
 * Builds the archive screen's check list from the meter table and answers lookups on it. Rows
 * carry a caption made of model code and serial, and cells are found by a linear search in row
 * order.
 */
#include "archives/ArchiveReadList.h"

#include "archives/ArchiveStore.h"
#include "panel/MeterTable.h"

namespace zef {

QString ReadListModelCode(int model)
{
    switch (model) {
    case 0:
    case 1:
        return QStringLiteral("VD5");
    case 2:
        return QStringLiteral("GN5");
    case 4:
        return QStringLiteral("YKT");
    case 5:
        return QStringLiteral("ЮКР");
    default:
        return {};
    }
}

QString ReadListCaption(int model, quint32 serial)
{
    // Model 3 or an unlisted model gives an empty code, so the caption is " -" followed by the
    // serial text.
    return u' ' + ReadListModelCode(model) + u'-' + Vd5SelectorText(serial);
}

QString ReadListRowName(int cell, int model, quint32 serial)
{
    return serial == 0 ? QStringLiteral("ячейка %1").arg(cell) : ReadListCaption(model, serial).trimmed();
}

QList<TReadArchZef1> BuildReadList(const MeterTable &meters)
{
    QList<TReadArchZef1> rows;
    for (const TMeterEntry &e : meters.entries()) {
        // Cells with serial 0 get no row, so row index and cell number can differ;
        // ReadListRowOfCell maps between them.
        if (e.Serial == 0)
            continue;
        TReadArchZef1 row;
        row.Serial = e.Serial;
        row.Caption = ReadListCaption(e.Model, e.Serial);
        row.Cell = e.Cell;
        rows.append(row);
    }
    return rows;
}

QList<int> CheckedCells(const QList<TReadArchZef1> &rows)
{
    QList<int> cells;
    for (const TReadArchZef1 &row : rows)
        if (row.Checked)
            cells.append(row.Cell);
    return cells;
}

int ReadListRowOfCell(const QList<TReadArchZef1> &rows, int cell)
{
    for (int i = 0; i < rows.size(); ++i)
        if (rows.at(i).Cell == cell)
            return i;
    // Also returned for a cell skipped because its serial was 0.
    return -1;
}

} // namespace zef
