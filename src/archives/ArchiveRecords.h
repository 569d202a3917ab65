#pragma once
// Archive records: where they lie in the panel's memory, their byte layout, the meter's
// archive header and record answers, the row of "data.d" made from a record, and the names of
// the events.
//
// Panel memory: each of the 14 meter cells owns 64 blocks of 4096 bytes; each archive kind is
// a ring of fixed-size records starting at a fixed block of the cell's region, 0x2000 bytes in.
// Reading record (kinds 1..4), 64 bytes: flags low byte, day, month, year (BCD), flags high
// byte, hour, minute, second (BCD; hour 0x24 is the end of the day), then D1..D14 as 32-bit
// floats. Event record (kind 5), 8 bytes: event code (bit 7 set: began), day, month, year,
// extra byte (flags high byte), hour, minute, second.

#include <QByteArray>
#include <QByteArrayView>
#include <QDate>
#include <QDateTime>
#include <QString>

#include "panel/MeterTable.h"  // kMeterCells

#include <array>

namespace zef {

class TStoreTable;
struct FieldSpan;

constexpr int kCellBlocks = 64;
constexpr int kBlockSize = 4096;
constexpr quint32 kArchiveAreaOffset = 0x2000;
constexpr int kArchivePageSize = 512;
constexpr int kReadingRecordSize = 64;
constexpr int kEventRecordSize = 8;

// First block of archive kind 1..5 inside a cell's region: 0, 36, 49, 52, 55.
int ArchiveFirstBlock(int kind);
// Panel byte address of ring record `index` of archive `kind` of meter cell `cell`:
// (64 × cell + first block) × 4096 + 0x2000 + index × record size.
quint32 ArchiveRecordAddress(int cell, int kind, quint32 index);
// Records in one 512-byte page: 8 readings or 64 events.
int RecordsPerPage(int kind);

// Seven BCD bytes (day, month, year, unused, hour, minute, second) to a wall-clock date-time;
// a two-digit year lies in the 100-year window starting 50 years before `currentYear`. Bytes
// that do not form a valid date and time give the zero date-time (30.12.1899 00:00:00).
QDateTime DecodeRecordTime(QByteArrayView bytes, int currentYear = QDate::currentDate().year());
// The same in store milliseconds.
double DecodeRecordTimeMs(QByteArrayView bytes, int currentYear = QDate::currentDate().year());
// The seven date-time bytes of a record (bytes 1..7).
inline QByteArrayView RecordTimeBytes(QByteArrayView record) { return record.sliced(1, 7); }
// Flags word of a record: byte 0 + 256 × byte 4.
quint16 RecordFlags(QByteArrayView record);
// Value i (0..13) of a reading record, a NaN read as 0 (infinities kept).
double RecordValue(QByteArrayView record, int i);

// Appends one row for the record to "data.d" and posts it; the caller flushes. `record` holds
// at least 8 bytes (64 for kinds 1..4; missing value bytes read as 0).
void StoreRecord(TStoreTable &dataTable, quint32 serial, int kind, QByteArrayView record,
                 int currentYear = QDate::currentDate().year());

// What makes two rows of "data.d" of one meter and kind the same record: the time stamp, the
// flags word and the fourteen values, compared as numbers (so 0 and -0 are the same value).
struct ArchiveRowKey
{
    double dateMs = 0.0;
    qint64 flags = 0;
    std::array<double, 14> values{};

    bool operator==(const ArchiveRowKey &other) const { return dateMs == other.dateMs && flags == other.flags && values == other.values; }
};
size_t qHash(const ArchiveRowKey &key, size_t seed = 0) noexcept;
// The key of the row StoreRecord makes from `record`.
ArchiveRowKey RecordRowKey(int kind, QByteArrayView record, int currentYear = QDate::currentDate().year());
// The key of a stored row from the data of its fields 0..DataD1 + 13 (TStoreTable::ScanRows).
ArchiveRowKey StoredRowKey(const FieldSpan *fields);

// The meter's cell of the panel's meter list (128 bytes), as a reading sees it: the entry's
// serial number, modification, heating system and the five archive descriptors (flags; for a
// descriptor with bit 3 also first and last index, capacity, time stamps and the count; without
// it the count is 0 and the rest stays). The model, status and version are not touched. False
// when the cell names no meter (serial 0: then only the serial is set) or is shorter than 128
// bytes (then nothing is).
bool RefreshEntryFromCell(QByteArrayView cell, TMeterEntry &entry, int currentYear = QDate::currentDate().year());

// Name of event number 0..127 (empty when it has none).
QString EventName(int number);
// "Начало: " (bit 7 of the code set) or "Конец: " followed by the name of event (code & 0x7F).
QString EventText(quint8 code);
// The events view keeps this many characters of the text.
constexpr int kEventTextWidth = 40;

// Meter archive commands.
enum MeterArchiveCommand : quint8 {
    MeterArchiveHeaderNew = 0x3B,  // ";"
    MeterArchiveHeaderOld = 0x33,  // "3"
    MeterRecordOld = 0x41,         // "A", meters that use the older header form
    MeterRecordNew = 0x44,         // "D", all other meters
};
// Header request: serial, command, archive kind − 1, eight zero bytes, check.
QByteArray MeterArchiveHeaderRequest(quint32 serial, int kind, bool newerForm);
// Record request: serial, command, kind − 1, ring index low and high byte, six zeros, check.
QByteArray MeterArchiveRecordRequest(quint32 serial, int kind, quint16 index, bool olderMeter);

// The meter's archive header answer (the same layout for both forms).
struct MeterArchiveHeader
{
    bool present = false;  // byte 5 not 0
    quint16 firstIndex = 0;
    QDateTime firstTime;   // DecodeRecordTime of bytes 9..15
    quint16 lastIndex = 0;
    QDateTime lastTime;    // DecodeRecordTime of bytes 19..25
    quint16 capacity = 0;
};
constexpr int kMeterArchiveHeaderSize = 28;
// Parses a header answer; false when it is shorter than 28 bytes or, for the newer form, its
// command echo is not 0x3B (the older form accepts any echo).
bool ParseMeterArchiveHeader(QByteArrayView answer, bool newerForm, MeterArchiveHeader *header,
                             int currentYear = QDate::currentDate().year());
// The record inside a record answer: bytes 5..68 (5..12 for events), or empty when the answer
// is too short or its echo is neither 0x41 nor 0x44.
QByteArray MeterAnswerRecord(QByteArrayView answer, int kind);

} // namespace zef
