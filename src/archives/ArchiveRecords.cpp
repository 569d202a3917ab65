/*
 * Works out where each archive record lies in the panel's memory and decodes record bytes,
 * descriptors and meter answers. StoreRecord and RecordRowKey build a "data.d" row and its key
 * from the same decoding, so a record read again matches the row it was stored as. StoredRowKey
 * builds the same key from a stored row's fields. It also maps event codes to names and builds
 * meter request frames.
 */
#include "archives/ArchiveRecords.h"

#include "archives/ArchiveStore.h"
#include "link/Bytes.h"
#include "link/Frames.h"
#include "store/StoreDateTime.h"
#include "store/TStoreTable.h"
#include "store/TableFormat.h"

#include <cmath>
#include <cstring>

namespace zef {

namespace {

constexpr int kFirstBlock[kArchiveKindCount] = {0, 36, 49, 52, 55};

// Event names by number; numbers not listed have none.
struct EventNameEntry
{
    int number;
    const char16_t *name;
};

constexpr EventNameEntry kEventNames[] = {
    {51, u"t4 > максимума"},
    {52, u"t4 < минимума"},
    {54, u"Gv4 > максимума"},
    {55, u"Gv3 > максимума"},
    {56, u"Режим \"ОсновнойЗима\""},
    {57, u"Режим \"Лето 1\""},
    {58, u"Режим \"Лето 2\""},
    {59, u"Режим \"Лето 3\""},
    {60, u"Режим \"Нет потока\""},
    {61, u"Режим \"Останов интеграторов\""},
    {64, u"U канала G2 > допустимого максимума"},
    {65, u"I кат. G2 > допустимого максимума"},
    {66, u"I кат. G2 < допустимого минимума"},
    {67, u"U канала G1 > допустимого максимума"},
    {68, u"I кат. G1 > допустимого максимума"},
    {69, u"I кат. G1 < допустимого минимума"},
    {70, u"G2 > 1.04 * G1"},
    {71, u"t3тил > максимума"},
    {73, u"t3тил < минимума"},
    {74, u"t2тил > максимума"},
    {76, u"t2тил < минимума"},
    {77, u"ta > максимума"},
    {78, u"ta < минимума"},
    {79, u"t3 > максимума"},
    {81, u"t3 < минимума"},
    {82, u"G2 > максимума M3/ч"},
    {84, u"G2 < минимума %G"},
    {85, u"G1 > максимума M3/ч"},
    {87, u"G1 < минимума %G"},
    {88, u"t2 > максимума"},
    {90, u"t2 < минимума"},
    {91, u"t1 > максимума"},
    {93, u"t1 < минимума"},
    {94, u"t1-t2 > максимума"},
    {96, u"t1-t2 < минимума"},
    {97, u"P3 < минимума"},
    {98, u"RESET или WATCHDOG"},
    {99, u"Изменение даты или времени"},
    {100, u"P3 > максимума"},
    {101, u"P2 < минимума"},
    {102, u"Обнуление интеграторов за час"},
    {103, u"Колич.ошибок за сутки > максимума"},
    {104, u"P2 > максимума"},
    {105, u"P1 < минимума"},
    {106, u"W < 0"},
    {108, u"P1 > максимума"},
    {114, u"Ошибка обмена с ТИЛ"},
    {115, u"Неиспр. в цепи датчика P3 ТИЛ"},
    {116, u"Неиспр. в цепи датчика P2 ТИЛ"},
    {117, u"Неиспр. в цепи датчика P2 RO-5"},
    {118, u"Неиспр. в цепи датчика P1 RO-5"},
    {119, u"Неиспр. в цепи термопреобр. ТИЛ"},
    {120, u"Неиспр. в цепи термопреобр. RO-5"},
    {121, u"Останов счета"},
    {122, u"Сбой питания"},
    {124, u"Ошибка чтения из RTC"},
    {125, u"Ошибка записи в RTC"},
    {126, u"Ошибка чтения из EEPROM"},
    {127, u"Ошибка записи в EEPROM"},
};

} // namespace

int ArchiveFirstBlock(int kind)
{
    // The table is indexed by kind − 1; a kind outside 1..5 gives block 0.
    return IsArchiveKind(kind) ? kFirstBlock[kind - 1] : 0;
}

quint32 ArchiveRecordAddress(int cell, int kind, quint32 index)
{
    // Example: cell 1, kind 2 (block 36), index 3 gives (64 + 36) × 4096 + 0x2000 + 3 × 64 =
    // 417984. Cell 13 with block 55 stays far below the quint32 limit.
    return quint32(kCellBlocks * cell + ArchiveFirstBlock(kind)) * kBlockSize + kArchiveAreaOffset
        + index * quint32(ArchiveRecordSize(kind));
}

int RecordsPerPage(int kind)
{
    const int size = ArchiveRecordSize(kind);
    // An unknown kind has size 0 and gives 0 records, which avoids dividing by zero.
    return size ? kArchivePageSize / size : 0;
}

double DecodeRecordTimeMs(QByteArrayView bytes, int currentYear)
{
    const double ms = ParseStoreDateTimeText(BcdDateTimeText(bytes), currentYear);
    // A parse result of exactly 0 is turned into kZeroDateTimeMs.
    return ms == 0.0 ? kZeroDateTimeMs : ms;
}

QDateTime DecodeRecordTime(QByteArrayView bytes, int currentYear)
{
    return StoreMsToDateTime(DecodeRecordTimeMs(bytes, currentYear));
}

quint16 RecordFlags(QByteArrayView record)
{
    // Example: byte 0 = 0x12 and byte 4 = 0x03 give 0x0312.
    return quint16(U8At(record, 0) | (U8At(record, 4) << 8));
}

double RecordValue(QByteArrayView record, int i)
{
    const float value = F32At(record, 8 + 4 * i);
    // A NaN becomes 0 because a NaN never compares equal, even to itself, so a key holding one
    // would never match its stored row.
    return std::isnan(value) ? 0.0 : double(value);
}

void StoreRecord(TStoreTable &dataTable, quint32 serial, int kind, QByteArrayView record, int currentYear)
{
    dataTable.Append();
    dataTable.SetInteger(DataVd5, qint32(serial));
    dataTable.SetInteger(DataNarch, kind);
    // A record shorter than 8 bytes has no time bytes to slice, so an empty view is decoded
    // instead.
    dataTable.SetDateTimeMs(DataDate, DecodeRecordTimeMs(record.size() >= 8 ? RecordTimeBytes(record)
                                                                              : QByteArrayView(),
                                                         currentYear));
    dataTable.SetInteger(DataFlags, RecordFlags(record));
    // Only the reading kinds carry D1..D14. An event record sets just the meter, kind, date and
    // flags.
    if (kind >= ArchHourly && kind <= ArchYearly) {
        for (int i = 0; i < kValueCount; ++i)
            dataTable.SetFloat(DataD1 + i, RecordValue(record, i));
    }
    dataTable.Post();
}

size_t qHash(const ArchiveRowKey &key, size_t seed) noexcept
{
    // Equal values hash alike: -0 is hashed as 0 (no stored value is a NaN).
    const auto bits = [](double d) {
        quint64 b = 0;
        // A -0 compares equal to 0, so it is made +0 before its bits are taken, because
        // ArchiveRowKey::operator== treats the two as equal.
        d = d == 0.0 ? 0.0 : d;
        std::memcpy(&b, &d, sizeof b);
        return b;
    };
    // The flags are multiplied before mixing so that they do not cancel against bits of the date.
    // Each value is then folded in turn, which makes the hash depend on value order as well as on
    // the values.
    quint64 h = quint64(seed) ^ bits(key.dateMs) ^ (quint64(key.flags) * 0x9E3779B97F4A7C15ull);
    for (double v : key.values)
        h = (h ^ bits(v)) * 0x100000001B3ull;
    return size_t(h ^ (h >> 29));
}

ArchiveRowKey RecordRowKey(int kind, QByteArrayView record, int currentYear)
{
    ArchiveRowKey key;
    // This must decode exactly as StoreRecord does. Otherwise a record already in "data.d" would
    // not be recognised and would be stored twice.
    key.dateMs = DecodeRecordTimeMs(record.size() >= 8 ? RecordTimeBytes(record) : QByteArrayView(), currentYear);
    key.flags = RecordFlags(record);
    if (kind >= ArchHourly && kind <= ArchYearly) {
        for (int i = 0; i < kValueCount; ++i)
            key.values[size_t(i)] = RecordValue(record, i);
    }
    return key;
}

ArchiveRowKey StoredRowKey(const FieldSpan *fields)
{
    ArchiveRowKey key;
    key.dateMs = SpanToDateTimeMs('t', fields[DataDate]);
    key.flags = SpanToInteger('i', fields[DataFlags]);
    // Field types are read as 't', 'i' and 'f', matching DataTableFields. All fourteen values are
    // read whatever the kind.
    for (int i = 0; i < kValueCount; ++i)
        key.values[size_t(i)] = SpanToDouble('f', fields[DataD1 + i]);
    return key;
}

namespace {

// A descriptor time stamp (three date bytes, three time bytes) as a date-time; the zero
// date-time when the bytes are not a valid date and time.
QDateTime DescriptorTime(QByteArrayView six, int currentYear)
{
    // Descriptor time stamps lack the unused fourth byte of a record's date-time. A zero byte is
    // inserted between date and time so that the seven-byte decoder can be reused.
    QByteArray seven;
    seven.append(six.first(3).toByteArray());
    seven.append('\0');
    seven.append(six.sliced(3, 3).toByteArray());
    return DecodeRecordTime(seven, currentYear);
}

} // namespace

bool RefreshEntryFromCell(QByteArrayView cell, TMeterEntry &e, int currentYear)
{
    if (cell.size() < kCellSize)
        return false;
    // The serial is set before it is checked, so a cell naming no meter still leaves serial 0 in
    // the entry.
    e.Serial = U32At(cell, 0);
    if (e.Serial == 0)
        return false;
    e.Modification = U8At(cell, 4);
    e.System = U8At(cell, 5) & 0x0F;
    for (int k = 1; k <= kArchiveKinds; ++k) {
        // Descriptors follow byte 8, one per kind. Within each: index first at 2, last at 4, first
        // time at 6..11, last time at 12..17, capacity at 18.
        const QByteArrayView d = cell.sliced(8 + kDescriptorSize * (k - 1), kDescriptorSize);
        TArchiveDesc &a = e.archive(k);
        a.Flags = U8At(d, 0);
        // For an invalid descriptor only Flags and Count change; the indexes, times and capacity
        // keep their earlier values.
        if (!a.isValid()) {
            a.Count = 0;
            continue;
        }
        a.FirstIndex = U16At(d, 2);
        a.LastIndex = U16At(d, 4);
        a.Capacity = U16At(d, 18);
        a.FirstTime = DescriptorTime(d.sliced(6, 6), currentYear);
        a.LastTime = DescriptorTime(d.sliced(12, 6), currentYear);
        a.Count = ArchiveRecordCount(a.FirstIndex, a.LastIndex, a.Capacity);
    }
    return true;
}

QString EventName(int number)
{
    // This is a linear search over the table; a number not listed gives an empty name.
    for (const EventNameEntry &e : kEventNames) {
        if (e.number == number)
            return QString::fromUtf16(e.name);
    }
    return {};
}

QString EventText(quint8 code)
{
    // Example: code 0xD1 has bit 7 set and number 0x51 = 81, giving "Начало: t3 < минимума".
    return ((code & 0x80) ? QStringLiteral("Начало: ") : QStringLiteral("Конец: ")) + EventName(code & 0x7F);
}

QByteArray MeterArchiveHeaderRequest(quint32 serial, int kind, bool newerForm)
{
    // The meter numbers kinds from 0, so kind 1 is sent as 0.
    QByteArray params(1, char(kind - 1));
    return MeterRequest(serial, newerForm ? MeterArchiveHeaderNew : MeterArchiveHeaderOld, params);
}

QByteArray MeterArchiveRecordRequest(quint32 serial, int kind, quint16 index, bool olderMeter)
{
    QByteArray params;
    params.append(char(kind - 1));
    // The ring index is sent low byte first; for example, 300 (0x012C) goes as 0x2C, 0x01.
    params.append(char(index & 0xFF));
    params.append(char(index >> 8));
    return MeterRequest(serial, olderMeter ? MeterRecordOld : MeterRecordNew, params);
}

bool ParseMeterArchiveHeader(QByteArrayView answer, bool newerForm, MeterArchiveHeader *header,
                             int currentYear)
{
    if (answer.size() < kMeterArchiveHeaderSize)
        return false;
    if (newerForm && U8At(answer, 4) != MeterArchiveHeaderNew)
        return false;
    MeterArchiveHeader h;
    h.present = U8At(answer, 5) != 0;
    h.firstIndex = U16At(answer, 6);
    h.firstTime = DecodeRecordTime(answer.sliced(9, 7), currentYear);
    h.lastIndex = U16At(answer, 16);
    h.lastTime = DecodeRecordTime(answer.sliced(19, 7), currentYear);
    h.capacity = U16At(answer, 26);
    // The header pointer may be null when only the check is wanted.
    if (header)
        *header = h;
    return true;
}

QByteArray MeterAnswerRecord(QByteArrayView answer, int kind)
{
    const int size = ArchiveRecordSize(kind);
    const quint8 echo = U8At(answer, 4);
    // A full answer holds 5 + size bytes, which is 69 for readings and 13 for events.
    if (size == 0 || (echo != MeterRecordOld && echo != MeterRecordNew) || answer.size() < 5 + size)
        return {};
    return answer.sliced(5, size).toByteArray();
}

} // namespace zef
