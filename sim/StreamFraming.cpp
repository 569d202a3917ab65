/*
 * Measures the frame at the start of a buffer. The raw measure picks a panel read or write layout
 * from the function byte, then tries the fixed-size meter frame at the same start. It reports
 * whether more bytes could still complete a frame. The broker measure checks the two fixed lead
 * bytes, the length field and the check.
 */
#include "sim/StreamFraming.h"

#include "link/Bytes.h"
#include "link/Frames.h"
#include "sim/MeterDevice.h"
#include "sim/PanelSimulator.h"

namespace zef::sim {

int RawFrameLength(QByteArrayView bytes)
{
    const qsizetype n = bytes.size();
    // Growth stays possible while a meter frame is still short, or while a panel branch below
    // lacks its own length.
    bool mayGrow = n < kMeterFrameSize;  // a meter frame may still complete
    if (n >= 2) {
        const quint8 function = U8At(bytes, 1);
        if (function == FnRead || function == FnReadInfo) {
            if (n < kPanelReadRequestSize)
                mayGrow = true;
            else if (IsPanelFrame(bytes.first(kPanelReadRequestSize)))
                return kPanelReadRequestSize;
        } else if (function == FnWrite) {
            if (n < 8) {
                mayGrow = true;
            } else {
                // A write's length is the read-request size plus the data length at bytes 6..7.
                const int length = kPanelReadRequestSize + U16At(bytes, 6);
                if (n < length)
                    mayGrow = true;
                else if (IsPanelFrame(bytes.first(length)))
                    return length;
            }
        }
    }
    // A panel candidate that fails its check still falls through here, so the same bytes may yet
    // be taken as a meter frame.
    if (n >= kMeterFrameSize && IsMeterFrame(bytes.first(kMeterFrameSize)))
        return kMeterFrameSize;
    return mayGrow ? 0 : -1;
}

int BrokerFrameLength(QByteArrayView bytes)
{
    const qsizetype n = bytes.size();
    if (n >= 1 && U8At(bytes, 0) != 0x01)
        return -1;
    if (n >= 2 && U8At(bytes, 1) != 0x41)
        return -1;
    if (n < 8)
        return 0;
    // Header, announced data length, then two check bytes.
    const int length = kBrokerHeaderSize + U16At(bytes, 6) + 2;
    if (n < length)
        return 0;
    // The check runs over the envelope with its own check bytes and must come to zero.
    return Crc16Value(bytes.first(length)) == 0 ? length : -1;
}

bool AwaitsWriteData(QByteArrayView bytes)
{
    return bytes.size() >= 8 && U8At(bytes, 1) == FnWrite && bytes.size() < kPanelReadRequestSize + U16At(bytes, 6);
}

} // namespace zef::sim
