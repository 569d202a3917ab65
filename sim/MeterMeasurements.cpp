/*
 * Computes a simulated meter's readings from its seed and its clock. `measure` forks the random
 * generator by the second index, so a second's values and converter codes depend only on the seed
 * and that index, and `at` only turns a time into that index. `totals` is the one part that keeps
 * state: it starts from amounts derived from the mean flow and adds the flow and power of each
 * second since the last index it included. `CodeOf` turns the microvolt figures into the 24-bit
 * codes.
 */
#include "sim/MeterMeasurements.h"

#include "sim/Random.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zef::sim {

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;
// Beyond this many seconds a clock moved forward adds the mean rates instead of every second.
constexpr qint64 kSecondsSummed = 86400;

// The code of `microvolts` on converter channel q: its signed 24-bit value, clipped.
quint32 CodeOf(double microvolts, int q)
{
    // Channels 1, 11 and 12 use the smaller gain. For example, t1 = 70 °C on channel 4 is 350 µV,
    // and round(350 · 4 / 2500 · 8388608) = 4697620 = 0x47AE14.
    const double gain = q == 1 || q == 11 || q == 12 ? 0.8704 : 4.0;
    const double counts = std::round(microvolts * gain / 2500.0 * 8388608.0);
    // The clamp keeps the count in the signed 24-bit range, and the mask stores negative counts as
    // their low 24 bits, so −1 becomes 0xFFFFFF.
    const auto clipped = qint32(std::clamp(counts, -8388608.0, 8388607.0));
    return quint32(clipped) & 0xFFFFFF;
}

} // namespace

MeterMeasurements::MeterMeasurements(quint64 seed, double flow)
    : m_seed(seed)
    , m_flow(flow)
{
    // With a flow of 10 t/h the totals start at q1 1371.25, m1 28115, m2 27271.55 and vi 871.565.
    m_totals.q1 = 1000.0 + flow * 37.125;
    m_totals.m1 = 20000.0 + flow * 811.5;
    m_totals.m2 = m_totals.m1 * 0.97;
    m_totals.vi = m_totals.m1 * 0.031;
}

MeterMeasurements::Measurement MeterMeasurements::at(const QDateTime &now) const
{
    return measure(now.toMSecsSinceEpoch() / kPeriodMs);
}

MeterMeasurements::Measurement MeterMeasurements::measure(qint64 index) const
{
    // The jitter draws come in a fixed order, so adding or reordering one changes every later
    // value for the same seed.
    Random noise = Random(m_seed).fork(quint64(index));
    auto jitter = [&noise](double amplitude) { return (noise.unit() * 2 - 1) * amplitude; };

    // The double modulo keeps dayPart in [0, 1) for negative indexes too: index −1 gives 86399 /
    // 86400.
    const double dayPart = double(((index % 86400) + 86400) % 86400) / 86400.0;
    // The sine peaks at dayPart 0.625, where ta is about 2, and has its trough at 0.125, where ta
    // is about −10.
    const double ta = -4.0 + 6.0 * std::sin(kTwoPi * (dayPart - 0.375)) + jitter(0.1);
    const double t1 = std::clamp(70.0 - 1.5 * ta, 50.0, 95.0) + jitter(0.05);
    // The drop is 20 at ta −10 and 15.2 at ta 2, so t1 is 85 and t2 is 65 at the coldest point.
    const double t2 = t1 - (12.0 + 0.4 * (10.0 - ta)) + jitter(0.05);
    const double tx = 5.0 + jitter(0.05);
    // The flow swings ±8% over a 900-second cycle.
    const double g1 = m_flow * (1.0 + 0.08 * std::sin(kTwoPi * double(index % 900) / 900.0)) * (1.0 + jitter(0.005));
    const double g2 = g1 * (0.985 + jitter(0.002));
    const double p1 = 6.2 + jitter(0.02);
    const double p2 = 4.1 + jitter(0.02);
    const double own = 21.0 + 0.5 * std::sin(kTwoPi * dayPart) + jitter(0.02);  // the meter's own temperature
    const double w = g1 * (t1 - t2) / 1000.0;
    const double hotWater = 55.0 + jitter(0.2);

    Measurement m;
    m.index = index;
    m.sequence = quint8(index & 0xFF);
    m.values = {float(g1), float(g2), 0.0f, float(t1), float(t2), float(tx), float(ta), float(p1), float(p2),
                0.0f, float(w), float(t2 + 0.02), float(tx), float(own), float(g2 * (hotWater - tx) / 1000.0 * 0.1),
                float(hotWater)};

    // The values as the converter sees them, with its own last-digit noise.
    const std::array<double, 12> microvolts = {
        40.0 * g1,   // 1 flow
        2.0 + p1 / 2,  // 2 loop current, half of it in mA
        5.0 * own,   // 3 reference
        5.0 * t1,    // 4
        5.0 * t2,    // 5
        0.0,         // 6
        0.0,         // 7
        50.0 * p1,   // 8
        50.0 * p2,   // 9
        5.0 * tx,    // 10
        50.0 * g1,   // 11 differential pressure, supply
        50.0 * g2,   // 12 differential pressure, return
    };
    for (int q = 1; q <= 12; ++q)
        m.codes[size_t(q - 1)] = CodeOf(microvolts[size_t(q - 1)] + jitter(0.01), q);
    // An overload replaces only the codes of channels 1 and 11, with the maximum on even seconds
    // and the minimum on odd ones.
    if (m_adcAtLimits) {
        const quint32 limit = index % 2 == 0 ? 0x7FFFFFu : 0x800000u;
        m.codes[0] = limit;
        m.codes[10] = limit;
    }
    return m;
}

MeterMeasurements::Totals MeterMeasurements::totals(const QDateTime &now)
{
    const qint64 index = now.toMSecsSinceEpoch() / kPeriodMs;
    // The first call only marks its second, so nothing accrues before the totals are first asked
    // for.
    if (!m_totalsIndex) {
        m_totalsIndex = index;
        return m_totals;
    }
    const qint64 from = *m_totalsIndex;
    if (index <= from)
        return m_totals;
    auto add = [this](const Measurement &m, double seconds) {
        const double hours = seconds / 3600.0;
        m_totals.m1 += m.values[0] * hours;
        m_totals.m2 += m.values[1] * hours;
        m_totals.vi += (m.values[0] - m.values[1]) * hours;  // t of water as m3
        m_totals.q1 += m.values[10] * hours;
    };
    // After a gap longer than a day, the one measurement at the new index stands for the whole
    // gap. A jump of two days weights it by 172800 seconds.
    if (index - from > kSecondsSummed) {
        add(measure(index), double(index - from));
    } else {
        for (qint64 i = from + 1; i <= index; ++i)
            add(measure(i), 1.0);
    }
    m_totalsIndex = index;
    return m_totals;
}

} // namespace zef::sim
