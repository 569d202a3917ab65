#pragma once
// "Panel24": the floating progress panel of connecting and of reading one meter's archive. It
// shows what is being done (Label29), how far it got (ProgressBar1, 0..8 unless the operation
// says otherwise) and offers "Отмена" (RzBitBtn1), which asks the operation it follows to stop:
// the exchange under way ends at once and the operation ends before its next step.

#include <QFrame>

#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;

namespace zef {

class Operation;

class ProgressPanel : public QFrame {
    Q_OBJECT
public:
    static constexpr int kMaximum = 8;

    explicit ProgressPanel(QWidget *parent);

    QLabel *label() const { return m_label; }
    QProgressBar *progressBar() const { return m_bar; }
    QPushButton *cancelButton() const { return m_cancel; }

    void setText(const QString &text);
    // Steps done; `maximum` (when above 0) is the number of steps of the whole operation.
    void setProgress(int value, int maximum = 0);
    // Places the panel's centre on the centre of area (in the parent's coordinates).
    void centreIn(const QRect &area);

    // Shows the panel whenever the operation runs: placed by `place` and raised when it
    // starts, with its progress and progress texts, "Отмена" cancelling it; hidden when it
    // ends. Bound once for the operation's life.
    void follow(Operation &operation, std::function<void()> place = {});

Q_SIGNALS:
    void cancelRequested();

private:
    QLabel *m_label = nullptr;
    QProgressBar *m_bar = nullptr;
    QPushButton *m_cancel = nullptr;
};

} // namespace zef
