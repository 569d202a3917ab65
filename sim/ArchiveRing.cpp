/*
 * Builds the panel's picture of one meter's archive ring from a fill and a clock, then turns ring
 * indices into sequence numbers, time stamps and record bytes. The constructor fixes the newest
 * sequence number from the panel time. Every later question runs index → age (counted back from
 * lastIndex) → sequence → period → MakeReadingRecord or MakeEventRecord, so record bytes are made
 * on demand and never stored. append, reshaped and clear change only the counters and positions;
 * record contents follow from the sequence alone.
 */
#include "sim/ArchiveRing.h"

#include "link/Frames.h"
#include "sim/Random.h"

#include <cstring>

namespace zef::sim {

namespace {

// Events sit 7 h apart nominally; eventTime pulls each one back by up to half of that.
constexpr qint64 kEventSpacingSecs = 7 * 3600;
// Sequence numbers of every kind count from this instant; a period's end is n periods after it.
const QDateTime kEpoch(QDate(2000, 1, 1), QTime(0, 0), Qt::UTC);

// Rounds toward minus infinity for positive b, so times before the epoch fall into negative
// sequences: FloorDiv(-1, 3600) = -((1 + 3599) / 3600) = -1, not 0.
qint64 FloorDiv(qint64 a, qint64 b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// Descriptor stamp order: six BCD bytes for day, month, two-digit year, hour, minute and second,
// with no gaps.
void PutStamp(char *out, const RecordStamp &s)
{
    out[0] = char(ToBcd(s.date.day()));
    out[1] = char(ToBcd(s.date.month()));
    out[2] = char(ToBcd(s.date.year() % 100));
    out[3] = char(ToBcd(s.hour));
    out[4] = char(ToBcd(s.minute));
    out[5] = char(ToBcd(s.second));
}

} // namespace

// The count is clamped to 0..capacity and first is reduced modulo the capacity; a zero capacity
// gives first 0.
ArchiveRing::ArchiveRing(int kind, const ArchiveFill &fill, const QDateTime &clock, const MeterProfile &meter,
                         quint64 seed)
    : m_kind(kind),
      m_capacity(fill.capacity),
      m_count(qBound(0, fill.count, fill.capacity)),
      m_first(fill.capacity > 0 ? fill.first % fill.capacity : 0),
      m_meter(meter),
      m_seed(seed)
{
    // The panel's wall-clock date and time are reread as UTC, so period arithmetic sees no zone or
    // daylight-saving shifts.
    const QDateTime now(clock.date(), clock.time(), Qt::UTC);
    const QDate d = now.date();
    // The newest record is the last period completed before the panel time.
    switch (kind) {
    case Hourly:
        // Example: a panel time of 2000-01-01 05:30 gives 19800 / 3600 = 5, the hour that ended at
        // 05:00.
        m_newest = FloorDiv(kEpoch.secsTo(now), 3600);
        break;
    case Daily:
        // Sequence n ends at midnight starting day n; on 2000-01-02 the newest (1) covers 1
        // January.
        m_newest = kEpoch.date().daysTo(d);
        break;
    case Monthly:
        // March 2000 gives 2, whose record ends on 1 March and covers February.
        m_newest = qint64(d.year() - 2000) * 12 + d.month() - 1;
        break;
    case Yearly:
        m_newest = d.year() - 2000;
        break;
    case Events: {
        // Events are irregular; the newest lies an hour or more before the panel time.
        const QDateTime limit = now.addSecs(-3600);
        // FloorDiv finds the last nominal slot at or before the limit. Jitter only moves events
        // earlier, so the next slot may already lie before the limit. One step is enough because
        // the slot after it is still more than 3.5 h past the limit.
        m_newest = FloorDiv(kEpoch.secsTo(limit), kEventSpacingSecs);
        if (eventTime(m_newest + 1) <= limit)
            ++m_newest;
        break;
    }
    default:
        break;
    }
}

int ArchiveRing::lastIndex() const
{
    // An empty ring answers m_first, which clear() sets to 0, so the next append starts there.
    if (m_capacity <= 0 || m_count == 0)
        return m_first;
    // Example: capacity 10, first 8, count 4 gives (8 + 4 - 1) % 10 = 1.
    return (m_first + m_count - 1) % m_capacity;
}

int ArchiveRing::indexOfAge(int age) const
{
    if (m_capacity <= 0)
        return 0;
    // Double modulo keeps negative differences in range: last 1, age 3 gives (-2 % 10 + 10) % 10 =
    // 8.
    return ((lastIndex() - age) % m_capacity + m_capacity) % m_capacity;
}

bool ArchiveRing::holds(int index) const
{
    if (m_capacity <= 0 || m_count == 0 || index < 0 || index >= m_capacity)
        return false;
    // With capacity 10, first 8 and count 4 (indices 8, 9, 0, 1), index 5 has age 6 ≥ 4, so it is
    // free.
    const int age = ((lastIndex() - index) % m_capacity + m_capacity) % m_capacity;
    return age < m_count;
}

QDateTime ArchiveRing::periodEnd(qint64 sequence) const
{
    switch (m_kind) {
    case Hourly:
        // The record of sequence n covers [periodEnd(n-1), periodEnd(n)).
        return kEpoch.addSecs(sequence * 3600);
    case Daily:
        return kEpoch.addDays(sequence);
    case Monthly:
        return kEpoch.addMonths(int(sequence));
    case Yearly:
        return kEpoch.addYears(int(sequence));
    default:
        return kEpoch;
    }
}

QDateTime ArchiveRing::eventTime(qint64 sequence) const
{
    // Irregular but ordered: each event lies up to 3.5 h before its nominal place.
    const qint64 jitter =
        qint64(Random(m_seed ^ quint64(sequence) * 0x9E37ull).range(0, kEventSpacingSecs / 2));
    return kEpoch.addSecs(kEventSpacingSecs * sequence - jitter);
}

RecordStamp ArchiveRing::stampOf(qint64 sequence) const
{
    RecordStamp s;
    if (m_kind == Hourly || m_kind == Events) {
        const QDateTime t = m_kind == Events ? eventTime(sequence) : periodEnd(sequence);
        s.date = t.date();
        s.hour = t.time().hour();
        s.minute = t.time().minute();
        s.second = t.time().second();
    } else {
        // A period that ended at midnight is stamped with the end of its last day.
        s.date = periodEnd(sequence).date().addDays(-1);
        s.hour = 24;
    }
    return s;
}

RecordStamp ArchiveRing::stampOfAge(int age) const { return stampOf(sequenceOfAge(age)); }

void ArchiveRing::writeRecord(int index, char *out) const
{
    const int size = recordSize();
    // Zeroing first means an index the ring does not hold reads as all zeros.
    std::memset(out, 0, size_t(size));
    if (!holds(index))
        return;
    const int age = ((lastIndex() - index) % m_capacity + m_capacity) % m_capacity;
    const qint64 sequence = sequenceOfAge(age);
    if (m_kind == Events) {
        MakeEventRecord(m_meter, sequence, stampOf(sequence), out);
        return;
    }
    // The kind in the high bits keeps hourly and daily records of equal sequence from sharing flag
    // draws.
    MakeReadingRecord(m_meter, m_kind, periodEnd(sequence - 1), periodEnd(sequence), stampOf(sequence),
                      (quint64(m_kind) << 48) ^ quint64(sequence), out);
}

void ArchiveRing::writeDescriptor(char *out) const
{
    // The capacity is set even for an empty ring; everything else then stays zero, including the
    // presence bit.
    std::memset(out, 0, 24);
    out[18] = char(m_capacity & 0xFF);
    out[19] = char((m_capacity >> 8) & 0xFF);
    if (m_count == 0)
        return;
    out[0] = char(0x08 | m_commandBits);  // the archive exists
    out[2] = char(m_first & 0xFF);
    out[3] = char((m_first >> 8) & 0xFF);
    out[4] = char(lastIndex() & 0xFF);
    out[5] = char((lastIndex() >> 8) & 0xFF);
    PutStamp(out + 6, stampOfAge(m_count - 1));
    PutStamp(out + 12, stampOfAge(0));
}

void ArchiveRing::append(int records)
{
    if (m_capacity <= 0 || records <= 0)
        return;
    // The sequence advances by every appended record, even past the capacity.
    m_newest += records;
    const qint64 total = qint64(m_count) + records;
    if (total <= m_capacity) {
        m_count = int(total);
        return;
    }
    // The oldest records make room: the ring moves on by what did not fit.
    m_first = int((m_first + (total - m_capacity)) % m_capacity);
    m_count = m_capacity;
}

ArchiveRing ArchiveRing::reshaped(int capacity, int lastIndex) const
{
    // The copy keeps the newest sequence, kind, meter and seed, so each age reads the same bytes;
    // only the positions move.
    ArchiveRing ring = *this;
    ring.m_capacity = qMax(capacity, 0);
    ring.m_count = qMin(m_count, ring.m_capacity);
    if (ring.m_capacity > 0) {
        // Capacity 8, lastIndex 3, count 5 gives first (3 - 5 + 1) mod 8 = 7, holding 7, 0, 1, 2,
        // 3.
        const int last = lastIndex % ring.m_capacity;
        ring.m_first = ((last - ring.m_count + 1) % ring.m_capacity + ring.m_capacity) % ring.m_capacity;
    } else {
        ring.m_first = 0;
    }
    return ring;
}

void ArchiveRing::clear()
{
    // m_newest is kept, so later appends continue the old sequence.
    m_count = 0;
    m_first = 0;
}

} // namespace zef::sim
