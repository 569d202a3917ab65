#pragma once
// The meter list grid's header: two rows, the lower naming the five archive columns and the
// upper spanning them with "Кол-во записей в архивах"; the other columns' names take both rows.

#include <QHeaderView>

namespace zef {

class MeterListHeader : public QHeaderView {
    Q_OBJECT
public:
    // firstSpanned..lastSpanned are the columns under the heading.
    MeterListHeader(int firstSpanned, int lastSpanned, const QString &heading, QWidget *parent = nullptr);

    void setRowHeight(int height);
    int rowHeight() const { return m_rowHeight; }
    QString heading() const { return m_heading; }

    QSize sizeHint() const override;

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;

private:
    int m_first;
    int m_last;
    QString m_heading;
    int m_rowHeight = 23;
};

} // namespace zef
