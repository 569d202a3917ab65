#pragma once
// The two kinds of frames that travel over the link and their checks. The small field
// encodings inside them (BCD, hex, serial numbers) are in FieldCodec.h.
//
// Panel frame: Modbus RTU in outline (slave address, function, CRC-16 low byte first) with a
// 32-bit byte address and a 16-bit byte length, both little-endian.
// Meter frame: 16 bytes addressed by the meter's serial number, closed by XOR and sum bytes.

#include "link/FieldCodec.h"

#include <QByteArray>
#include <QByteArrayView>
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
