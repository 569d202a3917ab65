#pragma once
// "tsParam": the meter's calculation parameters. A table of the 91 numbered parameters (index,
// name, factory value, the meter's value) and the eight flag bytes bit by bit. The values are
// the meter model's: the page shows them and parses only what the user typed.
//
// A value differing from the factory one is drawn on yellow (compared as the meter keeps it).
// A double click or Enter on a row asks for a new value ("Изменение параметра N" / "Новое
// значение"); it is checked before anything else (a number, a 32-bit float, a whole 0..255
// for one-byte parameters, 117 only while the meter checks shunting), then "Записать параметр
// в прибор?". A confirmed value goes to the model and the window writes it; the row keeps
// showing the old value until the meter's read-back confirms the new one, and gets the old
// one back when the write does not go through. A flag byte's box works the same way after the
// box's own question. Nothing can be changed while the meter's parameter lock is set.

#include <QWidget>

#include <map>
#include <optional>

class QLabel;

namespace zef {

class Shell;
class StringGrid;
class TBitMask;
class TVD5Y;

class ParameterPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRows = 91;

    ParameterPage(TVD5Y &model, Shell &shell, QWidget *parent = nullptr);

    StringGrid *grid() const { return m_grid; }
    TBitMask *flagMask(int index) const;
    // The grid row (1..91) of parameter `index`; 0 for a flag byte or no parameter.
    int rowOf(int index) const;

    // Whether every parameter a bulk write sends is held for the meter.
    bool bulkWritable() const;
    // Edits are possible (the parameter lock is clear and no write of the page is under way).
    bool editable() const;
    // The window is busy with an exchange: no edit starts meanwhile.
    void setBusy(bool busy);

    // The edit of row `row` (1..91), as a double click or Enter starts it.
    void editRow(int row);

    // The end of the single write the page asked for: on failure or cancel the model and the
    // page get the previous value back.
    void parameterWriteEnded(bool written);

    void setColumnWidths(int windowWidth);

Q_SIGNALS:
    // A checked value is in the model; the window is to write parameter `index` now.
    void parameterWriteAsked(int index);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refreshParameter(int index);
    void refreshAll();
    void refreshEditable();
    void flagChanged(int index);
    // Checks `value` for parameter `index`; shows why not and returns false when it cannot be
    // written.
    bool acceptable(int index, double value);
    void askWrite(int index, double value);

    TVD5Y &m_model;
    Shell &m_shell;
    StringGrid *m_grid = nullptr;
    std::map<int, TBitMask *> m_masks;  // by parameter index
    std::map<int, int> m_rows;          // grid row by parameter index
    bool m_busy = false;
    // The single write under way: its index and what was held before.
    struct Pending {
        int index;
        std::optional<double> previous;
    };
    std::optional<Pending> m_pending;
};

} // namespace zef
