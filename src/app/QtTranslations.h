#pragma once
// Qt's own texts in Russian: the standard buttons, the folder and file choosers, the context
// menus of text fields. They come from the Qt translations installed with the system
// (qtbase_ru); without them those texts stay English and the program still works.

#include <QString>

class QCoreApplication;
class QTranslator;

namespace zef {

// Loads qtbase_ru from Qt's translations folder (or from `folder` when given) into the
// application; the translator belongs to the application. Null when no such file could be loaded.
QTranslator *InstallQtTranslations(QCoreApplication &app, const QString &folder = QString());

} // namespace zef
