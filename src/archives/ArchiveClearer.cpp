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

ArchiveClearer::ArchiveClearer(PanelLink &link, QObject *parent) : QObject(parent), m_link(link) {}

int ArchiveClearer::run(const QList<int> &cells)
{
    int cleared = 0;
    for (int cell : cells) {
        if (cell < 0 || cell >= kMeterCells)
            continue;
        Q_EMIT rowStateChanged(cell, kStateClearing);
        const quint8 slave = m_link.settings().addrModbus;
        const QByteArray request = PanelWriteRequest(slave, ArchiveClearAddress(cell),
                                                     QByteArray(kArchiveClearLength, '\0'));
        if (m_link.Transact(request, PanelWriteAnswer(slave, ArchiveClearAddress(cell), kArchiveClearLength))) {
            Q_EMIT rowRecordsRead(cell, 0);
            Q_EMIT rowStateChanged(cell, kStateDone);
            ++cleared;
        } else {
            Q_EMIT clearFailed(cell);
        }
    }
    return cleared;
}

} // namespace zef
