/*
 * Makes a QTableWidget whose leading fixedRows() rows and fixedColumns() columns are title cells.
 * Every rule about them rests on isFixed(): edit() refuses them, selectionCommand() ignores clicks
 * on them, setCellText gives newly created title items only ItemIsEnabled, and StringGridDelegate
 * paints them on the palette's button colour. Changing the counts only repaints, because the
 * delegate decides at paint time; items that already exist keep the flags they were given.
 */
#include "controls/ui/StringGrid.h"

#include <QHeaderView>
#include <QPainter>

namespace zef {

StringGrid::StringGrid(QWidget *parent)
    : QTableWidget(parent)
{
    horizontalHeader()->hide();
    verticalHeader()->hide();
    // Rows and columns take any size their window gives them, as small as it may be.
    horizontalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setMinimumSectionSize(1);
    // No cell is editable until the caller sets edit triggers.
    setEditTriggers(NoEditTriggers);
    setSelectionMode(SingleSelection);
    // The delegate keeps this grid so that it can ask isFixed() for each cell it paints.
    setItemDelegate(new StringGridDelegate(this));
}

void StringGrid::setFixedRows(int rows)
{
    // A negative count is clamped to 0, meaning no title rows; the repaint matters because the
    // colours are chosen at paint time.
    m_fixedRows = qMax(0, rows);
    viewport()->update();
}

void StringGrid::setFixedColumns(int columns)
{
    m_fixedColumns = qMax(0, columns);
    viewport()->update();
}

QString StringGrid::cellText(int row, int column) const
{
    const QTableWidgetItem *cell = item(row, column);
    return cell ? cell->text() : QString();
}

void StringGrid::setCellText(int row, int column, const QString &text)
{
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount())
        return;
    if (QTableWidgetItem *cell = item(row, column)) {
        cell->setText(text);
        return;
    }
    auto *cell = new QTableWidgetItem(text);
    // Flags are set only when an item is created, so a cell that already has an item keeps its
    // flags even if the fixed counts changed since.
    if (isFixed(row, column))
        cell->setFlags(Qt::ItemIsEnabled);
    setItem(row, column, cell);
}

void StringGrid::swapRows(int first, int second)
{
    // Swapping a row with itself, or with one outside the grid, does nothing.
    if (first == second || first < 0 || second < 0 || first >= rowCount() || second >= rowCount())
        return;
    for (int column = 0; column < columnCount(); ++column) {
        // Both items are taken out before either is set, because setItem() deletes an item it
        // replaces; an empty cell leaves its target empty.
        QTableWidgetItem *a = takeItem(first, column);
        QTableWidgetItem *b = takeItem(second, column);
        if (b)
            setItem(first, column, b);
        if (a)
            setItem(second, column, a);
    }
}

bool StringGrid::edit(const QModelIndex &index, EditTrigger trigger, QEvent *event)
{
    // Title cells are refused even when the edit triggers would allow editing.
    if (index.isValid() && isFixed(index.row(), index.column()))
        return false;
    return QTableWidget::edit(index, trigger, event);
}

QItemSelectionModel::SelectionFlags StringGrid::selectionCommand(const QModelIndex &index, const QEvent *event) const
{
    // Clicking a title cell leaves the current selection unchanged.
    if (index.isValid() && isFixed(index.row(), index.column()))
        return QItemSelectionModel::NoUpdate;
    return QTableWidget::selectionCommand(index, event);
}

StringGridDelegate::StringGridDelegate(StringGrid *grid)
    : QStyledItemDelegate(grid)
    , m_grid(grid)
{
}

void StringGridDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // Data cells go to the virtual paintDataCell(), so that a subclass can draw them its own way.
    if (!m_grid->isFixed(index.row(), index.column())) {
        paintDataCell(painter, option, index);
        return;
    }
    const QPalette &palette = option.palette;
    paintPlainCell(painter, option.rect, index.data().toString(), palette.color(QPalette::ButtonText),
                   palette.color(QPalette::Button));
}

void StringGridDelegate::paintDataCell(QPainter *painter, const QStyleOptionViewItem &option,
                                       const QModelIndex &index) const
{
    QStyledItemDelegate::paint(painter, option, index);
}

void StringGridDelegate::paintPlainCell(QPainter *painter, const QRect &rect, const QString &text,
                                        const QColor &textColor, const QColor &background)
{
    // save() and restore() keep the pen change from reaching the painting of the next cell.
    painter->save();
    painter->fillRect(rect, background);
    painter->setPen(textColor);
    painter->drawText(rect.adjusted(2, 2, 0, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
    painter->restore();
}

} // namespace zef
