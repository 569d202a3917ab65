#include "archives/ArchiveViewer.h"

#include "archives/ArchiveStore.h"
#include "archives/ArchiveViewModel.h"

namespace zef {

ArchiveRange ArchiveViewRange(const QDate &firstDay, const QDate &lastDay)
{
    return {QDateTime(firstDay, QTime(0, 0)), QDateTime(lastDay.addDays(1), QTime(0, 0))};
}

void FillArchiveView(ArchiveStore &store, quint32 serial, const ArchiveRange &range, ArchiveViewModel &model)
{
    model.Clear();
    TStoreQuery &q = store.Query1;
    q.Close();
    q.SetSQL(ArchiveSelectStatement(serial, model.kind(), range.from, range.to));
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
