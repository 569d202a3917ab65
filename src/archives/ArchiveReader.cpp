#include "archives/ArchiveReader.h"

#include "base/ProgressDots.h"
#include "archives/ArchivePageCheck.h"
#include "archives/ArchiveRecords.h"
#include "archives/ArchiveStore.h"
#include "link/Bytes.h"
#include "link/Frames.h"
#include "link/PanelLink.h"
#include "panel/MeterTable.h"
#include "store/StoreDateTime.h"
#include "store/StoreError.h"

#include <QDate>
#include <QTimer>

#include <algorithm>

namespace zef {

ArchiveReader::ArchiveReader(PanelLink &link, MeterTable &meters, ArchiveStore &store, QObject *parent)
    : Operation(&link, parent), m_link(link), m_meters(meters), m_store(store)
{
}

ArchiveReader::~ArchiveReader() = default;

QString ArchiveReader::StoreRefusal(const ArchiveStore &store)
{
    if (!store.IsOpen()) {
        return store.OpenError().isEmpty() ? QStringLiteral("Хранилище архивов не открыто")
                                           : QStringLiteral("Хранилище архивов не открыто: ") + store.OpenError();
    }
    if (!store.NotWritableReason().isEmpty())
        return QStringLiteral("Архивы не могут быть записаны: ") + store.NotWritableReason();
    return {};
}

OperationResult ArchiveReader::read(const ArchiveReadOptions &options)
{
    setOptions(options);
    return exec();
}

void ArchiveReader::start(const ArchiveReadOptions &options)
{
    setOptions(options);
    Operation::start();
}

QString ArchiveReader::dotsText() const
{
    return m_dots ? m_dots->text() : QStringLiteral(" ");
}

QString ArchiveReader::rowCaption(int cell) const
{
    const TMeterEntry &e = m_meters[cell];
    return ReadListRowName(cell, e.Model, e.Serial);
}

void ArchiveReader::scheduleWrite(const Commit *due)
{
    m_writePending = true;
    if (due) {
        m_commitPending = true;
        m_pendingCommit = *due;
    }
    // A moment after the next request went out: its answer has arrived on a fast link and the
    // silence that completes it is running.
    const int delay = qBound(0, m_link.settings().packWaitByte / 2, 10);
    QTimer::singleShot(delay, Qt::PreciseTimer, this, [this] { runPendingWrite(); });
}

void ArchiveReader::commit(const Commit &c)
{
    // The records first, forced to disk and declared; only then the bookkeeping that names the
    // newest of them.
    m_store.T_data.Flush();
    m_store.SetBookkeeping(c.serial, c.kind, c.end, c.dateMs);
    ++m_stats.syncs;
    m_uncommitted = false;
    m_pagesSinceCommit = 0;
    m_sinceCommit.restart();
}

void ArchiveReader::runPendingWrite() noexcept
{
    if (!m_writePending || m_writeFailed)
        return;
    m_writePending = false;
    try {
        m_store.T_data.WriteAhead();
        if (m_commitPending) {
            m_commitPending = false;
            commit(m_pendingCommit);
        }
    } catch (const StoreError &e) {
        m_writeFailed = true;
        m_writeError = e.message();
    }
}

void ArchiveReader::completeWrite()
{
    runPendingWrite();
    if (m_writeFailed)
        throw StoreError(m_writeError);
}

OperationResult ArchiveReader::run()
{
    m_stats = {};
    m_storeFailed = false;
    m_failedRows.clear();
    m_known.clear();
    m_writePending = m_commitPending = m_writeFailed = false;
    m_writeError.clear();
    if (m_currentYear == 0)
        m_currentYear = QDate::currentDate().year();

    // A store that cannot take records is said so before anything is asked of the panel.
    const QString refusal = StoreRefusal(m_store);
    if (!refusal.isEmpty()) {
        m_storeFailed = true;
        Q_EMIT statusText(refusal);
        return OperationResult::failed(refusal);
    }

    if (m_options.cells.isEmpty()) {
        Q_EMIT statusText(kNothingToReadText);
        return OperationResult::failed(kNothingToReadText);
    }

    Q_EMIT statusText(kReadStartText);
    int done = 0;
    int cellNow = -1;
    try {
        for (int cell : m_options.cells) {
            if (stopRequested())
                break;
            if (cell < 0 || cell >= kMeterCells)
                continue;
            cellNow = cell;
            setProgress(done, int(m_options.cells.size()));
            readMeter(cell);
            ++done;
        }
    } catch (const StoreError &e) {
        m_writePending = m_commitPending = false;
        m_storeFailed = true;
        if (cellNow >= 0)
            Q_EMIT rowStateChanged(cellNow, kStateStoreError);
        const QString message = QStringLiteral("Ошибка записи архивов: ") + e.message();
        Q_EMIT statusText(message);
        return OperationResult::failed(message);
    }
    setProgress(done, int(m_options.cells.size()));
    if (stopRequested()) {
        QString text = kReadCancelledText;
        if (!m_failedRows.isEmpty())
            text += QStringLiteral("; ошибка связи: ") + m_failedRows.join(QStringLiteral(", "));
        Q_EMIT statusText(text);
        return OperationResult::cancelled();
    }
    if (!m_failedRows.isEmpty()) {
        const QString message = QStringLiteral("Ошибка связи: архивы считаны не полностью (%1)")
                                    .arg(m_failedRows.join(QStringLiteral(", ")));
        Q_EMIT statusText(message);
        return OperationResult::failed(message);
    }
    Q_EMIT statusText(kReadDoneText);
    return OperationResult::done(kReadDoneText);
}

bool ArchiveReader::refreshCell(int cell, quint32 *serial)
{
    ++m_stats.exchanges;
    const quint8 slave = m_link.settings().addrModbus;
    const QByteArray request = PanelReadRequest(slave, FnRead, MeterCellAddress(cell), kCellSize);
    if (!m_link.Transact(request, PanelReadAnswer(slave, FnRead, kCellSize))
        || !IsReadAnswer(m_link.rxBuffer(), FnRead, kCellSize))
        return false;
    const QByteArray answer = m_link.rxBuffer();
    RefreshEntryFromCell(QByteArrayView(answer).sliced(4, kCellSize), m_meters[cell], m_currentYear);
    *serial = m_meters[cell].Serial;
    return true;
}

void ArchiveReader::readMeter(int cell)
{
    quint32 serial = 0;
    if (!refreshCell(cell, &serial)) {
        if (stopRequested())
            return;  // cancelled before the meter was asked: its row stays as it was
        Q_EMIT exchangeFailed(cell, 0);
        m_failedRows << rowCaption(cell);
        Q_EMIT rowStateChanged(cell, kStateLinkError);
        return;
    }
    bool failed = false;
    bool cancelled = false;
    int records = 0;
    if (serial != 0) {
        if (!m_store.LocateMeter(serial)) {
            m_store.AddMeter(serial);
            ++m_stats.metersAdded;
            Q_EMIT meterRegistered(serial);
        }
        m_known = m_store.StoredRecordKeys(serial);
        bool answered = false;  // a page of this meter came
        for (int k = 1; k <= kArchiveKindCount; ++k) {
            if (k == ArchHourly && !m_options.hourly)
                continue;
            if (stopRequested()) {
                cancelled = true;
                break;
            }
            const int pagesBefore = m_stats.pages;
            const ArchiveEnd end = readArchive(cell, serial, k, &records);
            answered = answered || m_stats.pages > pagesBefore;
            if (end == ArchiveEnd::Cancelled) {
                cancelled = true;
                break;
            }
            failed = failed || end == ArchiveEnd::LinkFailed || end == ArchiveEnd::NoAnswer;
            // Its first page got no answer at all: the meter is gone, its other archives are
            // not asked for.
            if (end == ArchiveEnd::NoAnswer && !answered)
                break;
        }
        m_known.clear();
        if (!failed || records > 0 || cancelled)
            Q_EMIT rowRecordsRead(cell, records);
    }
    if (cancelled) {
        Q_EMIT rowStateChanged(cell, kStateInterrupted);
        return;
    }
    if (failed) {
        m_failedRows << rowCaption(cell);
        Q_EMIT rowStateChanged(cell, kStateLinkError);
        return;
    }
    Q_EMIT rowStateChanged(cell, kStateDone);
    Q_EMIT rowFinished(cell);
}

ArchiveReader::ArchiveEnd ArchiveReader::readArchive(int cell, quint32 serial, int kind, int *meterRecords)
{
    Q_EMIT rowStateChanged(cell, kStateReading);
    const TArchiveDesc &a = m_meters[cell].archive(kind);
    if (m_options.replaceOld) {
        m_store.DeleteRecords(serial, kind);
        m_known.remove(kind);
    }

    qint64 end = 0;
    double dateMs = kZeroDateTimeMs;
    m_store.Bookkeeping(serial, kind, &end, &dateMs);
    const Plan plan = PlanRead(a.isValid(), a.FirstIndex, a.LastIndex, a.Capacity, a.Count,
                               DateTimeToStoreMs(a.FirstTime), DateTimeToStoreMs(a.LastTime), end, dateMs,
                               m_options.replaceOld);
    if (plan.count == 0)
        return ArchiveEnd::Read;

    const quint32 n = a.Capacity;
    const quint32 stop = (quint32(a.LastIndex) + 1) % n;
    const int size = ArchiveRecordSize(kind);
    const quint8 slave = m_link.settings().addrModbus;
    QSet<ArchiveRowKey> &known = m_known[kind];
    quint32 o = plan.start;
    bool accepted = false;  // at least one record of this archive stored or found stored
    Commit last{serial, kind, 0, kZeroDateTimeMs};
    ArchiveEnd outcome = ArchiveEnd::Read;
    int attempts = 0;  // tries of the page at o whose answers were all wrong
    // The records of a page must continue the time of the record taken before them (the
    // newest stored one, when the reading resumes after it) within the descriptor's stamps.
    PageTimes times;
    times.hasAfter = plan.resumes;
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
    m_pagesSinceCommit = 0;
    m_uncommitted = false;
    m_sinceCommit.start();
    while (true) {
        if (stopRequested()) {
            outcome = ArchiveEnd::Cancelled;
            break;
        }
        Q_EMIT rowStateChanged(cell, kStateReading + dotsText());
        ++m_stats.exchanges;
        const QByteArray request = PanelReadRequest(slave, FnRead, ArchiveRecordAddress(cell, kind, o), kArchivePageSize);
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
            // Perhaps another request's answer: asked again. A certain answer whose records are
            // out of time order is taken when the next certain answer brings the same records,
            // unless the store holds every one of them already: then it is a copy of a page
            // read before, never this page's new records.
            const QByteArrayView page = QByteArrayView(answer).sliced(4, int(records.size()) * size);
            const bool allStored = std::all_of(records.cbegin(), records.cend(), [&](QByteArrayView r) {
                return known.contains(RecordRowKey(kind, r, m_currentYear));
            });
            taken = certain && confirmation.sameAgain(page.toByteArray()) && !allStored;
            if (!taken) {
                if (stopRequested()) {
                    outcome = ArchiveEnd::Cancelled;
                    break;
                }
                if (++confirmReads <= kMaxConfirmReads)
                    continue;
                Q_EMIT exchangeFailed(cell, kind);
                outcome = ArchiveEnd::LinkFailed;
                break;
            }
        }
        if (!taken) {
            if (stopRequested()) {
                outcome = ArchiveEnd::Cancelled;
                break;
            }
            // Answers came, none of them this page's: the same page again, as long as allowed.
            const bool wrongAnswers = answered || m_link.lastExchange().noise;
            ++attempts;
            if (wrongAnswers && (m_pageAttempts == 0 || attempts < m_pageAttempts))
                continue;
            Q_EMIT exchangeFailed(cell, kind);
            outcome = wrongAnswers ? ArchiveEnd::LinkFailed : ArchiveEnd::NoAnswer;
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
            last.end = o;
            last.dateMs = key.dateMs;
            times.hasAfter = true;
            times.afterMs = key.dateMs;
            o = (o + 1) % n;
        }
        ++m_stats.pages;
        ++m_pagesSinceCommit;
        m_uncommitted = true;
        const bool due = m_pagesSinceCommit >= m_groupPages || m_sinceCommit.elapsed() >= m_groupMs;
        scheduleWrite(due ? &last : nullptr);
        Q_EMIT rowRecordsRead(cell, *meterRecords);
        // A full ring starts where it stops: the test counts only once a page was stored.
        if (accepted && o == stop)
            break;
    }

    completeWrite();
    if (accepted && m_uncommitted)
        commit(last);
    return outcome;
}

} // namespace zef
