#pragma once
// The panel's boot loader: its status block, the staging area that takes a new firmware
// image, and the commands that program the staged image or make the boot loader take over at
// the next restart.
//
//   function 3 at 0x00384000, 14 bytes: the status block
//     0 zero; 1 state (0x99 program asked, 0x19 boot loader asked, 0x88 update completed,
//     0x00 otherwise); 2..3 0x5A 0xA5 (carried back by the newer program command);
//     4..5 version in FLASH; 6..9 staged byte count; 10..13 staged checksum
//   function 16 at 0x00384001: the command byte (0x99 program, 0x19 boot loader first);
//     the newer panels' program command goes on with status bytes 2..9 and the checksum
//   function 16 at 0x00385000 + k: staged image byte k; a write at offset 0 erases the
//     staging area (all 0xFF) first. The staged count is the highest end written since.
//
// Programming succeeds when the staged count is the image length of the panel's generation
// (before 02.00: 337,920 bytes) or, from 02.00 on, when the command carries the staged count
// and checksum the status block shows (and the count is not 0). The new version is the one
// the staged image holds (before 02.00 at image offset 0xD7F4, from 02.00 at 0xCFFE, low
// byte first).

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

namespace zef::sim {

constexpr quint32 kBootBlockBase = 0x00384000;
constexpr int kBootBlockSize = 14;
constexpr quint32 kStagingBase = 0x00385000;
constexpr int kStagingCapacity = 0x52800;   // the larger image (before 02.00)

class PanelBootLoader {
public:
    enum Command : quint8 { NoCommand = 0, Program = 0x99, FirstLoader = 0x19, Updated = 0x88 };

    explicit PanelBootLoader(quint16 firmware);

    // Whether the address lies in the boot loader's part of the memory.
    static bool Covers(quint32 address, int length);

    // Function 3: the status block's bytes in [address, address + length) go to out.
    void read(quint32 address, int length, char *out) const;
    // Whether a write there gets an answer (the staging-silence option).
    bool answersWrite(quint32 address, int length) const;
    // Applies a function-16 write; returns the command byte it wrote, if any.
    Command write(quint32 address, QByteArrayView data);
    // Runs the program command last written for a panel running `firmware`: the version the
    // panel runs after its restart when the staged image is right, nothing otherwise.
    std::optional<quint16> program(quint16 firmware);
    // The panel restarted: a boot loader asked to take over now does.
    void restarted();

    // The boot loader has the panel (after "First bootloader" and a restart): only boot
    // loader requests and the information area are answered until an update completes.
    bool isRunning() const { return m_running; }
    bool isPending() const { return m_pending; }
    quint8 state() const { return quint8(m_block[1]); }
    quint16 flashVersion() const;
    quint32 stagedCount() const { return m_count; }
    quint32 stagedChecksum() const;
    QByteArrayView staged() const { return QByteArrayView(m_staging).first(m_count); }
    // Staging writes answered so far.
    int stagingWrites() const { return m_writes; }
    // After `blocks` answered staging writes, the next ones get no answer and are lost
    // (negative: always answered).
    void setStagingAnswerLimit(int blocks) { m_answerLimit = blocks; }
    int programCommands() const { return m_programCommands; }

private:
    QByteArray m_block;
    QByteArray m_staging;
    quint32 m_count = 0;
    QByteArray m_command;   // the bytes written from 0x00384001 with the last program command
    int m_writes = 0;
    int m_answerLimit = -1;
    int m_programCommands = 0;
    bool m_pending = false;
    bool m_running = false;
};

} // namespace zef::sim
