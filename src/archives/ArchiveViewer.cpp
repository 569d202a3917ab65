/*
 * Turns a chosen span of days into a query range and holds it inside the window that the
 * statement's two-digit years can express. It then fills each view from one select on the store's
 * shared Query1. The query is closed before and after each fill, so every view starts from its own
 * statement.
 */
#include "archives/ArchiveViewer.h"

#include "archives/ArchiveStore.h"
#include "archives/ArchiveViewModel.h"

namespace zef {

ArchiveRange ArchiveViewRange(const QDate &firstDay, const QDate &lastDay)
{
    // Example: the days 1.03 to 31.03 give 1.03 00:00:00 up to 1.04 00:00:00.
    return {QDateTime(firstDay, QTime(0, 0)), QDateTime(lastDay.addDays(1), QTime(0, 0))};
}

ArchiveRange ClampToQueryWindow(const ArchiveRange &range, int currentYear)
{
    // For current year Y the window runs from 1.1.(Y−50) 00:00:00 to 31.12.(Y+49) 23:59:59. Both
    // ends of the range are clamped separately.
    const QDateTime first(QDate(currentYear - 50, 1, 1), QTime(0, 0));
    const QDateTime last(QDate(currentYear + 49, 12, 31), QTime(23, 59, 59));
    const auto clamp = [&](const QDateTime &t) { return t < first ? first : (t > last ? last : t); };
    return {clamp(range.from), clamp(range.to)};
}

QString EmptyRangeText(bool anyStored, const QDateTime &first, const QDateTime &last)
{
    if (!anyStored)
        return QStringLiteral("За выбранный период записей нет: архивов этого прибора в базе нет");
    const QString format = QStringLiteral("dd.MM.yyyy");
    return QStringLiteral("За выбранный период записей нет: записи прибора хранятся с %1 по %2")
        .arg(first.toString(format), last.toString(format));
}

void FillArchiveView(ArchiveStore &store, quint32 serial, const ArchiveRange &range, ArchiveViewModel &model)
{
    // The view is emptied first, so a query that throws leaves the view empty instead of holding
    // the previous meter's or range's rows.
    model.Clear();
    const ArchiveRange r = ClampToQueryWindow(range, QDate::currentDate().year());
    TStoreQuery &q = store.Query1;
    q.Close();
    q.SetSQL(ArchiveSelectStatement(serial, model.kind(), r.from, r.to));
    q.Open();
    model.AppendQueryRows(q);
    q.Close();
}

void FillArchiveViews(ArchiveStore &store, quint32 serial, const ArchiveRange &range,
                      const std::array<ArchiveViewModel *, 5> &views)
{
    for (ArchiveViewModel *view : views)
        if (view)
            FillArchiveView(store, serial, range, *view);
}

} // namespace zef
