#include "controls/ui/FlatButton.h"

#include <QStyleOptionToolButton>
#include <QStylePainter>

namespace zef {

namespace {
constexpr int kMargin = 4;
} // namespace

FlatButton::FlatButton(QWidget *parent)
    : QToolButton(parent)
{
    setAutoRaise(true);
    setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
}

FlatButton::FlatButton(const QString &text, QWidget *parent)
    : FlatButton(parent)
{
    setText(text);
}

void FlatButton::paintEvent(QPaintEvent *)
{
    QStylePainter painter(this);
    QStyleOptionToolButton option;
    initStyleOption(&option);
    const bool raised = (option.state & QStyle::State_Enabled) && (option.state & QStyle::State_MouseOver);
    if (raised || (option.state & (QStyle::State_Sunken | QStyle::State_On)))
        painter.drawPrimitive(QStyle::PE_PanelButtonTool, option);

    QRect area = rect().adjusted(kMargin, kMargin, -kMargin, -kMargin);
    if (!icon().isNull()) {
        const QSize size = iconSize();
        const QRect glyph(area.left() + (area.width() - size.width()) / 2, area.top(), size.width(), size.height());
        icon().paint(&painter, glyph, Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled,
                     isChecked() ? QIcon::On : QIcon::Off);
        area.setTop(glyph.bottom() + kMargin);
    }
    QString caption = text();
    caption.remove(u'\r');
    const int flags = Qt::AlignHCenter | Qt::TextWordWrap | (icon().isNull() ? Qt::AlignVCenter : Qt::AlignTop);
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
    painter.drawText(area, flags, caption);
}

} // namespace zef
