/*
 * Checks TMyTable's sorting of calibration rows by Gi, its sorted-column switch, the clamping of
 * highlight and accessor cells, the highlight colours and the accessors that read and write
 * numbers. It also checks TMStrGrid's title lines split at a separator, rows and columns that only
 * grow, and cell colours taken from a callback. FillPoints builds a four-column table whose Ge and
 * Shs columns are derived from Gi, so Prefixed can predict them after a sort. Column reads the
 * cells below the fixed rows.
 */
#include "controls/ui/TMStrGrid.h"
#include "controls/ui/TMyTable.h"

#include <gtest/gtest.h>

#include <QTest>

#include <algorithm>
#include <vector>

using namespace zef;

namespace {

// A calibration grid: title row, title column, Gi and Ge shown, Shs kept in a hidden column.
// Ge and Shs are made from Gi so that a row that moved whole can be recognised.
void FillPoints(TMyTable &table, const QStringList &gi)
{
    // Column 3 holds Shs and is hidden; the sort must still move it with its row.
    table.setColumnCount(4);
    table.setColumnHidden(3, true);
    // One extra row for the titles in row 0.
    table.setRowCount(int(gi.size()) + 1);
    table.setCellText(0, 1, QStringLiteral("Gi"));
    table.setCellText(0, 2, QStringLiteral("Ge"));
    for (int i = 0; i < gi.size(); ++i) {
        const int row = i + 1;
        table.setCellText(row, 0, QStringLiteral("Точка %1").arg(row));
        table.setCellText(row, 1, gi[i]);
        table.setCellText(row, 2, QStringLiteral("Ge ") + gi[i]);
        table.setCellText(row, 3, QStringLiteral("Shs ") + gi[i]);
    }
}

// Starts at fixedRows(), so fixed title rows are not part of the result.
QStringList Column(const TMyTable &table, int column)
{
    QStringList texts;
    for (int row = table.fixedRows(); row < table.rowCount(); ++row)
        texts << table.cellText(row, column);
    return texts;
}

QStringList Prefixed(const QString &prefix, const QStringList &texts)
{
    QStringList prefixed;
    for (const QString &text : texts)
        prefixed << prefix + text;
    return prefixed;
}

} // namespace

// Each case fills a fresh table. Rows are compared by Gi text, and Ge, Shs and the title column
// must follow the same permutation.
TEST(MyTableTest, SortRowsOrdersThePointsByGiMovingWholeRows)
{
    const struct {
        const char *what;
        QStringList gi;
        // The first empty or non-numeric Gi ends the sort. Rows from that one on keep their
        // places, and only the rows above it are ordered.
        QStringList sorted;
    } cases[] = {
        {"either decimal separator", {"3.0", "1.5", "2,0"}, {"1.5", "2,0", "3.0"}},
        {"exponent form", {"1.2345000e+03", "9.8765000e+02", " 5 "}, {" 5 ", "9.8765000e+02", "1.2345000e+03"}},
        {"an empty cell stops at once", {"3.0", "", "1.5"}, {"3.0", "", "1.5"}},
        {"an empty cell stops after the rows moved before it", {"3.0", "1.5", "", "0.5"}, {"1.5", "3.0", "", "0.5"}},
        {"text that is no number stops", {"2", "1", "x"}, {"1", "2", "x"}},
        {"equal numbers keep their order", {"2.0", "2,0", "1"}, {"1", "2.0", "2,0"}},
        {"equal in single precision", {"1.00000001", "1.0"}, {"1.00000001", "1.0"}},
        {"one row", {"7"}, {"7"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TMyTable table;
        FillPoints(table, c.gi);
        const QStringList titles = Column(table, 0);
        table.sortRows();
        EXPECT_EQ(Column(table, 1), c.sorted);
        EXPECT_EQ(Column(table, 2), Prefixed(QStringLiteral("Ge "), c.sorted));
        EXPECT_EQ(Column(table, 3), Prefixed(QStringLiteral("Shs "), c.sorted));
        EXPECT_EQ(table.cellText(0, 1), QStringLiteral("Gi"));
        // The title column moves with its row; the window renumbers it afterwards.
        QStringList movedTitles;
        for (const QString &gi : c.sorted)
            movedTitles << titles[c.gi.indexOf(gi)];
        EXPECT_EQ(Column(table, 0), movedTitles);
    }
}

// setSortedCol reorders the rows only once setSorted(true) has been called; before that the column
// order stays 3, 1, 2.
TEST(MyTableTest, SettingTheSortedColumnOrdersOnlyWhenSorted)
{
    TMyTable table;
    FillPoints(table, {"3", "1", "2"});
    table.setSortedCol(1);
    EXPECT_EQ(Column(table, 1), QStringList({"3", "1", "2"}));
    table.setSorted(true);
    table.setSortedCol(1);
    EXPECT_EQ(Column(table, 1), QStringList({"1", "2", "3"}));
}

TEST(MyTableTest, HighlightAndAccessorCellsTakeOnlyAddressableCells)
{
    TMyTable table;
    table.setColumnCount(3);
    table.setRowCount(300);
    const struct {
        int value;
        // The cases run in order on the same table, so a value that is refused leaves the result
        // of the previous case: -1 keeps 255 from the 300 case.
        int row;     // sRow and rwRow after setting them
        int column;  // sCol after setting it
    } cases[] = {
        {2, 2, 2},
        {3, 3, 2},      // no fourth column
        {255, 255, 2},
        {256, 255, 2},  // beyond 255
        {300, 255, 2},
        {-1, 255, 2},   // -1 is no value to set
        {0, 0, 0},
    };
    // Before anything is set, both highlight coordinates read -1.
    EXPECT_EQ(table.sRow(), -1);
    EXPECT_EQ(table.sCol(), -1);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        // Rows are capped at 255 even though the table has 300 rows. The column is capped at the
        // last column, 2, because there are three columns.
        table.setSRow(c.value);
        table.setSCol(c.value);
        table.setRwRow(c.value);
        EXPECT_EQ(table.sRow(), c.row);
        EXPECT_EQ(table.sCol(), c.column);
        EXPECT_EQ(table.rwRow(), c.row);
    }
}

TEST(MyTableTest, HighlightColoursApplyWhileActive)
{
    TMyTable table;
    table.setColumnCount(4);
    table.setRowCount(5);
    // The plain cell colour that every cell outside a highlight is expected to keep.
    const QColor grid = table.viewport()->palette().color(QPalette::Base);
    table.setColorSelected(Qt::yellow);
    table.setRwRow(4);
    table.setRwCol(3);
    table.setSRow(2);
    // While the table is not active, a row set with setSRow still draws in the plain colour.
    EXPECT_EQ(table.cellBackground(2, 1), grid);  // not active yet
    table.setActive(true);
    const struct {
        int row, column;
        QColor background;
    } cases[] = {
        {2, 1, Qt::yellow},
        {2, 3, Qt::yellow},
        {4, 3, QColor(0xC0, 0xC0, 0xC0)},
        {4, 2, grid},
        {1, 1, grid},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.row << "," << c.column);
        EXPECT_EQ(table.cellBackground(c.row, c.column), c.background);
    }
    // Setting sCol also turns that column yellow, so (1, 1), outside row 2, now has the highlight
    // colour.
    table.setSCol(1);
    EXPECT_EQ(table.cellBackground(1, 1), QColor(Qt::yellow));
    table.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&table));
    // Grabbing after the table is exposed runs painting with the highlights on; only a non-null
    // picture is checked.
    EXPECT_FALSE(table.grab().isNull());
}

TEST(MyTableTest, AccessorsReadAndWriteTheHighlightedCell)
{
    TMyTable table;
    table.setColumnCount(3);
    table.setRowCount(4);
    table.setRwRow(1);
    table.setRwCol(1);
    // With the default digits, the value is written as "    3.14": eight characters wide, two
    // decimals.
    table.setRwValue(3.14159);
    EXPECT_EQ(table.cellText(1, 1), QStringLiteral("    3.14"));
    table.setRwDigits(0);
    // With zero digits, 2.5e9 is written without a fraction as "2500000000", past the range of a
    // 32-bit int.
    table.setRwValue(2.5e9);
    EXPECT_EQ(table.cellText(1, 1), QStringLiteral("2500000000"));

    table.setSRow(3);
    table.setSCol(2);
    table.setRwText(QStringLiteral("2,5"));
    // After setSRow and setSCol, the read/write cell reads as (3, 2), and setRwText writes there.
    EXPECT_EQ(table.rwRow(), 3);
    EXPECT_EQ(table.rwCol(), 2);
    EXPECT_EQ(table.cellText(3, 2), QStringLiteral("2,5"));
    // A comma is taken as the decimal separator; text that is no number reads as 0.0.
    EXPECT_DOUBLE_EQ(table.rwValue(), 2.5);
    table.setCellText(3, 2, QStringLiteral("нет"));
    EXPECT_EQ(table.rwValue(), 0.0);

    // Positions count from 1 over the elements split at the separator. An empty element or a
    // position past the end reads 0.0, and an empty text still counts as one element.
    const struct {
        const char *text;
        char separator;
        int pos;
        double value;
        int count;
    } cases[] = {
        {"1 2,5 3", ' ', 2, 2.5, 3},
        {"1 2,5 3", ' ', 4, 0.0, 3},
        {"1;;7.25", ';', 3, 7.25, 3},
        {"1;;7.25", ';', 2, 0.0, 3},
        {"", ' ', 1, 0.0, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        table.setCellText(3, 2, QString::fromUtf8(c.text));
        table.setRwElementSeparator(QLatin1Char(c.separator));
        table.setRwPos(c.pos);
        EXPECT_DOUBLE_EQ(table.rwPosValue(), c.value);
        EXPECT_EQ(table.rwPosCount(), c.count);
    }
}

// TitleLines splits at the given separator and trims each part. A trailing separator gives an
// empty last line, and an empty text gives one empty line.
TEST(MStrGridTest, TitleLinesSplitAtTheSeparatorTrimmed)
{
    const struct {
        const char *text;
        QStringList lines;
    } cases[] = {
        {"a|b", {"a", "b"}},
        {" Мин. | t1 |", {"Мин.", "t1", ""}},
        {"|a", {"", "a"}},
        {"Параметр", {"Параметр"}},
        {"", {""}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(TitleLines(QString::fromUtf8(c.text), QLatin1Char('|')), c.lines);
    }
    // A separator that does not occur leaves the text as a single line.
    EXPECT_EQ(TitleLines(QStringLiteral("a|b"), QLatin1Char('/')), QStringList{"a|b"});
}

// Row 0 is a title row. Its height becomes the number of lines times (bold font height - 2), and
// it never shrinks.
TEST(MStrGridTest, ATitleRowGrowsToHoldItsLines)
{
    TMStrGrid grid;
    grid.setColumnCount(2);
    grid.setRowCount(3);
    grid.setRowHeight(0, 4);
    grid.setCellText(0, 1, QStringLiteral("Значение|т/ч"));
    QFont bold = grid.font();
    bold.setBold(true);
    const int lineHeight = QFontMetrics(bold).height() - 2;
    EXPECT_EQ(grid.rowHeight(0), 2 * lineHeight);
    grid.setCellText(0, 1, QStringLiteral("Значение"));
    // With one line the wanted height is smaller, but the row keeps its two-line height.
    EXPECT_EQ(grid.rowHeight(0), 2 * lineHeight);  // rows only grow
    grid.setRowHeight(1, 4);
    grid.setCellText(1, 1, QStringLiteral("1|2|3"));  // a data cell is one line
    // A '|' in a data row is not split, so the row keeps its height of 4.
    EXPECT_EQ(grid.rowHeight(1), 4);
}

TEST(MStrGridTest, AutoWidthGrowsAColumnToItsTextAndTenPixels)
{
    TMStrGrid grid;
    grid.setColumnCount(2);
    grid.setRowCount(2);
    grid.setColumnWidth(1, 5);
    const QString text = QStringLiteral("Переполн.АЦП G1");
    grid.setCellText(1, 1, text);
    // Without auto width, the text does not change the column's width.
    EXPECT_EQ(grid.columnWidth(1), 5);
    // Switching auto width on applies at once to text already in the grid: the width becomes the
    // text's advance plus 10 pixels.
    grid.setAutoWidth(true);
    const int wide = QFontMetrics(grid.font()).horizontalAdvance(text) + 10;
    EXPECT_EQ(grid.columnWidth(1), wide);
    grid.setCellText(1, 1, QStringLiteral("1"));
    EXPECT_EQ(grid.columnWidth(1), wide);  // columns only grow
}

// The callback receives each cell's default colours by reference and may overwrite them. Cells it
// leaves alone keep the palette colours: Text on Base for data cells, ButtonText on Button for
// title cells.
TEST(MStrGridTest, CellColoursComeFromTheWindow)
{
    struct Asked {
        int row, column;
    };
    std::vector<Asked> asked;
    TMStrGrid grid;
    grid.setColumnCount(3);
    grid.setRowCount(3);
    grid.setCellText(0, 1, QStringLiteral("a|b"));
    grid.setCellText(2, 1, QStringLiteral("12.5"));
    grid.setColorCallback([&](int row, int column, QColor &text, QColor &background) {
        asked.push_back({row, column});
        if (row == 2 && column == 1) {
            text = Qt::yellow;
            background = Qt::red;
        }
        if (row == 0)
            text = QColor(0x80, 0, 0);
    });
    const QPalette colors = grid.viewport()->palette();
    const struct {
        int row, column;
        QColor text, background;
    } cases[] = {
        {2, 1, Qt::yellow, Qt::red},
        {0, 2, QColor(0x80, 0, 0), colors.color(QPalette::Button)},
        {1, 1, colors.color(QPalette::Text), colors.color(QPalette::Base)},
        {1, 0, colors.color(QPalette::ButtonText), colors.color(QPalette::Button)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.row << "," << c.column);
        const TMStrGrid::CellColors cell = grid.cellColors(c.row, c.column);
        EXPECT_EQ(cell.text, c.text);
        EXPECT_EQ(cell.background, c.background);
    }

    // Drawing asks for every cell, for a title once per line.
    grid.resize(400, 200);
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    // Only the calls made by the grab() below are counted.
    asked.clear();
    grid.grab();
    const auto times = [&](int row, int column) {
        return std::count_if(asked.begin(), asked.end(),
                             [&](const Asked &a) { return a.row == row && a.column == column; });
    };
    EXPECT_GE(times(2, 1), 1);
    EXPECT_EQ(times(0, 2), times(2, 1));
    // The title "a|b" has two lines, so its cell is asked for twice for each time a data cell is
    // asked. The empty title (0, 2) counts as one line.
    EXPECT_EQ(times(0, 1), 2 * times(2, 1));
}
