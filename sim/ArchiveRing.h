#pragma once
// One archive ring of one meter as the panel keeps it: capacity, how many records it holds,
// where the oldest lies, and the records themselves. The meter-list descriptor and the
// archive memory (records at 0x2000 + ...) are both made from it, so they always agree.
//
// Every record has a sequence number that fixes its period (hourly: hours since 1.1.2000,
// daily: days, monthly: months, yearly: years; events: a few hours apart) and thereby its
// time stamp and contents. The ring holds the `count` records up to the newest one; age 0 is
// the newest, age count-1 the oldest. The newest lies at ring index `lastIndex()`, a record
// of age a at (lastIndex - a) mod capacity. Appending a record takes the next sequence
// number; a full ring then drops its oldest.

#include "sim/ArchiveContent.h"
#include "sim/Scenario.h"

#include <QDateTime>

namespace zef::sim {

class ArchiveRing {
public:
    ArchiveRing() = default;
    // `clock` is the panel's time: the newest record is the last one completed before it.
    ArchiveRing(int kind, const ArchiveFill &fill, const QDateTime &clock, const MeterProfile &meter, quint64 seed);

    int kind() const { return m_kind; }
    int capacity() const { return m_capacity; }
    int count() const { return m_count; }
    int firstIndex() const { return m_first; }
    int lastIndex() const;
    bool isEmpty() const { return m_count == 0; }
    int recordSize() const { return ArchiveRecordSize(m_kind); }

    // Ring index of the record of the given age, and the age's stamp.
    int indexOfAge(int age) const;
    RecordStamp stampOfAge(int age) const;
    // The ring holds a record at this index.
    bool holds(int index) const;
    // The record bytes at a ring index (recordSize() bytes; zeros where no record is held).
    void writeRecord(int index, char *out) const;

    // The 24-byte descriptor of the meter-list cell.
    void writeDescriptor(char *out) const;
    // Bits 0..1 of a valid descriptor's flags: which form of the archive commands the meter
    // answers, as the panel may know it (0 unknown, 1 older, 2 newer).
    void setCommandBits(quint8 bits) { m_commandBits = quint8(bits & 0x03); }

    // The meter completed `records` more periods (or raised more events): their records
    // are written after the newest, overwriting the oldest of a full ring.
    void append(int records = 1);
    // The same records in a ring of another size whose newest record lies at ring index
    // `lastIndex` (modulo the capacity): as many of the newest as it holds.
    ArchiveRing reshaped(int capacity, int lastIndex) const;
    // The panel forgot the ring (its descriptor was cleared). Later records start again at
    // ring index 0 and go on from the newest the ring had.
    void clear();

private:
    qint64 sequenceOfAge(int age) const { return m_newest - age; }
    QDateTime periodEnd(qint64 sequence) const;  // kinds 1..4
    QDateTime eventTime(qint64 sequence) const;  // kind 5
    RecordStamp stampOf(qint64 sequence) const;

    int m_kind = 0;
    int m_capacity = 0;
    int m_count = 0;
    int m_first = 0;
    qint64 m_newest = 0;     // sequence number of the newest record (also when empty)
    MeterProfile m_meter;
    quint64 m_seed = 0;      // event spacing
    quint8 m_commandBits = 0;
};

} // namespace zef::sim
