#pragma once
// The small field encodings that panel and meter data share: BCD dates and digits, hex
// texts and meter serial numbers as shown and typed. Pure functions, no frames.

#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <optional>

namespace zef {

// Seven-byte BCD date-time (day, month, year, unused, hour, minute, second) as
// "dd.mm.yy hh:nn:ss"; "00.00.00 00:00:00" when the bytes do not form one.
QString BcdDateTimeText(QByteArrayView bytes);
inline const QString kInvalidBcdDateTimeText = QStringLiteral("00.00.00 00:00:00");

// 0..99 as two BCD digits.
quint8 ToBcd(int value);
// BCD byte back to its value (each nibble taken as a digit, as written by ToBcd).
int FromBcd(quint8 value);

// The first `count` bytes as upper-case hex pairs without separators.
QString BytesToHex(QByteArrayView bytes, int count);

// Hexadecimal text to a number: characters that are not hex digits count as 0 and the last
// character is the least significant digit. Texts longer than 8 characters keep their last
// eight digits (the higher ones do not fit in 32 bits).
quint32 HexTextToInt(QStringView text);

// A meter serial number as shown: upper-case hex without leading zeros.
QString SerialText(quint32 serial);
// A meter serial number typed by hand: hex digits only (either case, blanks around them),
// at most 8 of them after any leading zeros; nothing for any other text.
std::optional<quint32> ParseSerialText(QStringView text);

} // namespace zef
