/*
 * Erases meters' archives in the panel and counts what erasing would lose. ArchiveRecordsNotStored
 * adds up, over every archive kind, the records PlanArchiveRead would still read given the store's
 * bookkeeping; ArchiveClearQuestion turns that into one confirmation line per cell.
 * ArchiveClearer::run writes zeros to each chosen cell's clear address over the link, reports each
 * row's state and counts the cells cleared in m_cleared.
 */
#include "archives/ArchiveClearer.h"

#include "archives/ArchiveReadList.h"
#include "archives/ArchiveReadPlan.h"
#include "archives/ArchiveStore.h"
#include "store/StoreDateTime.h"
#include "link/AnswerRule.h"
#include "link/Frames.h"
#include "link/PanelLink.h"
#include "panel/MeterTable.h"

namespace zef {

quint32 ArchiveClearAddress(int cell)
{
    // The clear area lies 8 past the cell's own address.
    return MeterCellAddress(cell) + 8;
}

namespace {

// "1 запись", "3 записи", "5 записей".
QString RecordsText(int n)
{
    // Example: 21 gives tens 21 and units 1, so "запись"; 12 falls in 11..14, so "записей"; 23
    // gives "записи".
    const int tens = n % 100;
    const int units = n % 10;
    const char *word = (tens >= 11 && tens <= 14) ? "записей" : units == 1 ? "запись" : (units >= 2 && units <= 4) ? "записи" : "записей";
    return QStringLiteral("%1 %2").arg(n).arg(QString::fromUtf8(word));
}

} // namespace

int ArchiveRecordsNotStored(const MeterTable &meters, int cell, ArchiveStore &store)
{
    const TMeterEntry &e = meters[cell];
    // A cell with serial 0 counts no records, so its line says all records were already read.
    if (e.Serial == 0)
        return 0;
    // With the store closed or the meter unknown, end stays 0 and dateMs stays kZeroDateTimeMs, so
    // the plan counts the records as if the meter had never been read.
    const bool known = store.IsOpen() && store.LocateMeter(e.Serial);
    int records = 0;
    for (int kind = 1; kind <= kArchiveKindCount; ++kind) {
        const TArchiveDesc &a = e.archive(kind);
        qint64 end = 0;
        double dateMs = kZeroDateTimeMs;
        if (known)
            store.Bookkeeping(e.Serial, kind, &end, &dateMs);
        records += PlanArchiveRead(a.isValid(), a.FirstIndex, a.LastIndex, a.Capacity, a.Count,
                                   DateTimeToStoreMs(a.FirstTime), DateTimeToStoreMs(a.LastTime), end, dateMs, false)
                       .count;
    }
    return records;
}

QString ArchiveClearQuestion(const MeterTable &meters, const QList<int> &cells, ArchiveStore &store)
{
    QStringList lines{QStringLiteral("Очистить архивы в панели? Записи будут стерты в панели безвозвратно:")};
    for (int cell : cells) {
        // Cells outside the table get no line.
        if (cell < 0 || cell >= kMeterCells)
            continue;
        const TMeterEntry &e = meters[cell];
        QString name = ReadListRowName(cell, e.Model, e.Serial).trimmed();
        if (e.Serial != 0)
            name += QStringLiteral(" (ячейка %1)").arg(cell);
        const int lost = ArchiveRecordsNotStored(meters, cell, store);
        lines << (lost > 0 ? QStringLiteral("%1: %2 ещё не считаны в компьютер и будут потеряны").arg(name, RecordsText(lost))
                           : QStringLiteral("%1: все записи уже считаны в компьютер").arg(name));
    }
    return lines.join(u'\n');
}

ArchiveClearer::ArchiveClearer(PanelLink &link, QObject *parent) : Operation(&link, parent) {}

OperationResult ArchiveClearer::run()
{
    m_cleared = 0;
    bool allCleared = true;
    PanelLink &l = *link();
    int done = 0;
    for (int cell : std::as_const(m_cells)) {
        // A stop is checked before each cell; `done` counts every cell, out-of-range ones
        // included, so the bar still reaches the list's size.
        if (stopRequested())
            return OperationResult::cancelled();
        setProgress(done++, int(m_cells.size()));
        if (cell < 0 || cell >= kMeterCells)
            continue;
        Q_EMIT rowStateChanged(cell, kStateClearing);
        const quint8 slave = l.settings().addrModbus;
        const QByteArray request = PanelWriteRequest(slave, ArchiveClearAddress(cell),
                                                     QByteArray(kArchiveClearLength, '\0'));
        if (l.Transact(request, PanelWriteAnswer(slave, ArchiveClearAddress(cell), kArchiveClearLength))) {
            // Reporting 0 records shows the cleared row as empty.
            Q_EMIT rowRecordsRead(cell, 0);
            Q_EMIT rowStateChanged(cell, kStateDone);
            ++m_cleared;
        } else {
            // A failed exchange after a stop request counts as a cancel, not as a failure.
            if (stopRequested())
                return OperationResult::cancelled();
            allCleared = false;
            Q_EMIT clearFailed(cell);
        }
    }
    setProgress(done, int(m_cells.size()));
    // A single failed cell makes the whole result failed, although m_cleared still counts the
    // cells that were cleared.
    return allCleared ? OperationResult::done() : OperationResult::failed(QStringLiteral("Ошибка записи"));
}

} // namespace zef
