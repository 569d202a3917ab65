/*
 * A horizontal header that is two rows high. Sections outside m_first..m_last paint normally over
 * both rows. Sections in that range paint their own name in the lower half, and each paints its
 * slice of one header control that spans the whole range in the upper half. setRowHeight fixes the
 * header at twice the row height.
 */
#include "panel/ui/MeterListHeader.h"

#include <QPainter>
#include <QStyleOptionHeader>

namespace zef {

MeterListHeader::MeterListHeader(int firstSpanned, int lastSpanned, const QString &heading, QWidget *parent)
    : QHeaderView(Qt::Horizontal, parent)
    , m_first(firstSpanned)
    , m_last(lastSpanned)
    , m_heading(heading)
{
    setDefaultAlignment(Qt::AlignCenter);
    setRowHeight(m_rowHeight);
}

void MeterListHeader::setRowHeight(int height)
{
    m_rowHeight = height;
    // With the default 23, the header is fixed at 46 pixels.
    setFixedHeight(2 * height);
    updateGeometry();
    viewport()->update();
}

QSize MeterListHeader::sizeHint() const
{
    QSize size = QHeaderView::sizeHint();
    size.setHeight(2 * m_rowHeight);
    return size;
}

void MeterListHeader::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const
{
    if (logicalIndex < m_first || logicalIndex > m_last) {
        QHeaderView::paintSection(painter, rect, logicalIndex);
        return;
    }
    // For a 46-pixel section at top 0, the split falls at 23, and the lower rect covers y 23..45.
    const int split = rect.top() + rect.height() / 2;
    const QRect lower(rect.left(), split, rect.width(), rect.bottom() - split + 1);
    QHeaderView::paintSection(painter, lower, logicalIndex);

    // The heading is drawn across all its columns; each column paints its own slice of it.
    const int left = sectionViewportPosition(m_first);
    // The span runs from the first section's left edge to the last section's right edge in
    // viewport coordinates, so it follows scrolling and column resizing.
    const int right = sectionViewportPosition(m_last) + sectionSize(m_last);
    const QRect upper(left, rect.top(), right - left, split - rect.top());
    QStyleOptionHeader option;
    initStyleOption(&option);
    option.rect = upper;
    option.section = logicalIndex;
    option.text = m_heading;
    option.textAlignment = Qt::AlignCenter;
    option.position = QStyleOptionHeader::OnlyOneSection;
    painter->save();
    // Each section clips the shared control to its own width, so adjacent slices join without
    // overdraw.
    painter->setClipRect(QRect(rect.left(), rect.top(), rect.width(), upper.height()), Qt::IntersectClip);
    style()->drawControl(QStyle::CE_Header, &option, painter, this);
    painter->restore();
}

} // namespace zef
