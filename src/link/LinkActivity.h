#pragma once
// Whether a button may start something over the link now: no exchange is under way and no
// long operation over the link is running. An operation waits between its exchanges (a pause
// between meter checks, a programming wait) with the event loop running; another one started
// in such a gap would run inside it and change what it works on, so buttons stay disabled for
// the whole run, not only during each exchange.

#include <QObject>
#include <QSet>

namespace zef {

class PanelLink;

class LinkActivity : public QObject {
    Q_OBJECT
public:
    explicit LinkActivity(PanelLink &link, QObject *parent = nullptr);

    // Every operation over the link counts as activity from its start to its end: operations
    // announce their runs to the link (see Operation::exec), nobody registers them by hand.

    // No exchange under way and no tracked operation running.
    bool isIdle() const;
    bool isOperationRunning() const { return !m_running.isEmpty(); }

Q_SIGNALS:
    void idleChanged(bool idle);

private:
    void update();

    PanelLink &m_link;
    QSet<const QObject *> m_running;
    bool m_idle = true;
};

} // namespace zef
