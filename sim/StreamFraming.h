#pragma once
// Finding frames in a byte stream. A serial line or a socket delivers bytes, not frames;
// the panel takes a frame as soon as the bytes at the start of its buffer form a complete,
// intact one. Bytes that cannot start any frame are skipped one at a time, and a partial
// frame followed by silence is forgotten (StreamSession does that).

#include <QByteArrayView>

namespace zef::sim {

// Length of the frame at the start of `bytes`: > 0 when a complete panel or meter frame
// lies there, 0 when more bytes may still complete one, -1 when no frame starts there.
int RawFrameLength(QByteArrayView bytes);

// Likewise for broker envelopes (01 41 id(4) length(2) 00 speed frame crc(2)).
int BrokerFrameLength(QByteArrayView bytes);

// Whether the bytes start with the header of a panel write and not all of the data its
// length field announces has arrived yet. Such a write is waited for as a whole: its data
// may hold anything, even bytes that pass for a frame of their own (sixteen zero bytes make
// a meter frame with a good check).
bool AwaitsWriteData(QByteArrayView bytes);

} // namespace zef::sim
