#pragma once
// The panel's clock: the scenario's start time running on with real time, or frozen (tests).
// Times are wall-clock values without a zone (kept as UTC so that no daylight-saving gap
// or repeat ever appears in the panel's records).

#include <QDateTime>
#include <QElapsedTimer>

namespace zef::sim {

class SimClock {
public:
    SimClock() { m_elapsed.start(); }
    // An invalid start means the computer's local time now.
    void start(const QDateTime &at)
    {
        const QDateTime local = at.isValid() ? at : QDateTime::currentDateTime();
        m_start = QDateTime(local.date(), local.time(), Qt::UTC);
        m_elapsed.start();
    }
    void setFrozen(bool frozen)
    {
        if (frozen == m_frozen)
            return;
        m_start = now();
        m_elapsed.start();
        m_frozen = frozen;
    }
    QDateTime now() const { return m_frozen ? m_start : m_start.addMSecs(m_elapsed.elapsed()); }

private:
    QDateTime m_start = QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC);
    QElapsedTimer m_elapsed;
    bool m_frozen = false;
};

} // namespace zef::sim
