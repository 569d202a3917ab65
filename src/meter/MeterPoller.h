#pragma once
// The one scheduler of a meter's exchanges (TimerWork). Every 200 ms, while a meter screen is
// open, one tick serves, in this order:
//  1. a one-shot action for the meter (a key, a time synchronisation, a start of counting),
//     the oldest first; an action that must run alone ends the tick;
//  2. otherwise a queued operation (a read or write of the meter's settings), alone;
//  3. the poll job of the view on screen (the display, the live values, the diagram), every
//     so many ticks (its own interval).
//
// A tick is skipped while the previous one is still under way (the busy mark is cleared only
// by the tick that set it) and while the link is busy with another exchange, so no exchange
// ever runs inside another. Everything pending belongs to the meter it was asked for: a
// change of meter, or stopping, drops the actions, and a tick under way notices it after each
// exchange (stillFor) and makes no further one. The meter's serial number is the session's;
// the poller only asks for it.

#include <QList>
#include <QObject>
#include <QTimer>

#include <functional>

namespace zef {

class PanelLink;

class MeterPoller : public QObject {
    Q_OBJECT
public:
    static constexpr int kTickInterval = 200;

    // An action's work for the meter `serial`; true when it is finished, false to try again
    // on a later tick.
    using ActionRun = std::function<bool(quint32 serial)>;
    struct Action {
        int kind = 0;          // a second action of a kind replaces the one waiting
        bool alone = false;    // the tick ends after it
        int needsJob = 0;      // served only while this poll job runs (0: any time)
        ActionRun run;
    };
    struct PollJob {
        int id = 0;  // 0: no job
        int everyTicks = 1;  // its interval: it runs on every so many ticks
        std::function<void(quint32 serial)> run;
    };

    MeterPoller(PanelLink &link, std::function<quint32()> meter, QObject *parent = nullptr);

    // The meter the session is open on (0: none).
    quint32 meter() const { return m_meter ? m_meter() : 0; }
    // The session moved to another meter: whatever was pending is dropped, a tick under way
    // makes no further exchange.
    void meterChanged();

    void start();
    // Also ends the tick under way at its next step: the exchange in hand is the last one.
    void stop();
    bool isRunning() const { return m_timer.isActive(); }

    void queueAction(const Action &action);
    bool hasAction(int kind) const;
    void dropAction(int kind);
    void dropActions();

    // A read or write of the meter's settings, run on the next tick, alone; a second one
    // replaces the one waiting.
    void queueOperation(std::function<void()> operation);
    bool hasOperation() const { return bool(m_operation); }
    void dropOperation() { m_operation = nullptr; }

    // The view on screen's poll job; a job without an id stops polling.
    void setPollJob(const PollJob &job);
    int pollJob() const { return m_job.id; }

    // One tick (the timer's, or a caller's own loop such as zefctl's).
    void tick();
    bool isBusy() const { return m_busy; }
    // The tick under way still serves `serial`: the meter was not changed and polling was not
    // stopped since the tick began.
    bool stillFor(quint32 serial) const { return serial != 0 && meter() == serial && m_run == m_tickRun; }

Q_SIGNALS:
    void pendingChanged();

private:
    PanelLink &m_link;
    std::function<quint32()> m_meter;
    QTimer m_timer;
    bool m_busy = false;
    quint64 m_run = 0;      // changes when polling stops or the meter changes
    quint64 m_tickRun = 0;  // m_run when the tick under way began
    QList<Action> m_actions;
    std::function<void()> m_operation;
    PollJob m_job;
    int m_ticksSinceJob = 0;  // ticks since the poll job last ran (its first tick runs it)
};

} // namespace zef
