#include "sim/ArchiveContent.h"

#include "link/Frames.h"
#include "sim/Random.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zef::sim {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Salts that keep the meter's streams of variety apart.
constexpr quint64 kSaltDay = 0x0D00000000ull;
constexpr quint64 kSaltHour = 0x0E00000000ull;
constexpr quint64 kSaltFlags = 0x0F00000000ull;
constexpr quint64 kSaltEvent = 0x1000000000ull;

// Named events a meter raises: power failures, counting stops, sensor faults, limits.
constexpr int kEventNumbers[] = {122, 121, 98, 99, 93, 91, 87, 85, 84, 105, 101, 97, 77, 78,
                                 114, 118, 120, 124, 56, 57, 60, 70, 106};

// One day of weather and operation, shared by the hourly records of the day, the daily
// record and the monthly and yearly sums, so that they agree with each other.
struct Day {
    double ta = 0;          // mean air temperature
    double outageStart = 0; // hour of the day the meter stopped counting
    double outage = 0;      // hours it did not count
    double flowFactor = 1;  // the day's deviation of the flow
    double pressure = 0;    // the day's deviation of the pressures
};

Day DayOf(const MeterProfile &meter, const QDate &date)
{
    Random r = Random(meter.seed).fork(kSaltDay + quint64(date.toJulianDay()));
    Day d;
    const double yearPhase = 2 * kPi * (date.dayOfYear() - 15) / 365.25;
    d.ta = 5.5 - 15.5 * std::cos(yearPhase) + (r.unit() - 0.5) * 8.0;
    if (r.unit() < 0.06) {
        d.outage = 0.25 + r.unit() * 5.0;
        d.outageStart = r.unit() * (24.0 - d.outage);
    }
    d.flowFactor = 0.97 + r.unit() * 0.06;
    d.pressure = (r.unit() - 0.5) * 0.2;
    return d;
}

// Cold water warms up in summer and cools in winter, a month behind the air.
double ColdWater(const QDate &date) { return 9.0 - 5.0 * std::cos(2 * kPi * (date.dayOfYear() - 45) / 365.25); }

// Water density in t/m³ at a temperature.
double Density(double t) { return (1000.0 - 0.0036 * (t - 4.0) * (t - 4.0)) / 1000.0; }

// Sums over a period: amounts add, temperatures and pressures are weighted averages.
struct Sums {
    double hours = 0;
    double ta = 0, p1 = 0, p2 = 0, p3 = 0;
    double t1 = 0, t2 = 0, t3 = 0;
    double m1 = 0, m2 = 0, m3 = 0, v1 = 0, v2 = 0, q = 0, work = 0;

    // `hours` of the period at air temperature `ta`, of which `work` counted.
    void add(const MeterProfile &meter, const QDate &date, double hours, double ta, double work, double flowFactor,
             double pressure)
    {
        const bool heating = ta < 10.0;
        const double need = heating ? std::clamp((18.0 - ta) / 43.0, 0.0, 1.0) : 0.0;
        const double t1 = heating ? 55.0 + 40.0 * need : 61.0;
        const double t2 = heating ? 38.0 + 17.0 * need : 43.0;
        const double t3 = ColdWater(date);
        const double g = meter.flow * (heating ? 0.7 + 0.6 * need : 0.25) * flowFactor;
        const double mass1 = g * work;
        const double mass2 = mass1 * (0.985 + 0.008 * (flowFactor - 0.97) / 0.06);
        const double mass3 = meter.system >= 3 ? mass1 * 0.12 : 0.0;
        this->hours += hours;
        this->ta += ta * hours;
        p1 += (6.0 + pressure) * hours;
        p2 += (4.2 + pressure) * hours;
        p3 += (meter.system >= 3 ? 3.0 + pressure / 2 : 0.0) * hours;
        this->t1 += t1 * hours;
        this->t2 += t2 * hours;
        this->t3 += t3 * hours;
        m1 += mass1;
        m2 += mass2;
        m3 += mass3;
        v1 += mass1 / Density(t1);
        v2 += mass2 / Density(t2);
        q += (mass1 * (t1 - t3) - mass2 * (t2 - t3)) / 1000.0;
        this->work += work;
    }
};

// Hours of [from, to) (hours of the day) that fall into the day's outage.
double OutageWithin(const Day &d, double from, double to)
{
    return std::max(0.0, std::min(to, d.outageStart + d.outage) - std::max(from, d.outageStart));
}

void PutF32(char *out, double value)
{
    const float f = float(value);
    quint32 bits = 0;
    std::memcpy(&bits, &f, sizeof bits);
    for (int i = 0; i < 4; ++i)
        out[i] = char((bits >> (8 * i)) & 0xFF);
}

void PutStamp(char *out, const RecordStamp &s)
{
    // Record layout: byte 0 and byte 4 belong to the flags word / event code.
    out[1] = char(ToBcd(s.date.day()));
    out[2] = char(ToBcd(s.date.month()));
    out[3] = char(ToBcd(s.date.year() % 100));
    out[5] = char(ToBcd(s.hour));
    out[6] = char(ToBcd(s.minute));
    out[7] = char(ToBcd(s.second));
}

} // namespace

void MakeReadingRecord(const MeterProfile &meter, int kind, const QDateTime &start, const QDateTime &end,
                       const RecordStamp &stamp, quint64 salt, char *out)
{
    std::memset(out, 0, kReadingRecordBytes);
    Sums s;
    if (kind == 1) {
        const QDate date = start.date();
        const Day d = DayOf(meter, date);
        Random r = Random(meter.seed).fork(kSaltHour + quint64(date.toJulianDay()) * 24 + quint64(start.time().hour()));
        const double hour = start.time().hour();
        const double ta = d.ta - 3.0 * std::cos(2 * kPi * (hour - 5.0) / 24.0) + (r.unit() - 0.5) * 0.6;
        s.add(meter, date, 1.0, ta, 1.0 - OutageWithin(d, hour, hour + 1.0), d.flowFactor * (0.99 + r.unit() * 0.02),
              d.pressure + (r.unit() - 0.5) * 0.04);
    } else {
        // Daily, monthly and yearly records sum their days.
        for (QDate date = start.date(); date < end.date(); date = date.addDays(1)) {
            const Day d = DayOf(meter, date);
            s.add(meter, date, 24.0, d.ta, 24.0 - d.outage, d.flowFactor, d.pressure);
        }
    }
    const double h = std::max(s.hours, 1.0);
    PutF32(out + 8, s.ta / h);
    PutF32(out + 12, s.p1 / h);
    PutF32(out + 16, s.p2 / h);
    PutF32(out + 20, s.p3 / h);
    PutF32(out + 24, s.t1 / h);
    PutF32(out + 28, s.t2 / h);
    PutF32(out + 32, s.t3 / h);
    PutF32(out + 36, s.m1);
    PutF32(out + 40, s.m2);
    PutF32(out + 44, s.m3);
    PutF32(out + 48, s.v1);
    PutF32(out + 52, s.v2);
    PutF32(out + 56, s.q);
    PutF32(out + 60, s.work);

    // Now and then the meter marks a period (a limit crossed, a sensor fault).
    Random r = Random(meter.seed).fork(kSaltFlags + salt);
    if (r.unit() < 0.04) {
        out[0] = char(1u << r.range(0, 7));
        if (r.unit() < 0.3)
            out[4] = char(1u << r.range(0, 7));
    }
    PutStamp(out, stamp);
}

int SimulatedEventNumber(const MeterProfile &meter, qint64 pair)
{
    constexpr int n = int(sizeof kEventNumbers / sizeof kEventNumbers[0]);
    Random r = Random(meter.seed).fork(kSaltEvent + quint64(pair));
    return kEventNumbers[r.range(0, n - 1)];
}

void MakeEventRecord(const MeterProfile &meter, qint64 sequence, const RecordStamp &stamp, char *out)
{
    std::memset(out, 0, kEventRecordBytes);
    // Floor division: sequence numbers before the epoch pair up the same way.
    const qint64 pair = sequence >= 0 ? sequence / 2 : (sequence - 1) / 2;
    const bool begins = sequence - 2 * pair == 0;
    out[0] = char((begins ? 0x80 : 0x00) | SimulatedEventNumber(meter, pair));
    PutStamp(out, stamp);
}

} // namespace zef::sim
