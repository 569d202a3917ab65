#pragma once
// The broker ("ОМТЛ-5 (БРОКЕР)") relays frames to the panel with a given number. A request
// travels inside a 10-byte header and a CRC; the answer comes back behind the same header.
//
// Request: 01 41, panel id (u32), frame length L (u16), 00, speed index, the frame, Crc16 of
// everything before it. Answer: the frame is the L bytes from offset 10; the rest of the
// header and the trailing check are not examined.

#include "link/LinkSettings.h"

#include <QByteArray>
#include <optional>

namespace zef {

constexpr int kBrokerHeaderSize = 10;
constexpr int kBrokerMinAnswerSize = 12;

QByteArray WrapBrokerEnvelope(const TBroker &broker, const QByteArray &frame);

// The frame inside a broker answer; nothing when the answer is shorter than 12 bytes or does
// not hold as many bytes as its length field announces.
std::optional<QByteArray> UnwrapBrokerAnswer(const QByteArray &answer);

} // namespace zef
