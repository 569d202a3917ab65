/*
 * Keeps the log lines in a list and emits a signal for each change; replaceLastLine on an empty
 * log emits lineAdded, not lastLineReplaced.
 */
#include "firmware/FirmwareLog.h"

namespace zef {

FirmwareLog::FirmwareLog(QObject *parent)
    : QObject(parent)
{
}

void FirmwareLog::addLine(const QString &text)
{
    m_lines.append(text);
    Q_EMIT lineAdded(text);
}

void FirmwareLog::addSeparator()
{
    if (!m_lines.isEmpty())
        addLine(QString());
}

void FirmwareLog::replaceLastLine(const QString &text)
{
    if (m_lines.isEmpty()) {
        addLine(text);
        return;
    }
    if (m_lines.last() == text)
        return;
    m_lines.last() = text;
    Q_EMIT lastLineReplaced(text);
}

void FirmwareLog::clear()
{
    m_lines.clear();
    Q_EMIT cleared();
}

} // namespace zef
