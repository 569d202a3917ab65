#include "archives/PanelRingRead.h"

#include "archives/ArchiveStore.h"
#include "link/Frames.h"
#include "link/PanelLink.h"
#include "panel/MeterTable.h"
#include "store/StoreDateTime.h"
#include "store/StoreError.h"

#include <QDate>
#include <QList>
#include <QTimer>

#include <algorithm>

namespace zef {

PanelRingRead::PanelRingRead(PanelLink &link, ArchiveStore &store, ArchiveReadStats &stats,
                             std::function<bool()> stopRequested, QObject *parent)
    : QObject(parent), m_link(link), m_store(store), m_stats(stats), m_stop(std::move(stopRequested)),
      m_ownCommits(store, stats)
{
}

void PanelRingRead::scheduleWrite(bool commitDue)
{
    m_writePending = true;
    m_commitPending = m_commitPending || commitDue;
    // A moment after the next request went out: its answer has arrived on a fast link and the
    // silence that completes it is running.
    const int delay = qBound(0, m_link.settings().packWaitByte / 2, 10);
    QTimer::singleShot(delay, Qt::PreciseTimer, this, [this] { runPendingWrite(); });
}

void PanelRingRead::runPendingWrite() noexcept
{
    if (!m_writePending || m_writeFailed)
        return;
    m_writePending = false;
    try {
        m_store.T_data.WriteAhead();
        if (m_commitPending) {
            m_commitPending = false;
            m_commits->commit();
        }
    } catch (const StoreError &e) {
        m_writeFailed = true;
        m_writeError = e.message();
    }
}

void PanelRingRead::completeWrite()
{
    runPendingWrite();
    if (m_writeFailed)
        throw StoreError(m_writeError);
}

PanelRingRead::End PanelRingRead::read(int cell, quint32 serial, int kind, const TArchiveDesc &a, bool replaceOld,
                                       const std::function<QSet<ArchiveRowKey> &()> &knownRecords, int *meterRecords)
{
    const bool ownCommits = m_commits == &m_ownCommits;
    if (m_currentYear == 0)
        m_currentYear = QDate::currentDate().year();
    m_writePending = m_commitPending = m_writeFailed = false;
    m_writeError.clear();

    qint64 end = 0;
    double dateMs = kZeroDateTimeMs;
    m_store.Bookkeeping(serial, kind, &end, &dateMs);
    m_plan = PlanArchiveRead(a.isValid(), a.FirstIndex, a.LastIndex, a.Capacity, a.Count,
                             DateTimeToStoreMs(a.FirstTime), DateTimeToStoreMs(a.LastTime), end, dateMs, replaceOld);
    if (m_plan.count == 0)
        return End::Read;
    QSet<ArchiveRowKey> &known = knownRecords();
    if (ownCommits)
        m_ownCommits.start();

    const quint32 n = a.Capacity;
    const quint32 stop = (quint32(a.LastIndex) + 1) % n;
    const int size = ArchiveRecordSize(kind);
    const quint8 slave = m_link.settings().addrModbus;
    quint32 o = m_plan.start;
    bool accepted = false;  // at least one record of this archive stored or found stored
    End outcome = End::Read;
    int attempts = 0;  // tries of the page at o whose answers were all wrong
    // The records of a page must continue the time of the record taken before them (the
    // newest stored one, when the reading resumes after it) within the descriptor's stamps.
    PageTimes times;
    times.hasAfter = m_plan.resumes;
    times.afterMs = dateMs;
    times.firstMs = DateTimeToStoreMs(a.FirstTime);
    times.lastMs = DateTimeToStoreMs(a.LastTime);
    times.hasRange = a.FirstTime.isValid() && a.LastTime.isValid() && times.firstMs != kZeroDateTimeMs
        && times.lastMs != kZeroDateTimeMs && times.firstMs <= times.lastMs;
    times.firstIndex = a.FirstIndex;
    times.lastIndex = a.LastIndex;
    times.capacity = n;
    PageConfirmation confirmation;
    // Answers of the page at o that were not taken as they came (not certain, or out of time
    // order); a page that keeps coming different ends the archive.
    constexpr int kMaxConfirmReads = 4;
    int confirmReads = 0;
    try {
        while (true) {
            if (m_stop()) {
                outcome = End::Cancelled;
                break;
            }
            if (pageRequested)
                pageRequested();
            ++m_stats.exchanges;
            const QByteArray request =
                PanelReadRequest(slave, FnRead, ArchiveRecordAddress(cell, kind, o), kArchivePageSize);
            const bool answered = m_link.Transact(request, PanelReadAnswer(slave, FnRead, kArchivePageSize));
            completeWrite();  // the previous page is in the file before this one is stored
            const QByteArray answer = m_link.rxBuffer();
            // The records of the page this reading takes: up to the ring's end or its newest record.
            QList<QByteArrayView> records;
            QList<double> recordTimes;
            if (answered && IsReadAnswer(answer, FnRead, kArchivePageSize)) {
                const QByteArrayView page = QByteArrayView(answer).sliced(4, kArchivePageSize);
                quint32 i = o;
                for (int offset = 0; offset + size <= kArchivePageSize; offset += size) {
                    records << page.sliced(offset, size);
                    recordTimes << DecodeRecordTimeMs(RecordTimeBytes(records.last()), m_currentYear);
                    i = (i + 1) % n;
                    if (i == 0 || i == stop)
                        break;
                }
            }
            bool taken = !records.isEmpty();
            const bool certain = m_link.lastExchange().certain;
            if (taken && (!certain || !PageTimesPlausible(recordTimes, o, times))) {
                // Perhaps another request's answer: asked again. A certain answer whose records
                // are out of time order is taken when the next certain answer brings the same
                // records, unless the store holds every one of them already: then it is a copy
                // of a page read before, never this page's new records.
                const QByteArrayView page = QByteArrayView(answer).sliced(4, int(records.size()) * size);
                const bool allStored = std::all_of(records.cbegin(), records.cend(), [&](QByteArrayView r) {
                    return known.contains(RecordRowKey(kind, r, m_currentYear));
                });
                taken = certain && confirmation.sameAgain(page.toByteArray()) && !allStored;
                if (!taken) {
                    if (m_stop()) {
                        outcome = End::Cancelled;
                        break;
                    }
                    if (++confirmReads <= kMaxConfirmReads)
                        continue;
                    outcome = End::LinkFailed;
                    break;
                }
            }
            if (!taken) {
                if (m_stop()) {
                    outcome = End::Cancelled;
                    break;
                }
                // Answers came, none of them this page's: the same page again, as long as allowed.
                const bool wrongAnswers = answered || m_link.lastExchange().noise;
                ++attempts;
                if (wrongAnswers && (m_pageAttempts == 0 || attempts < m_pageAttempts))
                    continue;
                outcome = wrongAnswers ? End::LinkFailed : End::NoAnswer;
                break;
            }
            attempts = 0;
            confirmReads = 0;
            confirmation.reset();
            for (const QByteArrayView record : std::as_const(records)) {
                const ArchiveRowKey key = RecordRowKey(kind, record, m_currentYear);
                if (known.contains(key)) {
                    ++m_stats.alreadyStored;
                } else {
                    StoreRecord(m_store.T_data, serial, kind, record, m_currentYear);
                    known.insert(key);
                    ++*meterRecords;
                    ++m_stats.records;
                }
                accepted = true;
                m_commits->mark(serial, kind, o, key.dateMs);
                times.hasAfter = true;
                times.afterMs = key.dateMs;
                o = (o + 1) % n;
            }
            ++m_stats.pages;
            m_commits->pageStored();
            scheduleWrite(m_commits->due());
            if (pageStored)
                pageStored(*meterRecords);
            // A full ring starts where it stops: the test counts only once a page was stored.
            if (accepted && o == stop)
                break;
        }

        completeWrite();
        if (ownCommits)
            m_ownCommits.finish();
    } catch (const StoreError &) {
        m_writePending = m_commitPending = false;
        m_commits->abandon();
        throw;
    }
    return outcome;
}

} // namespace zef
