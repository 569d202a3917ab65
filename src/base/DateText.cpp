/*
 * Formats dates as dd.MM.yyyy and parses the typed forms in turn: day.month with a four-digit
 * year, then ISO, then a two-digit year.
 */
#include "base/DateText.h"

namespace zef {

QString DateText(const QDate &date)
{
    return date.toString(QStringLiteral("dd.MM.yyyy"));
}

QDate ParseDateText(const QString &text)
{
    const QString trimmed = text.trimmed();
    QDate date = QDate::fromString(trimmed, QStringLiteral("d.M.yyyy"));
    if (!date.isValid())
        date = QDate::fromString(trimmed, Qt::ISODate);
    if (!date.isValid()) {
        // Two-digit years are read as this century's.
        date = QDate::fromString(trimmed, QStringLiteral("d.M.yy"));
        // Qt reads a two-digit year into the 1900s, so such a year is moved one century on.
        if (date.isValid() && date.year() < 2000)
            date = date.addYears(100);
    }
    return date;
}

} // namespace zef
