#pragma once
// What a simulated meter measures: a day of weather and the heating circuit's answer to it,
// one measurement per second of the meter's own clock, with a little noise. A measurement
// depends only on the seed and its second, so two reads within one measurement agree and a
// seed always gives the same day; its sequence number is that second modulo 256.
//
// The circuit: the outside temperature ta follows the time of day (coldest before dawn,
// warmest in the afternoon); the supply temperature t1 follows the heating curve, the return
// t2 lies below it by a drop that grows with the cold; the supply flow G1 swings slowly round
// the meter's flow, the return flow G2 is a little less (the make-up), W = G1 (t1 − t2) / 1000.
// The totals grow by each second's flow and power. The converter codes are the values as
// microvolts at the converter's input (for example 5 µV per °C on the temperature channels,
// 40 µV per t/h on the flow channel), clipped to the 24-bit range; an overloaded flow channel
// (adcAtLimits) reads 0x7FFFFF and 0x800000 by turns.

#include <QDateTime>
#include <QtGlobal>

#include <array>
#include <optional>

namespace zef::sim {

class MeterMeasurements {
public:
    static constexpr qint64 kPeriodMs = 1000;

    struct Measurement {
        qint64 index = 0;  // seconds of the meter's clock since 1970
        quint8 sequence = 0;
        std::array<float, 16> values{};    // the sixteen current values, channel k at k − 1
        std::array<quint32, 12> codes{};   // the twelve 24-bit converter codes, q at q − 1
        bool flag = true;                  // bit 7 of the codes' answer byte 68
    };
    struct Totals {
        double q1 = 0;  // Гкал
        double m1 = 0;  // т
        double m2 = 0;  // т
        double vi = 0;  // м3, the make-up water
    };

    // `flow` is the mean supply flow in t/h.
    MeterMeasurements(quint64 seed, double flow);

    void setAdcAtLimits(bool on) { m_adcAtLimits = on; }

    // The measurement the meter holds at its clock's `now`.
    Measurement at(const QDateTime &now) const;
    // The totals at `now`: the previous ones and every second's flow and power since. A clock
    // set back keeps the totals as they are until it has caught up.
    Totals totals(const QDateTime &now);

private:
    Measurement measure(qint64 index) const;

    quint64 m_seed;
    double m_flow;
    bool m_adcAtLimits = false;
    Totals m_totals;
    std::optional<qint64> m_totalsIndex;  // the measurement the totals include
};

} // namespace zef::sim
