#include "archives/ArchiveClearer.h"

#include "archives/ArchiveReadList.h"
#include "link/AnswerRule.h"
#include "link/Frames.h"
#include "link/PanelLink.h"
#include "panel/MeterTable.h"

namespace zef {

quint32 ArchiveClearAddress(int cell)
{
    return MeterCellAddress(cell) + 8;
}

ArchiveClearer::ArchiveClearer(PanelLink &link, QObject *parent) : Operation(&link, parent) {}

OperationResult ArchiveClearer::run()
{
    m_cleared = 0;
    bool allCleared = true;
    PanelLink &l = *link();
    int done = 0;
    for (int cell : std::as_const(m_cells)) {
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
            Q_EMIT rowRecordsRead(cell, 0);
            Q_EMIT rowStateChanged(cell, kStateDone);
            ++m_cleared;
        } else {
            if (stopRequested())
                return OperationResult::cancelled();
            allCleared = false;
            Q_EMIT clearFailed(cell);
        }
    }
    setProgress(done, int(m_cells.size()));
    return allCleared ? OperationResult::done() : OperationResult::failed(QStringLiteral("Ошибка записи"));
}

} // namespace zef
