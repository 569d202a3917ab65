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
//    and the whole ring is read.
// A page (512 bytes) ends at the end of the ring, after the newest record or at its end;
// "data.d" is flushed after every page, and the bookkeeping row after each archive that
// stored something. A wrong page answer asks for the same page again; a failed exchange
// ends that archive. cancel() is seen before the next page, archive and meter.
//
// Runs on the link's thread; Transact keeps the event loop running, so cancel() may be
// called from a handler (a button) while run() is in progress.

#include "archives/ArchiveReadList.h"

#include <QObject>
#include <QString>
#include <QList>

#include <functional>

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

// Counters of one run, for the status of a caller and for measurements.
struct ArchiveReadStats
{
    int exchanges = 0;       // requests sent (cell reads and pages, retries included)
    int pages = 0;           // page answers accepted
    int records = 0;         // records stored
    int metersAdded = 0;     // bookkeeping rows appended
};

class ArchiveReader : public QObject
{
    Q_OBJECT
public:
    enum class Outcome {
        Completed,  // every cell asked for was processed
        Cancelled,  // cancel() stopped it
        Failed,     // the store raised an error (message in errorText()); the run ended there
    };
    Q_ENUM(Outcome)

    ArchiveReader(PanelLink &link, MeterTable &meters, ArchiveStore &store, QObject *parent = nullptr);
    ~ArchiveReader() override;

    // The activity mark shown after "Чтение" while pages are read; none: " ".
    void setProgressDots(const ProgressDots *dots) { m_dots = dots; }
    // The year the two-digit years of record time stamps are read against (tests fix it).
    void setCurrentYear(int year) { m_currentYear = year; }

    // Reads synchronously and returns when done (the event loop keeps running inside). A call
    // while a reading runs does nothing and returns Failed without any signal.
    Outcome run(const ArchiveReadOptions &options);
    // Queues run() on the event loop and returns at once; finished() tells the end.
    void start(const ArchiveReadOptions &options);
    // FArchiveCancel: ends the exchange under way; seen before the next page, archive and meter.
    void cancel();
    bool isCancelRequested() const { return m_cancel; }
    bool isRunning() const { return m_running; }

    const ArchiveReadStats &stats() const { return m_stats; }
    const QString &errorText() const { return m_error; }
    // A meter got its first bookkeeping row during the last run (the meter selector is refilled).
    bool meterAdded() const { return m_stats.metersAdded > 0; }

    // The ring walk of one archive: where reading starts and how many records are new.
    struct Plan
    {
        quint16 start = 0;  // o
        int count = 0;      // m; 0: nothing to read
    };
    // `present`: bit 3 of the descriptor flags. `end`/`date`: the bookkeeping pair.
    static Plan PlanRead(bool present, quint16 first, quint16 last, quint16 capacity, quint16 count,
                         double firstTimeMs, double lastTimeMs, qint64 end, double dateMs, bool replaceOld);

Q_SIGNALS:
    void started();
    // Status panel 2: "Чтение архивов", "Чтение архивов завершено".
    void statusText(const QString &text);
    // The "Состояние" column of the row of `cell`: "Чтение", "Чтение" + dots, "Выполнено".
    void rowStateChanged(int cell, const QString &state);
    // The "Записи" column of the row of `cell`: records stored for it during this run.
    void rowRecordsRead(int cell, int records);
    // The row of `cell` has been processed: it is unchecked and shows "Выполнено".
    void rowFinished(int cell);
    // An exchange failed: the meter's cell could not be read (kind 0; the row still ends
    // "Выполнено"), or a page of archive `kind` got no answer (that archive ended there).
    void exchangeFailed(int cell, int kind);
    // A bookkeeping row was appended for a meter read for the first time.
    void meterRegistered(quint32 serial);
    void finished(zef::ArchiveReader::Outcome outcome);

private:
    void readMeter(int cell, const ArchiveReadOptions &options);
    bool refreshCell(int cell, quint32 *serial);
    void readArchive(int cell, quint32 serial, int kind, bool replaceOld, int *meterRecords);
    void deleteStored(quint32 serial, int kind);
    QString dotsText() const;
    // "data.d" is flushed after every page. The flush is started while the next page's answer
    // is awaited (the silence that ends an answer leaves the time for it) and completed at the
    // latest before that page is stored and before the bookkeeping is written.
    void scheduleFlush();
    void runPendingFlush() noexcept;
    void completeFlush();

    PanelLink &m_link;
    MeterTable &m_meters;
    ArchiveStore &m_store;
    const ProgressDots *m_dots = nullptr;
    int m_currentYear = 0;
    bool m_cancel = false;
    bool m_running = false;
    ArchiveReadStats m_stats;
    QString m_error;
    bool m_flushPending = false;
    bool m_flushFailed = false;
    QString m_flushError;
};

} // namespace zef
