#pragma once
// Filling the five archive views ("Обновить"): one query per archive kind for one meter and a
// date range, its rows copied into the kind's view model in the store's order.
//
// The range runs from the first day's midnight to the midnight that ends the last day, and
// that midnight itself is inside.

#include <QDate>
#include <QDateTime>
#include <QString>

#include <array>

namespace zef {

class ArchiveStore;
class ArchiveViewModel;

inline const QString kViewQueryText = QStringLiteral("Формирование результата запроса...");
inline const QString kViewDoneText = QStringLiteral("Результат запроса сформирован");
// The range held no record of the meter: what the store has of it, so the range can be set.
QString EmptyRangeText(bool anyStored, const QDateTime &first, const QDateTime &last);

struct ArchiveRange
{
    QDateTime from;  // first day 00:00:00
    QDateTime to;    // the day after the last day, 00:00:00 (included)
};
ArchiveRange ArchiveViewRange(const QDate &firstDay, const QDate &lastDay);
// The statement writes two-digit years, read back in the 100-year window from 50 years before
// the current year; ends outside it are held at its edges (31.12.2099 would otherwise be read
// as 1999 and the range would come out empty).
ArchiveRange ClampToQueryWindow(const ArchiveRange &range, int currentYear);

// Empties view `model` (of its own kind) and fills it with the meter's stored records of that
// kind in the range. Throws StoreError when the query fails.
void FillArchiveView(ArchiveStore &store, quint32 serial, const ArchiveRange &range, ArchiveViewModel &model);
// The same for all five views (index kind − 1); null entries are skipped.
void FillArchiveViews(ArchiveStore &store, quint32 serial, const ArchiveRange &range,
                      const std::array<ArchiveViewModel *, 5> &views);

} // namespace zef
