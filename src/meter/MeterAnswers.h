#pragma once
// What the tool takes from a meter's answers, one decoder per answer: every screen, operation
// and zefctl command reads an answer through these, so that a byte position is known in one
// place. An answer handed here has passed its command's answer rule (MeterAnswerRule): its
// echo, its length and its check; a decoder never reads past the answer's end (missing bytes
// read as 0).

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>

#include <array>

namespace zef {

// 0x00: the meter's number and modification.
struct MeterIdentityAnswer {
    quint32 number = 0;
    int modification = 0;  // bits 0..2
};
MeterIdentityAnswer DecodeMeterIdentity(QByteArrayView answer);

// 0x09: the firmware version text and the model code.
struct MeterVersionAnswer {
    QString version;    // five characters, "03.01"
    QString modelCode;  // four characters, "VD2 "
};
MeterVersionAnswer DecodeMeterVersion(QByteArrayView answer);

// 0x04: the sixteen display cells as received and the cursor position.
struct MeterDisplayAnswer {
    QByteArray cells;  // 16 bytes
    int cursor = 0;
};
MeterDisplayAnswer DecodeMeterDisplay(QByteArrayView answer);

// 0x08: the hot-water modes and both state words.
struct MeterStateAnswer {
    int calcMode = 0;   // computed hot-water mode
    quint32 word1 = 0;  // 17 bits: bytes 6..7 and bit 0 of byte 13 as bit 16
    int setMode = 0;    // set hot-water mode
    quint32 word2 = 0;
};
MeterStateAnswer DecodeMeterState(QByteArrayView answer);

// 0x07: the number of calibration points.
int DecodeMeterPointCount(QByteArrayView answer);

// 0x2B: one calibration point.
struct MeterPointAnswer {
    float gi = 0;
    float ge = 0;
    float shs = 0;
};
MeterPointAnswer DecodeMeterPoint(QByteArrayView answer);

// 0x0E: the value of a parameter read with `width` 1 (a byte) or 4 (a float).
double DecodeMeterParameter(QByteArrayView answer, int width);
// The value as the meter holds it, for comparing with what was written: the byte, or the
// float's bits.
quint32 MeterParameterBits(QByteArrayView answer, int width);

// 0x5F: the meter's clock and totals.
struct MeterTotalsAnswer {
    QDateTime clock;  // the meter's wall clock; invalid when the bytes do not form a date-time
    float m1 = 0;
    float m2 = 0;
    float vi = 0;
    float q1 = 0;
};
MeterTotalsAnswer DecodeMeterTotals(QByteArrayView answer);

// 0x7B: the sixteen current values and the measurement's sequence number.
struct MeterCurrentValuesAnswer {
    std::array<float, 16> values{};  // value k at index k - 1
    quint8 sequence = 0;
};
MeterCurrentValuesAnswer DecodeMeterCurrentValues(QByteArrayView answer);

// 0x67: the twelve 24-bit ADC codes (high byte first), the flag and the sequence number.
struct MeterAdcAnswer {
    std::array<quint32, 12> codes{};  // code q at index q - 1, 0..0xFFFFFF
    bool flag = false;                // bit 7 of byte 68
    quint8 sequence = 0;
};
MeterAdcAnswer DecodeMeterAdc(QByteArrayView answer);

} // namespace zef
