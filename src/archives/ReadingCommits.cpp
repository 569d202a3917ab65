#include "archives/ReadingCommits.h"

#include "archives/ArchiveStore.h"
#include "archives/PanelRingRead.h"
#include "store/DiskSync.h"

namespace zef {

ReadingCommits::ReadingCommits(ArchiveStore &store, ArchiveReadStats &stats) : m_store(store), m_stats(stats) {}

void ReadingCommits::start()
{
    m_pages = 0;
    m_paceMs = 0;
    m_marks.clear();
    m_clock.start();
}

void ReadingCommits::mark(quint32 serial, int kind, qint64 end, double dateMs)
{
    m_marks.insert(qMakePair(serial, kind), Mark{end, dateMs});
}

void ReadingCommits::commit()
{
    if (!pending())
        return;
    const DiskSyncCounts before = DiskSyncs();
    // The records first, forced to disk and declared; only then the bookkeeping that names the
    // newest of them.
    m_store.T_data.Flush();
    if (!m_marks.isEmpty()) {
        // All the rows, then one write of vd5.d.
        for (auto it = m_marks.cbegin(); it != m_marks.cend(); ++it)
            m_store.SetBookkeeping(it.key().first, it.key().second, it->end, it->dateMs,
                                   TStoreTable::FlushMode::Deferred, false);
        m_store.T_vd5.Flush(TStoreTable::FlushMode::Deferred);
        ++m_stats.syncs;
    }
    m_marks.clear();
    m_pages = 0;
    const DiskSyncCounts after = DiskSyncs();
    m_paceMs = 500 * ((after.dataSyncs - before.dataSyncs) + (after.fileSyncs - before.fileSyncs));
    m_clock.restart();
}

void ReadingCommits::finish()
{
    commit();
    // Rows of new meters no commit wrote. Not forced: lost in a power cut, the bookkeeping is
    // behind the data, never ahead of it; the next durable flush forces it.
    m_store.T_vd5.Flush(TStoreTable::FlushMode::Deferred);
    // The index of "data.d" learns the records of this reading (it is rebuilt if lost).
    m_store.T_data.SaveIndex();
}

void ReadingCommits::abandon()
{
    m_marks.clear();
    m_pages = 0;
}

} // namespace zef
