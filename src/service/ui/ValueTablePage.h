#pragma once
// "tsMon": the meter's parameter value table. Rows 1..16 are the measured channels (the live
// value, the low and high limit the value-table read took from the meter, and whether the
// value lies within them), rows 17..33 the state flags from the two state words. Columns 1
// and 4 are coloured by the row's state: normal, below the low limit, above the high one, a
// flag set. The page shows what the meter model holds and follows it.

#include "service/ValueTableRows.h"

#include <QWidget>

#include <array>

namespace zef {

class TMStrGrid;
class TVD5Y;

class ValueTablePage : public QWidget {
    Q_OBJECT
public:
    ValueTablePage(TVD5Y &model, QWidget *parent = nullptr);

    TMStrGrid *grid() const { return m_grid; }
    ValueRowState rowState(int row) const { return m_states.at(size_t(row - 1)); }

    // Empties the values and states (a value-table read starts, or the window is shown).
    void prepare();
    // The meter stopped answering: the values shown are not its present ones (greyed).
    void setStale(bool stale);
    bool isStale() const { return m_stale; }

private:
    void showLimits();
    void showChannels();
    void setRow(int row, const ValueRowText &text);

    TVD5Y &m_model;
    TMStrGrid *m_grid = nullptr;
    std::array<ValueRowState, kValueTableRows> m_states{};
    bool m_stale = false;
};

} // namespace zef
