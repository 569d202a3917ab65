/*
 * Animates the activity mark: the constructor ties the one-second timer to tick, which grows the
 * text and emits changed after each step.
 */
#include "base/ProgressDots.h"

namespace zef {

ProgressDots::ProgressDots(QObject *parent)
    : QObject(parent)
{
    m_timer.setInterval(kInterval);
    connect(&m_timer, &QTimer::timeout, this, &ProgressDots::tick);
}

void ProgressDots::tick()
{
    if (m_text == QLatin1String(" ....."))
        m_text = QStringLiteral(" ");
    else
        m_text += u'.';
    Q_EMIT changed(m_text);
}

} // namespace zef
