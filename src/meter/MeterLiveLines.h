#pragma once
// The texts of the live lists: the monitoring line of the current values and the ADC line of
// the meter's raw converter codes, each one line per measurement, and the conversion of an
// ADC code to microvolts. Numbers use the locale's decimal separator, no group separators.

#include <QList>
#include <QString>

#include <array>

namespace zef {

// The channels of a monitoring line, in channel order (1 G1, 2 G2, 4 t1, 5 t2, 6 tx, 8 P1,
// 9 P2, 11 W, 14 tпр): a flow meter (model 2) G1, t1, P1, tпр; a heat meter with a second
// flow channel (modification not 0) all nine; other heat meters G1, t1, t2, P1, P2, W, tпр.
QList<int> MonitorChannels(int model, int modification);
// The line's fields for the sixteen current values (channel k at k − 1): G1 and G2 in 12
// places with 3 decimals, W in 14 with 4, the others in 10 with 2.
QString MonitorFieldsText(int model, int modification, const std::array<float, 16> &values);
// The header of the monitoring list above those fields (after the date and time columns).
QString MonitorHeader(int model, int modification);

// The gain of ADC channel q (1..12): 0.8704 for 1, 11 and 12, 4.0 for the others.
double AdcGain(int q);
// A 24-bit code as microvolts at the converter's input: the code as a signed 24-bit number
// (0x800000 and above are negative) over 2^23, times 2500, over the channel's gain. 0x800000
// gives −2500 / gain, 0x7FFFFF just under +2500 / gain.
double AdcMicrovolts(quint32 code, int q);

// One measurement of the converter codes, as the ADC list shows it.
struct AdcReading {
    quint8 sequence = 0;
    std::array<quint32, 12> codes{};  // code q at q − 1
    // Value 0 the sequence number, 1..12 the codes converted, 13 the flag (0 or 1),
    // 14 value 2 doubled, 15 half the change of value 1 since the previous measurement, its
    // sign alternating with the sequence number (negated when it is even).
    std::array<double, 16> values{};
    bool flag = false;

    // The list's line: in microvolts (sequence, value 15, values 1, 14, 11, 12, the flag,
    // values 3, 4, 5, 10, 8, 9) or with the raw codes in upper-case hexadecimal in place of
    // values 1, 11, 12, 3, 4, 5, 10, 8, 9.
    QString text(bool microvolts) const;
};

// The reading of one 0x67 answer's codes; `previousValue1` is value 1 of the previous
// measurement (0 before the first).
AdcReading MakeAdcReading(quint8 sequence, const std::array<quint32, 12> &codes, bool flag, double previousValue1);

} // namespace zef
