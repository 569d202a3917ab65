#pragma once
// The panel's memory as the tool sees it through panel frames:
//   function 3/16 at 0x00000000      identity and settings block (130 or 204 bytes)
//   function 16 at 0x00000800..      one-byte commands (console key, reboot, ...)
//   function 3/16 at 0x00001000      meter list, 14 cells of 128 bytes
//   function 3 from 0x00002000       archive rings, 64 blocks of 4096 bytes per cell; a ring
//                                    index the ring holds no record at reads as zero
//   function 4 at 0x00000000         information area (modules, firmware, display, status)
//   function 3/16 at 0x00384000..    the boot loader: status block, commands, staging area
// Addresses nothing is kept at read as zero and ignore writes.

#include "sim/ArchiveRing.h"
#include "sim/PanelBootLoader.h"
#include "sim/PanelConsole.h"
#include "sim/Scenario.h"
#include "sim/SimClock.h"

#include <QByteArray>
#include <QByteArrayView>

#include <array>

namespace zef::sim {

constexpr quint32 kCommandBase = 0x800;
constexpr quint32 kCmdKey = 0x800;
constexpr quint32 kCmdReboot = 0x801;
constexpr quint32 kCmdClearBluetooth = 0x802;
constexpr quint32 kCmdRestartLora = 0x813;
constexpr quint32 kCmdRefreshNetwork = 0x814;
constexpr quint32 kMeterListBase = 0x1000;
constexpr int kCellSize = 128;
constexpr int kMeterListSize = kCells * kCellSize;
constexpr quint32 kArchiveBase = 0x2000;
constexpr int kArchiveBlockSize = 4096;
constexpr int kArchiveBlocksPerCell = 64;
constexpr int kInfoSize = 128;
constexpr int kInfoDisplay = 3;    // 32 text bytes, then the cursor
constexpr int kInfoStatus = 36;
constexpr int kInfoKind = 37;
constexpr int kInfoLoraSignal = 40;
constexpr int kInfoLoraText = 78;
constexpr int kLoraTextSize = 20;

// Told about what a write did; the simulator turns it into signals.
class MemoryObserver {
public:
    virtual ~MemoryObserver() = default;
    virtual void onKeyPressed(quint8 code) = 0;
    virtual void onCommand(quint32 address, quint8 value) = 0;
    virtual void onWritten(quint32 address, int length) = 0;
    // A command byte was written to the boot loader (program, boot loader first).
    virtual void onBootCommand(quint8 command) = 0;
};

class PanelMemory {
public:
    PanelMemory(const Scenario &scenario, quint64 seed);

    // Reads `length` bytes of the function's area into out.
    void read(quint8 function, quint32 address, int length, char *out) const;
    // Applies a function-16 write.
    void write(quint32 address, QByteArrayView data, MemoryObserver *observer);

    // Every meter on the list completes `records` more periods: each of its rings that has
    // room gets that many new records and its descriptor follows. Returns the records added.
    int advanceArchives(int records = 1);

    quint16 firmware() const { return m_firmware; }
    int settingsSize() const { return m_settings.size(); }
    // The slave address the panel answers to (settings byte 4, changes when written).
    quint8 slaveAddress() const { return quint8(m_settings[4]); }
    quint32 serial() const;
    quint8 status() const { return quint8(m_info[kInfoStatus]); }
    qint16 loraSignal() const;

    const QByteArray &settingsBlock() const { return m_settings; }
    const QByteArray &meterList() const { return m_meterList; }
    QByteArrayView cell(int cell) const;
    const ArchiveRing &ring(int cell, int kind) const { return m_rings[cell][kind - 1]; }
    const std::array<ArchiveRing, kArchiveKinds> &rings(int cell) const { return m_rings[cell]; }
    const PanelConsole &console() const { return m_console; }
    PanelConsole::Facts consoleFacts() const;
    SimClock &clock() { return m_clock; }
    const SimClock &clock() const { return m_clock; }
    int rebootCount() const { return m_reboots; }
    PanelBootLoader &bootLoader() { return m_boot; }
    const PanelBootLoader &bootLoader() const { return m_boot; }
    // The firmware the panel runs (information area bytes 1..2), as after an update.
    void setFirmware(quint16 firmware);

private:
    void buildSettings(const Scenario &sc);
    void buildInfo(const Scenario &sc);
    void buildMeterList(const Scenario &sc, quint64 seed);
    void runCommand(quint32 address, quint8 value, MemoryObserver *observer);
    void syncRingsWithList(int firstCell, int lastCell);
    void readArchives(quint32 address, int length, char *out) const;
    char *descriptor(int cell, int kind) { return m_meterList.data() + cell * kCellSize + 8 + 24 * (kind - 1); }

    quint16 m_firmware = 0;
    QString m_caption;
    QByteArray m_settings;
    mutable QByteArray m_info;  // the display bytes are rendered when read
    QByteArray m_meterList;
    std::array<std::array<ArchiveRing, kArchiveKinds>, kCells> m_rings;
    PanelConsole m_console;
    SimClock m_clock;
    qint16 m_baseSignal = 0;
    quint64 m_seed = 0;
    int m_refreshes = 0;
    int m_reboots = 0;
    PanelBootLoader m_boot;
};

// Panel name and module suffix ("ЗЕФ-1-WF/LR").
QString PanelCaption(quint8 kind, quint8 modules);

} // namespace zef::sim
