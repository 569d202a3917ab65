#include "controls/ui/FlatButton.h"

#include <QPainter>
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
    const bool down = option.state & (QStyle::State_Sunken | QStyle::State_On);
    const QColor ink = palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText);
    if (ink.lightness() > 150 && (raised || down)) {
        // Light captions on a dark picture: the style's panel is light and would swallow them;
        // a veil of the background's own kind keeps them readable.
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(255, 255, 255, down ? 90 : 140), 1));
        painter.setBrush(down ? QColor(0, 0, 0, 90) : QColor(255, 255, 255, 36));
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    } else if (raised || down) {
        painter.drawPrimitive(QStyle::PE_PanelButtonTool, option);
    }

    QRect area = rect().adjusted(kMargin, kMargin, -kMargin, -kMargin);
    if (!icon().isNull()) {
        const QSize size = iconSize();
        const QRect glyph(area.left() + (area.width() - size.width()) / 2, area.top(), size.width(), size.height());
        // Every glyph fills the icon size: a theme that has a glyph only at a smaller size
        // would otherwise draw it half as large as its neighbours.
        QPixmap pixmap = icon().pixmap(size, devicePixelRatio(), isEnabled() ? QIcon::Normal : QIcon::Disabled,
                                       isChecked() ? QIcon::On : QIcon::Off);
        if (!pixmap.isNull())
            painter.drawPixmap(glyph, pixmap);
        area.setTop(glyph.bottom() + kMargin);
    }
    QString caption = text();
    caption.remove(u'\r');
    const int flags = Qt::AlignHCenter | Qt::TextWordWrap | (icon().isNull() ? Qt::AlignVCenter : Qt::AlignTop);
    painter.setPen(ink);
    painter.drawText(area, flags, caption);
}

} // namespace zef
