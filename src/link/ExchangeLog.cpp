/*
 * Formats one exchange-log line: the time with milliseconds, a direction mark, then each byte as
 * two upper-case hex digits and a space.
 */
#include "link/ExchangeLog.h"

namespace zef {

QString FormatLogLine(const QTime &time, const QByteArray &bytes, LogDirection direction)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    QString line = time.toString(QStringLiteral("hh:mm:ss.zzz"));
    switch (direction) {
    case LogDirection::Sent:
        line += QStringLiteral(" < ");
        break;
    case LogDirection::Received:
        line += QStringLiteral(" > ");
        break;
    case LogDirection::Dropped:
        line += QStringLiteral(" x ");
        break;
    }
    // Three characters per byte, so the string grows only once.
    line.reserve(line.size() + bytes.size() * 3);
    for (const char c : bytes) {
        // The unsigned cast keeps bytes above 0x7F from indexing kHex with a negative value; 0xAB
        // gives 'A' and 'B'.
        const auto b = static_cast<unsigned char>(c);
        line += QLatin1Char(kHex[b >> 4]);
        line += QLatin1Char(kHex[b & 0x0F]);
        line += QLatin1Char(' ');
    }
    return line;
}

} // namespace zef
