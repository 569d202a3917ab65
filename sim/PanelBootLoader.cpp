/*
 * Simulates the panel's boot loader memory. `write` sends each function-16 write either to the
 * staging area, where it counts the write, erases the area on a write starting at or before its
 * base and tracks the highest end written, or to the command byte. `program` checks the staged
 * image against the last program command and installs the version it holds. `restarted` completes
 * a pending boot-loader request. `read` rebuilds the status block with the current count and
 * checksum on each call.
 */
#include "sim/PanelBootLoader.h"

#include "firmware/FirmwareImage.h"
#include "link/Bytes.h"

#include <cstring>

namespace zef::sim {

namespace {

constexpr quint32 kCommandAddress = kBootBlockBase + 1;
constexpr int kVersionOffsetA = 0xD7F4;
constexpr int kVersionOffsetB = 0xCFFE;
constexpr int kCommandLengthB = 13;   // command byte, status bytes 2..9, checksum

} // namespace

PanelBootLoader::PanelBootLoader(quint16 firmware)
    : m_block(kBootBlockSize, '\0')
    , m_staging(kStagingCapacity, char(0xFF))
{
    PutU8(m_block, 2, 0x5A);
    PutU8(m_block, 3, 0xA5);
    PutU16(m_block, 4, firmware);
}

bool PanelBootLoader::Covers(quint32 address, int length)
{
    const quint64 from = address;
    // The 64-bit sums avoid wrapping near the top of the address space, and a negative length
    // counts as 0.
    const quint64 to = from + quint64(qMax(length, 0));
    // These are half-open ranges: the request overlaps when it ends past the block's base and
    // starts below the staging area's end.
    return to > kBootBlockBase && from < quint64(kStagingBase) + kStagingCapacity;
}

quint16 PanelBootLoader::flashVersion() const
{
    return U16At(m_block, 4);
}

quint32 PanelBootLoader::stagedChecksum() const
{
    return FirmwareChecksum(staged());
}

void PanelBootLoader::read(quint32 address, int length, char *out) const
{
    // The copy fills in the live count and checksum without changing the stored block.
    QByteArray block = m_block;
    PutU32(block, 6, m_count);
    PutU32(block, 10, stagedChecksum());
    const quint64 from = qMax<quint64>(address, kBootBlockBase);
    const quint64 to = qMin<quint64>(quint64(address) + quint64(qMax(length, 0)), kBootBlockBase + kBootBlockSize);
    if (from < to)
        std::memcpy(out + (from - address), block.constData() + (from - kBootBlockBase), size_t(to - from));
}

bool PanelBootLoader::answersWrite(quint32 address, int length) const
{
    // Any write that ends past the staging base counts, and once `m_writes` reaches a limit that
    // is not negative, such writes go unanswered.
    const bool staging = quint64(address) + quint64(qMax(length, 0)) > kStagingBase;
    return !(staging && m_answerLimit >= 0 && m_writes >= m_answerLimit);
}

PanelBootLoader::Command PanelBootLoader::write(quint32 address, QByteArrayView data)
{
    const quint64 end = quint64(address) + quint64(data.size());
    if (end > kStagingBase) {
        ++m_writes;
        // A write starting at or before offset 0 erases the area, so rewriting the first block
        // drops every block staged before it.
        if (address <= kStagingBase) {
            // A new image begins: the staging area is erased.
            m_staging.fill(char(0xFF));
            m_count = 0;
        }
        const quint64 from = qMax<quint64>(address, kStagingBase);
        const quint64 to = qMin<quint64>(end, quint64(kStagingBase) + kStagingCapacity);
        if (from < to) {
            // Bytes beyond the capacity are dropped. The count keeps the highest end, so blocks of
            // 256 at offsets 0 and 256 give 512.
            std::memcpy(m_staging.data() + (from - kStagingBase), data.data() + (from - address), size_t(to - from));
            m_count = qMax<quint32>(m_count, quint32(to - kStagingBase));
        }
        return NoCommand;
    }
    // The write must include the command byte at the block's offset 1.
    if (address > kCommandAddress || end <= kCommandAddress)
        return NoCommand;   // the rest of the status block is the boot loader's own
    const quint8 command = quint8(data[qsizetype(kCommandAddress - address)]);
    // The state byte records every command byte written, even one that is not recognised.
    m_block[1] = char(command);
    if (command == Program) {
        m_command = data.sliced(qsizetype(kCommandAddress - address)).toByteArray();
        ++m_programCommands;
        return Program;
    }
    if (command == FirstLoader) {
        m_pending = true;
        return FirstLoader;
    }
    return NoCommand;
}

std::optional<quint16> PanelBootLoader::program(quint16 firmware)
{
    m_pending = false;
    bool right = false;
    int versionOffset = kVersionOffsetA;
    if (firmware >= 0x0200) {
        versionOffset = kVersionOffsetB;
        // The command carries status bytes 2..9 back (so the count it was checked against)
        // and the checksum of the image the tool sent.
        if (m_command.size() == kCommandLengthB) {
            const QByteArrayView echo = QByteArrayView(m_command).sliced(1, 8);
            // Echo offset 4 is command offset 5, which carries the count from status bytes 6..9,
            // and command bytes 9..12 must equal the current staged checksum.
            right = m_count > 0 && echo.sliced(0, 2) == QByteArrayView(m_block).sliced(2, 2)
                && U32At(echo, 4) == m_count && U32At(m_command, 9) == stagedChecksum();
        }
    } else {
        right = m_count == quint32(kFirmwareLengthA);
    }
    if (!right) {
        // A failed check resets the state byte to 0.
        m_block[1] = char(NoCommand);
        return std::nullopt;
    }
    // The new version comes from the staged image, replaces status bytes 4..5 and leaves the boot
    // loader no longer running.
    const quint16 version = U16At(m_staging, versionOffset);
    PutU16(m_block, 4, version);
    m_block[1] = char(Updated);
    m_running = false;
    return version;
}

void PanelBootLoader::restarted()
{
    // A restart changes nothing unless a FirstLoader command is pending.
    if (m_pending) {
        m_pending = false;
        m_running = true;
    }
}

} // namespace zef::sim
