/*
 * Colours each cell's background from the model's colour role and makes its text black.
 */
#include "panel/ui/MeterRowDelegate.h"

namespace zef {

MeterRowDelegate::MeterRowDelegate(int colorRole, QObject *parent)
    : QStyledItemDelegate(parent)
    , m_colorRole(colorRole)
{
}

void MeterRowDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    const QVariant color = index.data(m_colorRole);
    if (color.isValid())
        option->backgroundBrush = QColor::fromRgb(QRgb(color.toUInt()));
    option->palette.setColor(QPalette::Text, Qt::black);
}

} // namespace zef
