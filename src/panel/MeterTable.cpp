/*
 * Decodes the panel's 128-byte meter cells into the TMeterEntry array and derives display values:
 * record counts from ring indexes, date-times from BCD descriptor bytes, and the version text.
 * decodeBlock is the entry point and is fed one accepted answer at a time; the free helpers are
 * plain functions used by it and by the views.
 */
#include "panel/MeterTable.h"

#include "link/Bytes.h"
#include "link/Frames.h"

#include <QDate>
#include <QTime>
#include <cmath>

namespace zef {

quint16 ArchiveRecordCount(quint16 firstIndex, quint16 lastIndex, quint16 capacity)
{
    if (capacity == 0)
        return 0;
    int count;
    // Wrapped ring: first 90, last 9 and capacity 100 give 100 + 9 - 90 + 1 = 20.
    if (lastIndex < firstIndex)
        count = capacity + lastIndex - firstIndex + 1;
    else
        count = (lastIndex - firstIndex + 1) % capacity;
    if (count == 0)
        count = capacity;
    // A first index past the ring (a damaged descriptor) would give a negative count shown
    // as some 65000 records; such a ring holds nothing that can be read.
    if (count < 0)
        count = 0;
    return static_cast<quint16>(count);
}

QString TMeterEntry::versionText() const
{
    auto hex2 = [](int b) { return QStringLiteral("%1").arg(b, 2, 16, QLatin1Char('0')).toUpper(); };
    // Version 0x0102 shows as "02.01".
    return hex2(Version & 0xFF) + u'.' + hex2(Version >> 8);
}

QDateTime DescriptorDateTime(QByteArrayView six)
{
    if (six.size() < 6)
        return {};
    // Arranged as the seven-byte BCD date-time: date, one unused byte, time.
    QByteArray bcd;
    bcd.append(six.first(3).toByteArray());
    bcd.append('\0');
    bcd.append(six.sliced(3, 3).toByteArray());
    const QString text = BcdDateTimeText(bcd);
    if (text == kInvalidBcdDateTimeText)
        return {};
    // "dd.mm.yy hh:nn:ss"; digits that are not decimal (a raw 0x1A day) make no date-time.
    bool ok[6];
    const int day = text.mid(0, 2).toInt(&ok[0]);
    const int month = text.mid(3, 2).toInt(&ok[1]);
    const int year = text.mid(6, 2).toInt(&ok[2]);
    const int hour = text.mid(9, 2).toInt(&ok[3]);
    const int minute = text.mid(12, 2).toInt(&ok[4]);
    const int second = text.mid(15, 2).toInt(&ok[5]);
    for (bool b : ok)
        if (!b)
            return {};
    // yy maps to 2000 + yy; month 13, or day 31 of a 30-day month, makes an invalid date and so a
    // null result.
    const QDate date(2000 + year, month, day);
    const QTime time(hour, minute, second);
    if (!date.isValid() || !time.isValid())
        return {};
    return QDateTime(date, time);
}

MeterTable::MeterTable()
{
    // Cells are numbered before any read, so an unread table still shows 0..13.
    for (int cell = 0; cell < kMeterCells; ++cell)
        m_entries[cell].Cell = static_cast<quint8>(cell);
}

int MeterTable::decodeBlock(QByteArrayView answer, int firstCell, bool fillTimes,
                            const std::function<void(int)> &onCell)
{
    // The byte count sits at offset 2 of the answer, and the cell data start at offset 4.
    const int byteCount = U16At(answer, 2);
    // 512 bytes give 4 cells and 256 give 2; 200 would round to 2.
    const int cells = static_cast<int>(std::lround(byteCount / double(kCellSize)));
    int decoded = 0;
    for (int k = 0; k < cells; ++k) {
        const int c = firstCell + k;
        const qsizetype at = 4 + qsizetype(kCellSize) * k;
        if (c < 0 || c >= kMeterCells || !HasBytes(answer, at, kCellSize))
            break;
        const QByteArrayView cell = answer.sliced(at, kCellSize);
        TMeterEntry &e = m_entries[c];
        e.Cell = static_cast<quint8>(c);
        e.Serial = U32At(cell, 0);
        // An empty cell updates only its serial, and its other fields keep what an earlier read
        // left.
        if (e.Serial != 0) {
            const quint8 kindByte = U8At(cell, 5);
            e.Modification = U8At(cell, 4);
            // Byte 5 packs the system in bits 0..3, the status in bit 4 and the model in bits
            // 5..7.
            e.System = kindByte & 0x0F;
            e.Status = (kindByte >> 4) & 1;
            e.Model = kindByte >> 5;
            e.YkFamily = (e.Model == 4 || e.Model == 5) ? 1 : 0;
            e.Version = U16At(cell, 6);
            for (int i = 0; i < kArchiveKinds; ++i) {
                const QByteArrayView d = cell.sliced(8 + kDescriptorSize * i, kDescriptorSize);
                TArchiveDesc &a = e.Archives[i];
                a.Flags = U8At(d, 0);
                // An invalid descriptor zeroes only Count; its indexes and times are left as they
                // were.
                if (!a.isValid()) {
                    a.Count = 0;
                    continue;
                }
                a.FirstIndex = U16At(d, 2);
                a.LastIndex = U16At(d, 4);
                a.Capacity = U16At(d, 18);
                // Without fillTimes the times from an earlier read stay in place.
                if (fillTimes) {
                    a.FirstTime = DescriptorDateTime(d.sliced(6, 6));
                    a.LastTime = DescriptorDateTime(d.sliced(12, 6));
                }
                a.Count = ArchiveRecordCount(a.FirstIndex, a.LastIndex, a.Capacity);
            }
        }
        ++decoded;
        if (onCell)
            onCell(c);
    }
    return decoded;
}

} // namespace zef
