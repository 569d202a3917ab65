#include "link/LinkActivity.h"

#include "link/Operation.h"
#include "link/PanelLink.h"

namespace zef {

LinkActivity::LinkActivity(PanelLink &link, QObject *parent)
    : QObject(parent)
    , m_link(link)
    , m_idle(!link.isBusy())
{
    connect(&link, &PanelLink::busyChanged, this, &LinkActivity::update);
}

void LinkActivity::track(Operation &operation)
{
    const QObject *key = &operation;
    connect(&operation, &Operation::started, this, [this, key] {
        m_running.insert(key);
        update();
    });
    connect(&operation, &Operation::finished, this, [this, key] {
        m_running.remove(key);
        update();
    });
    connect(&operation, &QObject::destroyed, this, [this, key] {
        m_running.remove(key);
        update();
    });
    if (operation.isRunning()) {
        m_running.insert(key);
        update();
    }
}

bool LinkActivity::isIdle() const
{
    return !m_link.isBusy() && m_running.isEmpty();
}

void LinkActivity::update()
{
    const bool idle = isIdle();
    if (idle == m_idle)
        return;
    m_idle = idle;
    Q_EMIT idleChanged(idle);
}

} // namespace zef
