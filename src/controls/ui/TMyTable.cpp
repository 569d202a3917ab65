/*
 * Keeps a highlighted row and column and one accessor cell on top of StringGrid, and paints data
 * cells through TMyTableDelegate on the colour that cellBackground() picks. Reading or writing the
 * accessor text first pulls the accessor cell to the highlight, while the element readers use it
 * as it stands. Rows can be bubble-sorted by the number in one column.
 */
#include "controls/ui/TMyTable.h"

#include <QPainter>

namespace zef {

namespace {

constexpr int HighestAddressable = 255;

// Data cells on the colours of TMyTable::cellBackground(); the focused cell as usual.
class TMyTableDelegate : public StringGridDelegate {
public:
    explicit TMyTableDelegate(TMyTable *table)
        : StringGridDelegate(table)
        , m_table(table)
    {
    }

protected:
    void paintDataCell(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // The focused cell is drawn as StringGridDelegate draws it, not on the highlight colours.
        if (option.state.testFlag(QStyle::State_HasFocus)) {
            StringGridDelegate::paintDataCell(painter, option, index);
            return;
        }
        paintPlainCell(painter, option.rect, index.data().toString(), option.palette.color(QPalette::Text),
                       m_table->cellBackground(index.row(), index.column()));
    }

private:
    TMyTable *m_table;
};

} // namespace

std::optional<double> CellNumber(const QString &text)
{
    // Blanks are trimmed and a comma becomes a point before conversion: "  3,5 " reads 3.5, while
    // "1,234.5" becomes "1.234.5" and fails.
    QString number = text.trimmed();
    number.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double value = number.toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

TMyTable::TMyTable(QWidget *parent)
    : StringGrid(parent)
    , m_colorSelected(palette().color(QPalette::Button))
{
    setItemDelegate(new TMyTableDelegate(this));
}

void TMyTable::setActive(bool active)
{
    m_active = active;
    viewport()->update();
}

void TMyTable::setSRow(int row)
{
    if (row < 0 || row >= rowCount() || row > HighestAddressable)
        return;
    m_sRow = row;
    repaintHighlight();
}

void TMyTable::setSCol(int column)
{
    if (column < 0 || column >= columnCount() || column > HighestAddressable)
        return;
    m_sCol = column;
    repaintHighlight();
}

void TMyTable::setColorSelected(const QColor &color)
{
    m_colorSelected = color;
    repaintHighlight();
}

void TMyTable::setColorCell(const QColor &color)
{
    m_colorCell = color;
    repaintHighlight();
}

QColor TMyTable::cellBackground(int row, int column) const
{
    if (m_active) {
        // The highlighted row and column win over the accessor cell; -1 matches no row or column,
        // so with no highlight only the accessor cell is coloured.
        if (row == m_sRow || column == m_sCol)
            return m_colorSelected;
        if (row == m_rwRow && column == m_rwCol)
            return m_colorCell;
    }
    return viewport()->palette().color(QPalette::Base);
}

void TMyTable::setRwRow(int row)
{
    if (row < 0 || row >= rowCount() || row > HighestAddressable)
        return;
    m_rwRow = row;
    repaintHighlight();
}

void TMyTable::setRwCol(int column)
{
    m_rwCol = column;
    repaintHighlight();
}

void TMyTable::takeHighlightIntoAccessor()
{
    // Each coordinate follows the highlight on its own: with sRow 4 and sCol -1, the accessor cell
    // moves to row 4 and keeps its column.
    if (m_sCol != -1)
        m_rwCol = m_sCol;
    if (m_sRow != -1)
        m_rwRow = m_sRow;
}

QString TMyTable::rwText()
{
    takeHighlightIntoAccessor();
    return cellText(m_rwRow, m_rwCol);
}

void TMyTable::setRwText(const QString &text)
{
    takeHighlightIntoAccessor();
    setCellText(m_rwRow, m_rwCol, text);
}

double TMyTable::rwValue()
{
    return CellNumber(rwText()).value_or(0.0);
}

void TMyTable::setRwValue(double value)
{
    // With rwDigits 2, the value 3.14159 is written as "    3.14".
    setRwText(QString::asprintf("%8.*f", m_rwDigits, value));
}

void TMyTable::setRwDigits(int digits)
{
    m_rwDigits = qBound(0, digits, 255);
}

double TMyTable::rwPosValue() const
{
    const QStringList elements = cellText(m_rwRow, m_rwCol).split(m_separator);
    // rwPos counts from 1 and is 0 at first, so the result is 0 until it is set. With a space
    // separator, "1.5 2,5" at position 2 gives 2.5; "1  2" splits into "1", "" and "2", so
    // position 2 is empty and gives 0.
    const int index = m_rwPos - 1;
    if (index < 0 || index >= elements.size())
        return 0.0;
    return CellNumber(elements[index]).value_or(0.0);
}

int TMyTable::rwPosCount() const
{
    return int(cellText(m_rwRow, m_rwCol).count(m_separator)) + 1;
}

void TMyTable::setSortedCol(int column)
{
    m_sortedCol = column;
    if (m_sorted)
        sortRows();
}

void TMyTable::sortRows()
{
    const int first = fixedRows();
    const int last = rowCount() - 1;
    // Fewer than two data rows need no ordering; the title rows above fixedRows() never move.
    if (last - first < 1)
        return;
    // Neighbouring rows change places until a whole pass leaves them all; the numbers are
    // compared in single precision, as the meter keeps its points.
    bool moved = true;
    while (moved) {
        moved = false;
        for (int row = first; row < last; ++row) {
            const std::optional<double> upper = CellNumber(cellText(row, m_sortedCol));
            const std::optional<double> lower = CellNumber(cellText(row + 1, m_sortedCol));
            if (!upper || !lower)
                return;
            // Strictly less, so equal rows are never swapped and keep their order; the values 3,
            // 1, 2 become 1, 2, 3 after one pass, and a second pass with no swap ends the loop.
            if (float(*lower) < float(*upper)) {
                swapRows(row, row + 1);
                moved = true;
            }
        }
    }
}

void TMyTable::setLockUpdate(bool locked)
{
    if (locked == m_locked)
        return;
    m_locked = locked;
    setUpdatesEnabled(!locked);
    // Unlocking repaints once to show everything that changed while locked.
    if (!locked)
        viewport()->update();
}

void TMyTable::repaintHighlight()
{
    // While the table is inactive no highlight colour is drawn, so changes to the highlight need
    // no repaint.
    if (m_active)
        viewport()->update();
}

} // namespace zef
