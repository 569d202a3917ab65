#pragma once
// Reading the meters' archives from the panel into the local store ("Считать архивы").
//
// For each meter cell asked for, in order: the meter's cell of the panel's meter list is read
// again (serial, modification, system and the five archive descriptors), the meter gets its
// bookkeeping row in "vd5.d" when it has none, and then each archive kind (the hourly one
// only on request) is read page by page from the first record the store does not have yet:
//  - "End"/"Date" of the bookkeeping row name the newest record stored; when the archive is
//    present and that Date lies within the panel's first..last time stamps, reading starts
//    after End (nothing when End is the panel's last index);
//  - otherwise (absent archive, or the store is older than anything the panel still holds,
//    or newer, as after a reset of the panel) the whole ring is read from its first index;
//  - with "Обновлять старые записи" the meter's stored rows of that kind are deleted first
//    (and its bookkeeping with them) and the whole ring is read.
// A page (512 bytes) ends at the end of the ring, after the newest record or at its end.
//
// What reaches the disk, and in which order, so that a stop at any moment (the program killed,
// the disk full, the window closed) leaves a store the next reading completes exactly:
//  - each page's records are written to "data.d" as the page is stored, past the records the
//    file declares (TStoreTable::WriteAhead), while the next page is awaited;
//  - once a group of pages and of time has passed (setSyncGroup), and at the end of the
//    reading, "data.d" is forced to disk and declares them (Flush), and only then are the
//    bookkeeping rows written that name the newest of them, of every archive read meanwhile
//    (ReadingCommits): the bookkeeping is never ahead of the data on disk;
//  - a record that "data.d" already holds for the meter and kind (same time stamp, flags and
//    values) is never stored again, so records read again after a stop (the bookkeeping is
//    behind the data) are taken as read without being stored twice.
//
// Failures: a page whose answers are not this page's (cut short, damaged) is asked for again,
// without limit in the window until "Отменить чтение", at most setPageAttempts() times where
// that is set (zefctl); a page that gets no answer ends that meter's archive and the meter's
// row reads "Ошибка связи" (its count stays as it was when nothing was stored); the reading
// goes on with the next archive and meter and ends failed, naming the meters. A meter whose
// cell, or whose first page, gets no answer is taken as gone: its other archives are not
// asked for (a panel whose meters went silent costs one failed exchange per meter). An error
// of the store ends the reading at once.
//
// It is an Operation: exec()/start() run it with its options, cancel() ends the exchange under
// way at once and the reading stops before the next page, archive and meter, after the records
// already stored are on disk with their bookkeeping. The meter cut short reads "Прервано"
// with the records stored so far and is not finished (it stays checked, as do the meters not
// reached); the reading ends cancelled, saying "Чтение архивов прервано". Nothing to read
// (no cell asked for) is a failure that says so.

#include "archives/ArchiveReadList.h"
#include "archives/ArchiveReadPlan.h"
#include "archives/ArchiveRecords.h"
#include "archives/PanelRingRead.h"
#include "link/Operation.h"
#include "link/PanelLink.h"  // Operation keeps a QPointer to it

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

namespace zef {

class ArchiveStore;
class MeterTable;
class PanelLink;
class ProgressDots;

struct ArchiveReadOptions
{
    QList<int> cells;        // meter cells 0..13 to read, in order (the checked rows)
    bool hourly = false;     // "Загружать часовой архив"
    bool replaceOld = false; // "Обновлять старые записи"
};

// The end of a reading, as the status bar and zefctl say it.
inline const QString kReadStartText = QStringLiteral("Чтение архивов");
inline const QString kReadDoneText = QStringLiteral("Чтение архивов завершено");
inline const QString kReadCancelledText = QStringLiteral("Чтение архивов прервано");
inline const QString kNothingToReadText = QStringLiteral("Не отмечен ни один прибор: считывать нечего");

class ArchiveReader : public Operation
{
    Q_OBJECT
public:
    ArchiveReader(PanelLink &link, MeterTable &meters, ArchiveStore &store, QObject *parent = nullptr);
    ~ArchiveReader() override;

    // The activity mark shown after "Чтение" while pages are read; none: " ".
    void setProgressDots(const ProgressDots *dots) { m_dots = dots; }
    // The year the two-digit years of record time stamps are read against (tests fix it).
    void setCurrentYear(int year)
    {
        m_currentYear = year;
        m_ring.setCurrentYear(year);
    }
    // How many times one page is asked for while its answers keep coming wrong before that
    // archive is given up as a failed exchange; 0 (the window's way): until it is right or the
    // reading is cancelled.
    void setPageAttempts(int attempts) { m_ring.setPageAttempts(attempts); }
    // Records are forced to disk and their bookkeeping written once `pages` pages and `ms`
    // milliseconds have passed since the last time, for all the archives read meanwhile, and
    // at the end of the reading.
    void setSyncGroup(int pages, int ms) { m_commits.setGroup(pages, ms); }

    void setOptions(const ArchiveReadOptions &options) { m_options = options; }
    const ArchiveReadOptions &options() const { return m_options; }
    // Sets the options and runs the reading to its end (see Operation::exec).
    OperationResult read(const ArchiveReadOptions &options);
    using Operation::start;
    // Sets the options and queues the reading; finished() tells its end.
    void start(const ArchiveReadOptions &options);

    const ArchiveReadStats &stats() const { return m_stats; }
    // A meter got its first bookkeeping row during the last run (the meter selector is refilled).
    bool meterAdded() const { return m_stats.metersAdded > 0; }
    // The last run failed on the store (not on the link): the window shows it in a box.
    bool failedOnStore() const { return m_storeFailed; }
    // Why `store` cannot take a reading's records (not open, a table file read-only or
    // damaged), as the reading fails with it; empty when it can.
    static QString StoreRefusal(const ArchiveStore &store);

    // The ring walk of one archive: where reading starts and how many records are new.
    using Plan = ArchiveReadPlan;
    static Plan PlanRead(bool present, quint16 first, quint16 last, quint16 capacity, quint16 count,
                         double firstTimeMs, double lastTimeMs, qint64 end, double dateMs, bool replaceOld)
    {
        return PlanArchiveRead(present, first, last, capacity, count, firstTimeMs, lastTimeMs, end, dateMs,
                               replaceOld);
    }

Q_SIGNALS:
    // The "Состояние" column of the row of `cell`: "Чтение", "Чтение" + dots, "Выполнено",
    // "Ошибка связи" (the meter was not read in full), "Ошибка записи" (the store failed).
    void rowStateChanged(int cell, const QString &state);
    // The "Записи" column of the row of `cell`: records stored for it during this run.
    void rowRecordsRead(int cell, int records);
    // The row of `cell` has been read: it is unchecked and shows "Выполнено". A row that
    // failed is not finished (it stays checked, to be read again).
    void rowFinished(int cell);
    // An exchange failed: the meter's cell could not be read (kind 0), or a page of archive
    // `kind` got no answer (that archive ended there).
    void exchangeFailed(int cell, int kind);
    // A bookkeeping row was appended for a meter read for the first time.
    void meterRegistered(quint32 serial);

protected:
    OperationResult run() override;
    bool failedOnLine() const override { return !m_storeFailed; }

private:
    using ArchiveEnd = PanelRingRead::End;
    void readMeter(int cell);
    bool refreshCell(int cell, quint32 *serial);
    ArchiveEnd readArchive(int cell, quint32 serial, int kind, int *meterRecords);
    QString dotsText() const;
    QString rowCaption(int cell) const;

    PanelLink &m_link;
    MeterTable &m_meters;
    ArchiveStore &m_store;
    ArchiveReadOptions m_options;
    const ProgressDots *m_dots = nullptr;
    int m_currentYear = 0;
    ArchiveReadStats m_stats;
    ReadingCommits m_commits;
    PanelRingRead m_ring;
    bool m_storeFailed = false;
    QStringList m_failedRows;
    // The records the store holds for the meter being read, by kind, looked up when needed.
    QHash<int, QSet<ArchiveRowKey>> m_known;
};

} // namespace zef
