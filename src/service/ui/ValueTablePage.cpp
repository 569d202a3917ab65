/*
 * Builds the meter's value table on a grid and fills it from the TVD5Y model: the constructor sets
 * titles and row names, then prepare empties the cells and runs showLimits and showChannels, which
 * the model's signals run again. Each row's colour state is kept in m_states, and the grid's
 * colour callback reads it at paint time, so setStale only needs a repaint to grey the value and
 * state cells without clearing them.
 */
#include "service/ui/ValueTablePage.h"

#include "controls/ui/TMStrGrid.h"
#include "meter/TVD5Y.h"

#include <QHeaderView>
#include <QVBoxLayout>

namespace zef {

namespace {

enum Column { NameColumn = 0, ValueColumn = 1, LowColumn = 2, HighColumn = 3, StateColumn = 4 };

struct Colours {
    QColor text;
    QColor background;
};

// Colours for the value and state cells; Normal, like any state not listed, falls through to black
// on white.
Colours ColoursOf(ValueRowState state)
{
    switch (state) {
    case ValueRowState::BelowLow:
        return {Qt::yellow, Qt::red};
    case ValueRowState::AboveHigh:
        return {Qt::white, Qt::red};
    case ValueRowState::FlagSet:
        return {Qt::black, Qt::yellow};
    case ValueRowState::Normal:
        break;
    }
    return {Qt::black, Qt::white};
}

} // namespace

ValueTablePage::ValueTablePage(TVD5Y &model, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
{
    setObjectName(QStringLiteral("tsMon"));
    auto *layout = new QVBoxLayout(this);
    m_grid = new TMStrGrid(this);
    m_grid->setObjectName(QStringLiteral("PGrid"));
    m_grid->setColumnCount(5);
    // One title row sits above the table, so grid row r is table row r and its colour state lives
    // at m_states[r - 1].
    m_grid->setRowCount(kValueTableRows + 1);
    m_grid->setFixedRows(1);
    m_grid->setFixedColumns(1);
    m_grid->verticalHeader()->setDefaultSectionSize(20);
    const int widths[] = {167, 100, 75, 77, 113};
    const char16_t *titles[] = {u"Параметр", u"Значение", u"Мин.", u"Макс.", u"Состояние"};
    for (int c = 0; c < 5; ++c) {
        m_grid->setColumnWidth(c, widths[c]);
        m_grid->setCellText(0, c, QString::fromUtf16(titles[c]));
    }
    for (int row = 1; row <= kValueTableRows; ++row)
        m_grid->setCellText(row, NameColumn, ValueTableRowName(row));
    m_grid->setColorCallback([this](int row, int column, QColor &text, QColor &background) {
        if (row == 0) {
            text = QColor(0x80, 0, 0);  // the title row in dark red
            return;
        }
        // Only the value and state columns follow the row's state; the name and limit columns keep
        // the grid's own colours.
        if (column != ValueColumn && column != StateColumn)
            return;
        const Colours colours = ColoursOf(m_states[size_t(row - 1)]);
        text = m_stale ? QColor(Qt::gray) : colours.text;
        background = m_stale ? QColor(Qt::white) : colours.background;
    });
    layout->addWidget(m_grid);

    connect(&m_model, &TVD5Y::valueTableChanged, this, &ValueTablePage::showLimits);
    connect(&m_model, &TVD5Y::channelsChanged, this, &ValueTablePage::showChannels);
    prepare();
}

void ValueTablePage::prepare()
{
    // States are reset before refilling, so a row whose channel has no value yet stays empty and
    // uncoloured.
    m_states.fill(ValueRowState::Normal);
    for (int row = 1; row <= kValueTableRows; ++row)
        for (const int column : {ValueColumn, LowColumn, HighColumn, StateColumn})
            m_grid->setCellText(row, column, QString());
    showLimits();
    showChannels();
}

void ValueTablePage::showLimits()
{
    for (int row = 1; row <= kValueTableChannelRows; ++row) {
        const TVD5Y::ValueRow limits = m_model.valueRow(row);
        m_grid->setCellText(row, LowColumn, ValueTableLimitText(limits.low));
        m_grid->setCellText(row, HighColumn, ValueTableLimitText(limits.high));
    }
    // New limits change how each channel value is judged, so the channel rows are shown again
    // against them.
    showChannels();
}

void ValueTablePage::showChannels()
{
    for (int row = 1; row <= kValueTableChannelRows; ++row) {
        const std::optional<double> value = m_model.channel(row);
        // A channel with no value leaves its row as it was.
        if (!value)
            continue;
        const TVD5Y::ValueRow limits = m_model.valueRow(row);
        setRow(row, ChannelRowText(*value, limits.low, limits.high));
    }
    // Channels 17 and 18 are the two state words; the flag rows need both, and the first keeps
    // only its low 16 bits (65537.0 gives 65537 & 0xFFFF = 1).
    const std::optional<double> word1 = m_model.channel(17);
    const std::optional<double> word2 = m_model.channel(18);
    if (!word1 || !word2)
        return;
    const auto flags = FlagRowTexts(quint16(quint32(*word1) & 0xFFFF), quint32(*word2));
    for (int i = 0; i < kValueTableFlagRows; ++i)
        setRow(kValueTableChannelRows + 1 + i, flags[size_t(i)]);
}

void ValueTablePage::setStale(bool stale)
{
    m_stale = stale;
    // Colours come from the callback while painting, so a repaint is enough to show or drop the
    // grey.
    m_grid->viewport()->update();
}

void ValueTablePage::setRow(int row, const ValueRowText &text)
{
    m_states[size_t(row - 1)] = text.colour;
    m_grid->setCellText(row, ValueColumn, text.value);
    m_grid->setCellText(row, StateColumn, text.state);
}

} // namespace zef
