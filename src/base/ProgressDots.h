#pragma once
// The activity mark of long operations (Timer3): a space followed by one to five dots, one
// more every second, then back to the space alone. It runs for the whole life of the window;
// screens show text() next to what they are doing.

#include <QObject>
#include <QString>
#include <QTimer>

namespace zef {

class ProgressDots : public QObject {
    Q_OBJECT
public:
    static constexpr int kInterval = 1000;

    explicit ProgressDots(QObject *parent = nullptr);

    void start() { m_timer.start(); }
    void stop() { m_timer.stop(); }
    bool isRunning() const { return m_timer.isActive(); }

    // ProgressDots: " ", " .", ... " .....".
    const QString &text() const { return m_text; }
    // One timer tick: a dot more, or back to " " after the fifth.
    void tick();

Q_SIGNALS:
    void changed(const QString &text);

private:
    QTimer m_timer;  // Timer3
    QString m_text = QStringLiteral(" ");
};

} // namespace zef
