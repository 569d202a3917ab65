#pragma once
// Clearing the archives of meters in the panel ("Очистить архивы"): zeros over the five
// archive descriptors of the meter's cell (bytes 8..127), so the panel reports no archive for
// it afterwards. The local store is not touched.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

namespace zef {

class PanelLink;

// Address and data of the clearing write of `cell`: 0x1000 + 128 × cell + 8, 120 zero bytes.
quint32 ArchiveClearAddress(int cell);
constexpr int kArchiveClearLength = 120;

class ArchiveClearer : public QObject
{
    Q_OBJECT
public:
    explicit ArchiveClearer(PanelLink &link, QObject *parent = nullptr);

    // Clears the cells in order. Each row shows "Очистка архива" first; a write the panel
    // confirms sets its records to 0 and its state to "Выполнено". Returns the number of
    // cells cleared.
    int run(const QList<int> &cells);

Q_SIGNALS:
    void rowStateChanged(int cell, const QString &state);
    void rowRecordsRead(int cell, int records);
    // The write of `cell` failed or was not confirmed; the row keeps "Очистка архива".
    void clearFailed(int cell);

private:
    PanelLink &m_link;
};

} // namespace zef
