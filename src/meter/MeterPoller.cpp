/*
 * Drives a meter's exchanges from a timer one tick at a time. Each tick serves the first runnable
 * queued action; unless that action stands alone or the session moved on, the tick then runs a
 * pending operation or, failing that, the poll job when it is due. A run counter, bumped by
 * meterChanged and stop, lets a tick that spans event-loop waits notice that its meter or polling
 * has ended. The busy flag and the link's busy state keep ticks from nesting.
 */
#include "meter/MeterPoller.h"

#include "link/PanelLink.h"

#include <QPointer>
#include <QScopeGuard>

#include <utility>

namespace zef {

MeterPoller::MeterPoller(PanelLink &link, std::function<quint32()> meter, QObject *parent)
    : QObject(parent)
    , m_link(link)
    , m_meter(std::move(meter))
{
    m_timer.setInterval(kTickInterval);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &MeterPoller::tick);
}

void MeterPoller::meterChanged()
{
    // Bumping m_run makes stillFor false for a tick under way, even if the new meter has the same
    // serial.
    ++m_run;
    dropActions();
    dropOperation();
    m_ticksSinceJob = 0;
}

void MeterPoller::start()
{
    m_timer.start();
}

void MeterPoller::stop()
{
    m_timer.stop();
    ++m_run;
}

void MeterPoller::queueAction(const Action &action)
{
    // A waiting action of the same kind is overwritten in place and keeps its place in the queue.
    for (Action &waiting : m_actions) {
        if (waiting.kind == action.kind) {
            waiting = action;
            Q_EMIT pendingChanged();
            return;
        }
    }
    m_actions.append(action);
    Q_EMIT pendingChanged();
}

bool MeterPoller::hasAction(int kind) const
{
    for (const Action &a : m_actions)
        if (a.kind == kind)
            return true;
    return false;
}

void MeterPoller::dropAction(int kind)
{
    for (qsizetype i = 0; i < m_actions.size(); ++i) {
        if (m_actions.at(i).kind == kind) {
            m_actions.removeAt(i);
            Q_EMIT pendingChanged();
            return;
        }
    }
}

void MeterPoller::dropActions()
{
    if (m_actions.isEmpty())
        return;
    m_actions.clear();
    Q_EMIT pendingChanged();
}

void MeterPoller::queueOperation(std::function<void()> operation)
{
    m_operation = std::move(operation);
}

void MeterPoller::setPollJob(const PollJob &job)
{
    if (job.id != m_job.id)
        m_ticksSinceJob = 0;
    m_job = job;
}

void MeterPoller::tick()
{
    // The previous tick may still wait inside an exchange (waiting runs the event loop), or
    // another exchange may be under way: either way this tick is left out.
    const quint32 serial = meter();
    if (m_busy || m_link.isBusy() || serial == 0)
        return;
    m_busy = true;
    m_tickRun = m_run;
    // An action, operation or job may leave this poller destroyed, so the guard and the check
    // after run use the QPointer.
    QPointer<MeterPoller> self(this);
    const auto done = qScopeGuard([self] {
        if (self)
            self->m_busy = false;
    });

    // 1. The oldest action that may run now.
    for (qsizetype i = 0; i < m_actions.size(); ++i) {
        // A copy, because run may queue or drop actions and the list entry would not survive that.
        const Action action = m_actions.at(i);
        if (action.needsJob != 0 && action.needsJob != m_job.id)
            continue;
        const bool finished = action.run(serial);
        if (!self)
            return;
        // Finished: it goes, unless the caller replaced or dropped it meanwhile.
        if (finished) {
            // Looked up again by kind, because the positions may have moved while the action ran.
            for (qsizetype j = 0; j < m_actions.size(); ++j) {
                if (m_actions.at(j).kind == action.kind) {
                    m_actions.removeAt(j);
                    Q_EMIT pendingChanged();
                    break;
                }
            }
        }
        if (action.alone || !stillFor(serial))
            return;
        break;
    }

    // 2. A queued operation, alone.
    if (m_operation) {
        // Cleared before the call, so an operation queued while this one runs waits for a later
        // tick.
        const std::function<void()> operation = std::exchange(m_operation, nullptr);
        operation();
        return;
    }

    // 3. The poll job, when due.
    if (m_job.id == 0 || !m_job.run)
        return;
    // A count of 0 runs the job at once. After each run the count restarts at 1, so with
    // everyTicks 5 the job runs on every fifth tick (2, 3, 4, 5, then it runs).
    if (m_ticksSinceJob > 0 && m_ticksSinceJob < m_job.everyTicks) {
        ++m_ticksSinceJob;
        return;
    }
    m_ticksSinceJob = 1;
    // A copy, so setPollJob during the call cannot destroy the function that is running.
    const std::function<void(quint32)> run = m_job.run;
    run(serial);
}

} // namespace zef
