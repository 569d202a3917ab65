/*
 * Runs the meter-list page's operations over PanelLink against the shared MeterTable. readList()
 * refills the table through ReadMeterListBlocks. writeCell() builds the bytes with CellWriteData,
 * sends them, confirms them with cellHolds() and only then updates the table. Signals report
 * progress and tell views when what the panel holds changed.
 */
#include "panel/MeterListOps.h"

#include "link/AnswerRule.h"
#include "link/Bytes.h"
#include "link/Frames.h"
#include "link/PanelLink.h"
#include "panel/MeterListReader.h"
#include "panel/MeterTable.h"

namespace zef {

MeterListOps::MeterListOps(PanelLink &link, MeterTable &table, QObject *parent)
    : QObject(parent)
    , m_link(link)
    , m_table(table)
{
}

bool MeterListOps::readList()
{
    Q_EMIT statusText(QStringLiteral("Чтение информации с прибора..."));
    Q_EMIT listCleared();
    int cells = 0;
    MeterListReadHooks hooks;
    // cells counts decoded cells across all blocks, so cellDecoded reports 1, 2, ... 14 rather
    // than cell numbers.
    hooks.afterCell = [this, &cells](int) { Q_EMIT cellDecoded(++cells); };
    const bool ok = ReadMeterListBlocks(m_link, m_table, true, hooks);
    if (ok) {
        Q_EMIT listChanged();
        Q_EMIT statusText(QStringLiteral("Информация с прибора считана"));
    } else {
        Q_EMIT statusText(QStringLiteral("Ошибка чтения"));
    }
    return ok;
}

QByteArray MeterListOps::CellWriteData(const TMeterEntry &current, quint32 serial, quint8 system)
{
    if (serial == current.Serial && system == current.System)
        return {};
    QByteArray data;
    // Bytes as decodeBlock reads a cell: serial at 0, the modification byte at 4 written as 0, the
    // system byte at 5.
    AppendU32(data, serial);
    AppendU8(data, 0);
    AppendU8(data, system);
    if (serial != current.Serial)
        data.append(QByteArray(kCellSize - data.size(), '\0'));
    return data;
}

MeterListOps::WriteResult MeterListOps::writeCell(int cell, quint32 serial, quint8 system)
{
    // Cell numbers outside 0..13 fail before anything is sent.
    if (cell < 0 || cell >= kMeterCells)
        return WriteResult::Failed;
    const QByteArray data = CellWriteData(m_table[cell], serial, system);
    if (data.isEmpty())
        return WriteResult::Unchanged;
    const quint8 slave = m_link.settings().addrModbus;
    // Cell 3, for example, is written at 0x1000 + 3 * 128 = 0x1180.
    const quint32 address = MeterCellAddress(cell);
    const QByteArray request = PanelWriteRequest(slave, address, data);
    if (!m_link.Transact(request, PanelWriteAnswer(slave, address, quint16(data.size())))
        || !cellHolds(cell, serial, system))
        return WriteResult::Failed;
    // Only serial and system are copied into the table; the other fields keep their old decoded
    // values until the list is read again.
    m_table[cell].Serial = serial;
    m_table[cell].System = system;
    Q_EMIT cellWritten(cell);
    Q_EMIT listChanged();
    return WriteResult::Written;
}

bool MeterListOps::cellHolds(int cell, quint32 serial, quint8 system)
{
    // The echo of a write only says the frame arrived; the cell read back says what the panel
    // keeps. A panel that dropped or garbled the write, or a foreign answer, fails the write.
    const quint8 slave = m_link.settings().addrModbus;
    const QByteArray request = PanelReadRequest(slave, FnRead, MeterCellAddress(cell), kCellSize);
    if (!m_link.Transact(request, PanelReadAnswer(slave, FnRead, kCellSize))
        || !IsReadAnswer(m_link.rxBuffer(), FnRead, kCellSize))
        return false;
    const QByteArray answer = m_link.rxBuffer();
    // The 4 bytes before the cell data are skipped, as decodeBlock does.
    const QByteArrayView held = QByteArrayView(answer).sliced(4, kCellSize);
    return U32At(held, 0) == serial && U8At(held, 5) == system;
}

} // namespace zef
