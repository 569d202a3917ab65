/*
 * Formats the lines of the two live lists. A monitoring line picks its channels by model and
 * modification and gives each channel a fixed field form. MakeAdcReading converts all twelve ADC
 * codes and derives three more values, and AdcReading::text lays the reading out in microvolts or
 * in hexadecimal.
 */
#include "meter/MeterLiveLines.h"

#include "meter/MeterNumberText.h"

#include <QList>

#include <cmath>

namespace zef {

namespace {

// Width and decimals of a channel's field.
std::pair<int, int> FieldForm(int channel)
{
    switch (channel) {
    case 1:
    case 2:
        return {12, 3};
    case 11:
        return {14, 4};
    default:
        return {10, 2};
    }
}

QString Hex(quint32 code, int width)
{
    // rightJustified pads on the left and never shortens a longer number.
    return QString::number(code, 16).toUpper().rightJustified(width);
}

QString Whole(double value, int width)
{
    return QString::number(qRound64(value)).rightJustified(width);
}

} // namespace

QList<int> MonitorChannels(int model, int modification)
{
    // For model 2 the modification is not consulted.
    if (model == 2)
        return {1, 4, 8, 14};
    if (modification != 0)
        return {1, 2, 4, 5, 6, 8, 9, 11, 14};
    return {1, 4, 5, 8, 9, 11, 14};
}

QString MonitorFieldsText(int model, int modification, const std::array<float, 16> &values)
{
    QString text;
    for (int k : MonitorChannels(model, modification)) {
        const auto [width, decimals] = FieldForm(k);
        // Channel k is read at index k − 1, so channel 14 is values[13].
        text += FixedText(values[size_t(k - 1)], width, decimals);
    }
    return text;
}

QString MonitorHeader(int model, int modification)
{
    if (model == 2)
        return QStringLiteral("  Дата     Время        G1,т/ч     t1,°C     P1,атм    tпр,°C");
    if (modification != 0)
        return QStringLiteral("  Дата     Время        G1,т/ч      G2,т/ч     t1,°C     t2,°C     tx,°C     P1,атм    "
                              "P2,атм     W,ГКал/ч    tпр,°C");
    return QStringLiteral("  Дата     Время        G1,т/ч      t1,°C     t2,°C     P1,атм    P2,атм     W,ГКал/ч    tпр,°C");
}

double AdcGain(int q)
{
    return q == 1 || q == 11 || q == 12 ? 0.8704 : 4.0;
}

double AdcMicrovolts(quint32 code, int q)
{
    // The code shifted into the top of a 32-bit word reads as its signed value there.
    const auto shifted = qint32(quint32(code << 8));
    return double(shifted) / 2147483648.0 * 2500.0 / AdcGain(q);
}

AdcReading MakeAdcReading(quint8 sequence, const std::array<quint32, 12> &codes, bool flag, double previousValue1)
{
    AdcReading r;
    r.sequence = sequence;
    r.codes = codes;
    r.flag = flag;
    r.values[0] = sequence;
    for (int q = 1; q <= 12; ++q)
        r.values[size_t(q)] = AdcMicrovolts(codes[size_t(q - 1)], q);
    r.values[13] = flag ? 1 : 0;
    // Value 14 is value 2 doubled.
    r.values[14] = r.values[2] * 2;
    // With value 1 going from 100 to 110, half is 5. An odd sequence number keeps 5, and an even
    // one gives −5.
    const double half = (r.values[1] - previousValue1) / 2;
    r.values[15] = sequence % 2 == 0 ? -half : half;
    return r;
}

QString AdcReading::text(bool microvolts) const
{
    auto v = [this](int i) { return values[size_t(i)]; };
    auto code = [this](int q) { return codes[size_t(q - 1)]; };
    // The sequence and the flag are rounded to whole numbers in 4 places, and the other fields
    // have fixed widths of 12, 9 or 10, so the columns line up.
    QString line = Whole(v(0), 4) + FixedText(v(15), 12, 3);
    line += microvolts ? FixedText(v(1), 12, 3) : Hex(code(1), 12);
    line += FixedText(v(14), 9, 2);
    for (int q : {11, 12})
        line += microvolts ? FixedText(v(q), 10, 2) : Hex(code(q), 10);
    line += Whole(v(13), 4);
    for (int q : {3, 4, 5, 10, 8, 9})
        line += microvolts ? FixedText(v(q), 10, 2) : Hex(code(q), 10);
    return line;
}

} // namespace zef
