#pragma once
// Reading one meter's archive on demand ("Обновить" of the meter's "Архивы", zefctl
// meter-archive): before one archive kind of one meter is shown for a range, the store is
// brought up to date as far as the range needs it — first from the panel's copy of the archive,
// then, when that copy still ends before the range does, record by record from the meter
// itself. The caller then queries the store.
//
//  1. A meter without a bookkeeping row in "vd5.d" has never been read from the panel: nothing
//     is asked (its archives are read first with "Считать архивы"), and the run fails saying so.
//  2. A range that ends no later than the bookkeeping Date of the kind: the store reaches its
//     end already, nothing is asked.
//  3. Panel step: the meter's cell of the panel's list is read again. A cell that no longer
//     holds this meter ends the run (another meter's records are never stored under it). When
//     the panel's copy ends later than the bookkeeping Date, its new records are read with the
//     same ring reading as "Считать архивы" (PanelRingRead): the bookkeeping then names the
//     newest of them. A ring that cannot be walked (capacity 0, indexes past its end) is
//     skipped with a status.
//  4. Meter step, when the range still ends after the bookkeeping Date: the meter's archive
//     header (";" for the newer command set, "3" for the older, as bits 0..1 of the
//     descriptor's flags say: 0 not known, 1 older, 2 newer, 3 neither) and then its records
//     one by one ("D", or "A" for the older set). The meter's ring has its own size and
//     indexes: the bookkeeping (an index into the panel's ring) is never used in it. The walk
//     goes back from the meter's newest record and stops at the first record the store already
//     holds, at the first one not later than the bookkeeping Date, or after the ring's count;
//     the records found are then stored oldest first. The bookkeeping stays as the panel step
//     left it, so a later reading of the panel goes on from there and stores none of these
//     records twice (they are the store's already). A walk cut short (no answer, cancel)
//     stores nothing: a later walk would otherwise stop at its newest records and leave a gap.
//     A newer-form header answered with another command echo means the meter speaks the older
//     set: the bits become 3 and the older header is asked at once.
//
// Every request that gets no answer (the link's PackPovt tries, setItemTries() times) ends its
// step with "Ошибка связи"; nothing is asked endlessly. The run ends done (its status text says
// so, with a ring that was skipped), cancelled, or failed with the user's message (the result's
// only); cancel() ends the exchange under way at once.

#include "archives/PanelRingRead.h"
#include "link/Operation.h"
#include "link/PanelLink.h"  // Operation keeps a QPointer to it

#include <QDateTime>
#include <QString>

#include <optional>

namespace zef {

class ArchiveStore;
class MeterTable;

struct MeterArchiveRequest
{
    int cell = 0;       // the meter's cell of the panel's list
    quint32 serial = 0;
    int kind = 0;       // archive kind 1..5
    QDateTime until;    // the end of the range asked for (the midnight after its last day)
};

// What one run did, for tests and zefctl.
struct MeterArchiveStats
{
    bool askedPanel = false;  // the panel's cell was read
    int panelRecords = 0;     // records stored from the panel's copy
    bool askedMeter = false;  // the meter's header was asked for
    int meterRequests = 0;    // record requests sent to the meter (retries included)
    int meterRecords = 0;     // records stored from the meter
};

// "Чтение архива прибора №1A2B3 из БД" and the other texts of the run; N is the serial in
// upper-case hexadecimal.
QString MeterArchiveNumber(quint32 serial);
QString MeterArchiveStartText(quint32 serial);
QString MeterArchiveQueryText(int kind, quint32 serial);

class MeterArchiveRead : public Operation
{
    Q_OBJECT
public:
    MeterArchiveRead(PanelLink &link, MeterTable &meters, ArchiveStore &store, QObject *parent = nullptr);
    ~MeterArchiveRead() override;

    // The year two-digit years of time stamps are read against (tests fix it).
    void setCurrentYear(int year)
    {
        m_currentYear = year;
        m_ring.setCurrentYear(year);
    }
    // How many times a meter request that gets no answer is sent (each with the link's tries).
    void setItemTries(int tries) { m_itemTries = qMax(tries, 1); }
    // A panel page whose answers keep coming wrong: 0 asks until it is right or cancelled.
    void setPageAttempts(int attempts) { m_ring.setPageAttempts(attempts); }

    void setRequest(const MeterArchiveRequest &request) { m_request = request; }
    const MeterArchiveRequest &request() const { return m_request; }
    OperationResult read(const MeterArchiveRequest &request);
    using Operation::start;
    void start(const MeterArchiveRequest &request);

    const MeterArchiveStats &stats() const { return m_stats; }
    const ArchiveReadStats &panelStats() const { return m_panelStats; }

protected:
    OperationResult run() override;

private:
    enum class Step { Done, Skipped, Cancelled, Failed };
    Step panelStep();
    Step meterStep();
    bool askHeader(bool newerForm, QByteArray *answer, bool *answered);
    OperationResult failure(const QString &message);
    // The end of the reading a step's outcome makes (a cancel, a failure); none when it goes on.
    std::optional<OperationResult> stoppedBy(Step step);

    PanelLink &m_link;
    MeterTable &m_meters;
    ArchiveStore &m_store;
    MeterArchiveRequest m_request;
    int m_currentYear = 0;
    int m_itemTries = 1;
    MeterArchiveStats m_stats;
    ArchiveReadStats m_panelStats;
    PanelRingRead m_ring;
    QString m_failure;  // what ended a step that failed
    QString m_note;     // a step skipped, for the closing status
};

} // namespace zef
