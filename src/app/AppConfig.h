#pragma once
// Every setting kept in zef.ini: the link ("Connected"), the date ranges of the archive
// screens ("Archive"), the skin ("Skin"), the main window's placement ("MainWindow") and the
// database a reading's archives are pushed to ("Database").
// Missing or unreadable keys take the defaults of a first start.

#include "base/DateText.h"
#include "link/LinkSettings.h"

#include <QDate>
#include <QRect>
#include <QString>
#include <QStringList>

namespace zef {

class IniDocument;

// Where the main window was and whether it was maximised; geometry is the normal (not
// maximised) client area. An invalid geometry means "never saved".
struct WindowPlacement {
    QRect geometry;
    bool maximized = false;
};

struct AppConfig {
    LinkSettings link;
    QDate startDate;   // "StartDate": archive screen's range
    QDate endDate;     // "EndDate"
    QDate startDate1;  // "StartDate1": meter console's archive range
    QDate endDate1;    // "EndDate1"
    int skin = 0;      // "Skin"
    // "Database" "Url": the PostgreSQL address "Считать архивы" pushes the store to after a
    // reading; empty (the default) pushes nowhere. Never with a password, read or written:
    // libpq takes that from PGPASSWORD or ~/.pgpass.
    QString pushDatabase;
    WindowPlacement placement;
    // What load() found wrong in the file (a value out of its range or not a number, replaced
    // by its default), one text each; load() also reports them once as warnings.
    QStringList problems;

    // The configuration of a first start; the four dates are today.
    static AppConfig Defaults(const QDate &today = QDate::currentDate());

    // Reads every key; a key that is missing or does not parse keeps its default. The link's
    // numbers are checked against their ranges (LinkSettingRules.h): a value outside takes the
    // default, never a wrapped or cut value.
    void load(const IniDocument &ini, const QDate &today = QDate::currentDate());
    // Writes every key, leaving the rest of the document as it is.
    void save(IniDocument &ini) const;
};

namespace ini {
inline const QString kConnected = QStringLiteral("Connected");
inline const QString kArchive = QStringLiteral("Archive");
inline const QString kSkin = QStringLiteral("Skin");
inline const QString kMainWindow = QStringLiteral("MainWindow");
inline const QString kDatabase = QStringLiteral("Database");
} // namespace ini

} // namespace zef
