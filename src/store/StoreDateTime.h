#pragma once
// Date-times of the table store. A stored date-time is the number of milliseconds
// D × 86 400 000 + T, where D counts 1 January of year 1 as day 1 and T is the time of day in
// milliseconds; it is written as an 8-byte double. The value is a wall-clock time without a
// zone: in the Qt API it travels as a QDateTime whose date() and time() are that wall clock
// (the store builds them with Qt::UTC so that no daylight-saving rule can shift them; only the
// date and time parts are ever read back from a QDateTime handed to the store).

#include <QDateTime>
#include <QString>
#include <QStringView>

namespace zef {

constexpr double kMsPerDay = 86400000.0;
// Day number of 30 December 1899, the zero date-time of unset dates.
constexpr qint64 kZeroDateDay = 693594;
// 30.12.1899 00:00:00 in store milliseconds (a stored, non-empty value).
constexpr double kZeroDateTimeMs = 693594.0 * 86400000.0;

// Day number of the store (1.1.0001 is 1) from a date and back.
qint64 StoreDayNumber(QDate date);
QDate DateFromStoreDay(qint64 day);

// Wall-clock date-time to store milliseconds (time rounded to the millisecond) and back.
// An invalid QDateTime gives 0.0, the empty value; 0.0 and non-finite values give an invalid
// QDateTime.
double DateTimeToStoreMs(const QDateTime &value);
QDateTime StoreMsToDateTime(double ms);
// The zero date-time, 30.12.1899 00:00:00.
QDateTime ZeroDateTime();

// A year given with one or two digits, placed in the 100-year window that starts 50 years
// before `currentYear` (in 2024: 74..99 are 1974..1999, 0..73 are 2000..2073).
int ExpandTwoDigitYear(int year, int currentYear);

// "day.month.year[ hour:minute[:second]]" to store milliseconds; a year of one or two digits
// goes through ExpandTwoDigitYear, a longer one is taken as it is. Surrounding blanks are
// ignored. Text that is not a valid date and time gives 0.0.
double ParseStoreDateTimeText(QStringView text, int currentYear);

} // namespace zef
