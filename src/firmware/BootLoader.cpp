/*
 * Builds the frames for the panel's boot status block, staging area and boot commands, and runs
 * each through the link's Transact with an answer rule built from the same slave, function,
 * address and length. BootLoader reads the slave address from the link settings at every exchange,
 * so a changed address applies from the next frame on.
 */
#include "firmware/BootLoader.h"

#include "link/Bytes.h"
#include "link/Frames.h"
#include "link/PanelLink.h"

#include <QScopeGuard>

namespace zef {

quint8 BootStatus::state() const { return U8At(bytes, 1); }
quint16 BootStatus::flashVersion() const { return U16At(bytes, 4); }
quint32 BootStatus::stagedCount() const { return U32At(bytes, 6); }
quint32 BootStatus::stagedCrc() const { return U32At(bytes, 10); }

QByteArray BootStatusRequest(quint8 slave, int length)
{
    return PanelReadRequest(slave, FnRead, kBootStatusAddress, static_cast<quint16>(length));
}

QByteArray StagingWriteRequest(quint8 slave, quint32 offset, QByteArrayView data)
{
    return PanelWriteRequest(slave, kStagingAddress + offset, data);
}

QByteArray ProgramRequestA(quint8 slave)
{
    const char data[] = {static_cast<char>(kBootProgram)};
    return PanelWriteRequest(slave, kBootCommandAddress, QByteArrayView(data, 1));
}

QByteArray ProgramRequestB(quint8 slave, const BootStatus &checked, quint32 crc)
{
    QByteArray data;
    AppendU8(data, kBootProgram);
    // Status bytes 2..9 are copied as read; leftJustified pads a shorter slice with zeros and cuts
    // a longer one, so the frame data is always 1 + 8 + 4 = 13 bytes.
    data.append(checked.bytes.mid(2, 8).leftJustified(8, '\0', true));
    AppendU32(data, crc);
    return PanelWriteRequest(slave, kBootCommandAddress, data);
}

QByteArray FirstBootloaderRequest(quint8 slave)
{
    const char data[] = {static_cast<char>(kBootFirstLoader)};
    return PanelWriteRequest(slave, kBootCommandAddress, QByteArrayView(data, 1));
}

QByteArray PanelInformationRequest(quint8 slave)
{
    return PanelReadRequest(slave, FnReadInfo, 0, kPanelInformationLength);
}

BootLoader::BootLoader(PanelLink &link)
    : m_link(link)
{
}

quint8 BootLoader::slave() const
{
    return m_link.settings().addrModbus;
}

std::optional<QByteArray> BootLoader::readInformation()
{
    if (!m_link.Transact(PanelInformationRequest(slave()), PanelReadAnswer(slave(), FnReadInfo, kPanelInformationLength)))
        return std::nullopt;
    return ReadAnswerData(m_link.rxBuffer());
}

std::optional<BootStatus> BootLoader::readStatus(int length)
{
    if (!m_link.Transact(BootStatusRequest(slave(), length), PanelReadAnswer(slave(), FnRead, length)))
        return std::nullopt;
    return BootStatus{ReadAnswerData(m_link.rxBuffer())};
}

bool BootLoader::writeBlock(quint32 offset, QByteArrayView data)
{
    // The size is checked before any frame is built. The answer must echo the written address and
    // count: offset 480 with 240 bytes expects address 0x003851E0 and count 240.
    if (data.isEmpty() || data.size() > kStagingBlockMax)
        return false;
    return m_link.Transact(StagingWriteRequest(slave(), offset, data),
                           PanelWriteAnswer(slave(), kStagingAddress + offset, quint16(data.size())));
}

bool BootLoader::requestProgram(bool layoutB, const BootStatus &checked, quint32 crc)
{
    // Layout B copies status bytes 2..9, so a shorter read is refused without sending anything;
    // layout A ignores the status and the checksum.
    if (layoutB && checked.bytes.size() < kBootCheckLength)
        return false;
    const QByteArray frame = layoutB ? ProgramRequestB(slave(), checked, crc) : ProgramRequestA(slave());
    return sendOnce(frame, AnswerRuleFor(frame));
}

bool BootLoader::requestFirstBootloader()
{
    const QByteArray frame = FirstBootloaderRequest(slave());
    return m_link.Transact(frame, AnswerRuleFor(frame));
}

bool BootLoader::sendOnce(const QByteArray &frame, const AnswerRule &rule)
{
    LinkSettings &settings = m_link.mutableSettings();
    const int tries = settings.packPovt;
    // qMin leaves a setting of 0 or 1 unchanged. The guard restores the old count on every exit,
    // including unwinding from Transact.
    settings.packPovt = qMin(tries, 1);
    const auto restore = qScopeGuard([&settings, tries] { settings.packPovt = tries; });
    return m_link.Transact(frame, rule);
}

} // namespace zef
