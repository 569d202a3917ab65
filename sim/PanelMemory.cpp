/*
 * Lays out the panel's memory images from a scenario: the settings block, the information area,
 * and the meter list with an archive ring per cell and kind. Each image is served by address.
 * read() zeroes the output and then copies in every region the request intersects. For function 4
 * it reads only the information area, re-rendering the console display into it first. write()
 * copies into the settings (except the serial) and the meter list, resynchronises the rings of the
 * touched cells, and passes boot loader addresses to the boot loader. Otherwise it runs each
 * command byte the write covers. Every change is reported to the observer. Ring descriptors live
 * inside the meter list, so building, advancing and list writes all rewrite them.
 */
#include "sim/PanelMemory.h"

#include "link/Bytes.h"
#include "sim/DisplayText.h"
#include "sim/Random.h"

#include <cstring>

namespace zef::sim {

namespace {

// The short block is used below firmware 0x0113; from that version on, the long block adds the
// LoRa fields at offsets 130..203.
constexpr int kShortSettings = 130;
constexpr int kLongSettings = 204;

// Copies the part of [regionStart, regionStart + region.size()) that falls in
// [address, address + length) to the matching place of out.
void Overlay(quint32 regionStart, QByteArrayView region, quint32 address, int length, char *out)
{
    // A request at 0x0FF0 for 0x20 bytes over a region at 0x1000 gives from 0x1000 and to 0x1010,
    // so 16 bytes land at out + 0x10. The sums are 64-bit so that address + length cannot wrap.
    const quint64 from = qMax<quint64>(regionStart, address);
    const quint64 to = qMin<quint64>(quint64(regionStart) + quint64(region.size()), quint64(address) + quint64(length));
    if (from >= to)
        return;
    std::memcpy(out + (from - address), region.data() + (from - regionStart), size_t(to - from));
}

// Fills exactly size bytes: a shorter source is padded with zeros and a longer one is cut, so a
// 5-byte name in a 32-byte field leaves 27 zeros.
void PutBytes(QByteArray &block, int offset, const QByteArray &bytes, int size)
{
    for (int i = 0; i < size; ++i)
        PutU8(block, offset + i, quint8(i < bytes.size() ? bytes[i] : 0));
}

} // namespace

QString PanelCaption(quint8 kind, quint8 modules)
{
    // The table is indexed by the modules value: 1, 2 and 4 each add one module name, and their
    // sums combine them, so 5 gives "-WF/LR". Values of 8 and above get no suffix.
    static const char *const suffix[8] = {"", "-WF", "-BT", "-WF/BT", "-LR", "-WF/LR", "-BT/LR", "-WF/BT/LR"};
    const QString name = kind == 1 ? QStringLiteral("ЮК-ДУ") : QStringLiteral("ЗЕФ-1");
    return name + QLatin1String(modules < 8 ? suffix[modules] : "");
}

PanelMemory::PanelMemory(const Scenario &scenario, quint64 seed)
    : m_firmware(scenario.firmware), m_seed(seed), m_boot(scenario.firmware)
{
    m_caption = PanelCaption(scenario.panelKind, scenario.modules);
    // The clock starts before the meter list is built, because each ring is created at
    // m_clock.now().
    m_clock.start(scenario.clock);
    buildSettings(scenario);
    buildInfo(scenario);
    buildMeterList(scenario, seed);
}

void PanelMemory::buildSettings(const Scenario &sc)
{
    const PanelSettings &s = sc.settings;
    // The block length follows the firmware, so the LoRa fields written below exist only in the
    // long form.
    m_settings = QByteArray(m_firmware >= 0x0113 ? kLongSettings : kShortSettings, '\0');
    PutU32(m_settings, 0, sc.serial);
    PutU8(m_settings, 4, s.modbusAddress);
    for (int i = 0; i < 3; ++i)
        PutU8(m_settings, 5 + i, s.rs485Speeds[i]);
    PutU8(m_settings, 8, s.password ? 1 : 0);
    PutU8(m_settings, 9, s.readArchives ? 1 : 0);
    PutU8(m_settings, 10, s.wifiMode);
    PutU8(m_settings, 11, s.autoIp ? 1 : 0);
    for (int i = 0; i < 4; ++i) {
        PutU8(m_settings, 12 + i, s.ip[i]);
        PutU8(m_settings, 16 + i, s.mask[i]);
        // The gateway sits at 126..129, past readPeriod at 125, so it fits in both block lengths.
        PutU8(m_settings, 126 + i, s.gateway[i]);
    }
    PutU16(m_settings, 20, s.tcpPort);
    PutBytes(m_settings, 22, s.wifiName, 32);
    // These length bytes store the text's own size, separately from its zero-padded field.
    PutU8(m_settings, 54, quint8(s.wifiName.size()));
    PutU8(m_settings, 55, s.wifiSecurity);
    PutBytes(m_settings, 56, s.wifiKey, 64);
    PutU8(m_settings, 120, quint8(s.wifiKey.size()));
    PutU8(m_settings, 125, s.readPeriod);
    if (m_settings.size() == kLongSettings) {
        PutU8(m_settings, 130, s.loraFlags);
        PutBytes(m_settings, 131, s.devEui, 8);
        PutBytes(m_settings, 139, s.devAddr, 4);
        PutBytes(m_settings, 143, s.appEui, 8);
        PutBytes(m_settings, 151, s.appKey, 16);
        PutBytes(m_settings, 167, s.appSKey, 16);
        PutBytes(m_settings, 183, s.nwkSKey, 16);
        PutU8(m_settings, 199, s.txRate);
        PutU8(m_settings, 200, s.rx2Rate);
        PutU8(m_settings, 201, s.pingPeriod);
        PutU8(m_settings, 202, s.lineByteWait);
        PutU8(m_settings, 203, s.packetWait);
    }
}

void PanelMemory::buildInfo(const Scenario &sc)
{
    m_info = QByteArray(kInfoSize, '\0');
    PutU8(m_info, 0, sc.modules);
    PutU16(m_info, 1, sc.firmware);
    PutU8(m_info, kInfoStatus, sc.status);
    PutU8(m_info, kInfoKind, sc.panelKind);
    // Kept so that network refreshes vary the signal around the scenario value instead of drifting
    // from the last reading.
    m_baseSignal = sc.loraSignal;
    PutU16(m_info, kInfoLoraSignal, quint16(sc.loraSignal));
    // The module text is cut to 20 bytes and padded with spaces, not zeros.
    QByteArray text = sc.loraModule.left(kLoraTextSize);
    text.append(QByteArray(kLoraTextSize - text.size(), ' '));
    PutBytes(m_info, kInfoLoraText, text, kLoraTextSize);
}

void PanelMemory::buildMeterList(const Scenario &sc, quint64 seed)
{
    m_meterList = QByteArray(kMeterListSize, '\0');
    const Random random(seed);
    for (const ScenarioMeter &m : sc.meters) {
        // Cells are 128 bytes apart: cell 3 starts 384 bytes into the list, which is panel address
        // 0x1180.
        const int base = m.cell * kCellSize;
        PutU32(m_meterList, base, m.serial);
        PutU8(m_meterList, base + 4, m.modification);
        // Byte 5 packs the system number into bits 0..3, a status bit into bit 4 and the model
        // into bits 5..7. For example, system 2, status 1 and model 3 give 0x02 | 0x10 | 0x60 =
        // 0x72.
        PutU8(m_meterList, base + 5, quint8((m.system & 0x0F) | ((m.status & 1) << 4) | ((m.model & 7) << 5)));
        PutU16(m_meterList, base + 6, m.version);
        MeterProfile profile;
        // The fork keys come from the cell and kind, not from the loop position, so each cell's
        // values depend on the seed and the cell alone.
        Random rm = random.fork(0x3000 + quint64(m.cell));
        profile.seed = rm.next();
        // Without a scenario flow, a draw of 42 gives 1.5 + 4.2 = 5.7.
        profile.flow = m.flow > 0 ? m.flow : 1.5 + double(rm.range(0, 105)) / 10.0;
        profile.system = m.system;
        for (int kind = 1; kind <= kArchiveKinds; ++kind) {
            const quint64 ringSeed = random.fork(0x1000 + quint64(m.cell) * 8 + quint64(kind)).next();
            m_rings[m.cell][kind - 1] = ArchiveRing(kind, m.archives[kind - 1], m_clock.now(), profile, ringSeed);
            m_rings[m.cell][kind - 1].setCommandBits(m.olderArchiveCommands ? 1 : 0);
            // The descriptor for cell c and kind k is at list offset c * 128 + 8 + 24 * (k - 1),
            // written from the freshly built ring.
            m_rings[m.cell][kind - 1].writeDescriptor(descriptor(m.cell, kind));
        }
    }
}

quint32 PanelMemory::serial() const { return U32At(m_settings, 0); }

qint16 PanelMemory::loraSignal() const { return qint16(U16At(m_info, kInfoLoraSignal)); }

QByteArrayView PanelMemory::cell(int cell) const
{
    if (cell < 0 || cell >= kCells)
        return {};
    return QByteArrayView(m_meterList).sliced(cell * kCellSize, kCellSize);
}

PanelConsole::Facts PanelMemory::consoleFacts() const
{
    PanelConsole::Facts facts;
    facts.caption = m_caption;
    facts.serial = serial();
    facts.firmware = m_firmware;
    for (int c = 0; c < kCells; ++c)
        facts.meterCount += U32At(m_meterList, c * kCellSize) != 0 ? 1 : 0;
    facts.status = status();
    facts.loraSignal = loraSignal();
    return facts;
}

void PanelMemory::read(quint8 function, quint32 address, int length, char *out) const
{
    std::memset(out, 0, size_t(length));
    if (length <= 0)
        return;
    if (function == 4) {
        const quint64 end = quint64(address) + quint64(length);
        // The display is re-rendered only when the request touches bytes 3..35 (32 text bytes and
        // the cursor). A read of byte 36 alone leaves the display as it was.
        if (address < kInfoDisplay + kDisplayChars + 1 && end > kInfoDisplay)
            m_console.render(consoleFacts(), m_clock.now(), m_info.data() + kInfoDisplay);
        Overlay(0, m_info, address, length, out);
        return;
    }
    // Outside function 4, every region the request crosses is overlaid, so one read can span
    // settings, list and archives; anything left uncovered stays zero.
    Overlay(0, m_settings, address, length, out);
    Overlay(kMeterListBase, m_meterList, address, length, out);
    readArchives(address, length, out);
    if (PanelBootLoader::Covers(address, length))
        m_boot.read(address, length, out);
}

void PanelMemory::setFirmware(quint16 firmware)
{
    m_firmware = firmware;
    // Information area bytes 1..2 follow the firmware, as in buildInfo.
    PutU16(m_info, 1, firmware);
    // The settings block is as long as the firmware has it; what both lengths hold stays.
    m_settings.resize(firmware >= 0x0113 ? kLongSettings : kShortSettings, '\0');
}

void PanelMemory::readArchives(quint32 address, int length, char *out) const
{
    // Each cell owns 64 * 4096 bytes; the request is clipped to the span of all cells' regions.
    constexpr quint64 kRegionSize = quint64(kArchiveBlocksPerCell) * kArchiveBlockSize;
    const quint64 from = qMax<quint64>(address, kArchiveBase);
    const quint64 to = qMin<quint64>(quint64(address) + quint64(length), kArchiveBase + kCells * kRegionSize);
    if (from >= to)
        return;
    char record[64];
    // Only cells the clipped range touches are visited: a 0x20-byte read starting 0x10 bytes
    // before a region boundary reaches two cells.
    for (int c = int((from - kArchiveBase) / kRegionSize); c <= int((to - 1 - kArchiveBase) / kRegionSize); ++c) {
        for (int kind = 1; kind <= kArchiveKinds; ++kind) {
            const ArchiveRing &ring = m_rings[c][kind - 1];
            if (ring.capacity() <= 0 || ring.recordSize() <= 0)
                continue;  // no ring here (a cell without a meter): zeros
            const quint64 size = quint64(ring.recordSize());
            const quint64 ringStart = kArchiveBase + c * kRegionSize + quint64(ArchiveFirstBlock(kind)) * kArchiveBlockSize;
            const quint64 ringEnd = ringStart + quint64(qMax(ring.capacity(), 0)) * size;
            const quint64 a = qMax(from, ringStart);
            const quint64 b = qMin(to, ringEnd);
            // Each record that overlaps the request, cut to the part requested.
            for (quint64 i = (a - ringStart) / size; a < b && ringStart + i * size < b; ++i) {
                const quint64 recStart = ringStart + i * size;
                if (!ring.holds(int(i)))
                    continue;  // already zero
                // The whole record is rendered, then only its overlap is copied: with 16-byte
                // records and a request beginning 5 bytes into one, the copy starts at record + 5.
                ring.writeRecord(int(i), record);
                const quint64 x = qMax(recStart, a);
                const quint64 y = qMin(recStart + size, b);
                std::memcpy(out + (x - address), record + (x - recStart), size_t(y - x));
            }
        }
    }
}

int PanelMemory::advanceArchives(int records)
{
    int added = 0;
    if (records <= 0)
        return 0;
    for (int c = 0; c < kCells; ++c) {
        if (U32At(m_meterList, c * kCellSize) == 0)
            continue;  // the panel polls nobody in an empty cell
        for (int kind = 1; kind <= kArchiveKinds; ++kind) {
            ArchiveRing &ring = m_rings[c][kind - 1];
            if (ring.capacity() <= 0)
                continue;
            ring.append(records);
            ring.writeDescriptor(descriptor(c, kind));
            // Counted per ring, so a meter with three rings that have capacity adds 6 when records
            // is 2.
            added += records;
        }
    }
    return added;
}

void PanelMemory::write(quint32 address, QByteArrayView data, MemoryObserver *observer)
{
    // The settings copy starts at offset 4 at the earliest, keeping the serial, and stops at the
    // current block length, so bytes past 130 on a short block are dropped.
    const quint64 end = quint64(address) + quint64(data.size());
    // Settings block; the serial number (bytes 0..3) is the device's own and stays.
    for (quint64 a = qMax<quint64>(address, 4); a < qMin<quint64>(end, quint64(m_settings.size())); ++a)
        m_settings[qsizetype(a)] = data[qsizetype(a - address)];
    // Meter list.
    const quint64 listFrom = qMax<quint64>(address, kMeterListBase);
    const quint64 listTo = qMin<quint64>(end, kMeterListBase + kMeterListSize);
    if (listFrom < listTo) {
        // After copying, only the touched cells are resynchronised: a write to 0x1080..0x10FF
        // resyncs cell 1 alone.
        std::memcpy(m_meterList.data() + (listFrom - kMeterListBase), data.data() + (listFrom - address),
                    size_t(listTo - listFrom));
        syncRingsWithList(int((listFrom - kMeterListBase) / kCellSize), int((listTo - 1 - kMeterListBase) / kCellSize));
    }
    // The observer hears of the write before any boot loader or command handling.
    if (observer)
        observer->onWritten(address, int(data.size()));
    // Writes in the boot loader range end here, so no command bytes are looked at. A program
    // command that yields a version switches the firmware, which also resizes the settings block.
    if (PanelBootLoader::Covers(address, int(data.size()))) {
        const PanelBootLoader::Command command = m_boot.write(address, data);
        if (command == PanelBootLoader::Program) {
            if (const std::optional<quint16> version = m_boot.program(m_firmware))
                setFirmware(*version);
        }
        if (command != PanelBootLoader::NoCommand && observer)
            observer->onBootCommand(command);
        return;
    }
    // Command bytes act on every write that covers them.
    for (quint32 cmd : {kCmdKey, kCmdReboot, kCmdClearBluetooth, kCmdRestartLora, kCmdRefreshNetwork}) {
        // Each command address inside the write runs with its own byte, in this list's order: a
        // 2-byte write at 0x800 presses a key and then reboots.
        if (cmd >= address && cmd < end)
            runCommand(cmd, quint8(data[qsizetype(cmd - address)]), observer);
    }
}

void PanelMemory::runCommand(quint32 address, quint8 value, MemoryObserver *observer)
{
    // A zero key byte is ignored; other codes go to the console, which ignores codes it does not
    // know.
    if (address == kCmdKey) {
        if (value == 0)
            return;
        m_console.press(value);
        if (observer)
            observer->onKeyPressed(value);
        return;
    }
    // The remaining commands act only on the value 1.
    if (value != 1)
        return;
    quint8 status = this->status();
    switch (address) {
    case kCmdReboot:
        m_console.reset();
        ++m_reboots;
        m_boot.restarted();
        break;
    case kCmdRestartLora:
        // The top two status bits hold the LoRa state; setting them to 2 keeps the low six bits.
        status = quint8((status & 0x3F) | (2 << 6));  // joining
        break;
    case kCmdRefreshNetwork: {
        if (((status >> 6) & 3) == 2)
            status = quint8((status & 0x3F) | (1 << 6));  // joined by now
        // Each refresh increments m_refreshes before forking, so successive refreshes draw
        // different offsets, and a given seed repeats the same sequence. The signal becomes the
        // base value plus -3..3.
        Random r = Random(m_seed).fork(0x2000 + quint64(++m_refreshes));
        PutU16(m_info, kInfoLoraSignal, quint16(qint16(m_baseSignal + r.range(-3, 3))));
        break;
    }
    default:
        break;
    }
    // The status byte is written back for every value-1 command, including those that leave it
    // unchanged.
    m_info[kInfoStatus] = char(status);
    if (observer)
        observer->onCommand(address, value);
}

void PanelMemory::syncRingsWithList(int firstCell, int lastCell)
{
    // A descriptor without its valid bit means the panel forgot that archive (a cleared
    // descriptor, or a new serial number written into the cell); the written zeros stay until
    // the meter's next record. Any other descriptor is the panel's own bookkeeping: it keeps
    // describing the ring as it is, whatever was written over it.
    for (int c = qMax(0, firstCell); c <= qMin(kCells - 1, lastCell); ++c) {
        for (int kind = 1; kind <= kArchiveKinds; ++kind) {
            ArchiveRing &ring = m_rings[c][kind - 1];
            // Bit 0x08 of the descriptor's first byte is the valid bit: for cell 2 and kind 3 that
            // is list byte 2 * 128 + 8 + 48 = 312.
            if (!(U8At(m_meterList, c * kCellSize + 8 + 24 * (kind - 1)) & 0x08))
                ring.clear();
            else
                ring.writeDescriptor(descriptor(c, kind));
        }
    }
}

} // namespace zef::sim
