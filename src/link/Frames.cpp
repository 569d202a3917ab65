/*
 * Builds panel and meter request frames with their checks, and tests and unpacks the answers to
 * them. Panel requests share one header (slave, function, 32-bit address, 16-bit length) closed by
 * Crc16; meter requests are always 16 bytes closed by XorSumCheck. The answer tests look only at
 * length and the echoed function or command, and ReadAnswerData cuts the data out of a read
 * answer.
 */
#include "link/Frames.h"

#include "link/Bytes.h"

namespace zef {

quint16 Crc16Value(QByteArrayView bytes)
{
    // Each byte is XORed into the low bits, then eight shifts apply 0xA001 whenever the bit
    // shifted out was 1.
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

static QByteArray PanelHeader(quint8 slave, quint8 function, quint32 address, quint16 length)
{
    QByteArray frame;
    // Sized for a write with length data bytes; for a read it only reserves more than the frame
    // needs.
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
    // The 8-byte header plus the CRC makes the 10-byte read request.
    frame.append(Crc16(frame));
    return frame;
}

QByteArray PanelWriteRequest(quint8 slave, quint32 address, QByteArrayView data)
{
    QByteArray frame = PanelHeader(slave, FnWrite, address, static_cast<quint16>(data.size()));
    frame.append(data.data(), data.size());
    // The CRC covers the header and the data, so a write of 4 bytes is 8 + 4 + 2 = 14 bytes.
    frame.append(Crc16(frame));
    return frame;
}

QByteArray MeterRequest(quint32 serial, quint8 command, QByteArrayView params)
{
    QByteArray frame;
    frame.reserve(kMeterRequestSize);
    AppendU32(frame, serial);
    AppendU8(frame, command);
    // Exactly nine parameter bytes: extra ones are dropped, missing ones are zero; with serial
    // (4), command (1) and check (2) that makes 16.
    for (int i = 0; i < kMeterParamCount; ++i)
        AppendU8(frame, i < params.size() ? static_cast<quint8>(params[i]) : 0);
    frame.append(XorSumCheck(frame));
    return frame;
}

bool IsReadAnswer(QByteArrayView answer, quint8 function, int length)
{
    // A read of 4 bytes needs a 10-byte answer with the function in byte 1; the slave, the byte
    // count and the CRC are not examined here.
    return answer.size() == length + kPanelAnswerOverhead && U8At(answer, 1) == function;
}

bool IsWriteAnswer(QByteArrayView answer)
{
    return answer.size() >= 2 && U8At(answer, 1) == FnWrite;
}

bool IsMeterAnswer(QByteArrayView answer, quint8 command, int length)
{
    // Requiring more than 4 bytes means byte 4 exists before the command is compared.
    return answer.size() == length && answer.size() > 4 && U8At(answer, 4) == command;
}

QByteArray ReadAnswerData(QByteArrayView answer)
{
    if (answer.size() < 4)
        return {};
    // The byte count is capped at what follows offset 4: a 10-byte answer whose count says 8
    // yields 6 bytes.
    const qsizetype count = qMin<qsizetype>(U16At(answer, 2), answer.size() - 4);
    return answer.sliced(4, count).toByteArray();
}

} // namespace zef
