#pragma once
// One archive ring of one meter as the panel keeps it: capacity, how many records it holds,
// where the oldest lies, and the time stamps of its records. The meter-list descriptor is
// made from it; the archive memory (records at 0x2000 + ...) is generated from the same
// numbering, so the descriptor and the records always agree.
//
// Records are numbered by age: age 0 is the newest, age count-1 the oldest. The newest lies
// at ring index `lastIndex()`, a record of age a at (lastIndex - a) mod capacity.

#include "sim/Scenario.h"

#include <QDate>
#include <QDateTime>

namespace zef::sim {

// A record's time stamp; hour 24 is the end of the day (daily, monthly and yearly records).
struct RecordStamp {
    QDate date;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

class ArchiveRing {
public:
    ArchiveRing() = default;
    // `clock` is the panel's time: the newest record is the last one completed before it.
    ArchiveRing(int kind, const ArchiveFill &fill, const QDateTime &clock, quint64 seed);

    int kind() const { return m_kind; }
    int capacity() const { return m_capacity; }
    int count() const { return m_count; }
    int firstIndex() const { return m_first; }
    int lastIndex() const;
    bool isEmpty() const { return m_count == 0; }

    // Ring index of the record of the given age, and the age's stamp.
    int indexOfAge(int age) const;
    RecordStamp stampOfAge(int age) const;

    // The 24-byte descriptor of the meter-list cell.
    void writeDescriptor(char *out) const;

    // The panel forgot the ring (its descriptor was cleared).
    void clear();

private:
    int m_kind = 0;
    int m_capacity = 0;
    int m_count = 0;
    int m_first = 0;
    QDateTime m_newest;      // stamp of the newest record (hour 24 kept as the next midnight)
    quint64 m_seed = 0;      // event spacing
};

} // namespace zef::sim
