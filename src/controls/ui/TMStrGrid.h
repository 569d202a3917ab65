#pragma once
// A grid of texts (see StringGrid: title row and column inside the table, row first) whose
// cell colours come from its window, for the live value tables. Title cells are bold and
// centred and break into lines at separatorChar() ("|" at first), each line trimmed; a title
// row grows to hold its lines. With autoWidth() a column grows to its widest text + 10 pixels.

#include "controls/ui/StringGrid.h"

#include <QColor>
#include <QStringList>

#include <functional>

namespace zef {

// The lines of a title cell: the text split at `separator`, each part trimmed (a separator at
// the start gives an empty first line).
QStringList TitleLines(const QString &text, QChar separator);

class TMStrGrid : public StringGrid {
    Q_OBJECT
public:
    // Called for every cell drawn (for a title cell once per line) with the colours the cell
    // would get; may change them.
    using ColorCallback = std::function<void(int row, int column, QColor &text, QColor &background)>;

    struct CellColors {
        QColor text;
        QColor background;
    };

    explicit TMStrGrid(QWidget *parent = nullptr);

    QChar separatorChar() const { return m_separator; }
    void setSeparatorChar(QChar separator);
    bool autoWidth() const { return m_autoWidth; }
    void setAutoWidth(bool autoWidth);
    void setColorCallback(ColorCallback callback);

    // The colours a cell that is not selected is drawn in: the grid's own (text on the grid
    // colour, or on the button colour for a title cell), then the callback's say.
    CellColors cellColors(int row, int column) const;
    // The callback's say over given colours (used while drawing).
    void askColors(int row, int column, QColor &text, QColor &background) const;

private:
    void fitCells(int firstRow, int lastRow, int firstColumn, int lastColumn);
    void fitAll();

    QChar m_separator{u'|'};
    bool m_autoWidth = false;
    ColorCallback m_colors;
};

} // namespace zef
