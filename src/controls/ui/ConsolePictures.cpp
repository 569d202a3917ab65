// The panel console's pictures: the housing of each panel with its display window, and the
// glyphs of the eight console keys. The display labels and key buttons lie on top of them.

#include "controls/ui/Pictures.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

namespace zef::pictures {

namespace {

struct ConsoleLook {
    QColor top;        // housing gradient
    QColor bottom;
    QColor edge;
    QColor lettering;
    QString name;      // the maker's plate in the corner
};

ConsoleLook LookOf(ConsolePicture which)
{
    switch (which) {
    case ConsolePicture::YkDu:
        return {QColor(0xEE, 0xE6, 0xD2), QColor(0xC9, 0xBE, 0xA2), QColor(0x7A, 0x6E, 0x52), QColor(0x4A, 0x3F, 0x28),
                QStringLiteral("ЮК-ДУ")};
    case ConsolePicture::Zef1Gen2:
        return {QColor(0x5B, 0x6B, 0x80), QColor(0x2F, 0x3B, 0x4C), QColor(0x1A, 0x22, 0x2C), QColor(0xE8, 0xEE, 0xF4),
                QStringLiteral("ЗЕФ-1")};
    case ConsolePicture::Zef1:
    default:
        return {QColor(0xE4, 0xE7, 0xEA), QColor(0xB4, 0xBA, 0xC0), QColor(0x60, 0x66, 0x6C), QColor(0x30, 0x36, 0x3C),
                QStringLiteral("ЗЕФ-1")};
    }
}

void DrawScrew(QPainter &p, QPointF centre, const QColor &edge)
{
    p.setPen(QPen(edge, 1));
    p.setBrush(QColor(0xD0, 0xD0, 0xD0));
    p.drawEllipse(centre, 6, 6);
    p.drawLine(centre + QPointF(-4, -4), centre + QPointF(4, 4));
}

// The glyph drawn on a key cap, in a square of side s.
void DrawKeySymbol(QPainter &p, int tag, qreal s)
{
    const QPen pen(QColor(0x20, 0x24, 0x28), s * 0.08, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const qreal c = s / 2;
    auto arrow = [&](qreal angleDeg) {
        p.save();
        p.translate(c, c);
        p.rotate(angleDeg);
        // Pointing right before the rotation.
        const QPolygonF head{QPointF(s * 0.18, 0), QPointF(-s * 0.08, -s * 0.2), QPointF(-s * 0.08, s * 0.2)};
        p.setBrush(pen.color());
        p.drawPolygon(head);
        p.drawLine(QPointF(-s * 0.22, 0), QPointF(0, 0));
        p.restore();
    };
    switch (tag) {
    case 1: {  // Menu: three lines
        for (int i = -1; i <= 1; ++i)
            p.drawLine(QPointF(s * 0.3, c + i * s * 0.13), QPointF(s * 0.7, c + i * s * 0.13));
        break;
    }
    case 2: {  // Vibor (select): a tick
        const QPolygonF tick{QPointF(s * 0.3, c), QPointF(s * 0.44, s * 0.64), QPointF(s * 0.7, s * 0.34)};
        p.drawPolyline(tick);
        break;
    }
    case 3:  // Left
        arrow(180);
        break;
    case 4:  // Down
        arrow(90);
        break;
    case 5:  // Right
        arrow(0);
        break;
    case 6:  // Cancel: a cross
        p.drawLine(QPointF(s * 0.34, s * 0.34), QPointF(s * 0.66, s * 0.66));
        p.drawLine(QPointF(s * 0.66, s * 0.34), QPointF(s * 0.34, s * 0.66));
        break;
    case 7: {  // System: a cog
        p.drawEllipse(QPointF(c, c), s * 0.1, s * 0.1);
        p.drawEllipse(QPointF(c, c), s * 0.2, s * 0.2);
        p.save();
        p.translate(c, c);
        for (int i = 0; i < 8; ++i) {
            p.drawLine(QPointF(s * 0.2, 0), QPointF(s * 0.27, 0));
            p.rotate(45);
        }
        p.restore();
        break;
    }
    case 8: {  // Enter: the return arrow
        QPainterPath path;
        path.moveTo(s * 0.68, s * 0.32);
        path.lineTo(s * 0.68, s * 0.56);
        path.lineTo(s * 0.36, s * 0.56);
        p.drawPath(path);
        p.setBrush(pen.color());
        p.drawPolygon(QPolygonF{QPointF(s * 0.28, s * 0.56), QPointF(s * 0.4, s * 0.46), QPointF(s * 0.4, s * 0.66)});
        break;
    }
    default:
        break;
    }
}

} // namespace

QSize ConsoleSize(ConsolePicture which)
{
    // The first-generation panel is taller; the later panels are wide and flat.
    return which == ConsolePicture::Zef1 ? QSize(581, 345) : QSize(822, 285);
}

QRect ConsoleDisplayRect(ConsolePicture which)
{
    // Two 16-character lines; the labels start 15 pixels inside the window.
    return which == ConsolePicture::Zef1 ? QRect(93, 110, 290, 96) : QRect(63, 90, 290, 96);
}

QPixmap ConsoleBackground(ConsolePicture which)
{
    const QSize size = ConsoleSize(which);
    const ConsoleLook look = LookOf(which);
    QPixmap picture(size);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);

    // Housing.
    const QRectF body = QRectF(QPointF(0, 0), QSizeF(size)).adjusted(1.5, 1.5, -1.5, -1.5);
    QLinearGradient shade(body.topLeft(), body.bottomLeft());
    shade.setColorAt(0, look.top);
    shade.setColorAt(1, look.bottom);
    p.setPen(QPen(look.edge, 3));
    p.setBrush(shade);
    p.drawRoundedRect(body, 18, 18);
    for (QPointF corner : {QPointF(18, 18), QPointF(size.width() - 18, 18), QPointF(18, size.height() - 18),
                           QPointF(size.width() - 18, size.height() - 18)})
        DrawScrew(p, corner, look.edge);

    // Display window: a dark bezel around a lit glass.
    const QRect glass = ConsoleDisplayRect(which);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x22, 0x26, 0x2A));
    p.drawRoundedRect(QRectF(glass).adjusted(-10, -10, 10, 10), 8, 8);
    QLinearGradient lit(glass.topLeft(), glass.bottomLeft());
    lit.setColorAt(0, QColor(0xC8, 0xE6, 0x8C));
    lit.setColorAt(1, QColor(0xA6, 0xCC, 0x6A));
    p.setBrush(lit);
    p.drawRect(glass);

    // Name plate below the display.
    QFont plate(QStringLiteral("DejaVu Sans"));
    plate.setPixelSize(20);
    plate.setBold(true);
    p.setFont(plate);
    p.setPen(look.lettering);
    p.drawText(QRect(glass.left() - 10, glass.bottom() + 16, glass.width() + 20, 28), Qt::AlignLeft | Qt::AlignVCenter,
               look.name);
    p.end();
    return picture;
}

QIcon ConsoleKey(int tag)
{
    constexpr int kSide = 48;
    QPixmap glyph(kSide, kSide);
    glyph.fill(Qt::transparent);
    QPainter p(&glyph);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF cap = QRectF(0, 0, kSide, kSide).adjusted(2, 2, -2, -2);
    QLinearGradient shade(cap.topLeft(), cap.bottomLeft());
    shade.setColorAt(0, QColor(0xFA, 0xFA, 0xFA));
    shade.setColorAt(1, QColor(0xC8, 0xCC, 0xD0));
    p.setPen(QPen(QColor(0x70, 0x74, 0x78), 1.5));
    p.setBrush(shade);
    p.drawRoundedRect(cap, 9, 9);
    DrawKeySymbol(p, tag, kSide);
    p.end();
    return QIcon(glyph);
}

} // namespace zef::pictures
