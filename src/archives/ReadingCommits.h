#pragma once
// The commits of a reading: records written ahead into "data.d" become declared and durable,
// and only then are the bookkeeping rows written that name the newest of them.
//
// One commit covers every archive read since the last one, of any meter: "data.d" is forced to
// disk and declares its new records (two forced writes: the records, then its header), then the
// bookkeeping rows of "vd5.d" are written without forcing them (TStoreTable::FlushMode::Deferred,
// patched in place where a row keeps its length). Losing those writes in a power cut leaves the
// bookkeeping behind the data, which the next reading completes without storing a record
// twice; they are never ahead of it. finish() commits what is pending, writes the rows of new
// meters and saves the index of "data.d"; "vd5.d" is forced by the next durable flush of it.
//
// A commit is due once both a group of pages and a span of time have passed since the last one
// (32 pages and a second by default): a slow link does not pay a commit per page in forced
// writes and rewritten pages, a fast one not more than one commit a second. The span is
// stretched to half a second per forced write the last commit cost, so that a long reading
// forces at most two writes a second, whatever a commit costs (a rewritten "vd5.d" adds one).

#include <QElapsedTimer>
#include <QHash>
#include <QPair>

namespace zef {

class ArchiveStore;
struct ArchiveReadStats;

class ReadingCommits
{
public:
    ReadingCommits(ArchiveStore &store, ArchiveReadStats &stats);

    // Pages and milliseconds between commits; 0 ms: a commit after every group of pages,
    // however soon, and not stretched by what a commit forces (the tests' setting).
    void setGroup(int pages, int ms)
    {
        m_groupPages = qMax(pages, 1);
        m_groupMs = qMax(ms, 0);
    }
    // A reading begins: nothing pending, the clock starts.
    void start();
    // A page's records were stored (in memory or written ahead).
    void pageStored() { ++m_pages; }
    // The newest record of archive `kind` of meter `serial` stored so far: ring index `end`,
    // time stamp `dateMs`. Written at the next commit.
    void mark(quint32 serial, int kind, qint64 end, double dateMs);
    bool pending() const { return m_pages > 0 || !m_marks.isEmpty(); }
    bool due() const
    {
        return m_pages >= m_groupPages && m_clock.isValid() && m_clock.elapsed() >= spanMs();
    }
    // The time that must pass after the last commit before the next (see above).
    qint64 spanMs() const { return m_groupMs > 0 ? qMax<qint64>(m_groupMs, m_paceMs) : 0; }
    // Makes the records stored so far durable and declared, then writes their bookkeeping.
    void commit();
    // Commits what is pending (the end of a reading), see above.
    void finish();
    // Drops what is pending without writing it (the store failed).
    void abandon();

private:
    struct Mark
    {
        qint64 end = 0;
        double dateMs = 0.0;
    };
    ArchiveStore &m_store;
    ArchiveReadStats &m_stats;
    int m_groupPages = 32;
    qint64 m_paceMs = 0;  // forced writes of the last commit × 500 ms
    int m_groupMs = 1000;
    int m_pages = 0;
    QHash<QPair<quint32, int>, Mark> m_marks;
    QElapsedTimer m_clock;
};

} // namespace zef
