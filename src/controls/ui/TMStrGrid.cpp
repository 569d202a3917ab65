/*
 * Sizes and paints a StringGrid whose title cells hold several lines. fitCells() runs on every
 * dataChanged range and on changes of the separator or of autoWidth(); it grows title rows and,
 * with autoWidth(), columns to fit, and never shrinks them. TMStrGridDelegate paints each cell,
 * taking default colours from the palette and handing them to the window's callback through
 * askColors() before drawing.
 */
#include "controls/ui/TMStrGrid.h"

#include <QPainter>

namespace zef {

namespace {

// Added to the widest text of a column, so a cell whose text is 80 pixels wide makes its column at
// least 90.
constexpr int AutoWidthMargin = 10;

QFont TitleFont(const QFont &font)
{
    QFont bold = font;
    bold.setBold(true);
    return bold;
}

// Height of one title line: the font's height less the 2 pixels of its leading.
int TitleLineHeight(const QFontMetrics &metrics)
{
    return metrics.height() - 2;
}

class TMStrGridDelegate : public StringGridDelegate {
public:
    explicit TMStrGridDelegate(TMStrGrid *grid)
        : StringGridDelegate(grid)
        , m_grid(grid)
    {
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const int row = index.row();
        const int column = index.column();
        const QString text = index.data().toString();
        const QPalette &palette = option.palette;
        // Data cells: the default colours depend on selection, and the callback may override them
        // either way.
        if (!m_grid->isFixed(row, column)) {
            const bool selected = option.state.testFlag(QStyle::State_Selected);
            QColor textColor = palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
            QColor background = palette.color(selected ? QPalette::Highlight : QPalette::Base);
            m_grid->askColors(row, column, textColor, background);
            paintPlainCell(painter, option.rect, text, textColor, background);
            return;
        }
        // A title: bold lines one below the other, each centred and in the colours asked for it.
        painter->save();
        const QFont font = TitleFont(option.font);
        painter->setFont(font);
        const int lineHeight = TitleLineHeight(QFontMetrics(font));
        const QStringList lines = TitleLines(text, m_grid->separatorChar());
        for (int i = 0; i < lines.size(); ++i) {
            // The defaults are reset for each line, so the callback sees the palette colours every
            // time, not what it returned for the line above.
            QColor textColor = palette.color(QPalette::ButtonText);
            QColor background = palette.color(QPalette::Button);
            m_grid->askColors(row, column, textColor, background);
            QRect line(option.rect.left(), option.rect.top() + 1 + i * lineHeight, option.rect.width(), lineHeight);
            // The first line reaches up to the cell top and the last one down to its bottom, so
            // the background fills the whole cell: with the cell at 0..39 and 14-pixel lines, two
            // lines cover 0..14 and 15..39.
            if (i == 0)
                line.setTop(option.rect.top());
            if (i == lines.size() - 1)
                line.setBottom(option.rect.bottom());
            painter->fillRect(line, background);
            painter->setPen(textColor);
            painter->drawText(line, Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine, lines[i]);
        }
        painter->restore();
    }

private:
    TMStrGrid *m_grid;
};

} // namespace

QStringList TitleLines(const QString &text, QChar separator)
{
    // Empty parts are kept, so "a||b" yields three lines, the middle one empty.
    QStringList lines = text.split(separator);
    for (QString &line : lines)
        line = line.trimmed();
    return lines;
}

TMStrGrid::TMStrGrid(QWidget *parent)
    : StringGrid(parent)
{
    setItemDelegate(new TMStrGridDelegate(this));
    // Every data change, however it is made, refits the block of cells that changed.
    connect(model(), &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &topLeft, const QModelIndex &bottomRight) {
                fitCells(topLeft.row(), bottomRight.row(), topLeft.column(), bottomRight.column());
            });
}

void TMStrGrid::setSeparatorChar(QChar separator)
{
    m_separator = separator;
    // The lines of a title depend on the separator, so sizes are refitted and the titles
    // repainted.
    fitAll();
    viewport()->update();
}

void TMStrGrid::setAutoWidth(bool autoWidth)
{
    m_autoWidth = autoWidth;
    // Turning autoWidth off leaves the widths already reached.
    fitAll();
}

void TMStrGrid::setColorCallback(ColorCallback callback)
{
    m_colors = std::move(callback);
    viewport()->update();
}

TMStrGrid::CellColors TMStrGrid::cellColors(int row, int column) const
{
    const QPalette &colors = viewport()->palette();
    const bool title = isFixed(row, column);
    CellColors cell{colors.color(title ? QPalette::ButtonText : QPalette::Text),
                    colors.color(title ? QPalette::Button : QPalette::Base)};
    askColors(row, column, cell.text, cell.background);
    return cell;
}

void TMStrGrid::askColors(int row, int column, QColor &text, QColor &background) const
{
    if (m_colors)
        m_colors(row, column, text, background);
}

void TMStrGrid::fitAll()
{
    // An empty grid has no last row or column to pass.
    if (rowCount() > 0 && columnCount() > 0)
        fitCells(0, rowCount() - 1, 0, columnCount() - 1);
}

// Title rows grow to hold their lines; with autoWidth() columns grow to their texts.
void TMStrGrid::fitCells(int firstRow, int lastRow, int firstColumn, int lastColumn)
{
    const QFontMetrics plain(font());
    const QFontMetrics bold(TitleFont(font()));
    // The bounds are clamped to the grid, so a range reaching past it is cut rather than read
    // outside.
    for (int row = qMax(0, firstRow); row <= lastRow && row < rowCount(); ++row) {
        for (int column = qMax(0, firstColumn); column <= lastColumn && column < columnCount(); ++column) {
            const QString text = cellText(row, column);
            if (text.isEmpty())
                continue;
            int width = 0;
            if (isFixed(row, column)) {
                const QStringList lines = TitleLines(text, m_separator);
                // Three lines in a font 16 pixels high need 3 * 14 = 42 pixels; a row that is
                // already taller is left as it is.
                const int height = int(lines.size()) * TitleLineHeight(bold);
                if (rowHeight(row) < height)
                    setRowHeight(row, height);
                for (const QString &line : lines)
                    width = qMax(width, bold.horizontalAdvance(line));
            } else {
                width = plain.horizontalAdvance(text);
            }
            if (m_autoWidth && columnWidth(column) < width + AutoWidthMargin)
                setColumnWidth(column, width + AutoWidthMargin);
        }
    }
}

} // namespace zef
