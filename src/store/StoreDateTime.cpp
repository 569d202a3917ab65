/*
 * Converts between Qt dates and the store's time value, milliseconds counted from store day 0, and
 * parses the store's "d.m.y h:m:s" text into that value. Zero stands for no value both ways: an
 * invalid date time gives 0.0 and 0.0 gives an invalid QDateTime.
 */
#include "store/StoreDateTime.h"


#include <cmath>

namespace zef {

namespace {

// Julian day of 1 January 2000 minus its store day number.
constexpr qint64 kJulianOffset = 2451545 - 730120;

// Reads an unsigned decimal number of 1..maxDigits digits at pos; -1 when there is none.
int ReadNumber(QStringView text, qsizetype &pos, int maxDigits)
{
    int value = 0;
    int digits = 0;
    // Digits beyond maxDigits reject the number instead of stopping, so "123.4.2020" fails as a
    // day.
    while (pos < text.size() && text[pos] >= u'0' && text[pos] <= u'9') {
        if (++digits > maxDigits)
            return -1;
        value = value * 10 + (text[pos].unicode() - u'0');
        ++pos;
    }
    return digits == 0 ? -1 : value;
}

} // namespace

qint64 StoreDayNumber(QDate date)
{
    return date.toJulianDay() - kJulianOffset;
}

QDate DateFromStoreDay(qint64 day)
{
    return QDate::fromJulianDay(day + kJulianOffset);
}

double DateTimeToStoreMs(const QDateTime &value)
{
    if (!value.isValid())
        return 0.0;
    // The date and time of day are taken as the value holds them, with no change of time zone.
    const qint64 day = StoreDayNumber(value.date());
    return double(day) * kMsPerDay + double(value.time().msecsSinceStartOfDay());
}

QDateTime StoreMsToDateTime(double ms)
{
    if (ms == 0.0 || !std::isfinite(ms) || std::fabs(ms) > 1e17)
        return {};
    const double rounded = std::round(ms);
    const qint64 total = static_cast<qint64>(rounded);
    qint64 day = total / 86400000;
    qint64 rest = total % 86400000;
    // Floor division: -1 ms gives day -1 and 86399999 ms into it, not day 0 at -1.
    if (rest < 0) {
        rest += 86400000;
        --day;
    }
    const QDate date = DateFromStoreDay(day);
    if (!date.isValid())
        return {};
    return QDateTime(date, QTime::fromMSecsSinceStartOfDay(int(rest)), Qt::UTC);
}

QDateTime ZeroDateTime()
{
    return QDateTime(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC);
}

int ExpandTwoDigitYear(int year, int currentYear)
{
    // The century is chosen from a hundred-year window starting 50 years before currentYear: with
    // 2024, year 80 gives 1980 and 10 gives 2010.
    const int windowStart = currentYear - 50;
    int candidate = (windowStart / 100) * 100 + year;
    if (candidate < windowStart)
        candidate += 100;
    return candidate;
}

double ParseStoreDateTimeText(QStringView text, int currentYear)
{
    text = text.trimmed();
    qsizetype pos = 0;
    const int day = ReadNumber(text, pos, 2);
    if (day < 0 || pos >= text.size() || text[pos] != u'.')
        return 0.0;
    ++pos;
    const int month = ReadNumber(text, pos, 2);
    if (month < 0 || pos >= text.size() || text[pos] != u'.')
        return 0.0;
    ++pos;
    const qsizetype yearStart = pos;
    int year = ReadNumber(text, pos, 4);
    if (year < 0)
        return 0.0;
    // Only a one- or two-digit year is expanded; "024" stays year 24.
    if (pos - yearStart <= 2)
        year = ExpandTwoDigitYear(year, currentYear);
    int hour = 0, minute = 0, second = 0;
    if (pos < text.size()) {
        if (text[pos] != u' ' && text[pos] != u'\t')
            return 0.0;
        while (pos < text.size() && (text[pos] == u' ' || text[pos] == u'\t'))
            ++pos;
        hour = ReadNumber(text, pos, 2);
        if (hour < 0 || pos >= text.size() || text[pos] != u':')
            return 0.0;
        ++pos;
        minute = ReadNumber(text, pos, 2);
        if (minute < 0)
            return 0.0;
        if (pos < text.size()) {
            if (text[pos] != u':')
                return 0.0;
            ++pos;
            second = ReadNumber(text, pos, 2);
            if (second < 0)
                return 0.0;
        }
        // Text left after the time makes the whole value 0.0.
        if (pos != text.size())
            return 0.0;
    }
    const QDate date(year, month, day);
    if (!date.isValid() || year < 1 || hour > 23 || minute > 59 || second > 59)
        return 0.0;
    // For "01.02.24 13:05" in 2024 this is the store day of 1 February 2024 times kMsPerDay plus
    // 47100000.
    return double(StoreDayNumber(date)) * kMsPerDay + double((hour * 3600 + minute * 60 + second) * 1000);
}

} // namespace zef
