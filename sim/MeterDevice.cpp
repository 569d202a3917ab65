#include "sim/MeterDevice.h"

#include "link/Bytes.h"

namespace zef::sim {

namespace {

// Closes the answer that starts at `start` with its XOR and sum bytes.
void AppendCheck(QByteArray &out, qsizetype start)
{
    quint8 x = 0;
    quint8 sum = 0;
    for (qsizetype i = start; i < out.size(); ++i) {
        x ^= quint8(out[i]);
        sum = quint8(sum + quint8(out[i]));
    }
    AppendU8(out, x);
    AppendU8(out, sum);
}

} // namespace

bool MeterDevice::answer(QByteArrayView request, QByteArray &out) const
{
    const quint8 command = U8At(request, 4);
    const qsizetype start = out.size();
    switch (command) {
    case 0x00: {  // identity: number and modification
        AppendU32(out, m_meter.serial);
        AppendU8(out, command);
        AppendU32(out, m_meter.serial);
        AppendU8(out, m_meter.modification & 0x07);
        out.append(kIdentityAnswerSize - 2 - (out.size() - start), '\0');
        AppendCheck(out, start);
        return true;
    }
    default:
        return false;
    }
}

} // namespace zef::sim
