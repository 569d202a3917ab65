#pragma once
// A table of texts laid out the way the meter windows describe their grids: the first
// fixedRows() rows and fixedColumns() columns are title cells that belong to the table itself
// (row 0 is the title row, row 1 the first data row), drawn on the button colour, never
// edited or selected. Qt's own header bars are hidden. Cells are edited in place only once
// setEditTriggers() allows it.
//
// Cells the grid keeps without showing them (storage) live in columns hidden with
// setColumnHidden(); they belong to their row like any other cell.
//
// Coordinates are Qt's: row first, then column.

#include <QStyledItemDelegate>
#include <QTableWidget>

namespace zef {

class StringGrid : public QTableWidget {
    Q_OBJECT
public:
    explicit StringGrid(QWidget *parent = nullptr);
    using QTableWidget::edit;

    // Number of title rows and title columns (1 and 1 at first).
    int fixedRows() const { return m_fixedRows; }
    void setFixedRows(int rows);
    int fixedColumns() const { return m_fixedColumns; }
    void setFixedColumns(int columns);
    bool isFixed(int row, int column) const { return row < m_fixedRows || column < m_fixedColumns; }

    // Text of a cell; empty for an empty cell or one outside the grid.
    QString cellText(int row, int column) const;
    // Writes a cell; ignored outside the grid.
    void setCellText(int row, int column, const QString &text);

    // Exchanges two whole rows, every column included (hidden ones and title columns too).
    void swapRows(int first, int second);

protected:
    bool edit(const QModelIndex &index, EditTrigger trigger, QEvent *event) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex &index,
                                                         const QEvent *event = nullptr) const override;

private:
    int m_fixedRows = 1;
    int m_fixedColumns = 1;
};

// Draws a grid's title cells (button colour, text 2 pixels in from the left and top); data
// cells are left to paintDataCell(), which draws them the usual way unless overridden.
class StringGridDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit StringGridDelegate(StringGrid *grid);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

protected:
    virtual void paintDataCell(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const;
    // Fills the cell and writes its text 2 pixels in from the left and top.
    static void paintPlainCell(QPainter *painter, const QRect &rect, const QString &text, const QColor &textColor,
                               const QColor &background);
    StringGrid *grid() const { return m_grid; }

private:
    StringGrid *m_grid;
};

} // namespace zef
