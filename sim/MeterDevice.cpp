#include "sim/MeterDevice.h"

#include "link/Bytes.h"

#include <cstring>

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

constexpr quint8 kHeaderNew = 0x3B;  // ";"
constexpr quint8 kHeaderOld = 0x33;  // "3"
constexpr quint8 kRecordOld = 0x41;  // "A"
constexpr quint8 kRecordNew = 0x44;  // "D"

} // namespace

void MeterDevice::setArchives(const std::array<ArchiveRing, kArchiveKinds> &panelRings)
{
    m_archives = panelRings;
    for (ArchiveRing &ring : m_archives)
        ring.append(m_meter.archiveAhead);
}

void MeterDevice::advanceArchives(int records)
{
    for (ArchiveRing &ring : m_archives)
        ring.append(records);
}

bool MeterDevice::answer(QByteArrayView request, QByteArray &out) const
{
    const quint8 command = U8At(request, 4);
    const qsizetype start = out.size();
    const int kind = U8At(request, 5) + 1;
    const bool older = m_meter.olderArchiveCommands;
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
    case kHeaderNew:
    case kHeaderOld:
        // Each meter knows one form of the archive commands.
        if ((command == kHeaderOld) != older || kind < 1 || kind > kArchiveKinds)
            return false;
        return answerArchiveHeader(command, kind, out);
    case kRecordNew:
    case kRecordOld:
        if ((command == kRecordOld) != older || kind < 1 || kind > kArchiveKinds)
            return false;
        return answerArchiveRecord(command, kind, U16At(request, 6), out);
    default:
        return false;
    }
}

bool MeterDevice::answerArchiveHeader(quint8 command, int kind, QByteArray &out) const
{
    const qsizetype start = out.size();
    const ArchiveRing &ring = m_archives[kind - 1];
    // The descriptor layout of the panel, spread over the header's places.
    char d[24];
    ring.writeDescriptor(d);
    AppendU32(out, m_meter.serial);
    AppendU8(out, command);
    AppendU8(out, ring.isEmpty() ? 0 : 1);
    out.append(22, '\0');
    if (!ring.isEmpty()) {
        char *h = out.data() + start;
        h[6] = d[2];
        h[7] = d[3];
        std::memcpy(h + 9, d + 6, 3);    // oldest: day, month, year
        std::memcpy(h + 13, d + 9, 3);   // hour, minute, second
        h[16] = d[4];
        h[17] = d[5];
        std::memcpy(h + 19, d + 12, 3);  // newest
        std::memcpy(h + 23, d + 15, 3);
    }
    PutU16(out, start + 26, quint16(qMax(ring.capacity(), 0)));
    AppendCheck(out, start);
    return true;
}

bool MeterDevice::answerArchiveRecord(quint8 command, int kind, int index, QByteArray &out) const
{
    const qsizetype start = out.size();
    AppendU32(out, m_meter.serial);
    AppendU8(out, command);
    char record[64] = {};
    m_archives[kind - 1].writeRecord(index, record);  // zeros for an index it holds nothing at
    out.append(record, 64);
    AppendCheck(out, start);
    return true;
}

} // namespace zef::sim
