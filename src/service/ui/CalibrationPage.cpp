/*
 * Builds the calibration page: a spin box for the number of points above a table whose first row
 * holds column titles and each further row one point, with context-menu actions to add or delete a
 * point. Each edit (a typed cell, a new count, an added or deleted point, a replaced table)
 * changes m_rows first. render() then rewrites the whole grid from m_rows, so the grid only ever
 * shows what m_rows holds, and rowsChanged follows so the window can re-check the write. render()
 * raises m_rendering and blocks the spin box, so its own writes do not come back as edits. The Shs
 * column is shown only while the model reports shunting active, and the page re-renders when that
 * changes.
 */
#include "service/ui/CalibrationPage.h"

#include "controls/ui/Shell.h"
#include "controls/ui/TMyTable.h"
#include "meter/MeterNumberText.h"
#include "meter/TVD5Y.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

#include <charconv>
#include <cmath>
#include <limits>

namespace zef {

namespace {

// Column 0 holds the point titles; CellOf maps columns 1..3 to the fields of a point.
enum Column { TitleColumn = 0, GiColumn = 1, GeColumn = 2, ShsColumn = 3 };

// The exact value of a 32-bit float in the fewest digits that give it back.
QString FloatText(std::optional<float> value)
{
    // An unset value shows as an empty cell.
    if (!value)
        return {};
    char buffer[48];
    // Without a format, to_chars writes the shortest text that reads back to the same float, e.g.
    // 0.1f gives "0.1" and not "0.100000001"; 48 characters hold any float.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, *value);
    QString text = QString::fromLatin1(buffer, int(result.ptr - buffer));
    // to_chars always writes a point, so it is swapped for the current locale's separator, e.g.
    // "1,5" under a comma locale.
    return text.replace(u'.', QLocale().decimalPoint());
}

std::optional<float> &CellOf(CalibrationRow &row, int column)
{
    // Every column other than Gi and Ge gives shs; cellEdited passes only columns 1..3.
    return column == GiColumn ? row.gi : column == GeColumn ? row.ge : row.shs;
}

} // namespace

CalibrationPage::CalibrationPage(TVD5Y &model, Shell &shell, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_shell(shell)
{
    setObjectName(QStringLiteral("tsGrade"));
    auto *layout = new QVBoxLayout(this);
    auto *countRow = new QHBoxLayout;
    countRow->addWidget(new QLabel(QStringLiteral("Таблица                     точек"), this));
    m_count = new QSpinBox(this);
    m_count->setObjectName(QStringLiteral("CountOfPointEdt"));
    // The same upper bound that setRows and countEdited apply to m_rows.
    m_count->setRange(1, kCalibrationMaxRows);
    m_count->setValue(kInitialRows);
    countRow->addWidget(m_count);
    countRow->addStretch(1);
    layout->addLayout(countRow);

    m_grid = new TMyTable(this);
    m_grid->setObjectName(QStringLiteral("Calibr_Grid"));
    m_grid->setColumnCount(4);
    // Row 0 holds the titles and column 0 the point names, so grid row r + 1 shows m_rows[r].
    m_grid->setFixedRows(1);
    m_grid->setFixedColumns(1);
    m_grid->setActive(true);
    m_grid->setSortedCol(GiColumn);
    for (int c = TitleColumn; c <= GeColumn; ++c)
        m_grid->setColumnWidth(c, 150);
    m_grid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                            | QAbstractItemView::AnyKeyPressed);
    m_grid->setContextMenuPolicy(Qt::ActionsContextMenu);
    layout->addWidget(m_grid, 1);

    m_delete = new QAction(QStringLiteral("Удалить точку"), m_grid);
    m_delete->setObjectName(QStringLiteral("N1"));
    m_delete->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Delete));
    // The shortcuts act only while the focus is in the grid or its editor.
    m_delete->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    m_add = new QAction(QStringLiteral("Добавить точку"), m_grid);
    m_add->setObjectName(QStringLiteral("N2"));
    m_add->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Insert));
    m_add->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    m_grid->addAction(m_delete);
    m_grid->addAction(m_add);
    // The current row counts the title row, so row 1 is the first point; deletePoint checks the
    // range.
    connect(m_delete, &QAction::triggered, this, [this] { deletePoint(m_grid->currentRow()); });
    connect(m_add, &QAction::triggered, this, &CalibrationPage::addPoint);

    connect(m_grid, &QTableWidget::itemChanged, this, &CalibrationPage::cellEdited);
    connect(m_grid, &QTableWidget::currentCellChanged, this, [this](int row) { m_grid->setSRow(row); });
    connect(m_count, &QSpinBox::valueChanged, this, &CalibrationPage::countEdited);
    // A change in shunting shows or hides the Shs column and can change whether the table is
    // writable, hence the signal.
    connect(&m_model, &TVD5Y::shsActiveChanged, this, [this] {
        render();
        Q_EMIT rowsChanged();
    });
    reset();
}

bool CalibrationPage::withShs() const
{
    return m_model.SHS_Active();
}

void CalibrationPage::reset()
{
    setRows(CalibrationRows(kInitialRows));
}

void CalibrationPage::takeFromModel()
{
    setRows(CalibrationRowsOf(m_model.points()));
}

void CalibrationPage::setRows(const CalibrationRows &rows)
{
    // Points beyond kCalibrationMaxRows are dropped.
    m_rows = rows.mid(0, kCalibrationMaxRows);
    render();
    check(false);
    Q_EMIT rowsChanged();
}

void CalibrationPage::render()
{
    // itemChanged fires for each cell render writes; the flag keeps cellEdited from treating those
    // as typed text.
    m_rendering = true;
    // Keeps the setValue below from reaching countEdited and resizing m_rows.
    const QSignalBlocker blockCount(m_count);
    m_grid->setLockUpdate(true);
    m_grid->setRowCount(int(m_rows.size()) + 1);
    m_grid->setCellText(0, GiColumn, QStringLiteral("Gi - сигнал, усл.ед."));
    m_grid->setCellText(0, GeColumn, QStringLiteral("Ge - эт. расход, м3/ч"));
    m_grid->setCellText(0, ShsColumn, QStringLiteral("Shs"));
    for (int r = 0; r < m_rows.size(); ++r) {
        m_grid->setCellText(r + 1, TitleColumn, QStringLiteral("Точка ") + QString::number(r + 1));
        m_grid->setCellText(r + 1, GiColumn, FloatText(m_rows[r].gi));
        m_grid->setCellText(r + 1, GeColumn, FloatText(m_rows[r].ge));
        m_grid->setCellText(r + 1, ShsColumn, FloatText(m_rows[r].shs));
    }
    m_grid->setColumnHidden(ShsColumn, !withShs());
    m_grid->setLockUpdate(false);
    // An empty table still shows 1, the spin box's minimum.
    m_count->setValue(qMax(1, int(m_rows.size())));
    m_rendering = false;
}

void CalibrationPage::cellEdited(QTableWidgetItem *item)
{
    if (m_rendering || !item)
        return;
    // Grid row 1 is point 0; the title row and the title column are ignored.
    const int r = item->row() - 1;
    const int column = item->column();
    if (r < 0 || r >= m_rows.size() || column < GiColumn || column > ShsColumn)
        return;
    std::optional<float> &cell = CellOf(m_rows[r], column);
    const QString typed = item->text().trimmed();
    // Clearing a cell unsets that value of the point.
    if (typed.isEmpty()) {
        cell.reset();
    } else {
        const std::optional<double> value = ParseMeterNumber(typed);
        // Refused are unparsable text, NaN, infinities and magnitudes a float cannot hold, e.g.
        // 1e39; the point keeps its old value.
        if (!value || !std::isfinite(*value) || std::fabs(*value) > double(std::numeric_limits<float>::max())) {
            m_shell.showMessage(QStringLiteral("«%1» не число с плавающей точкой: значение точки не изменено").arg(typed));
        } else {
            cell = float(*value);
        }
    }
    // Re-rendering puts the old value back after a refusal, and shows an accepted number in its
    // exact float form, e.g. "1.50" becomes "1.5".
    render();
    check(false);
    Q_EMIT rowsChanged();
}

void CalibrationPage::countEdited(int count)
{
    if (m_rendering)
        return;
    // resize keeps the leading points and appends empty ones.
    m_rows.resize(qBound(1, count, kCalibrationMaxRows));
    render();
    check(false);
    Q_EMIT rowsChanged();
}

QString CalibrationPage::writeProblem() const
{
    return CalibrationWriteProblem(m_rows, withShs());
}

std::optional<QList<TVD5Y::Point>> CalibrationPage::writablePoints() const
{
    // No points unless the table passes every write check.
    if (!writeProblem().isEmpty())
        return std::nullopt;
    return CalibrationPointsOf(m_rows, withShs());
}

void CalibrationPage::check(bool warn)
{
    // Only an explicit warning request on a visible page shows anything.
    if (!warn || !isVisible())
        return;
    const QString warning = CalibrationCountWarning(m_rows);
    if (!warning.isEmpty())
        m_shell.showMessage(warning);
}

void CalibrationPage::addPoint()
{
    if (m_busy)
        return;
    // A non-empty refusal ends the add with that message.
    const QString refusal = AddPointRefusal(m_rows);
    if (!refusal.isEmpty()) {
        m_shell.showMessage(refusal);
        return;
    }
    // With no text returned, the table stays as it is.
    const std::optional<QString> typed =
        m_shell.askText(QStringLiteral("Добавляемое значение Ge"), QStringLiteral("0.000"), QStringLiteral("Добавление точки"));
    if (typed) {
        const std::optional<double> ge = ParseMeterNumber(*typed);
        // The Gi for the typed Ge comes from the existing points; an unparsable Ge or no proposal
        // leaves the table unchanged.
        const std::optional<float> gi = ge ? ProposedGi(m_rows, float(*ge)) : std::nullopt;
        // The user confirms the proposed Gi before the point is inserted.
        if (gi && m_shell.ask(AddPointQuestion(*gi, m_model.VD5YCompatible()))) {
            m_rows = WithAddedPoint(m_rows, *gi, float(*ge));
            render();
            Q_EMIT rowsChanged();
        }
    }
    // The count warning is checked whether or not a point was added.
    check(true);
}

void CalibrationPage::deletePoint(int row)
{
    // row is the 1-based grid row; the last remaining point cannot be deleted, and nothing is
    // deleted while busy.
    if (m_busy || row < 1 || row > m_rows.size() || m_rows.size() < 2)
        return;
    if (!m_shell.ask(QStringLiteral("Удалить текущую точку?")))
        return;
    // Grid row 1 is m_rows[0].
    m_rows = WithoutPoint(m_rows, row - 1);
    render();
    check(false);
    Q_EMIT rowsChanged();
}

void CalibrationPage::setBusy(bool busy)
{
    // The grid and count edits are disabled; addPoint and deletePoint read m_busy, so their
    // shortcuts do nothing either.
    m_busy = busy;
    m_grid->setEnabled(!busy);
    m_count->setEnabled(!busy);
}

} // namespace zef
