/*
 * Builds the fourteen value labels' texts in one list. Each text comes from the sample or the
 * totals when they are present, and from zeros and fixed captions when they are not. A label's
 * live flag follows whichever of the two its text draws on; the model label is never live.
 */
#include "meter/MeterDiagramTexts.h"

#include "meter/MeterNumberText.h"

namespace zef {

namespace {

QString Fixed(double value, int decimals)
{
    return FixedText(value, 0, decimals);
}

QString ThreeLines(const QString &title, const QString &value, const QString &unit)
{
    return title + u'\n' + value + u'\n' + unit;
}

} // namespace

QList<DiagramText> MeterDiagramTexts(const QString &modelName, const std::optional<LiveTotals> &totals,
                                     const std::optional<LiveSample> &sample)
{
    const bool t = totals.has_value();
    const bool s = sample.has_value();
    // The pointer to member lets one lambda read q1, m1, m2 or vi, each with 3 decimals. Without
    // totals, or without a sample, the value is 0, so the caption still has its number.
    auto total = [&](float LiveTotals::*field) { return Fixed(t ? double((*totals).*field) : 0.0, 3); };
    auto channel = [&](int k, int decimals) { return Fixed(s ? double(sample->channel(k)) : 0.0, decimals); };
    // Without a name the model label shows dots. The pressure unit gets its full stop only once a
    // sample is present.
    return {
        {"Label54", modelName.isEmpty() ? QStringLiteral("........") : modelName, false},
        {"Label55", t ? totals->clockText : QStringLiteral("01.01.01 12:12:12"), t},
        {"Label56", QStringLiteral("W=") + channel(11, 3) + QStringLiteral(" Гкал/ч"), s},
        {"Label57", ThreeLines(QStringLiteral("G1"), channel(1, 3), QStringLiteral("т/ч")), s},
        {"Label58", ThreeLines(QStringLiteral("G2"), channel(2, 3), QStringLiteral("т/ч")), s},
        {"Label59", ThreeLines(QStringLiteral("t1"), channel(4, 2), QStringLiteral("°C")), s},
        {"Label60", ThreeLines(QStringLiteral("t2"), channel(5, 2), QStringLiteral("°C")), s},
        {"Label61", ThreeLines(QStringLiteral("P1"), channel(8, 2), s ? QStringLiteral("атм.") : QStringLiteral("атм")), s},
        {"Label62", ThreeLines(QStringLiteral("P2"), channel(9, 2), s ? QStringLiteral("атм.") : QStringLiteral("атм")), s},
        {"Label63", ThreeLines(QStringLiteral("ta"), channel(7, 2), QStringLiteral("°C")), s},
        {"Label64", QStringLiteral("Q1=") + total(&LiveTotals::q1) + QStringLiteral(" Гкал"), t},
        {"Label65", QStringLiteral("M1=") + total(&LiveTotals::m1) + QStringLiteral(" т"), t},
        {"Label66", QStringLiteral("M2=") + total(&LiveTotals::m2) + QStringLiteral(" т"), t},
        {"Label67", QStringLiteral("Vи=") + total(&LiveTotals::vi) + QStringLiteral(" м3"), t},
    };
}

} // namespace zef
