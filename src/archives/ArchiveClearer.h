#pragma once
// Clearing the archives of meters in the panel ("Очистить архивы"): zeros over the five
// archive descriptors of the meter's cell (bytes 8..127), so the panel reports no archive for
// it afterwards. The local store is not touched.
//
// Clearing erases what the panel holds for good: it is asked about first (ArchiveClearQuestion),
// in the window and by zefctl's --yes.
//
// A long operation (zef::Operation): the cells are cleared in order, a cancel is honoured
// before the next cell. Done when every cell asked for was cleared; failed ("Ошибка записи")
// when the panel did not confirm one of them (the others are still tried).

#include "link/Operation.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace zef {

class ArchiveStore;
class MeterTable;
class PanelLink;

// Address and data of the clearing write of `cell`: 0x1000 + 128 × cell + 8, 120 zero bytes.
quint32 ArchiveClearAddress(int cell);
constexpr int kArchiveClearLength = 120;

// Records of the meter in `cell` that the panel holds and the store does not have yet (its
// descriptors against the store's bookkeeping, every archive kind): what clearing would lose.
int ArchiveRecordsNotStored(const MeterTable &meters, int cell, ArchiveStore &store);

// The question asked before the panel's archives are cleared: it names each meter and says,
// where the panel holds records the store does not have yet, how many would be lost for good.
QString ArchiveClearQuestion(const MeterTable &meters, const QList<int> &cells, ArchiveStore &store);

class ArchiveClearer : public Operation
{
    Q_OBJECT
public:
    explicit ArchiveClearer(PanelLink &link, QObject *parent = nullptr);

    // The cells the next run clears, in order.
    void setCells(const QList<int> &cells) { m_cells = cells; }
    const QList<int> &cells() const { return m_cells; }
    // Cells the last run cleared.
    int cleared() const { return m_cleared; }

Q_SIGNALS:
    // Each row shows "Очистка архива" first; a write the panel confirms sets its records to 0
    // and its state to "Выполнено".
    void rowStateChanged(int cell, const QString &state);
    void rowRecordsRead(int cell, int records);
    // The write of `cell` failed or was not confirmed; the row keeps "Очистка архива".
    void clearFailed(int cell);

protected:
    OperationResult run() override;

private:
    QList<int> m_cells;
    int m_cleared = 0;
};

} // namespace zef
