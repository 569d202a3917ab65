#include "link/Frames.h"

#include "link/Bytes.h"

namespace zef {

quint16 Crc16Value(QByteArrayView bytes)
{
    quint16 crc = 0xFFFF;
    for (char c : bytes) {
        crc ^= static_cast<quint8>(c);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? static_cast<quint16>((crc >> 1) ^ 0xA001) : static_cast<quint16>(crc >> 1);
    }
    return crc;
}

QByteArray Crc16(QByteArrayView bytes)
{
    QByteArray out;
    AppendU16(out, Crc16Value(bytes));
    return out;
}

QByteArray XorSumCheck(QByteArrayView bytes)
{
    quint8 x = 0;
    quint8 sum = 0;
    for (char c : bytes) {
        x ^= static_cast<quint8>(c);
        sum = static_cast<quint8>(sum + static_cast<quint8>(c));
    }
    QByteArray out;
    AppendU8(out, x);
    AppendU8(out, sum);
    return out;
}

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
    if (hour == 0x24) {  // end of the day
        hour = 0x23;
        minute = 0x59;
        second = 0x59;
    }
    const bool valid = day > 0 && day < 0x32 && month > 0 && month < 0x13 && year < 0x9A
        && hour < 0x25 && minute < 0x60 && second < 0x60;
    if (!valid)
        return kInvalidBcdDateTimeText;
    auto hex2 = [](quint8 b) { return QStringLiteral("%1").arg(b, 2, 16, QLatin1Char('0')).toUpper(); };
    return hex2(day) + u'.' + hex2(month) + u'.' + hex2(year) + u' ' + hex2(hour) + u':' + hex2(minute)
        + u':' + hex2(second);
}

quint8 ToBcd(int value)
{
    return static_cast<quint8>((value / 10) * 16 + (value % 10));
}

int FromBcd(quint8 value)
{
    return (value >> 4) * 10 + (value & 0x0F);
}

QString BytesToHex(QByteArrayView bytes, int count)
{
    const qsizetype n = qMin<qsizetype>(qMax(count, 0), bytes.size());
    return QString::fromLatin1(bytes.first(n).toByteArray().toHex().toUpper());
}

quint32 HexTextToInt(QStringView text)
{
    static const QString digits = QStringLiteral("0123456789ABCDEF");
    quint32 result = 0;
    for (QChar c : text) {
        const qsizetype value = digits.indexOf(c.toUpper());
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
        if (significant > 0 || c != u'0')
            ++significant;
    }
    if (significant > 8)
        return std::nullopt;
    return HexTextToInt(digits);
}

static QByteArray PanelHeader(quint8 slave, quint8 function, quint32 address, quint16 length)
{
    QByteArray frame;
    frame.reserve(kPanelReadRequestSize + length);
    AppendU8(frame, slave);
    AppendU8(frame, function);
    AppendU32(frame, address);
    AppendU16(frame, length);
    return frame;
}

QByteArray PanelReadRequest(quint8 slave, quint8 function, quint32 address, quint16 length)
{
    QByteArray frame = PanelHeader(slave, function, address, length);
    frame.append(Crc16(frame));
    return frame;
}

QByteArray PanelWriteRequest(quint8 slave, quint32 address, QByteArrayView data)
{
    QByteArray frame = PanelHeader(slave, FnWrite, address, static_cast<quint16>(data.size()));
    frame.append(data.data(), data.size());
    frame.append(Crc16(frame));
    return frame;
}

QByteArray MeterRequest(quint32 serial, quint8 command, QByteArrayView params)
{
    QByteArray frame;
    frame.reserve(kMeterRequestSize);
    AppendU32(frame, serial);
    AppendU8(frame, command);
    for (int i = 0; i < kMeterParamCount; ++i)
        AppendU8(frame, i < params.size() ? static_cast<quint8>(params[i]) : 0);
    frame.append(XorSumCheck(frame));
    return frame;
}

bool IsReadAnswer(QByteArrayView answer, quint8 function, int length)
{
    return answer.size() == length + kPanelAnswerOverhead && U8At(answer, 1) == function;
}

bool IsWriteAnswer(QByteArrayView answer)
{
    return answer.size() >= 2 && U8At(answer, 1) == FnWrite;
}

bool IsMeterAnswer(QByteArrayView answer, quint8 command, int length)
{
    return answer.size() == length && answer.size() > 4 && U8At(answer, 4) == command;
}

QByteArray ReadAnswerData(QByteArrayView answer)
{
    if (answer.size() < 4)
        return {};
    const qsizetype count = qMin<qsizetype>(U16At(answer, 2), answer.size() - 4);
    return answer.sliced(4, count).toByteArray();
}

} // namespace zef
