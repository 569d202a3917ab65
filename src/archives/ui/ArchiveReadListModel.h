#pragma once
// The check list of the archive screen (GridView2) as an item model: "Прибор" with the row's
// check box, "Записи" and "Состояние", every cell black on pale yellow. Reading, clearing and
// export report by meter cell; the model finds the row.

#include "archives/ArchiveReadList.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QList>

namespace zef {

class ArchiveReadListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { ColumnMeter = 0, ColumnRecords = 1, ColumnState = 2, ColumnCount = 3 };
    // Column widths in pixels and the row height.
    static constexpr int kColumnWidths[ColumnCount] = {120, 60, 120};
    static constexpr int kRowHeight = 22;
    // 0xAEF9F9 as a Windows colour value (blue, green, red from the high byte down).
    static QColor CellColor() { return QColor(0xF9, 0xF9, 0xAE); }

    explicit ArchiveReadListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

    const QList<TReadArchZef1> &rows() const { return m_rows; }
    void setRows(const QList<TReadArchZef1> &rows);
    QList<int> checkedCells() const { return CheckedCells(m_rows); }

    // A click on any cell of a row toggles its check box.
    void toggle(int row);
    void setChecked(int row, bool checked);

    // Updates of the row of a meter cell; a cell without a row is ignored.
    void setState(int cell, const QString &state);
    void setRecordsRead(int cell, int records);
    void setCheckedCell(int cell, bool checked);

private:
    void rowChanged(int row);

    QList<TReadArchZef1> m_rows;
};

} // namespace zef
