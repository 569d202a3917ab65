#pragma once
// The two kinds of frames that travel over the link, their checks and the small field
// encodings every subsystem shares.
//
// Panel frame: Modbus RTU in outline (slave address, function, CRC-16 low byte first) with a
// 32-bit byte address and a 16-bit byte length, both little-endian.
// Meter frame: 16 bytes addressed by the meter's serial number, closed by XOR and sum bytes.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <optional>

namespace zef {

// Panel function codes.
enum PanelFunction : quint8 {
    FnRead = 3,      // read memory
    FnReadInfo = 4,  // read state and information area
    FnWrite = 16,    // write memory
};

constexpr int kPanelReadRequestSize = 10;
constexpr int kPanelAnswerOverhead = 6;  // address, function, byte count (2), CRC (2)
constexpr int kMeterRequestSize = 16;
constexpr int kMeterParamCount = 9;

// Modbus CRC-16 (reflected 0xA001, start 0xFFFF) as its two bytes, low byte first.
QByteArray Crc16(QByteArrayView bytes);
quint16 Crc16Value(QByteArrayView bytes);

// XOR of all bytes, then their sum modulo 256.
QByteArray XorSumCheck(QByteArrayView bytes);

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

// Panel requests, complete with their CRC.
QByteArray PanelReadRequest(quint8 slave, quint8 function, quint32 address, quint16 length);
QByteArray PanelWriteRequest(quint8 slave, quint32 address, QByteArrayView data);

// Meter request: serial, command, nine parameter bytes (missing ones are zero), check.
QByteArray MeterRequest(quint32 serial, quint8 command, QByteArrayView params = {});

// Answer validation as every caller applies it. The answer's own CRC is not checked.
// A read answer carries exactly the requested length: byte 1 echoes the function and the
// answer is length + 6 bytes.
bool IsReadAnswer(QByteArrayView answer, quint8 function, int length);
// A write answer has 16 in its byte 1.
bool IsWriteAnswer(QByteArrayView answer);
// A meter answer echoes the command at byte 4 and has the length the command gives.
bool IsMeterAnswer(QByteArrayView answer, quint8 command, int length);

// The data bytes of a read answer (from byte 4, as many as its byte count says, never more
// than the answer holds).
QByteArray ReadAnswerData(QByteArrayView answer);

} // namespace zef
