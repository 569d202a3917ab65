#pragma once
// The check list of the archive screen: one row per meter of the panel's meter list, with
// what the "Прибор", "Записи" and "Состояние" columns show and the row's check box. Reading,
// clearing and export work on the checked rows and report back by cell.

#include <QList>
#include <QString>

namespace zef {

class MeterTable;

// One row of the check list (FReadList).
struct TReadArchZef1
{
    quint32 Serial = 0;
    QString Caption;        // " VD5-01A2B3"
    quint8 Cell = 0;        // 0..13
    quint16 RecordsRead = 0;
    QString State;
    bool Checked = false;
};

// Row states.
inline const QString kStateReading = QStringLiteral("Чтение");
inline const QString kStateDone = QStringLiteral("Выполнено");
inline const QString kStateClearing = QStringLiteral("Очистка архива");
// The meter was not read in full: a page or its cell got no answer.
inline const QString kStateLinkError = QStringLiteral("Ошибка связи");
// A meter whose reading was cancelled part way: it keeps its tick, to be read again.
inline const QString kStateInterrupted = QStringLiteral("Прервано");
// The store could not take the meter's records.
inline const QString kStateStoreError = QStringLiteral("Ошибка записи");

// Model code of the "Прибор" column: "VD5" for models 0 and 1, "GN5" 2, "" 3, "YKT" 4,
// "ЮКР" 5; models 6 and 7 have none (empty).
QString ReadListModelCode(int model);
// " " + model code + "-" + serial in upper-case hex, at least six digits.
QString ReadListCaption(int model, quint32 serial);

// The caption without its leading space, or "ячейка N" while the cell's meter is not known (its
// serial is 0: the meter list could not be read).
QString ReadListRowName(int cell, int model, quint32 serial);

// Rows for every cell 0..13 whose serial is not 0, unchecked, no records, empty state.
QList<TReadArchZef1> BuildReadList(const MeterTable &meters);
// Cells of the checked rows, in row order.
QList<int> CheckedCells(const QList<TReadArchZef1> &rows);
// Index of the row of `cell`, or -1.
int ReadListRowOfCell(const QList<TReadArchZef1> &rows, int cell);

} // namespace zef
