/*
 * Reads the panel's archives of the chosen meters into the store as a cancellable operation. run()
 * first checks that the store can take records. For each cell, readMeter() refreshes the cell's
 * entry from the panel, registers an unknown serial and calls readArchive() per kind.
 * readArchive() hands the ring walk to m_ring, with cached stored keys and per-row callbacks.
 * m_commits brackets the run: started before the first meter, finished after the last, abandoned
 * on a StoreError. Rows that failed are gathered in m_failedRows and decide, with a cancel,
 * whether the run ends done, failed or cancelled.
 */
#include "archives/ArchiveReader.h"

#include "base/ProgressDots.h"
#include "archives/ArchiveRecords.h"
#include "archives/ArchiveStore.h"
#include "link/Bytes.h"
#include "link/Frames.h"
#include "link/PanelLink.h"
#include "panel/MeterTable.h"
#include "store/StoreDateTime.h"
#include "store/StoreError.h"

#include <QDate>


namespace zef {

ArchiveReader::ArchiveReader(PanelLink &link, MeterTable &meters, ArchiveStore &store, QObject *parent)
    : Operation(&link, parent), m_link(link), m_meters(meters), m_store(store),
      m_commits(store, m_stats), m_ring(link, store, m_stats, [this] { return stopRequested(); })
{
    m_ring.setCommits(&m_commits);
}

ArchiveReader::~ArchiveReader() = default;

QString ArchiveReader::StoreRefusal(const ArchiveStore &store)
{
    // An empty result means reading may go ahead. Otherwise the text names a closed store (with
    // its open error, if any) or an open store that cannot be written.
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

OperationResult ArchiveReader::run()
{
    m_stats = {};
    m_storeFailed = false;
    m_failedRows.clear();
    m_known.clear();
    // The year used to refresh cell entries is taken from today only when none was set before the
    // run.
    if (m_currentYear == 0)
        setCurrentYear(QDate::currentDate().year());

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
    m_commits.start();
    try {
        // A cancel is checked before each meter. Out-of-range cells are skipped without counting
        // in `done`, so progress can stop short of the total.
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
        m_commits.finish();
    } catch (const StoreError &e) {
        // Pending commits are dropped, and only the row being read when the error came is marked
        // kStateStoreError.
        m_commits.abandon();
        m_storeFailed = true;
        if (cellNow >= 0)
            Q_EMIT rowStateChanged(cellNow, kStateStoreError);
        const QString message = QStringLiteral("Ошибка записи архивов: ") + e.message();
        Q_EMIT statusText(message);
        return OperationResult::failed(message);
    }
    setProgress(done, int(m_options.cells.size()));
    // A cancel decides the result ahead of link errors, though the message still lists the failed
    // rows.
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
    // One read of the whole cell at MeterCellAddress(cell). The answer must both arrive and pass
    // IsReadAnswer.
    const QByteArray request = PanelReadRequest(slave, FnRead, MeterCellAddress(cell), kCellSize);
    if (!m_link.Transact(request, PanelReadAnswer(slave, FnRead, kCellSize))
        || !IsReadAnswer(m_link.rxBuffer(), FnRead, kCellSize))
        return false;
    const QByteArray answer = m_link.rxBuffer();
    // The cell's bytes start at offset 4 of the answer. The entry is updated in place, so the
    // descriptors readArchive passes on come from this read.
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
    // A serial of 0 reads no archives; the row then ends kStateDone with no record count sent.
    if (serial != 0) {
        if (!m_store.LocateMeter(serial)) {
            // Written with the reading's next commit.
            m_store.AddMeter(serial, false);
            ++m_stats.metersAdded;
            Q_EMIT meterRegistered(serial);
        }
        // The per-kind key cache holds one meter's keys only. It is cleared before and after, so
        // keys never carry over between meters.
        m_known.clear();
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
            // Accumulates over kinds: a later kind read without trouble does not clear an earlier
            // failure.
            failed = failed || end == ArchiveEnd::LinkFailed || end == ArchiveEnd::NoAnswer;
            // Its first page got no answer at all: the meter is gone, its other archives are
            // not asked for.
            if (end == ArchiveEnd::NoAnswer && !answered)
                break;
        }
        m_known.clear();
        // The count is shown unless the meter failed with nothing read. A failure after 40 records
        // still shows 40.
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
    // Only a meter read in full gets rowFinished.
    Q_EMIT rowStateChanged(cell, kStateDone);
    Q_EMIT rowFinished(cell);
}

ArchiveReader::ArchiveEnd ArchiveReader::readArchive(int cell, quint32 serial, int kind, int *meterRecords)
{
    Q_EMIT rowStateChanged(cell, kStateReading);
    // The kind's stored records are deleted before any page is asked for, and its cached key set
    // starts empty, so the lookup below does not query the store for it.
    if (m_options.replaceOld) {
        m_store.DeleteRecords(serial, kind);
        m_known.insert(kind, {});
    }
    // Reassigned for each archive, so the callbacks always report the row now being read.
    m_ring.pageRequested = [this, cell] { Q_EMIT rowStateChanged(cell, kStateReading + dotsText()); };
    m_ring.pageStored = [this, cell](int records) { Q_EMIT rowRecordsRead(cell, records); };
    // Keys are loaded from the store only when the ring first asks for them, at most once per kind
    // per meter. The ring gets a reference into m_key cache, not a copy.
    const auto known = [this, serial, kind]() -> QSet<ArchiveRowKey> & {
        if (!m_known.contains(kind))
            m_known.insert(kind, m_store.StoredRecordKeys(serial, kind));
        return m_known[kind];
    };
    const ArchiveEnd end = m_ring.read(cell, serial, kind, m_meters[cell].archive(kind), m_options.replaceOld, known,
                                      meterRecords);
    // The kind number is passed here, while the failed cell read above reports kind 0.
    if (end == ArchiveEnd::LinkFailed || end == ArchiveEnd::NoAnswer)
        Q_EMIT exchangeFailed(cell, kind);
    return end;
}

} // namespace zef
