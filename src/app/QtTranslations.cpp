/*
 * Installs Qt's own Russian texts from the qtbase translation files, looked up by the Russian
 * locale with "_" between the name and the language.
 */
#include "app/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace zef {

QTranslator *InstallQtTranslations(QCoreApplication &app, const QString &folder)
{
    const QString path = folder.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : folder;
    auto *translator = new QTranslator(&app);
    if (!translator->load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"), QStringLiteral("_"),
                          path)) {
        // A translator that loaded nothing is deleted, so none stays owned by the application.
        delete translator;
        return nullptr;
    }
    app.installTranslator(translator);
    return translator;
}

} // namespace zef
