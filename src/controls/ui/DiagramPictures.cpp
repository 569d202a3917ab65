// The pieces of a meter's circuit diagram, drawn in code: the flow meter on a pipe, the
// thermometer in its well, the pressure gauge, the flow direction arrows, the heat source and
// the make-up pump. Each is drawn to the size the diagram gives its piece.

#include "controls/ui/Pictures.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QRadialGradient>

namespace zef::pictures {

namespace {

// Starts each piece with a transparent background, so the pipe behind it shows through outside the
// drawn shapes.
QPixmap Canvas(const QSize &size)
{
    QPixmap pixmap(size);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

// Shared outline colour for every piece.
const QColor kOutline(0x30, 0x34, 0x3A);

void FlowMeter(QPainter &p, const QSize &s)
{
    // Flanges either side of a round body with its counter on top.
    p.setPen(QPen(kOutline, 1));
    p.setBrush(QColor(0x78, 0x80, 0x8A));
    // The flanges are 6 px wide, span 30–70 % of the height, and sit at both ends. The body
    // ellipse starts at x = 7, inside them.
    p.drawRect(QRectF(1, s.height() * 0.3, 6, s.height() * 0.4));
    p.drawRect(QRectF(s.width() - 7, s.height() * 0.3, 6, s.height() * 0.4));
    QLinearGradient body(0, 0, 0, s.height());
    body.setColorAt(0, QColor(0x5B, 0x8F, 0xD6));
    body.setColorAt(1, QColor(0x1F, 0x4E, 0x8C));
    p.setBrush(body);
    p.drawEllipse(QRectF(7, 4, s.width() - 14, s.height() - 8));
    p.setBrush(QColor(0xF4, 0xF6, 0xF8));
    // The counter window spans 30–70 % of the width. The three lines at 40, 50 and 60 % divide it
    // into four digit cells; at width 48 they fall at x = 19.2, 24 and 28.8.
    p.drawRoundedRect(QRectF(s.width() * 0.3, s.height() * 0.32, s.width() * 0.4, s.height() * 0.36), 2, 2);
    p.setPen(QPen(kOutline, 1));
    for (int i = 1; i <= 3; ++i) {
        const qreal x = s.width() * 0.3 + i * s.width() * 0.1;
        p.drawLine(QPointF(x, s.height() * 0.38), QPointF(x, s.height() * 0.62));
    }
}

void Thermometer(QPainter &p, const QSize &s)
{
    const qreal cx = s.width() / 2.0;
    p.setPen(QPen(kOutline, 1));
    p.setBrush(QColor(0xF0, 0xF0, 0xF0));
    // At 20×34 the tube runs from y = 1 to y = 25. The bulb, centred at y = 28 with radius 5,
    // overlaps the bottom of the tube.
    p.drawRoundedRect(QRectF(cx - 3.5, 1, 7, s.height() - 10), 3, 3);
    p.setBrush(QColor(0xD3, 0x2F, 0x2F));
    p.drawEllipse(QPointF(cx, s.height() - 6), 5, 5);
    p.setPen(Qt::NoPen);
    // The pen is removed first so the red column has no outline. It runs from 35 % to 90 % of the
    // height, here y = 11.9 to 30.6, ending inside the bulb.
    p.drawRect(QRectF(cx - 1.5, s.height() * 0.35, 3, s.height() * 0.55));
}

void Gauge(QPainter &p, const QSize &s)
{
    const QRectF dial(2, 2, s.width() - 4, s.height() - 4);
    p.setPen(QPen(kOutline, 1.5));
    p.setBrush(QColor(0xFA, 0xFA, 0xFA));
    p.drawEllipse(dial);
    p.setPen(QPen(kOutline, 1));
    const QPointF c = dial.center();
    // Seven ticks at −135, −90, …, +135 degrees cover a 270° scale with the gap at the bottom.
    for (int i = 0; i < 7; ++i) {
        p.save();
        p.translate(c);
        p.rotate(-135 + i * 45);
        p.drawLine(QPointF(0, -dial.height() / 2 + 2), QPointF(0, -dial.height() / 2 + 5));
        p.restore();
    }
    p.setPen(QPen(QColor(0xC6, 0x28, 0x28), 2));
    // The needle points up and to the right, from the centre of the dial.
    p.drawLine(c, c + QPointF(dial.width() * 0.3, -dial.height() * 0.2));
}

void Arrow(QPainter &p, const QSize &s, bool right)
{
    const qreal w = s.width();
    const qreal h = s.height();
    // The shape points right, with its tip at (w − 2, h/2). The shaft covers 35–65 % of the
    // height.
    QPolygonF shape({{2, h * 0.35}, {w * 0.55, h * 0.35}, {w * 0.55, 3}, {w - 2, h / 2}, {w * 0.55, h - 3},
                     {w * 0.55, h * 0.65}, {2, h * 0.65}});
    // For a left arrow each x becomes w − x. In a 36×30 piece the tip moves from (34, 15) to (2,
    // 15).
    if (!right)
        for (QPointF &pt : shape)
            pt.setX(w - pt.x());
    p.setPen(QPen(kOutline, 1));
    p.setBrush(QColor(0x2E, 0x7D, 0x32));
    p.drawPolygon(shape);
}

void HeatSource(QPainter &p, const QSize &s)
{
    // A boiler with its flame and the chimney.
    const QRectF boiler(6, s.height() * 0.2, s.width() - 12, s.height() * 0.78);
    p.setPen(QPen(kOutline, 1));
    p.setBrush(QColor(0x9E, 0x9E, 0x9E));
    // The chimney is drawn before the boiler, so the boiler's top edge covers its base. At 60×80
    // it sits at x = 36 and is 8.4 px wide.
    p.drawRect(QRectF(s.width() * 0.6, 1, s.width() * 0.14, s.height() * 0.2));
    QLinearGradient body(boiler.topLeft(), boiler.topRight());
    body.setColorAt(0, QColor(0xB0, 0xB7, 0xC0));
    body.setColorAt(1, QColor(0x70, 0x78, 0x82));
    p.setBrush(body);
    p.drawRoundedRect(boiler, 4, 4);
    QPainterPath flame;
    const qreal cx = boiler.center().x();
    const qreal base = boiler.bottom() - 8;
    flame.moveTo(cx - 10, base);
    // The flame is two mirrored cubic curves that meet 30 px above a base 8 px up from the
    // boiler's bottom.
    flame.cubicTo(cx - 14, base - 16, cx - 2, base - 18, cx, base - 30);
    flame.cubicTo(cx + 3, base - 18, cx + 14, base - 16, cx + 10, base);
    flame.closeSubpath();
    // The gradient is yellow 6 px above the base and shades to orange at a radius of 24.
    QRadialGradient fire(QPointF(cx, base - 6), 24);
    fire.setColorAt(0, QColor(0xFF, 0xEB, 0x3B));
    fire.setColorAt(1, QColor(0xE6, 0x4A, 0x19));
    p.setBrush(fire);
    p.setPen(Qt::NoPen);
    p.drawPath(flame);
}

void Pump(QPainter &p, const QSize &s)
{
    // A circle whose diameter is the piece's height less 2, centred horizontally. At 36×30 it is
    // (4, 1, 28, 28).
    const QRectF body(s.width() / 2.0 - s.height() / 2.0 + 1, 1, s.height() - 2, s.height() - 2);
    p.setPen(QPen(kOutline, 1.2));
    p.setBrush(QColor(0xE3, 0xF2, 0xFD));
    p.drawEllipse(body);
    p.setBrush(QColor(0x15, 0x65, 0xC0));
    const QPointF c = body.center();
    const qreal r = body.width() * 0.32;
    p.drawPolygon(QPolygonF({c + QPointF(-r * 0.6, -r), c + QPointF(r, 0), c + QPointF(-r * 0.6, r)}));
}

} // namespace

// The size of each piece is fixed here. Its drawing function scales every coordinate from that
// size.
QPixmap Diagram(DiagramPicture which)
{
    QSize size;
    switch (which) {
    case DiagramPicture::FlowMeter: size = {48, 40}; break;
    case DiagramPicture::Thermometer: size = {20, 34}; break;
    case DiagramPicture::Gauge: size = {30, 30}; break;
    case DiagramPicture::ArrowRight:
    case DiagramPicture::ArrowLeft: size = {36, 30}; break;
    case DiagramPicture::HeatSource: size = {60, 80}; break;
    case DiagramPicture::Pump: size = {36, 30}; break;
    }
    QPixmap pixmap = Canvas(size);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // The same painter and size go to the drawing function chosen by a second switch on the same
    // value.
    switch (which) {
    case DiagramPicture::FlowMeter: FlowMeter(p, size); break;
    case DiagramPicture::Thermometer: Thermometer(p, size); break;
    case DiagramPicture::Gauge: Gauge(p, size); break;
    case DiagramPicture::ArrowRight: Arrow(p, size, true); break;
    case DiagramPicture::ArrowLeft: Arrow(p, size, false); break;
    case DiagramPicture::HeatSource: HeatSource(p, size); break;
    case DiagramPicture::Pump: Pump(p, size); break;
    }
    return pixmap;
}

} // namespace zef::pictures
