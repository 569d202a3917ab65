#pragma once
// The panel's boot loader as the tool talks to it: the boot status block, the staging area
// that takes a new firmware image, and the commands that program the staged image or hand
// the panel to its boot loader at the next restart.
//
// Memory (panel frames):
//   function 3 at 0x00384000, 14 bytes (10 for the check): the boot status block
//     byte 1      command and state: 0x99 program, 0x19 boot loader at the next restart,
//                 0x88 after a completed update
//     bytes 2..3  carried back unchanged by the layout B program command
//     bytes 4..5  version of the firmware in FLASH
//     bytes 6..9  bytes in the staging area
//     bytes 10..13 their checksum (firmware 02.00 on)
//   function 16 at 0x00384001: the command byte (and, layout B, what follows it)
//   function 16 at 0x00385000 + k: image byte k, at most 240 bytes a write
//
// Every answer must be whole and carry the function asked for, or the exchange failed.

#include "link/AnswerRule.h"

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

namespace zef {

class PanelLink;

inline constexpr quint32 kBootStatusAddress = 0x00384000;
inline constexpr quint32 kBootCommandAddress = 0x00384001;
inline constexpr quint32 kStagingAddress = 0x00385000;
inline constexpr int kBootStatusLength = 14;  // the whole block, as the version read asks
inline constexpr int kBootCheckLength = 10;   // without the checksum, as programming checks
inline constexpr int kStagingBlockMax = 240;
inline constexpr int kPanelInformationLength = 38;  // function 4 from address 0

inline constexpr quint8 kBootProgram = 0x99;
inline constexpr quint8 kBootFirstLoader = 0x19;
inline constexpr quint8 kBootUpdated = 0x88;

// The boot status block as read (10 or 14 bytes).
struct BootStatus {
    QByteArray bytes;

    quint8 state() const;
    quint16 flashVersion() const;
    quint32 stagedCount() const;
    // Only in a 14-byte read.
    quint32 stagedCrc() const;
    bool hasCrc() const { return bytes.size() >= kBootStatusLength; }
};

// Requests, complete with their CRC.
QByteArray BootStatusRequest(quint8 slave, int length);
// Image bytes at staging offset `offset`; 1..240 of them.
QByteArray StagingWriteRequest(quint8 slave, quint32 offset, QByteArrayView data);
// Layout A: the command byte 0x99 alone.
QByteArray ProgramRequestA(quint8 slave);
// Layout B: 0x99, status bytes 2..9 as the check read them, the image checksum low byte first.
QByteArray ProgramRequestB(quint8 slave, const BootStatus &checked, quint32 crc);
QByteArray FirstBootloaderRequest(quint8 slave);
QByteArray PanelInformationRequest(quint8 slave);

// The exchanges, each with the answer rule of its request.
class BootLoader {
public:
    explicit BootLoader(PanelLink &link);

    // The information area (modules, firmware version, kind): its 38 data bytes.
    std::optional<QByteArray> readInformation();
    // The boot status block, 14 or 10 bytes.
    std::optional<BootStatus> readStatus(int length);
    // One block of the image; false for a size outside 1..240 without sending anything.
    bool writeBlock(quint32 offset, QByteArrayView data);
    // The program command of the layout. Sent in one try only: a lost answer is never
    // followed by a second program command. False when no proper answer came.
    bool requestProgram(bool layoutB, const BootStatus &checked, quint32 crc);
    bool requestFirstBootloader();

private:
    quint8 slave() const;
    bool sendOnce(const QByteArray &frame, const AnswerRule &rule);

    PanelLink &m_link;
};

} // namespace zef
