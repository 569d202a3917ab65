#pragma once
// Setting a meter's clock: the moment sent is the computer's time one second on, so that it
// is still right when the meter takes it. The meter keeps the year as two BCD digits from
// 2000; moments outside 2000..2059 are not sent.

#include <QByteArray>
#include <QDateTime>

#include <optional>

namespace zef {

constexpr int kTimeSyncFirstYear = 2000;
constexpr int kTimeSyncLastYear = 2059;

// `now` one second on, the carry going through minute, hour, day, month and year
// (31.12.2024 23:59:59 gives 01.01.2025 00:00:00); nothing when that moment lies outside
// 2000..2059.
std::optional<QDateTime> TimeSyncMoment(const QDateTime &now);

// The request that sets the clock of the meter `serial` to TimeSyncMoment(now): command
// 0x26, bytes 5..6 zero, then day, month, year − 2000, hour, minute, second in BCD and a
// zero byte; nothing when the moment cannot be sent.
std::optional<QByteArray> TimeSyncRequest(quint32 serial, const QDateTime &now);

// The clock of a totals answer (bytes 6..12: day, month, year, unused, hour, minute,
// second in BCD); an invalid date-time when the bytes do not form one.
QDateTime MeterClockOf(const QByteArray &totalsAnswer);

} // namespace zef
