#pragma once
// Paints a meter list row in its status colour (the model's RowColorRole, 0xRRGGBB) with
// black text; rows without a colour keep the window colour.

#include <QStyledItemDelegate>

namespace zef {

class MeterRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit MeterRowDelegate(int colorRole, QObject *parent = nullptr);

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;

private:
    int m_colorRole;
};

} // namespace zef
