/*
 * Formats meter values for display in the default locale without group separators, and parses
 * typed or file numbers back. ParameterValueText uses ParseMeterNumber to check whether its short
 * text reads back as the same 32-bit float, and falls back to the shortest exact text from
 * std::to_chars when it does not.
 */
#include "meter/MeterNumberText.h"

#include <QLocale>

#include <charconv>
#include <cmath>

namespace zef {

namespace {

QLocale ShowLocale()
{
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale;
}

} // namespace

QString FixedUpTo5Text(double value)
{
    const QLocale locale = ShowLocale();
    QString text = locale.toString(value, 'f', 5);
    const QString point = locale.decimalPoint();
    const qsizetype dot = text.indexOf(point);
    if (dot < 0)
        return text;
    qsizetype end = text.size();
    // Strips trailing zeros but keeps one digit after the separator: "1.50000" becomes "1.5" and
    // "2.00000" becomes "2.0".
    while (end > dot + point.size() + 1 && text.at(end - 1) == u'0')
        --end;
    text.truncate(end);
    // "-0.0" for a tiny negative value reads as zero.
    if (text == QStringLiteral("-0") + point + u'0')
        text.remove(0, 1);
    return text;
}

QString ScientificText(double value, int width, int significant)
{
    const QLocale locale = ShowLocale();
    // Infinity and NaN bypass the locale and use QString::number's text.
    if (!std::isfinite(value))
        return QString::number(value).rightJustified(width);
    int exponent = 0;
    double mantissa = 0;
    if (value != 0) {
        exponent = int(std::floor(std::log10(std::fabs(value))));
        mantissa = value / std::pow(10.0, exponent);
        // Rounding to the digits shown may carry into the next power of ten.
        const double scale = std::pow(10.0, significant - 1);
        // Example with 7 digits: 9.9999996 gives exponent 0, but the mantissa rounds to 10.000000,
        // so the exponent becomes 1 and the mantissa 0.99999996, shown as "1.000000E+001". Zero
        // skips this and shows "0.000000E+000".
        if (std::fabs(std::round(mantissa * scale) / scale) >= 10.0) {
            ++exponent;
            mantissa /= 10.0;
        }
    }
    QString text = locale.toString(mantissa, 'f', qMax(significant - 1, 0)) + u'E' + (exponent < 0 ? u'-' : u'+')
        + QStringLiteral("%1").arg(std::abs(exponent), 3, 10, QChar(u'0'));
    return text.rightJustified(width);
}

QString FixedText(double value, int width, int decimals)
{
    return ShowLocale().toString(value, 'f', decimals).rightJustified(width);
}

QString ParameterValueText(double value)
{
    const QString usual = FixedUpTo5Text(value);
    if (!std::isfinite(value))
        return usual;
    const float held = float(value);
    const std::optional<double> back = ParseMeterNumber(usual);
    // The comparison is made on floats, so text that is exact only up to float precision is
    // accepted.
    if (back && float(*back) == held)
        return usual;
    // Too small or too fine for five decimals: the fewest digits that still give the float.
    char buffer[128];
    // Without a precision, std::to_chars gives the shortest fixed text that reads back as `held`:
    // 1e-7f, whose usual text "0.0" reads as 0, becomes "0.0000001".
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, held, std::chars_format::fixed);
    if (ec != std::errc())
        return usual;
    QString text = QString::fromLatin1(buffer, qsizetype(end - buffer));
    // Whole values come without a point, so ".0" is added to match the usual form.
    if (!text.contains(u'.'))
        text += QStringLiteral(".0");
    const QLocale locale = ShowLocale();
    text.replace(u'.', locale.decimalPoint());
    if (text.startsWith(u'-'))
        text.replace(0, 1, locale.negativeSign());
    return text;
}

std::optional<double> ParseMeterNumber(QStringView text)
{
    QString plain = text.trimmed().toString();
    plain.replace(u',', u'.');
    // A minus typed in the locale's own form (U+2212 in some locales) is still a minus.
    plain.replace(QChar(0x2212), u'-');
    bool ok = false;
    const double value = plain.toDouble(&ok);
    if (!ok || plain.isEmpty())
        return std::nullopt;
    return value;
}

} // namespace zef
