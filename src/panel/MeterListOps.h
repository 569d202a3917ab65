#pragma once
// The meter-list page's two operations: reading the whole list ("Считать список") and
// changing one cell's meter and heating system ("Изменить данные").

#include <QObject>

namespace zef {

class MeterTable;
class PanelLink;
struct TMeterEntry;

class MeterListOps : public QObject {
    Q_OBJECT
public:
    MeterListOps(PanelLink &link, MeterTable &table, QObject *parent = nullptr);

    // Reads all 14 cells, archive times included. True when every block was accepted.
    bool readList();

    enum class WriteResult { Unchanged, Written, Failed };
    // Writes a new serial and system into a cell. The same serial with another system
    // rewrites the first 6 bytes; another serial rewrites the whole 128-byte cell, clearing
    // everything the panel knew of the old meter. The write counts only when the cell read
    // back holds the new serial and system.
    WriteResult writeCell(int cell, quint32 serial, quint8 system);

    // The data to write for that change; empty when nothing changes.
    static QByteArray CellWriteData(const TMeterEntry &current, quint32 serial, quint8 system);

Q_SIGNALS:
    void statusText(const QString &text);   // status panel 1
    void listCleared();
    void cellDecoded(int cellsSoFar);
    void cellWritten(int cell);
    // The whole list was read, or a cell was written: what the panel holds changed.
    void listChanged();

private:
    bool cellHolds(int cell, quint32 serial, quint8 system);

    PanelLink &m_link;
    MeterTable &m_table;
};

} // namespace zef
