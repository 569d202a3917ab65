#include "archives/ArchiveReader.h"

#include "app/ProgressDots.h"
#include "archives/ArchiveRecords.h"
#include "archives/ArchiveStore.h"
#include "link/AnswerRule.h"
#include "link/Bytes.h"
#include "link/Frames.h"
#include "link/PanelLink.h"
#include "panel/MeterTable.h"
#include "store/StoreDateTime.h"
#include "store/StoreError.h"

#include <QDate>
#include <QTimer>

namespace zef {

namespace {

constexpr quint8 kFnRead = 3;
constexpr int kDescriptorPresent = 0x08;

// A descriptor time stamp (three date bytes, three time bytes) as store milliseconds; the zero
// date-time when the bytes are not a valid date and time.
double DescriptorTimeMs(QByteArrayView six, int currentYear)
{
    QByteArray seven;
    seven.append(six.first(3).toByteArray());
    seven.append('\0');
    seven.append(six.sliced(3, 3).toByteArray());
    return DecodeRecordTimeMs(seven, currentYear);
}

} // namespace

ArchiveReader::ArchiveReader(PanelLink &link, MeterTable &meters, ArchiveStore &store, QObject *parent)
    : QObject(parent), m_link(link), m_meters(meters), m_store(store)
{
}

ArchiveReader::~ArchiveReader() = default;

ArchiveReader::Plan ArchiveReader::PlanRead(bool present, quint16 first, quint16 last, quint16 capacity,
                                            quint16 count, double firstTimeMs, double lastTimeMs, qint64 end,
                                            double dateMs, bool replaceOld)
{
    Plan plan;
    if (!present)
        return plan;
    // A ring without room, or whose indexes lie outside it, cannot be walked.
    if (capacity == 0 || first >= capacity || last >= capacity)
        return plan;
    plan.start = first;
    plan.count = count;
    if (replaceOld)
        return plan;
    // A bookkeeping Date at the zero date-time names no record the panel could still hold (the
    // meter was never read, or its newest record had no valid time): the whole ring is read.
    const bool known = dateMs != kZeroDateTimeMs;
    if (known && firstTimeMs <= dateMs && dateMs <= lastTimeMs) {
        if (end == last) {
            plan.count = 0;
            return plan;
        }
        const quint16 o = quint16((quint64(end < 0 ? 0 : end) + 1) % capacity);
        plan.start = o;
        plan.count = o <= last ? last - o + 1 : capacity - o + last + 1;
    }
    return plan;
}

void ArchiveReader::scheduleFlush()
{
    m_flushPending = true;
    // A moment after the next request went out: its answer has arrived on a fast link and the
    // silence that completes it is running.
    const int delay = qBound(0, m_link.settings().packWaitByte / 2, 10);
    QTimer::singleShot(delay, Qt::PreciseTimer, this, [this] { runPendingFlush(); });
}

void ArchiveReader::runPendingFlush() noexcept
{
    if (!m_flushPending)
        return;
    m_flushPending = false;
    try {
        m_store.T_data.Flush();
    } catch (const StoreError &e) {
        if (!m_flushFailed)
            m_flushError = e.message();
        m_flushFailed = true;
    }
}

void ArchiveReader::completeFlush()
{
    runPendingFlush();
    if (m_flushFailed)
        throw StoreError(m_flushError);
}

void ArchiveReader::cancel()
{
    m_cancel = true;
    if (m_running)
        m_link.cancelExchange();  // not another's exchange when no reading runs
}

void ArchiveReader::start(const ArchiveReadOptions &options)
{
    QTimer::singleShot(0, this, [this, options] { run(options); });
}

QString ArchiveReader::dotsText() const
{
    return m_dots ? m_dots->text() : QStringLiteral(" ");
}

ArchiveReader::Outcome ArchiveReader::run(const ArchiveReadOptions &options)
{
    if (m_running)
        return Outcome::Failed;  // already reading (called again from inside the wait): ignored
    m_running = true;
    m_cancel = false;
    m_stats = {};
    m_error.clear();
    m_flushPending = m_flushFailed = false;
    m_flushError.clear();
    if (m_currentYear == 0)
        m_currentYear = QDate::currentDate().year();
    Q_EMIT started();
    Q_EMIT statusText(QStringLiteral("Чтение архивов"));
    Outcome outcome = Outcome::Completed;
    try {
        for (int cell : options.cells) {
            if (m_cancel)
                break;
            if (cell < 0 || cell >= kMeterCells)
                continue;
            readMeter(cell, options);
        }
        if (m_cancel)
            outcome = Outcome::Cancelled;
    } catch (const StoreError &e) {
        m_flushPending = false;
        m_error = e.message();
        outcome = Outcome::Failed;
    }
    Q_EMIT statusText(outcome == Outcome::Failed ? m_error : QStringLiteral("Чтение архивов завершено"));
    m_running = false;
    Q_EMIT finished(outcome);
    return outcome;
}

bool ArchiveReader::refreshCell(int cell, quint32 *serial)
{
    ++m_stats.exchanges;
    const quint8 slave = m_link.settings().addrModbus;
    if (!m_link.Transact(PanelReadRequest(slave, kFnRead, MeterCellAddress(cell), kCellSize),
                         PanelReadAnswer(slave, kFnRead, kCellSize))) {
        Q_EMIT exchangeFailed(cell, 0);
        return false;
    }
    const QByteArray answer = m_link.rxBuffer();
    const QByteArrayView data = QByteArrayView(answer).sliced(4, kCellSize);
    TMeterEntry &e = m_meters[cell];
    e.Serial = U32At(data, 0);
    *serial = e.Serial;
    if (e.Serial == 0)
        return false;
    e.Modification = U8At(data, 4);
    e.System = U8At(data, 5) & 0x0F;
    for (int k = 1; k <= kArchiveKinds; ++k) {
        const QByteArrayView d = data.sliced(8 + kDescriptorSize * (k - 1), kDescriptorSize);
        TArchiveDesc &a = e.archive(k);
        a.Flags = U8At(d, 0);
        if (!(a.Flags & kDescriptorPresent)) {
            a.Count = 0;
            continue;
        }
        a.FirstIndex = U16At(d, 2);
        a.LastIndex = U16At(d, 4);
        a.Capacity = U16At(d, 18);
        a.FirstTime = StoreMsToDateTime(DescriptorTimeMs(d.sliced(6, 6), m_currentYear));
        a.LastTime = StoreMsToDateTime(DescriptorTimeMs(d.sliced(12, 6), m_currentYear));
        a.Count = ArchiveRecordCount(a.FirstIndex, a.LastIndex, a.Capacity);
    }
    return true;
}

void ArchiveReader::readMeter(int cell, const ArchiveReadOptions &options)
{
    quint32 serial = 0;
    if (refreshCell(cell, &serial)) {
        if (!m_store.LocateMeter(serial)) {
            m_store.AddMeter(serial);
            ++m_stats.metersAdded;
            Q_EMIT meterRegistered(serial);
        }
        int records = 0;
        for (int k = 1; k <= kArchiveKindCount && !m_cancel; ++k) {
            if (k == ArchHourly && !options.hourly)
                continue;
            readArchive(cell, serial, k, options.replaceOld, &records);
        }
        Q_EMIT rowRecordsRead(cell, records);
    }
    Q_EMIT rowStateChanged(cell, kStateDone);
    Q_EMIT rowFinished(cell);
}

void ArchiveReader::deleteStored(quint32 serial, int kind)
{
    TStoreTable &t = m_store.T_data;
    t.First();
    while (!t.Eof()) {
        if (quint32(t.AsInteger(DataVd5)) == serial && t.AsInteger(DataNarch) == kind)
            t.Delete();  // the next row becomes current
        else
            t.Next();
    }
    t.Flush();
}

void ArchiveReader::readArchive(int cell, quint32 serial, int kind, bool replaceOld, int *meterRecords)
{
    Q_EMIT rowStateChanged(cell, kStateReading);
    const TArchiveDesc &a = m_meters[cell].archive(kind);
    if (replaceOld)
        deleteStored(serial, kind);

    double dateMs = kZeroDateTimeMs;
    qint64 end = 0;
    if (m_store.LocateMeter(serial)) {
        end = m_store.T_vd5.AsInteger(Vd5EndField(kind));
        dateMs = m_store.T_vd5.AsDateTimeMs(Vd5DateField(kind));
    }
    const Plan plan = PlanRead(a.isValid(), a.FirstIndex, a.LastIndex, a.Capacity, a.Count,
                               DateTimeToStoreMs(a.FirstTime), DateTimeToStoreMs(a.LastTime), end, dateMs,
                               replaceOld);
    if (plan.count == 0)
        return;

    const quint32 n = a.Capacity;
    const quint32 stop = (quint32(a.LastIndex) + 1) % n;
    const int size = ArchiveRecordSize(kind);
    quint32 o = plan.start;
    bool stored = false;  // at least one record of this archive stored
    quint32 lastIndex = 0;
    double lastTimeMs = kZeroDateTimeMs;
    while (!m_cancel) {
        Q_EMIT rowStateChanged(cell, kStateReading + dotsText());
        ++m_stats.exchanges;
        const QByteArray request = PanelReadRequest(m_link.settings().addrModbus, kFnRead,
                                                    ArchiveRecordAddress(cell, kind, o), kArchivePageSize);
        const bool answered = m_link.Transact(request, PanelReadAnswer(m_link.settings().addrModbus, kFnRead,
                                                                       kArchivePageSize));
        completeFlush();  // the previous page is on disk before this one is stored
        if (!answered) {
            Q_EMIT exchangeFailed(cell, kind);
            break;
        }
        const QByteArray answer = m_link.rxBuffer();
        if (IsReadAnswer(answer, kFnRead, kArchivePageSize)) {
            const QByteArrayView page = QByteArrayView(answer).sliced(4, kArchivePageSize);
            for (int offset = 0; offset + size <= kArchivePageSize; offset += size) {
                const QByteArrayView record = page.sliced(offset, size);
                StoreRecord(m_store.T_data, serial, kind, record, m_currentYear);
                ++*meterRecords;
                ++m_stats.records;
                lastIndex = o;
                lastTimeMs = DecodeRecordTimeMs(RecordTimeBytes(record), m_currentYear);
                stored = true;
                o = (o + 1) % n;
                if (o == 0 || o == stop)
                    break;
            }
            scheduleFlush();
            ++m_stats.pages;
            Q_EMIT rowRecordsRead(cell, *meterRecords);
        }
        // A full ring starts where it stops: the test counts only once a page was stored.
        if (stored && o == stop)
            break;
    }

    completeFlush();
    if (stored && m_store.LocateMeter(serial)) {
        TStoreTable &t = m_store.T_vd5;
        t.Edit();
        t.SetInteger(Vd5EndField(kind), lastIndex);
        t.SetDateTimeMs(Vd5DateField(kind), lastTimeMs);
        t.Post();
        t.Flush();
    }
}

} // namespace zef
