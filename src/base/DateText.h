#pragma once
// Dates as the archive ranges are typed, shown and kept in zef.ini: "dd.MM.yyyy"; day and
// month may have one digit, the year two (this century's), and ISO dates ("yyyy-MM-dd") are
// read too. An invalid date otherwise.

#include <QDate>
#include <QString>

namespace zef {

QString DateText(const QDate &date);
QDate ParseDateText(const QString &text);

} // namespace zef
