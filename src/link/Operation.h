#pragma once
// How every long operation runs: connecting, reading and clearing archives, export, firmware
// upload, meter reads and writes, calibration writes.
//
// An operation runs synchronously: exec() returns when it is over, while the event loop keeps
// running inside (its exchanges wait in it), so the window stays responsive and cancel() may
// come from a button meanwhile. It reports progress by signals and ends with exactly one
// outcome — done, cancelled or failed with a message in the user's words — given by exec()'s
// result and by finished(). A cancel request (a button, Ctrl-C, the application quitting)
// ends the exchange under way at once and is honoured before the next one. The progress panel
// of the window and zefctl's progress on stderr are both driven by these signals.
//
// A failure while answers came late (after their tries gave up) says so, with the delay
// measured and the advice to lengthen PackTimer.
//
// An operation starts only while the link is free: an exchange under way (a poller's, or
// another operation's) refuses it with a failure, so two exchanges never interleave.

#include <QObject>
#include <QPointer>
#include <QString>

class QEventLoop;

namespace zef {

class PanelLink;

enum class OperationOutcome { Done, Cancelled, Failed };

struct OperationResult {
    OperationOutcome outcome = OperationOutcome::Done;
    // Failed: what went wrong, as the user is told. Done: an optional closing text.
    QString message;

    bool isDone() const { return outcome == OperationOutcome::Done; }
    bool isCancelled() const { return outcome == OperationOutcome::Cancelled; }
    bool isFailed() const { return outcome == OperationOutcome::Failed; }

    static OperationResult done(const QString &message = {}) { return {OperationOutcome::Done, message}; }
    static OperationResult cancelled() { return {OperationOutcome::Cancelled, {}}; }
    static OperationResult failed(const QString &message) { return {OperationOutcome::Failed, message}; }
};

// The refusal of an operation started while another exchange is under way.
inline const QString kLinkBusyText = QStringLiteral("Канал связи занят другим обменом");

class Operation : public QObject {
    Q_OBJECT
public:
    // `link` is the link the operation exchanges over (none for store-only operations).
    explicit Operation(PanelLink *link, QObject *parent = nullptr);
    ~Operation() override;

    // Runs the operation to its end and returns its outcome (also sent by finished()). A call
    // while it runs, or while the link is busy with another exchange, is refused: it returns
    // a failure and sends no signal.
    OperationResult exec();
    // Queues exec() on the event loop and returns at once; finished() tells the outcome.
    void start();

    // Asks the operation to stop: the exchange under way ends at once, and the operation ends
    // Cancelled before its next exchange. Nothing happens when it is not running.
    void cancel();
    bool isCancelRequested() const { return m_cancel; }
    bool isRunning() const { return m_running; }
    // The outcome of the last run.
    const OperationResult &result() const { return m_result; }

Q_SIGNALS:
    void started();
    // How far it got: value of maximum steps (maximum 0: not known).
    void progress(int value, int maximum);
    // What it is doing now ("Чтение списка ..."), for a progress panel or zefctl's stderr.
    void progressText(const QString &text);
    // A text for the window's status bar.
    void statusText(const QString &text);
    void finished(const zef::OperationResult &result);

protected:
    // The operation itself. It looks at stopRequested() between exchanges and returns
    // OperationResult::cancelled() when it holds.
    virtual OperationResult run() = 0;

    // A cancel was asked for, or the application quits.
    bool stopRequested() const;
    PanelLink *link() const;
    void setProgress(int value, int maximum);
    // Waits `ms` milliseconds with the event loop running. False when a cancel ended the wait.
    bool pause(int ms);
    // Whether the failure of the last run may be the line's (so the link's advice about late
    // answers belongs to it); an operation that failed on something else says no.
    virtual bool failedOnLine() const { return true; }

private:
    QPointer<PanelLink> m_link;
    bool m_running = false;
    bool m_cancel = false;
    OperationResult m_result;
    QEventLoop *m_pause = nullptr;
};

} // namespace zef
