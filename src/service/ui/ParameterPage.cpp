/*
 * Builds the parameter page: a four-column grid with a row for each table parameter that has a
 * positive row, and a layout of eight-bit masks for the flag parameters. The masks sit in an
 * always-disabled error row and an editable mode row. Both views are filled from the meter model
 * through refreshParameter, which the model's change signals drive. An edit, from a double click,
 * Enter or a mask change, is checked, put into the model by askWrite and announced with
 * parameterWriteAsked. While it is pending no further edit starts and refreshes of that index are
 * skipped; parameterWriteEnded restores the previous value on failure and refreshes.
 */
#include "service/ui/ParameterPage.h"

#include "controls/ui/Shell.h"
#include "controls/ui/StringGrid.h"
#include "controls/ui/TBitMask.h"
#include "meter/MeterNumberText.h"
#include "meter/MeterParameters.h"
#include "meter/TVD5Y.h"
#include "service/FactoryValues.h"
#include "service/SettingsButtons.h"

#include <QEvent>
#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace zef {

namespace {

// This parameter is refused by acceptable while the model's SHS state is off, and it is refreshed
// whenever that state changes.
constexpr int kShsParameter = 117;
// Background of the factory and meter cells when the meter's value differs from the factory value.
const QColor kDiffers(Qt::yellow);

enum Column { IndexColumn = 0, NameColumn = 1, FactoryColumn = 2, MeterColumn = 3 };

} // namespace

ParameterPage::ParameterPage(TVD5Y &model, Shell &shell, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_shell(shell)
{
    setObjectName(QStringLiteral("tsParam"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Таблица параметров:"), this));

    m_grid = new StringGrid(this);
    m_grid->setObjectName(QStringLiteral("EEPROM_Grid"));
    m_grid->setColumnCount(4);
    // Row 0 is the header, so parameter rows run 1..kRows.
    m_grid->setRowCount(kRows + 1);
    m_grid->setFixedRows(1);
    m_grid->setFixedColumns(2);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->verticalHeader()->setDefaultSectionSize(20);
    m_grid->setCellText(0, IndexColumn, QStringLiteral("№"));
    m_grid->setCellText(0, NameColumn, QStringLiteral("Параметр"));
    m_grid->setCellText(0, FactoryColumn, QStringLiteral("Заводское знач-е"));
    m_grid->setCellText(0, MeterColumn, QStringLiteral("Знач-е. прибора"));
    for (const MeterParameter &p : MeterParameterTable()) {
        // Indexes without a positive row get no m_rows entry, so rowOf returns 0 for them.
        if (p.row <= 0)
            continue;
        m_rows[p.index] = p.row;
        m_grid->setCellText(p.row, IndexColumn, QString::number(p.index));
        m_grid->setCellText(p.row, NameColumn, p.name.toString());
        m_grid->setCellText(p.row, FactoryColumn, p.factory.toString());
    }
    m_grid->setColumnWidth(IndexColumn, 30);
    m_grid->setColumnWidth(FactoryColumn, 160);
    m_grid->setColumnWidth(MeterColumn, 160);
    m_grid->horizontalHeader()->setStretchLastSection(false);
    // The filter sits on the viewport, which receives double clicks, and on the grid itself, which
    // receives key presses.
    m_grid->viewport()->installEventFilter(this);
    m_grid->installEventFilter(this);
    layout->addWidget(m_grid, 1);

    auto *flags = new QGridLayout;
    flags->addWidget(new QLabel(QStringLiteral("Флаги включения ошибок:"), this), 0, 0, 1, 10);
    flags->addWidget(new QLabel(QStringLiteral("Флаги режима работы прибора:  "), this), 2, 0, 1, 10);
    int errorColumn = 0;
    int modeColumn = 0;
    for (const MeterParameter &p : MeterParameterTable()) {
        if (!p.flag)
            continue;
        auto *mask = new TBitMask(this);
        mask->setObjectName(p.flag->name.toString());
        mask->setSize(8);
        QStringList hints;
        for (const QStringView hint : p.flag->bitHints)
            hints << hint.toString();
        // A hint is set only when at least one bit hint has text; the hints are joined by carriage
        // returns, one per bit.
        if (!hints.join(QString()).isEmpty())
            mask->setHint(hints.join(u'\r'));
        // Until the meter's value is read the mask shows valueBeforeRead, the same fallback
        // refreshParameter uses.
        mask->setValue(p.flag->valueBeforeRead);
        mask->setShell(&m_shell);
        const int index = p.index;
        // The index is captured by value so each mask reports its own parameter.
        connect(mask, &TBitMask::changed, this, [this, index] { flagChanged(index); });
        m_masks[index] = mask;
        // Flags never edited go to row 1 and the rest to row 3. Each flag takes a label column
        // then a mask column, so the second flag of a row starts at column 2.
        const bool errorFlags = p.flag->editing == MeterFlagEditing::Never;
        const int row = errorFlags ? 1 : 3;
        int &column = errorFlags ? errorColumn : modeColumn;
        // "<P>" is a label, not markup.
        auto *label = new QLabel(p.flag->label.toString(), this);
        label->setTextFormat(Qt::PlainText);
        flags->addWidget(label, row, column++, Qt::AlignRight);
        flags->addWidget(mask, row, column++);
    }
    // Column 10 takes the extra width so labels and masks stay packed at the left.
    flags->setColumnStretch(10, 1);
    layout->addLayout(flags);

    // A negative index from the model means every parameter changed.
    connect(&m_model, &TVD5Y::parameterChanged, this, [this](int index) {
        if (index < 0)
            refreshAll();
        else
            refreshParameter(index);
    });
    connect(&m_model, &TVD5Y::shsActiveChanged, this, [this] { refreshParameter(kShsParameter); });
    connect(&m_model, &TVD5Y::lockChanged, this, &ParameterPage::refreshEditable);
    // Fills the meter column and the masks once from whatever the model already holds.
    refreshAll();
}

TBitMask *ParameterPage::flagMask(int index) const
{
    const auto it = m_masks.find(index);
    return it == m_masks.end() ? nullptr : it->second;
}

int ParameterPage::rowOf(int index) const
{
    const auto it = m_rows.find(index);
    return it == m_rows.end() ? 0 : it->second;
}

bool ParameterPage::bulkWritable() const
{
    return BulkParametersWritable(m_model);
}

bool ParameterPage::editable() const
{
    return !m_busy && !m_pending && !m_model.LockedPlatforma();
}

void ParameterPage::setBusy(bool busy)
{
    m_busy = busy;
    refreshEditable();
}

void ParameterPage::refreshEditable()
{
    for (const auto &[index, mask] : m_masks) {
        const MeterParameter *p = FindMeterParameter(index);
        // Error flags are always disabled. The others follow editable(), so a pending write, the
        // window's busy state or the model's lock each switch them off.
        mask->setEnabled(p->flag->editing != MeterFlagEditing::Never && editable());
    }
}

void ParameterPage::refreshAll()
{
    for (const MeterParameter &p : MeterParameterTable())
        refreshParameter(p.index);
}

void ParameterPage::refreshParameter(int index)
{
    if (m_pending && m_pending->index == index)
        return;  // the old value stays until the meter confirms the new one
    // Flag parameters update only their mask; grid parameters go on below.
    if (TBitMask *mask = flagMask(index)) {
        const MeterParameter *p = FindMeterParameter(index);
        const std::optional<double> value = m_model.parameter(index);
        // A missing value shows valueBeforeRead; a held one is truncated to a 32-bit integer for
        // the mask.
        mask->setValue(value ? qint32(*value) : p->flag->valueBeforeRead);
        return;
    }
    const int row = rowOf(index);
    // Indexes with neither a mask nor a grid row are ignored.
    if (row == 0)
        return;
    m_grid->setCellText(row, MeterColumn, m_model.parameterText(index));
    const std::optional<bool> differs = DiffersFromFactory(index, m_model.parameter(index));
    // When DiffersFromFactory gives no answer, the cells stay white.
    const QBrush background = differs.value_or(false) ? QBrush(kDiffers) : QBrush(Qt::white);
    // Cells without an item are skipped.
    for (const int column : {FactoryColumn, MeterColumn})
        if (QTableWidgetItem *item = m_grid->item(row, column))
            item->setBackground(background);
}

void ParameterPage::editRow(int row)
{
    // Row 0 is the header and rows past kRows do not exist. A double click outside any cell gives
    // row -1 from indexAt, which this rejects as well.
    if (row < 1 || row > kRows || !editable())
        return;
    bool ok = false;
    // The parameter index is read back from the grid's index column, not looked up in m_rows.
    const int index = m_grid->cellText(row, IndexColumn).toInt(&ok);
    if (!ok)
        return;
    // The prompt starts with the meter column's current text; no result means the user cancelled.
    const std::optional<QString> typed =
        m_shell.askText(QStringLiteral("Новое значение"), m_grid->cellText(row, MeterColumn),
                        QStringLiteral("Изменение параметра ") + QString::number(index));
    if (!typed)
        return;
    // Text that does not parse is reported trimmed, and no further question is asked.
    const std::optional<double> value = ParseMeterNumber(*typed);
    if (!value) {
        m_shell.showMessage(QStringLiteral("«%1» не число: параметр %2 не изменен").arg(typed->trimmed()).arg(index));
        return;
    }
    if (!acceptable(index, *value))
        return;
    // The write confirmation comes last, after every check passed.
    if (!m_shell.ask(QStringLiteral("Записать параметр в прибор?")))
        return;
    askWrite(index, *value);
}

bool ParameterPage::acceptable(int index, double value)
{
    QString problem = MeterParameterValueProblem(index, value);
    // The SHS rule is checked only when the general checks found nothing, so at most one message
    // is shown.
    if (problem.isEmpty() && index == kShsParameter && !m_model.SHS_Active())
        problem = QStringLiteral("Параметр 117 действует только при контроле шунтирования (бит 7 FLAGS_P): "
                                 "параметр не изменен");
    if (problem.isEmpty())
        return true;
    m_shell.showMessage(problem);
    return false;
}

void ParameterPage::askWrite(int index, double value)
{
    // The previous model value is saved before setParameter overwrites it, so parameterWriteEnded
    // can restore it. Setting m_pending makes editable() false, so refreshEditable disables the
    // masks.
    m_pending = Pending{index, m_model.parameter(index)};
    refreshEditable();
    m_model.setParameter(index, value);
    Q_EMIT parameterWriteAsked(index);
}

void ParameterPage::flagChanged(int index)
{
    TBitMask *mask = flagMask(index);
    const double value = mask->value();
    // A mask change that is refused, or comes while edits are off, is undone by redrawing the mask
    // from the model.
    if (!editable() || !acceptable(index, value)) {
        refreshParameter(index);
        return;
    }
    askWrite(index, value);
}

void ParameterPage::parameterWriteEnded(bool written)
{
    // An end with no write pending is ignored.
    if (!m_pending)
        return;
    const Pending pending = *m_pending;
    // m_pending is cleared before refreshParameter, which would otherwise skip this index.
    m_pending.reset();
    if (!written)
        m_model.restoreParameter(pending.index, pending.previous);
    refreshParameter(pending.index);
    refreshEditable();
}

void ParameterPage::setColumnWidths(int windowWidth)
{
    m_grid->setColumnWidth(IndexColumn, 40);
    // The name column gets what remains after 415 pixels. With windowWidth 900 it is 485 pixels
    // wide; below 515 it stays at 100.
    m_grid->setColumnWidth(NameColumn, qMax(100, windowWidth - 415));
    m_grid->setColumnWidth(FactoryColumn, 170);
    m_grid->setColumnWidth(MeterColumn, 170);
}

bool ParameterPage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_grid->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        editRow(m_grid->indexAt(static_cast<QMouseEvent *>(event)->position().toPoint()).row());
        // Double clicks are consumed here, so the grid does not handle them itself.
        return true;
    }
    if (watched == m_grid && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Only Return and Enter are taken; other keys reach the grid.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            editRow(m_grid->currentRow());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace zef
