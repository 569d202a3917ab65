#pragma once
// A grid of texts (see StringGrid: title row and column inside the table, row first) with a
// highlighted row and column, a marked cell, accessors for one cell at a time, and numeric
// ordering of its rows (the calibration points by their signal value).
//
// Highlight: while active(), every data cell that is not the focused one is drawn on
// colorSelected() when it lies in the highlighted row or column, on colorCell() when it is the
// accessor cell (rwRow(), rwColumn()), and on the grid colour otherwise; cellBackground() says
// which. Every change of these repaints the grid.
//
// Numbers in cells are read with "." or "," as the decimal separator.

#include "controls/ui/StringGrid.h"

#include <QColor>
#include <QString>

#include <optional>

namespace zef {

class TMyTable : public StringGrid {
    Q_OBJECT
public:
    explicit TMyTable(QWidget *parent = nullptr);

    // Draw the highlight colours (false at first: every data cell on the grid colour).
    bool active() const { return m_active; }
    void setActive(bool active);

    // Highlighted row and column, -1 for none (at first). Only 0..count - 1 and at most 255 are
    // taken; other values are ignored.
    int sRow() const { return m_sRow; }
    void setSRow(int row);
    int sCol() const { return m_sCol; }
    void setSCol(int column);

    // Background of the highlighted row and column (the button colour at first) and of the
    // accessor cell (silver, 0xC0C0C0, at first).
    QColor colorSelected() const { return m_colorSelected; }
    void setColorSelected(const QColor &color);
    QColor colorCell() const { return m_colorCell; }
    void setColorCell(const QColor &color);

    // The colour a data cell is drawn on when it does not have the focus.
    QColor cellBackground(int row, int column) const;

    // The cell the accessors below use (0, 0 at first). The row takes only 0..rowCount() - 1
    // and at most 255; the column is taken as given.
    int rwRow() const { return m_rwRow; }
    void setRwRow(int row);
    int rwCol() const { return m_rwCol; }
    void setRwCol(int column);
    // Text of the accessor cell. Reading and writing first move the accessor cell to the
    // highlighted row and column where those are not -1.
    QString rwText();
    void setRwText(const QString &text);
    // The accessor cell as a number: 0 when it does not convert. Written as "%8.<rwDigits>f"
    // (decimal point, padded to 8 characters).
    double rwValue();
    void setRwValue(double value);
    int rwDigits() const { return m_rwDigits; }
    void setRwDigits(int digits);  // 0..255 (2 at first)
    // The accessor cell's text as elements separated by rwElementSeparator() (a space at
    // first): rwPosCount() is the number of separators + 1, rwPosValue() element rwPos()
    // (counted from 1) as a number, 0 when there is no such element or it does not convert.
    // These read the accessor cell as it is, without moving it.
    QChar rwElementSeparator() const { return m_separator; }
    void setRwElementSeparator(QChar separator) { m_separator = separator; }
    int rwPos() const { return m_rwPos; }
    void setRwPos(int position) { m_rwPos = position; }
    double rwPosValue() const;
    int rwPosCount() const;

    // Numeric row order by column sortedCol() (1 at first). Setting the column while sorted()
    // is true orders the rows at once.
    bool sorted() const { return m_sorted; }
    void setSorted(bool sorted) { m_sorted = sorted; }
    int sortedCol() const { return m_sortedCol; }
    void setSortedCol(int column);
    // Orders the data rows ascending by the number in column sortedCol(), moving whole rows
    // (hidden columns and title columns included). Rows of equal numbers keep their order. A
    // cell that does not convert (an empty one too) stops the ordering where it has got to.
    void sortRows();

    // true begins a bulk change of the grid (no repainting), false ends it and repaints.
    bool lockUpdate() const { return m_locked; }
    void setLockUpdate(bool locked);

private:
    void takeHighlightIntoAccessor();
    void repaintHighlight();

    bool m_active = false;
    int m_sRow = -1;
    int m_sCol = -1;
    QColor m_colorSelected;
    QColor m_colorCell{0xC0, 0xC0, 0xC0};
    int m_rwRow = 0;
    int m_rwCol = 0;
    int m_rwDigits = 2;
    QChar m_separator{u' '};
    int m_rwPos = 0;
    bool m_sorted = false;
    int m_sortedCol = 1;
    bool m_locked = false;
};

// A cell text as a number, "." or "," as the decimal separator, blanks around it ignored;
// nothing when it does not convert (an empty text included).
std::optional<double> CellNumber(const QString &text);

} // namespace zef
