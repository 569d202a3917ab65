#pragma once
// "Panel24": the floating progress panel of the connect sequence and of reading one meter's
// archive. It shows what is being done (Label29), how far it got (ProgressBar1, 0..8) and
// offers "Отмена" (RzBitBtn1), which only raises the cancel signal: the running operation
// looks at its cancel flag between its steps.

#include <QFrame>

class QLabel;
class QProgressBar;
class QPushButton;

namespace zef {

class ProgressPanel : public QFrame {
    Q_OBJECT
public:
    static constexpr int kMaximum = 8;

    explicit ProgressPanel(QWidget *parent);

    QLabel *label() const { return m_label; }
    QProgressBar *progressBar() const { return m_bar; }
    QPushButton *cancelButton() const { return m_cancel; }

    void setText(const QString &text);
    void setProgress(int value);
    // Places the panel's centre on the centre of area (in the parent's coordinates).
    void centreIn(const QRect &area);

Q_SIGNALS:
    void cancelRequested();

private:
    QLabel *m_label = nullptr;
    QProgressBar *m_bar = nullptr;
    QPushButton *m_cancel = nullptr;
};

} // namespace zef
