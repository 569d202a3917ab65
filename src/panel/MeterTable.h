#pragma once
// The panel's list of meters: 14 cells of 128 bytes from panel address 0x1000, mirrored in
// FMeters. Each cell names a meter by its serial number and describes its five archive rings.

#include <QByteArrayView>
#include <QDateTime>
#include <QString>

#include <array>
#include <functional>

namespace zef {

constexpr int kMeterCells = 14;
constexpr int kCellSize = 128;
constexpr quint32 kMeterListAddress = 0x00001000;
constexpr int kMeterListBytes = kMeterCells * kCellSize;  // 1792
constexpr int kMeterListBlock = 512;
constexpr int kArchiveKinds = 5;
constexpr int kDescriptorSize = 24;

inline quint32 MeterCellAddress(int cell)
{
    return kMeterListAddress + static_cast<quint32>(kCellSize * cell);
}

// One archive ring as the panel describes it.
struct TArchiveDesc {
    quint8 Flags = 0;        // bit 3: the descriptor is valid
    quint16 FirstIndex = 0;
    QDateTime FirstTime;     // null when the bytes do not form a date-time
    QDateTime LastTime;
    quint16 LastIndex = 0;
    quint16 Count = 0;       // records in the ring
    quint16 Capacity = 0;

    bool isValid() const { return Flags & 0x08; }
};

// Records in a ring from its first and last index and its capacity. A ring that has wrapped
// has its last index below its first; a full ring counts its capacity. A ring without room
// holds nothing.
quint16 ArchiveRecordCount(quint16 firstIndex, quint16 lastIndex, quint16 capacity);

struct TMeterEntry {
    quint8 Cell = 0;
    quint32 Serial = 0;       // 0: empty cell
    quint8 Modification = 0;
    quint8 System = 0;        // heating system 0..15
    std::array<TArchiveDesc, kArchiveKinds> Archives;  // kinds 1..5 at 0..4
    quint8 Status = 0;        // 0 or 1, shown by the row colour
    quint8 Model = 0;         // 0..7
    quint16 Version = 0;
    quint8 YkFamily = 0;      // 1 for models 4 and 5
    QString ModelCode;        // read from the meter itself by the meter console

    TArchiveDesc &archive(int kind) { return Archives.at(kind - 1); }
    const TArchiveDesc &archive(int kind) const { return Archives.at(kind - 1); }
    bool isEmpty() const { return Serial == 0; }
    // Software version as shown: low byte, ".", high byte, two hex digits each.
    QString versionText() const;
};

// Six BCD bytes of a descriptor time (day, month, year, hour, minute, second) as a date-time;
// null when they are not a valid one. Years are taken from 2000 on.
QDateTime DescriptorDateTime(QByteArrayView sixBytes);

class MeterTable {
public:
    MeterTable();

    TMeterEntry &operator[](int cell) { return m_entries.at(cell); }
    const TMeterEntry &operator[](int cell) const { return m_entries.at(cell); }
    const std::array<TMeterEntry, kMeterCells> &entries() const { return m_entries; }

    // Decodes the cells of an accepted read answer that starts at a cell boundary, the first
    // of them being firstCell. The answer's byte count decides how many cells it holds
    // (rounded to the nearest cell); cells beyond the table or the answer are ignored.
    // Archive date-times are filled only when fillTimes is set. Returns the cells decoded;
    // onCell is called after each.
    int decodeBlock(QByteArrayView answer, int firstCell, bool fillTimes,
                    const std::function<void(int cell)> &onCell = {});

    // FSelectedCell: the meter a screen works on.
    int selectedCell = 0;

private:
    std::array<TMeterEntry, kMeterCells> m_entries;
};

} // namespace zef
