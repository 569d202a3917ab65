/*
 * Reads one archive kind of one meter up to a requested moment: first from the panel's copy of the
 * meter's ring, then straight from the meter when the store still ends before that moment. run
 * checks the request and the store, compares the bookkeeping Date with the requested end, and runs
 * panelStep, then meterStep. stoppedBy turns a step's outcome into the operation's result.
 * panelStep rereads the meter's cell and hands the ring to m_ring; meterStep asks the meter for
 * its archive header, walks the meter's ring back from the newest record until it meets what the
 * store has, then stores the new records oldest first.
 */
#include "archives/MeterArchiveRead.h"

#include "archives/ArchivePageCheck.h"
#include "archives/ArchiveReader.h"
#include "archives/ArchiveRecords.h"
#include "archives/ArchiveStore.h"
#include "link/AnswerRule.h"
#include "link/Bytes.h"
#include "link/Frames.h"
#include "panel/MeterTable.h"
#include "store/StoreDateTime.h"
#include "store/StoreError.h"

#include <QDate>
#include <QList>

#include <functional>

namespace zef {

namespace {

// Every meter answer ends with two check bytes, the XorSumCheck of all bytes before them.
constexpr int kCheckSize = 2;
// Answers of one record that were not taken as they came (not certain, or out of time order);
// a record that keeps coming different ends the walk.
constexpr int kMaxConfirmReads = 4;

bool MeterCheckGood(QByteArrayView answer)
{
    // An answer of two bytes or fewer fails, because it has nothing for the check bytes to cover.
    return answer.size() > kCheckSize
        && answer.last(kCheckSize) == QByteArrayView(XorSumCheck(answer.first(answer.size() - kCheckSize)));
}

// An answer of the meter `serial` to an archive command: its serial number, a command echo
// `echoTaken` allows, at least `shortest` bytes (those read and the check), and a good check
// (or the same bytes twice). The length of a meter's answers is learned per command sent.
AnswerRule ArchiveAnswerRule(quint32 serial, quint8 sent, int shortest, std::function<bool(quint8)> echoTaken)
{
    // The form test: at least `shortest` bytes, bytes 0..3 the serial, and byte 4 an echo that
    // echoTaken allows. Answers of that form are split by their check into accepted and resembling
    // answers.
    const auto form = [serial, shortest, echoTaken](QByteArrayView a) {
        return a.size() >= shortest && U32At(a, 0) == serial && echoTaken(U8At(a, 4));
    };
    AnswerRule rule;
    rule.accepts = [form](QByteArrayView a) { return form(a) && MeterCheckGood(a); };
    rule.resembles = [form](QByteArrayView a) { return form(a) && !MeterCheckGood(a); };
    rule.learnKey = QByteArray("m");
    // The learning key is "m", then the serial's bytes as held in memory, then the command byte,
    // so each meter and command learns its own answer length.
    rule.learnKey.append(reinterpret_cast<const char *>(&serial), sizeof serial);
    rule.learnKey.append(char(sent));
    rule.sameTwiceTakes = true;
    return rule;
}

// Why a ring described by these indexes cannot be walked; empty when it can.
QString RingProblem(quint16 first, quint16 last, quint16 capacity)
{
    // Capacity 0 is refused first; it also keeps the modulo on the ring index in meterStep from
    // dividing by zero.
    if (capacity == 0)
        return QStringLiteral("емкость архива 0");
    // Example: first 10 and last 300 with capacity 256 are refused.
    if (first >= capacity || last >= capacity)
        return QStringLiteral("индексы записей (%1, %2) вне архива емкостью %3").arg(first).arg(last).arg(capacity);
    return {};
}

bool HasStampRange(const QDateTime &first, const QDateTime &last, double firstMs, double lastMs)
{
    // A stamp equal to the zero date-time counts as missing, and a first stamp later than the last
    // gives no range.
    return first.isValid() && last.isValid() && firstMs != kZeroDateTimeMs && lastMs != kZeroDateTimeMs
        && firstMs <= lastMs;
}

} // namespace

QString MeterArchiveNumber(quint32 serial)
{
    // Unpadded upper-case hexadecimal (0x1A2B gives "1A2B"), unlike the selector's six-digit text.
    return QString::number(serial, 16).toUpper();
}

QString MeterArchiveStartText(quint32 serial)
{
    return QStringLiteral("Чтение архива прибора №") + MeterArchiveNumber(serial) + QStringLiteral(" из БД");
}

QString MeterArchiveQueryText(int kind, quint32 serial)
{
    return QStringLiteral("Запрос ") + ArchiveGenitiveName(kind) + QStringLiteral(" прибора №")
        + MeterArchiveNumber(serial) + QStringLiteral(" из БД");
}

// The ring reader gets stopRequested, so a stop also ends a walk of the panel's ring.
MeterArchiveRead::MeterArchiveRead(PanelLink &link, MeterTable &meters, ArchiveStore &store, QObject *parent)
    : Operation(&link, parent), m_link(link), m_meters(meters), m_store(store),
      m_ring(link, store, m_panelStats, [this] { return stopRequested(); })
{
}

MeterArchiveRead::~MeterArchiveRead() = default;

OperationResult MeterArchiveRead::read(const MeterArchiveRequest &request)
{
    setRequest(request);
    return exec();
}

void MeterArchiveRead::start(const MeterArchiveRequest &request)
{
    setRequest(request);
    Operation::start();
}

// Done and Skipped give no result, and run goes on to the next step.
std::optional<OperationResult> MeterArchiveRead::stoppedBy(Step step)
{
    switch (step) {
    case Step::Cancelled:
        return OperationResult::cancelled();
    case Step::Failed:
        return failure(m_failure);
    case Step::Done:
    case Step::Skipped:
        break;
    }
    return std::nullopt;
}

OperationResult MeterArchiveRead::failure(const QString &message)
{
    return OperationResult::failed(message);
}

OperationResult MeterArchiveRead::run()
{
    // All per-run state is reset, so an operation used again does not carry counts, notes or
    // failures over.
    m_stats = {};
    m_panelStats = {};
    m_failure.clear();
    m_note.clear();
    // A year set earlier through setCurrentYear is kept; otherwise today's year is used to read
    // the two-digit years of the records.
    if (m_currentYear == 0)
        setCurrentYear(QDate::currentDate().year());
    const MeterArchiveRequest &r = m_request;
    // Cells outside 0..kMeterCells−1 and serial 0 mean that no meter was chosen.
    if (!IsArchiveKind(r.kind) || r.cell < 0 || r.cell >= kMeterCells || r.serial == 0)
        return failure(QStringLiteral("Не выбран прибор или вид архива"));
    if (const QString refusal = ArchiveReader::StoreRefusal(m_store); !refusal.isEmpty())
        return failure(refusal);

    const QString number = MeterArchiveNumber(r.serial);
    Q_EMIT statusText(MeterArchiveStartText(r.serial));
    Q_EMIT progressText(MeterArchiveQueryText(r.kind, r.serial));
    const double untilMs = DateTimeToStoreMs(r.until);
    try {
        qint64 end = 0;
        double dateMs = kZeroDateTimeMs;
        // No bookkeeping row means the meter's archives were never read from the panel, so there
        // is nothing to extend.
        if (!m_store.Bookkeeping(r.serial, r.kind, &end, &dateMs))
            return failure(QStringLiteral("Архивы прибора №%1 еще не считывались из ЗЕФ-1: сначала считайте их "
                                          "(«Считать архивы»)")
                               .arg(number));
        // The store reaches the end of the range already.
        if (untilMs > dateMs) {
            // The panel is asked first. The bookkeeping is read again after it because panelStep
            // may have stored newer records and moved Date. The meter itself is asked only when
            // the store still ends before untilMs.
            if (const std::optional<OperationResult> stop = stoppedBy(panelStep()))
                return *stop;
            m_store.Bookkeeping(r.serial, r.kind, &end, &dateMs);
            if (untilMs > dateMs)
                if (const std::optional<OperationResult> stop = stoppedBy(meterStep()))
                    return *stop;
        }
    } catch (const StoreError &e) {
        // A StoreError thrown in either step ends the run as a failure carrying the store's
        // message.
        return failure(QStringLiteral("Ошибка записи архивов: ") + e.message());
    }
    // Only the last note is kept, because meterStep overwrites a note from panelStep.
    const QString done = m_note.isEmpty() ? kReadDoneText : kReadDoneText + QStringLiteral(": ") + m_note;
    Q_EMIT statusText(done);
    return OperationResult::done(done);
}

MeterArchiveRead::Step MeterArchiveRead::panelStep()
{
    const MeterArchiveRequest &r = m_request;
    const QString number = MeterArchiveNumber(r.serial);
    Q_EMIT progressText(QStringLiteral("Чтение информации о приборе №") + number + QStringLiteral(" из ЗЕФ-1"));
    m_stats.askedPanel = true;
    ++m_panelStats.exchanges;
    const quint8 slave = m_link.settings().addrModbus;
    // One read of the meter's whole cell, kCellSize long; the cell's payload starts at byte 4 of
    // the answer.
    const QByteArray request = PanelReadRequest(slave, FnRead, MeterCellAddress(r.cell), kCellSize);
    if (!m_link.Transact(request, PanelReadAnswer(slave, FnRead, kCellSize))
        || !IsReadAnswer(m_link.rxBuffer(), FnRead, kCellSize)) {
        // After a stop the failed exchange is reported as a cancellation, not as a link error.
        if (stopRequested())
            return Step::Cancelled;
        m_failure = QStringLiteral("Ошибка связи: ЗЕФ-1 не ответил на чтение ячейки %1").arg(r.cell);
        return Step::Failed;
    }
    // The cell as it is now; the meter's entry takes only this kind's descriptor from it, and
    // only while the cell still holds this meter.
    TMeterEntry now = m_meters[r.cell];
    RefreshEntryFromCell(QByteArrayView(m_link.rxBuffer()).sliced(4, kCellSize), now, m_currentYear);
    // Serial 0 means the cell is now empty; any other serial means another meter took the cell.
    if (now.Serial != r.serial) {
        m_failure = now.Serial == 0
            ? QStringLiteral("В ячейке %1 ЗЕФ-1 больше нет прибора №%2: обновите список приборов").arg(r.cell).arg(number)
            : QStringLiteral("В ячейке %1 ЗЕФ-1 теперь прибор №%2, а не №%3: обновите список приборов")
                  .arg(r.cell)
                  .arg(MeterArchiveNumber(now.Serial), number);
        return Step::Failed;
    }
    // Only this kind's descriptor is copied into the meter table; an invalid descriptor skips the
    // panel.
    TArchiveDesc &a = m_meters[r.cell].archive(r.kind);
    a = now.archive(r.kind);
    if (!a.isValid())
        return Step::Skipped;
    if (const QString problem = RingProblem(a.FirstIndex, a.LastIndex, a.Capacity); !problem.isEmpty()) {
        m_note = ArchiveKindName(r.kind) + QStringLiteral(" архив в ЗЕФ-1 пропущен: ") + problem;
        Q_EMIT statusText(m_note);
        return Step::Skipped;
    }
    qint64 end = 0;
    double dateMs = kZeroDateTimeMs;
    m_store.Bookkeeping(r.serial, r.kind, &end, &dateMs);
    // A panel copy whose newest stamp is equal to or older than the stored Date has nothing to
    // add.
    if (!(DateTimeToStoreMs(a.LastTime) > dateMs))
        return Step::Skipped;  // the panel has nothing newer than the store

    Q_EMIT progressText(QStringLiteral("Чтение архивных записей прибора №") + number + QStringLiteral(" из ЗЕФ-1"));
    QSet<ArchiveRowKey> known;
    bool knownLoaded = false;
    // The stored keys are loaded only when the ring read first asks for them, and only once.
    const auto knownRecords = [&]() -> QSet<ArchiveRowKey> & {
        if (!knownLoaded)
            known = m_store.StoredRecordKeys(r.serial, r.kind);
        knownLoaded = true;
        return known;
    };
    m_ring.pageRequested = nullptr;
    m_ring.pageStored = [this](int records) { setProgress(records, m_ring.plan().count); };
    // qMax keeps the progress maximum at 1 or more when the descriptor's Count is 0.
    setProgress(0, qMax(a.Count, quint16(1)));
    switch (m_ring.read(r.cell, r.serial, r.kind, a, false, knownRecords, &m_stats.panelRecords)) {
    case PanelRingRead::End::Read:
        return Step::Done;
    case PanelRingRead::End::Cancelled:
        return Step::Cancelled;
    case PanelRingRead::End::LinkFailed:
    // Both link outcomes end in the same failure: the ring was read only in part.
    case PanelRingRead::End::NoAnswer:
        break;
    }
    m_failure = QStringLiteral("Ошибка связи: архив прибора №%1 из ЗЕФ-1 считан не полностью").arg(number);
    return Step::Failed;
}

bool MeterArchiveRead::askHeader(bool newerForm, QByteArray *answer, bool *answered)
{
    const MeterArchiveRequest &r = m_request;
    const QByteArray request = MeterArchiveHeaderRequest(r.serial, r.kind, newerForm);
    // Any echo is the meter's answer: the newer form's is judged after (another echo means the
    // meter speaks the older set), the older form takes any.
    const AnswerRule rule = ArchiveAnswerRule(r.serial, quint8(request.at(4)), kMeterArchiveHeaderSize + kCheckSize,
                                              [](quint8) { return true; });
    *answered = false;
    // Up to m_itemTries exchanges are made. False comes both from a stop and from running out of
    // tries; callers tell the two apart with stopRequested.
    for (int i = 0; i < m_itemTries; ++i) {
        if (stopRequested())
            return false;
        ++m_stats.meterRequests;
        if (m_link.Transact(request, rule)) {
            *answer = m_link.rxBuffer();
            *answered = true;
            return true;
        }
    }
    return false;
}

MeterArchiveRead::Step MeterArchiveRead::meterStep()
{
    const MeterArchiveRequest &r = m_request;
    const QString number = MeterArchiveNumber(r.serial);
    const int kind = r.kind;
    Q_EMIT progressText(QStringLiteral("Чтение заголовка ") + ArchiveGenitiveName(kind) + QStringLiteral(" из прибора №")
                        + number);
    m_stats.askedMeter = true;
    TArchiveDesc &desc = m_meters[r.cell].archive(kind);
    // The low two bits of Flags record which command set the meter answers. 0 (not yet known) is
    // taken as 2, so the newer form is tried; 1 means the older set; 3 means the meter answered
    // neither.
    if ((desc.Flags & 0x03) == 0)
        desc.Flags = quint8((desc.Flags & ~0x03) | 0x02);
    const int bits = desc.Flags & 0x03;
    if (bits == 3) {
        m_note = QStringLiteral("прибор №%1 не отвечает на команды чтения архива").arg(number);
        Q_EMIT statusText(m_note);
        return Step::Skipped;
    }
    const auto noAnswer = [&] {
        if (stopRequested())
            return Step::Cancelled;
        m_failure = QStringLiteral("Ошибка связи: прибор №%1 не ответил на запрос заголовка %2")
                        .arg(number, ArchiveGenitiveName(kind));
        return Step::Failed;
    };

    QByteArray answer;
    bool answered = false;
    bool newer = bits == 2;
    if (newer) {
        if (!askHeader(true, &answer, &answered))
            return noAnswer();
        if (U8At(answer, 4) != MeterArchiveHeaderNew) {
            // The meter took the command for another: it does not speak the newer set. The
            // older one is asked at once.
            desc.Flags |= 0x03;
            newer = false;
            if (!askHeader(false, &answer, &answered)) {
                if (stopRequested())
                    return Step::Cancelled;
                m_failure = QStringLiteral("Прибор №%1 не отвечает на команды чтения архива: на запрос заголовка "
                                           "ответил другой командой (0x%2), старую форму запроса не принял")
                                .arg(number)
                                .arg(U8At(answer, 4), 2, 16, QLatin1Char('0'));
                return Step::Failed;
            }
            // Once the older form works, later reads go straight to it and ask for records in the
            // older form too.
            desc.Flags = quint8((desc.Flags & ~0x03) | 0x01);
        }
    } else if (!askHeader(false, &answer, &answered)) {
        return noAnswer();
    }
    MeterArchiveHeader h;
    // `newer` chooses which header layout the answer is parsed with.
    if (!ParseMeterArchiveHeader(answer, newer, &h, m_currentYear)) {
        m_failure = QStringLiteral("Ошибка связи: заголовок архива прибора №%1 не распознан").arg(number);
        return Step::Failed;
    }
    // The header reports that the meter holds no archive of this kind.
    if (!h.present) {
        m_note = QStringLiteral("в приборе №%1 нет %2").arg(number, ArchiveGenitiveName(kind));
        return Step::Skipped;
    }
    if (const QString problem = RingProblem(h.firstIndex, h.lastIndex, h.capacity); !problem.isEmpty()) {
        m_note = ArchiveKindName(kind) + QStringLiteral(" архив прибора пропущен: ") + problem;
        Q_EMIT statusText(m_note);
        return Step::Skipped;
    }

    Q_EMIT progressText(QStringLiteral("Чтение архивных записей из прибора №") + number);
    const bool olderRecords = (desc.Flags & 0x03) == 0x01;
    const quint32 n = h.capacity;
    const int count = ArchiveRecordCount(h.firstIndex, h.lastIndex, h.capacity);
    const int size = ArchiveRecordSize(kind);
    qint64 end = 0;
    double dateMs = kZeroDateTimeMs;
    m_store.Bookkeeping(r.serial, kind, &end, &dateMs);
    // The stored keys are loaded in full, because every record walked is checked against them.
    QSet<ArchiveRowKey> known = m_store.StoredRecordKeys(r.serial, kind);

    // Each record read back from the newest must lie within the header's stamps, carry them at
    // the ring's first and last index, and not be later than the record after it.
    PageTimes times;
    times.firstMs = DateTimeToStoreMs(h.firstTime);
    times.lastMs = DateTimeToStoreMs(h.lastTime);
    times.hasRange = HasStampRange(h.firstTime, h.lastTime, times.firstMs, times.lastMs);
    times.firstIndex = h.firstIndex;
    times.lastIndex = h.lastIndex;
    times.capacity = n;

    QList<QByteArray> found;  // newest first
    bool hasNewer = false;
    double newerMs = 0.0;
    // The walk starts at the ring's last index, the newest record.
    quint32 i = h.lastIndex;
    setProgress(0, qMax(count, 1));
    for (int step = 0; step < count; ++step) {
        const QByteArray request = MeterArchiveRecordRequest(r.serial, kind, quint16(i), olderRecords);
        const AnswerRule rule =
            ArchiveAnswerRule(r.serial, quint8(request.at(4)), 5 + size + kCheckSize,
                              [](quint8 echo) { return echo == MeterRecordOld || echo == MeterRecordNew; });
        PageConfirmation confirmation;
        // silent counts exchanges without an answer, up to m_itemTries; confirmReads counts
        // answers that were not taken.
        int silent = 0;
        int confirmReads = 0;
        QByteArray record;
        double recordMs = 0.0;
        while (record.isEmpty()) {
            if (stopRequested())
                return Step::Cancelled;
            ++m_stats.meterRequests;
            if (!m_link.Transact(request, rule)) {
                if (stopRequested())
                    return Step::Cancelled;
                if (++silent < m_itemTries)
                    continue;
                m_failure = QStringLiteral("Ошибка связи: прибор №%1 не ответил на запрос записи %2")
                                .arg(number)
                                .arg(i);
                return Step::Failed;
            }
            const QByteArray candidate = MeterAnswerRecord(m_link.rxBuffer(), kind);
            const double t = DecodeRecordTimeMs(RecordTimeBytes(candidate), m_currentYear);
            // The candidate's stamp goes with the stamp of the newer record already taken, so
            // PageTimesPlausible can check both the stamp range and the order.
            const QList<double> order = hasNewer ? QList<double>{t, newerMs} : QList<double>{t};
            const bool certain = m_link.lastExchange().certain;
            // Perhaps another request's answer: asked again; a certain one that is out of time
            // order is taken when the next certain answer brings the same record.
            if (!certain || !PageTimesPlausible(order, i, times)) {
                if (!(certain && confirmation.sameAgain(candidate))) {
                    // Four rejected answers are asked again; the fifth rejection ends the read.
                    if (++confirmReads <= kMaxConfirmReads)
                        continue;
                    m_failure = QStringLiteral("Ошибка связи: запись %1 прибора №%2 приходит каждый раз другой")
                                    .arg(i)
                                    .arg(number);
                    return Step::Failed;
                }
            }
            record = candidate;
            recordMs = t;
        }
        // The walk reaches what the store has: a record it holds, or one the panel's copy
        // already gave (not later than the bookkeeping Date). A record later than the one after
        // it is the meter's newest written over its oldest meanwhile: the walk has gone round.
        if (known.contains(RecordRowKey(kind, record, m_currentYear)) || recordMs <= dateMs
            || (hasNewer && recordMs > newerMs))
            break;
        found.append(record);
        hasNewer = true;
        newerMs = recordMs;
        // Steps back one index around the ring: from index 0 with capacity 100 the walk goes to
        // 99.
        i = (i + n - 1) % n;
        setProgress(step + 1, count);
    }

    // Oldest first, as a reading of the panel stores them.
    for (qsizetype k = found.size() - 1; k >= 0; --k) {
        const ArchiveRowKey key = RecordRowKey(kind, found.at(k), m_currentYear);
        // Two records of the walk with the same key are stored once, because each stored key joins
        // `known`.
        if (known.contains(key))
            continue;
        StoreRecord(m_store.T_data, r.serial, kind, found.at(k), m_currentYear);
        known.insert(key);
        ++m_stats.meterRecords;
    }
    // Data.d is flushed once after the loop, and only when the walk found records.
    if (!found.isEmpty())
        m_store.T_data.Flush();
    return Step::Done;
}

} // namespace zef
