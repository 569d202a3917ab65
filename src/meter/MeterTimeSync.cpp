/*
 * Computes the moment a meter's clock is set to, builds the set-time request from it, and reads
 * the clock back out of a totals answer. Both directions use the same two-digit year counted from
 * kTimeSyncFirstYear.
 */
#include "meter/MeterTimeSync.h"

#include "link/Bytes.h"
#include "link/Frames.h"
#include "meter/MeterProtocol.h"

namespace zef {

std::optional<QDateTime> TimeSyncMoment(const QDateTime &now)
{
    if (!now.isValid())
        return std::nullopt;
    // On the wall-clock fields, so that the carry is plain calendar arithmetic.
    const QDateTime moment = QDateTime(now.date(), now.time(), Qt::UTC).addSecs(1);
    // 31.12.2059 23:59:59 becomes 2060 one second later and is refused, since the year is sent as
    // year − 2000.
    const int year = moment.date().year();
    if (year < kTimeSyncFirstYear || year > kTimeSyncLastYear)
        return std::nullopt;
    return moment;
}

std::optional<QByteArray> TimeSyncRequest(quint32 serial, const QDateTime &now)
{
    const std::optional<QDateTime> moment = TimeSyncMoment(now);
    if (!moment)
        return std::nullopt;
    const QDate d = moment->date();
    const QTime t = moment->time();
    // The six fields go in this order as plain numbers; for 2025 the year field is 25.
    return BuildMeterRequest(serial, MeterSetTime,
                             {double(d.day()), double(d.month()), double(d.year() - kTimeSyncFirstYear),
                              double(t.hour()), double(t.minute()), double(t.second())});
}

QDateTime MeterClockOf(const QByteArray &totalsAnswer)
{
    const int at = meteranswer::kTotalsClock;
    if (!HasBytes(totalsAnswer, at, 7))
        return {};
    auto bcd = [&](int i) {
        const quint8 b = U8At(totalsAnswer, at + i);
        // A digit above 9 in either half makes the field -1 instead of a decoded value; 0x1A gives
        // -1.
        return (b >> 4) > 9 || (b & 0x0F) > 9 ? -1 : FromBcd(b);
    };
    const QDate date(kTimeSyncFirstYear + bcd(2), bcd(1), bcd(0));
    const QTime time(bcd(4), bcd(5), bcd(6));
    // The year is tested on its own because -1 would give 1999, which is a valid year; a bad day,
    // month or time field already makes the date or time invalid.
    if (bcd(2) < 0 || !date.isValid() || !time.isValid())
        return {};
    return QDateTime(date, time, Qt::UTC);
}

} // namespace zef
