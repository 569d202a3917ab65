#pragma once
// One archive ring of one meter read from the panel's copy into the store, page by page from
// the first record the store does not have yet (ArchiveReadPlan). The reading of the whole
// panel ("Считать архивы") runs it for each meter and kind, the on-demand reading of one
// meter's archive for its one kind.
//
// What reaches the disk, and in which order, so that a stop at any moment leaves a store the
// next reading completes exactly:
//  - each page's records are written to "data.d" as the page is stored, past the records the
//    file declares (TStoreTable::WriteAhead), while the next page is awaited;
//  - the commits (ReadingCommits) force "data.d" to disk and declare them (Flush), and only
//    then write the bookkeeping row that names the newest of them: the bookkeeping is never
//    ahead of the data on disk. A ring read on its own commits when due and at its end; a ring
//    read as part of a whole reading (setCommits) shares the reading's commits, which group
//    the archives of several meters;
//  - a record the store already holds for the meter and kind (`known`) is never stored again.
//
// A page whose answers are not this page's (cut short, damaged, records out of time order) is
// asked for again: without limit until the caller stops, or at most setPageAttempts() times. A
// page that gets no answer at all ends the ring. Errors of the store are thrown (StoreError).

#include "archives/ArchivePageCheck.h"
#include "archives/ArchiveReadPlan.h"
#include "archives/ArchiveRecords.h"
#include "archives/ReadingCommits.h"

#include <QElapsedTimer>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>

namespace zef {

class ArchiveStore;
class PanelLink;
struct TArchiveDesc;

// Counters of one run, for the status of a caller and for measurements.
struct ArchiveReadStats
{
    int exchanges = 0;       // requests sent (cell reads and pages, retries included)
    int pages = 0;           // page answers accepted
    int records = 0;         // records stored
    int alreadyStored = 0;   // records read that the store already held (not stored again)
    int metersAdded = 0;     // bookkeeping rows appended
    int syncs = 0;           // times "data.d" was forced to disk and its bookkeeping written
};

class PanelRingRead : public QObject
{
    Q_OBJECT
public:
    enum class End {
        Read,        // read to the newest record (or nothing was new)
        Cancelled,   // the caller stopped it
        LinkFailed,  // answers came, none of them the page's, as often as allowed
        NoAnswer,    // a page got no answer at all
    };

    // `stopRequested` is asked before every page and after every failed answer.
    PanelRingRead(PanelLink &link, ArchiveStore &store, ArchiveReadStats &stats,
                  std::function<bool()> stopRequested, QObject *parent = nullptr);

    void setCurrentYear(int year) { m_currentYear = year; }
    // 0: a page whose answers keep coming wrong is asked for until it is right or the caller
    // stops; otherwise at most this many times.
    void setPageAttempts(int attempts) { m_pageAttempts = qMax(attempts, 0); }
    // A commit is due once `pages` pages and `ms` milliseconds have passed since the last one.
    void setSyncGroup(int pages, int ms) { m_ownCommits.setGroup(pages, ms); }
    // The commits of the whole reading this ring is part of (started, and finished, by the
    // caller); null: the ring's own, finished at the end of each read().
    void setCommits(ReadingCommits *commits) { m_commits = commits ? commits : &m_ownCommits; }

    // Before each page request (the row shows the activity dots then).
    std::function<void()> pageRequested;
    // After each page stored: the records of this meter stored so far (`*meterRecords`).
    std::function<void(int meterRecords)> pageStored;

    // Reads ring `kind` of the meter in `cell` (serial `serial`) as its descriptor `a` gives
    // it, from where the bookkeeping pair of "vd5.d" says (or from the first record with
    // `replaceOld`). Records the store holds (`known()`, asked only when the ring has records
    // to read) are not stored again; those stored are added to it and counted in
    // `*meterRecords`. The bookkeeping is written only when a record was read.
    End read(int cell, quint32 serial, int kind, const TArchiveDesc &a, bool replaceOld,
             const std::function<QSet<ArchiveRowKey> &()> &known, int *meterRecords);

    // The plan the last read() followed.
    const ArchiveReadPlan &plan() const { return m_plan; }

private:
    void scheduleWrite(bool commitDue);
    void runPendingWrite() noexcept;
    void completeWrite();

    PanelLink &m_link;
    ArchiveStore &m_store;
    ArchiveReadStats &m_stats;
    std::function<bool()> m_stop;
    int m_currentYear = 0;
    int m_pageAttempts = 0;
    ArchiveReadPlan m_plan;
    ReadingCommits m_ownCommits;
    ReadingCommits *m_commits = &m_ownCommits;

    bool m_writePending = false;
    bool m_commitPending = false;
    bool m_writeFailed = false;
    QString m_writeError;
};

} // namespace zef
