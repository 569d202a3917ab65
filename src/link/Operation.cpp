#include "link/Operation.h"

#include "link/PanelLink.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QScopeGuard>
#include <QTimer>

namespace zef {

Operation::Operation(PanelLink *link, QObject *parent)
    : QObject(parent)
    , m_link(link)
{
    if (QCoreApplication::instance())
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, &Operation::cancel);
}

Operation::~Operation()
{
    cancel();
    if (m_running && m_link)
        m_link->operationEnds(this);
}

OperationResult Operation::exec()
{
    if (m_running)
        return OperationResult::failed(kLinkBusyText);
    if (m_link && m_link->isBusy())
        return OperationResult::failed(kLinkBusyText);
    m_running = true;
    m_cancel = false;
    const auto ended = qScopeGuard([this] {
        if (m_running && m_link)
            m_link->operationEnds(this);
        m_running = false;
    });
    const int lateBefore = m_link ? m_link->lateAnswerCount() : 0;
    // The link's activity counts the run from here to its end, whoever started it.
    if (m_link)
        m_link->operationBegins(this);
    Q_EMIT started();
    m_result = run();
    if (m_link)
        m_link->operationEnds(this);
    m_running = false;
    if (m_result.isFailed() && m_link && failedOnLine()) {
        // Answers that came after their tries gave up are the likely cause: the user is told
        // what to change.
        const QString hint = m_link->lateAnswerHint(lateBefore);
        if (!hint.isEmpty() && !m_result.message.contains(hint)) {
            QString &m = m_result.message;
            m = m.isEmpty() ? hint : m + (m.endsWith(u'.') ? QStringLiteral(" ") : QStringLiteral(". ")) + hint;
            Q_EMIT statusText(m_result.message);
        }
    }
    Q_EMIT finished(m_result);
    return m_result;
}

void Operation::start()
{
    QTimer::singleShot(0, this, [this] { exec(); });
}

void Operation::cancel()
{
    if (!m_running)
        return;
    m_cancel = true;
    if (m_link)
        m_link->cancelExchange();
    if (m_pause)
        m_pause->quit();
}

bool Operation::stopRequested() const
{
    // A quitting application ends the link's waits; the operation must not go on to its next
    // exchange as if they had failed.
    return m_cancel || (m_link && m_link->isTerminating());
}

PanelLink *Operation::link() const
{
    return m_link;
}

void Operation::setProgress(int value, int maximum)
{
    Q_EMIT progress(value, maximum);
}

bool Operation::pause(int ms)
{
    if (stopRequested())
        return false;
    if (ms <= 0)
        return true;
    QEventLoop loop;
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(ms);
    QEventLoop *outer = m_pause;
    m_pause = &loop;
    while (!m_cancel && timer.isActive()) {
        if (loop.exec() < 0)
            m_cancel = true;  // the application no longer runs an event loop
    }
    m_pause = outer;
    return !m_cancel;
}

} // namespace zef
