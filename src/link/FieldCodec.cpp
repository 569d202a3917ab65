/*
 * Converts BCD date-times, BCD digits, hex texts and meter serial numbers between bytes, numbers
 * and text, with no state kept between calls.
 */
#include "link/FieldCodec.h"

#include "link/Bytes.h"

namespace zef {

QString BcdDateTimeText(QByteArrayView bytes)
{
    if (bytes.size() < 7)
        return kInvalidBcdDateTimeText;
    const quint8 day = U8At(bytes, 0);
    const quint8 month = U8At(bytes, 1);
    const quint8 year = U8At(bytes, 2);
    quint8 hour = U8At(bytes, 4);
    quint8 minute = U8At(bytes, 5);
    quint8 second = U8At(bytes, 6);
    // Hour 0x24 (24:00) is shown as 23:59:59 of the same day.
    if (hour == 0x24) {  // end of the day
        hour = 0x23;
        minute = 0x59;
        second = 0x59;
    }
    // Limits apply to whole bytes: day 01..31, month 01..12, year below 0x9A, hour at most 0x24,
    // minute and second below 0x60.
    const bool valid = day > 0 && day < 0x32 && month > 0 && month < 0x13 && year < 0x9A
        && hour < 0x25 && minute < 0x60 && second < 0x60;
    if (!valid)
        return kInvalidBcdDateTimeText;
    // Hex printing shows BCD digits as they are: 0x15 becomes "15".
    auto hex2 = [](quint8 b) { return QStringLiteral("%1").arg(b, 2, 16, QLatin1Char('0')).toUpper(); };
    return hex2(day) + u'.' + hex2(month) + u'.' + hex2(year) + u' ' + hex2(hour) + u':' + hex2(minute)
        + u':' + hex2(second);
}

quint8 ToBcd(int value)
{
    // 45 gives 4*16+5 = 0x45.
    return static_cast<quint8>((value / 10) * 16 + (value % 10));
}

int FromBcd(quint8 value)
{
    return (value >> 4) * 10 + (value & 0x0F);
}

QString BytesToHex(QByteArrayView bytes, int count)
{
    // count is clamped to 0..size, so a negative or oversized count cannot overrun.
    const qsizetype n = qMin<qsizetype>(qMax(count, 0), bytes.size());
    return QString::fromLatin1(bytes.first(n).toByteArray().toHex().toUpper());
}

quint32 HexTextToInt(QStringView text)
{
    static const QString digits = QStringLiteral("0123456789ABCDEF");
    quint32 result = 0;
    for (QChar c : text) {
        const qsizetype value = digits.indexOf(c.toUpper());
        // Each digit shifts the earlier ones up four bits, so of nine digits only the last eight
        // survive.
        result = (result << 4) + static_cast<quint32>(value < 0 ? 0 : value);
    }
    return result;
}

QString SerialText(quint32 serial)
{
    return QString::number(serial, 16).toUpper();
}

std::optional<quint32> ParseSerialText(QStringView text)
{
    const QStringView digits = text.trimmed();
    if (digits.isEmpty())
        return std::nullopt;
    int significant = 0;
    for (QChar c : digits) {
        const bool hex = (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f');
        if (!hex)
            return std::nullopt;
        // Leading zeros do not count, so "000012345678" passes with eight digits and "123456789"
        // fails with nine.
        if (significant > 0 || c != u'0')
            ++significant;
    }
    if (significant > 8)
        return std::nullopt;
    return HexTextToInt(digits);
}

} // namespace zef
