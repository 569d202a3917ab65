/*
 * Installs a Qt message handler that writes to standard error only fatal messages and messages
 * containing a Cyrillic letter outside the "qt." categories. Fatal messages go to the previously
 * installed handler when there is one. Nothing is installed when QT_LOGGING_RULES is set.
 */
#include "cli/QtDiagnostics.h"

#include <QLoggingCategory>
#include <QString>
#include <QtGlobal>

#include <cstdio>
#include <cstring>

namespace zef::cli {

namespace {

// The handler that was replaced, kept so that fatal messages can be passed on to it.
QtMessageHandler g_previous = nullptr;

bool HasCyrillic(const QString &text)
{
    for (const QChar c : text)
        if (c.script() == QChar::Script_Cyrillic)
            return true;
    return false;
}

void Handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // The program's own warnings are Russian; a line without a Russian letter comes from Qt.
    const bool qtCategory = context.category && std::strncmp(context.category, "qt.", 3) == 0;
    if (type != QtFatalMsg && (qtCategory || !HasCyrillic(message)))
        return;
    if (type == QtFatalMsg && g_previous) {
        g_previous(type, context, message);
        return;
    }
    std::fprintf(stderr, "%s\n", qUtf8Printable(message));
    std::fflush(stderr);
}

} // namespace

void HideQtDiagnostics()
{
    if (qEnvironmentVariableIsSet("QT_LOGGING_RULES"))
        return;
    g_previous = qInstallMessageHandler(Handle);
}

} // namespace zef::cli
