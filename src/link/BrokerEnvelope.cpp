/*
 * Wraps a panel frame in the broker's header and CRC for sending, and takes the frame back out of
 * a broker answer by its length field.
 */
#include "link/BrokerEnvelope.h"

#include "link/Bytes.h"
#include "link/Frames.h"

namespace zef {

QByteArray WrapBrokerEnvelope(const TBroker &broker, const QByteArray &frame)
{
    QByteArray packet;
    packet.reserve(kBrokerHeaderSize + frame.size() + 2);
    AppendU8(packet, 0x01);
    AppendU8(packet, 0x41);
    AppendU32(packet, static_cast<quint32>(broker.PanelId));
    AppendU16(packet, static_cast<quint16>(frame.size()));
    AppendU8(packet, 0x00);
    AppendU8(packet, broker.SpeedIndex);
    packet.append(frame);
    // The CRC covers the header and the frame, low byte first.
    packet.append(Crc16(packet));
    return packet;
}

std::optional<QByteArray> UnwrapBrokerAnswer(const QByteArray &answer)
{
    if (answer.size() < kBrokerMinAnswerSize)
        return std::nullopt;
    // The length sits at offset 6. With length 2, a 12-byte answer gives bytes 10..11; length 5
    // would need 15 bytes, so nothing is returned.
    const quint16 length = U16At(answer, 6);
    if (!HasBytes(answer, kBrokerHeaderSize, length))
        return std::nullopt;
    return answer.mid(kBrokerHeaderSize, length);
}

} // namespace zef
