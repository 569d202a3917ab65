#pragma once
// A byte (or any word up to 32 bits) shown as a row of check boxes, the most significant bit on
// the left: box i, counted from the left from 0, stands for bit size() - 1 - i. The boxes are
// 15 x 15 pixels side by side, so the control is 15 * size() + 1 pixels wide and 17 high.
//
// The program sets the value without a question. A user who ticks or clears a box is asked
// "Вы хотите изменить значение параметра?"; on Yes the new value becomes the confirmed one and
// changed() is raised, on No the boxes go back to the confirmed value and nothing is raised.
// The question goes through an asker (a Shell, or any function); without one a centred Yes/No
// box is shown. A disabled control (QWidget::setEnabled(false)) cannot be changed by the user.

#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

class QCheckBox;

namespace zef {

class Shell;

class TBitMask : public QWidget {
    Q_OBJECT
public:
    // Answers a Yes/No question; true for Yes.
    using Asker = std::function<bool(const QString &question)>;

    explicit TBitMask(QWidget *parent = nullptr);

    // Number of boxes, 1..32 (8 at first); other values are ignored. The value is kept.
    int size() const { return int(m_boxes.size()); }
    void setSize(int size);

    // The bits shown: the sum of 2^bit over the ticked boxes.
    qint32 value() const;
    // Sets the boxes and makes the value the confirmed one; asks nothing, raises nothing.
    void setValue(qint32 value);
    // The last value the program set or the user confirmed.
    qint32 confirmedValue() const { return m_confirmed; }

    // One line per bit, line b (from 0) for bit b, lines separated by CR; LF is ignored. Each
    // box shows its line as its tooltip.
    QString hint() const { return m_hint; }
    void setHint(const QString &hint);
    // The tooltip of bit `bit` (empty when there is no such box or line).
    QString bitHint(int bit) const;

    // Who answers the question; `shell` must outlive the control.
    void setAsker(Asker asker) { m_asker = std::move(asker); }
    void setShell(Shell *shell);

    // The box that stands for `bit` (nullptr outside 0..size()-1); for tests and layout.
    QCheckBox *box(int bit) const;

Q_SIGNALS:
    // The user changed the value and answered Yes; value() is the new value.
    void changed();

private:
    void userToggled();
    void showValue(qint32 value);
    void applyHints();

    std::vector<QCheckBox *> m_boxes;  // from the left: most significant bit first
    qint32 m_confirmed = 0;
    QString m_hint;
    Asker m_asker;
};

} // namespace zef
