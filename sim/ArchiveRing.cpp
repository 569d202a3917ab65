#include "sim/ArchiveRing.h"

#include "link/Bytes.h"
#include "link/Frames.h"
#include "sim/Random.h"

#include <cstring>

namespace zef::sim {

namespace {

constexpr qint64 kEventSpacingSecs = 7 * 3600;

QDateTime Floor(const QDateTime &t, int kind)
{
    const QDate d = t.date();
    switch (kind) {
    case Hourly:
        return QDateTime(d, QTime(t.time().hour(), 0), Qt::UTC);
    case Daily:
        return QDateTime(d, QTime(0, 0), Qt::UTC);
    case Monthly:
        return QDateTime(QDate(d.year(), d.month(), 1), QTime(0, 0), Qt::UTC);
    case Yearly:
        return QDateTime(QDate(d.year(), 1, 1), QTime(0, 0), Qt::UTC);
    default:
        return t;
    }
}

QDateTime StepBack(const QDateTime &t, int kind, int steps)
{
    switch (kind) {
    case Hourly:
        return t.addSecs(-3600ll * steps);
    case Daily:
        return t.addDays(-steps);
    case Monthly:
        return t.addMonths(-steps);
    case Yearly:
        return t.addYears(-steps);
    default:
        return t;
    }
}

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

ArchiveRing::ArchiveRing(int kind, const ArchiveFill &fill, const QDateTime &clock, quint64 seed)
    : m_kind(kind),
      m_capacity(fill.capacity),
      m_count(qBound(0, fill.count, fill.capacity)),
      m_first(fill.capacity > 0 ? fill.first % fill.capacity : 0),
      m_seed(seed)
{
    const QDateTime now(clock.date(), clock.time(), Qt::UTC);
    if (kind == Events)
        m_newest = now.addSecs(-3600 - qint64(Random(seed).range(0, 3 * 3600)));
    else
        m_newest = Floor(now, kind);  // the end of the last completed period
}

int ArchiveRing::lastIndex() const
{
    if (m_capacity <= 0 || m_count == 0)
        return m_first;
    return (m_first + m_count - 1) % m_capacity;
}

int ArchiveRing::indexOfAge(int age) const
{
    if (m_capacity <= 0)
        return 0;
    return ((lastIndex() - age) % m_capacity + m_capacity) % m_capacity;
}

RecordStamp ArchiveRing::stampOfAge(int age) const
{
    QDateTime t;
    if (m_kind == Events) {
        // Irregular but ordered: each event lies 0..3.5 h before its nominal place.
        const qint64 jitter = qint64(Random(m_seed ^ quint64(age) * 0x9E37ull).range(0, kEventSpacingSecs / 2));
        t = m_newest.addSecs(-kEventSpacingSecs * age - (age > 0 ? jitter : 0));
    } else {
        t = StepBack(m_newest, m_kind, age);
    }
    RecordStamp s;
    if (m_kind == Hourly || m_kind == Events) {
        s.date = t.date();
        s.hour = t.time().hour();
        s.minute = t.time().minute();
        s.second = t.time().second();
    } else {
        // A period that ended at midnight is stamped with the end of its last day.
        s.date = t.date().addDays(-1);
        s.hour = 24;
    }
    return s;
}

void ArchiveRing::writeDescriptor(char *out) const
{
    std::memset(out, 0, 24);
    out[18] = char(m_capacity & 0xFF);
    out[19] = char((m_capacity >> 8) & 0xFF);
    if (m_count == 0)
        return;
    out[0] = 0x08;  // the archive exists
    out[2] = char(m_first & 0xFF);
    out[3] = char((m_first >> 8) & 0xFF);
    out[4] = char(lastIndex() & 0xFF);
    out[5] = char((lastIndex() >> 8) & 0xFF);
    PutStamp(out + 6, stampOfAge(m_count - 1));
    PutStamp(out + 12, stampOfAge(0));
}

void ArchiveRing::clear()
{
    m_count = 0;
    m_first = 0;
}

} // namespace zef::sim
