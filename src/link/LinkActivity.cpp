/*
 * Tells whether the link is idle by following its busy changes and the starts and ends that
 * operations announce through it. Running operations are kept in a set, and idleChanged is emitted
 * only when the combined state flips.
 */
#include "link/LinkActivity.h"

#include "link/PanelLink.h"

namespace zef {

LinkActivity::LinkActivity(PanelLink &link, QObject *parent)
    : QObject(parent)
    , m_link(link)
    , m_idle(!link.isBusy())
{
    connect(&link, &PanelLink::busyChanged, this, &LinkActivity::update);
    connect(&link, &PanelLink::operationRunning, this, [this](const QObject *operation, bool running) {
        // A set, so an operation announced twice counts once and one end clears it.
        if (running)
            m_running.insert(operation);
        else
            m_running.remove(operation);
        update();
    });
}

bool LinkActivity::isIdle() const
{
    return !m_link.isBusy() && m_running.isEmpty();
}

void LinkActivity::update()
{
    const bool idle = isIdle();
    // No signal when the state is unchanged.
    if (idle == m_idle)
        return;
    m_idle = idle;
    Q_EMIT idleChanged(idle);
}

} // namespace zef
