// The home screen's pictures, drawn in code: the background with the computer, the panels of
// both generations, the meters, the connecting line and the answered / not answered marks.
// Sizes are chosen so that the diagram's fixed positions fit them: the first meter's line
// leaves the panel's bottom edge at x 55, y 288; the panel's line to the computer ends at
// x 363; a meter picture is centred on its 4-pixel line 30 pixels in from its left edge.

#include "controls/ui/Pictures.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace zef::pictures {

namespace {

// In the diagram's coordinates: x 363 is where the panel's line ends. Computer() draws at this
// size, and HomeBackground() places the pixmap at this rectangle.
constexpr QRect kComputerRect(363, 92, 150, 150);

QPixmap Transparent(const QSize &size)
{
    // Filled, because a new QPixmap's contents are undefined.
    QPixmap pixmap(size);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

void DrawComputer(QPainter &p, const QRect &r)
{
    // Saving and restoring leaves the caller's painter state as it was.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Monitor
    const QRect monitor(r.left() + 10, r.top(), r.width() - 20, r.height() * 62 / 100);
    QLinearGradient frame(monitor.topLeft(), monitor.bottomLeft());
    frame.setColorAt(0, QColor(0xD8, 0xDD, 0xE4));
    frame.setColorAt(1, QColor(0x8E, 0x96, 0xA3));
    p.setPen(QPen(QColor(0x3A, 0x40, 0x4A), 1.5));
    p.setBrush(frame);
    p.drawRoundedRect(monitor, 6, 6);
    const QRect screen = monitor.adjusted(8, 8, -8, -10);
    QLinearGradient glass(screen.topLeft(), screen.bottomRight());
    glass.setColorAt(0, QColor(0x2B, 0x6C, 0xB8));
    glass.setColorAt(1, QColor(0x0E, 0x2A, 0x55));
    p.setBrush(glass);
    p.drawRect(screen);
    // A few lines of "text" on the screen
    p.setPen(QPen(QColor(0x9F, 0xD4, 0xFF), 2));
    for (int i = 0; i < 4; ++i) {
        const int y = screen.top() + 10 + i * 12;
        // This drops a line that would touch the screen's bottom. At 150×150 all four fit: y 18 to
        // 54 against a limit of 78.
        if (y < screen.bottom() - 4)
            p.drawLine(screen.left() + 8, y, screen.left() + 8 + (screen.width() - 16) * (4 - i % 3) / 4, y);
    }
    // Stand
    const int standTop = monitor.bottom();
    p.setPen(QPen(QColor(0x3A, 0x40, 0x4A), 1.5));
    p.setBrush(QColor(0x9A, 0xA1, 0xAC));
    // The neck hangs from the monitor's bottom, 16×12 and centred. The foot below it is 60×6.
    p.drawRect(QRect(r.center().x() - 8, standTop, 16, 12));
    p.drawRoundedRect(QRect(r.center().x() - 30, standTop + 12, 60, 6), 3, 3);
    // Keyboard
    const QRect keyboard(r.left(), r.bottom() - 22, r.width(), 20);
    QPainterPath path;
    path.moveTo(keyboard.left() + 12, keyboard.top());
    path.lineTo(keyboard.right() - 12, keyboard.top());
    path.lineTo(keyboard.right(), keyboard.bottom());
    path.lineTo(keyboard.left(), keyboard.bottom());
    path.closeSubpath();
    p.setBrush(QColor(0xC4, 0xCA, 0xD3));
    p.drawPath(path);
    p.setPen(QPen(QColor(0x6A, 0x72, 0x7E), 1));
    for (int row = 0; row < 3; ++row) {
        const int y = keyboard.top() + 5 + row * 5;
        // Three rows 5 px apart, each 3 px wider on each side than the one above, following the
        // slant.
        p.drawLine(keyboard.left() + 14 - row * 3, y, keyboard.right() - 14 + row * 3, y);
    }
    p.restore();
}

// What tells the panel pictures apart: size, the housing's gradient ends, the outline colour and
// the printed name.
struct PanelLook {
    QSize size;
    QColor top;
    QColor bottom;
    QColor edge;
    QString name;
};

PanelLook LookOf(PanelPicture which)
{
    // Zef1 is also the default, for any other value. The second generation and YkDu are 297 wide,
    // the first generation 236.
    switch (which) {
    case PanelPicture::YkDu:
        return {QSize(297, 228), QColor(0xF1, 0xEA, 0xD6), QColor(0xC7, 0xBB, 0x9C), QColor(0x6E, 0x62, 0x45),
                QStringLiteral("ЮК-ДУ")};
    case PanelPicture::Zef1Gen2:
        return {QSize(297, 228), QColor(0xF4, 0xF6, 0xF8), QColor(0xB9, 0xC2, 0xCC), QColor(0x4C, 0x57, 0x66),
                QStringLiteral("ЗЕФ-1")};
    case PanelPicture::Zef1:
    default:
        return {QSize(236, 228), QColor(0xE3, 0xE8, 0xEE), QColor(0x9C, 0xA7, 0xB4), QColor(0x44, 0x4E, 0x5B),
                QStringLiteral("ЗЕФ-1")};
    }
}

} // namespace

QRect HomeComputerRect()
{
    return kComputerRect;
}

QColor HomeTextColor()
{
    return QColor(0xE8, 0xF1, 0xFF);
}

QPixmap Computer()
{
    QPixmap pixmap = Transparent(kComputerRect.size());
    QPainter p(&pixmap);
    DrawComputer(p, QRect(QPoint(0, 0), kComputerRect.size()));
    return pixmap;
}

QPixmap HomeBackground(const QSize &size, const QPixmap &computer, qreal diagramScale)
{
    // Expanded to at least 1×1, so an empty size still gives a pixmap to paint on. The gradient
    // then covers every pixel.
    const QSize s = size.expandedTo(QSize(1, 1));
    QPixmap pixmap(s);
    QPainter p(&pixmap);
    QLinearGradient sky(0, 0, 0, s.height());
    sky.setColorAt(0, QColor(0x1B, 0x36, 0x5D));
    sky.setColorAt(1, QColor(0x0B, 0x17, 0x2A));
    p.fillRect(pixmap.rect(), sky);
    // A faint grid, as on a schematic
    p.setPen(QPen(QColor(255, 255, 255, 14), 1));
    // The grid lines are 40 px apart from the top-left corner. They are drawn before the scale, so
    // they do not shrink.
    for (int x = 0; x < s.width(); x += 40)
        p.drawLine(x, 0, x, s.height());
    for (int y = 0; y < s.height(); y += 40)
        p.drawLine(0, y, s.width(), y);
    // The computer belongs to the diagram and shrinks with it.
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Only what follows is scaled. At 0.8 the computer lands at (290.4, 73.6), 120 px square.
    p.scale(diagramScale, diagramScale);
    p.drawPixmap(kComputerRect, computer);
    return pixmap;
}

QPixmap Panel(PanelPicture which)
{
    const PanelLook look = LookOf(which);
    QPixmap pixmap = Transparent(look.size);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // Inset by 2 so the 2 px outline is not clipped at the pixmap's edge.
    const QRectF body = QRectF(QPointF(0, 0), look.size).adjusted(2, 2, -2, -2);
    QLinearGradient housing(body.topLeft(), body.bottomLeft());
    housing.setColorAt(0, look.top);
    housing.setColorAt(1, look.bottom);
    p.setPen(QPen(look.edge, 2));
    p.setBrush(housing);
    p.drawRoundedRect(body, 12, 12);

    // The dark front plate that the caption and serial number are written on; the second
    // generation's plate sits lower.
    const qreal plateTop = look.size.width() > 250 ? 74 : 30;
    const QRectF display(body.left() + 16, plateTop, body.width() - 32, 58);
    QLinearGradient plate(display.topLeft(), display.bottomLeft());
    plate.setColorAt(0, QColor(0x23, 0x3B, 0x5E));
    plate.setColorAt(1, QColor(0x10, 0x1E, 0x33));
    p.setPen(QPen(look.edge, 1.5));
    p.setBrush(plate);
    p.drawRoundedRect(display, 5, 5);

    // Key pad: two rows of four round keys
    const qreal keyRadius = 9;
    // Four columns from 30 px inside each side. With body width 293 the pitch is 77.7. With 232 it
    // is 57.3.
    const qreal pitch = (body.width() - 60) / 3.0;
    for (int row = 0; row < 2; ++row) {
        for (int col = 0; col < 4; ++col) {
            // The rows sit 78 and 50 px above the body's bottom, at y 148 and 176 for these
            // 228-tall pictures.
            const QPointF c(body.left() + 30 + col * pitch, body.bottom() - 78 + row * 28);
            // The gradient's centre is shifted up and left, which lights each key from that side.
            QRadialGradient key(c - QPointF(3, 3), keyRadius * 1.6);
            key.setColorAt(0, QColor(0xFF, 0xFF, 0xFF));
            key.setColorAt(1, QColor(0x7C, 0x86, 0x92));
            p.setPen(QPen(look.edge, 1));
            p.setBrush(key);
            p.drawEllipse(c, keyRadius, keyRadius);
        }
    }

    // Status lamps and the terminal strip at the bottom (the meters' bus leaves from there)
    const QColor lamps[] = {QColor(0x3C, 0xD0, 0x4A), QColor(0xF2, 0xB6, 0x20), QColor(0xE0, 0x3A, 0x30)};
    for (int i = 0; i < 3; ++i) {
        p.setPen(Qt::NoPen);
        p.setBrush(lamps[i]);
        // The lamps are placed right to left from 18 px inside the right edge, 14 px apart.
        p.drawEllipse(QPointF(body.right() - 18 - i * 14, body.top() + 14), 4, 4);
    }
    const QRectF terminals(body.left() + 20, body.bottom() - 22, body.width() - 40, 14);
    p.setPen(QPen(look.edge, 1));
    p.setBrush(QColor(0x2E, 0x7D, 0x3A));
    p.drawRect(terminals);
    p.setBrush(QColor(0xC8, 0xCC, 0xD0));
    // Screws every 14 px, stopping 6 px short of the strip's right end.
    for (qreal x = terminals.left() + 6; x < terminals.right() - 6; x += 14)
        p.drawEllipse(QPointF(x, terminals.center().y()), 3.5, 3.5);

    // Name plate
    QFont font;
    font.setBold(true);
    font.setPixelSize(13);
    p.setFont(font);
    p.setPen(look.edge);
    // The name strip stops 80 px short of the right edge, which leaves room for the lamps.
    p.drawText(QRectF(body.left() + 14, body.top() + 4, body.width() - 80, 20), Qt::AlignLeft | Qt::AlignVCenter,
               look.name);
    return pixmap;
}

QPixmap Meter(bool ykFamily)
{
    // 60×120: the calculator body is at y 2..88, the pipe at y 96..112, and the flanges at x 4 and
    // x 50.
    const QSize size(60, 120);
    QPixmap pixmap = Transparent(size);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor edge(0x2F, 0x36, 0x40);
    const QRectF body(3, 2, 54, 86);
    QLinearGradient housing(body.topLeft(), body.bottomLeft());
    if (ykFamily) {
        housing.setColorAt(0, QColor(0xFF, 0xE7, 0xB0));
        housing.setColorAt(1, QColor(0xD6, 0xA4, 0x4C));
    } else {
        housing.setColorAt(0, QColor(0xF5, 0xF7, 0xFA));
        housing.setColorAt(1, QColor(0xA8, 0xB3, 0xC0));
    }
    p.setPen(QPen(edge, 1.5));
    p.setBrush(housing);
    p.drawRoundedRect(body, 6, 6);
    // Display
    const QRectF display(body.left() + 6, body.top() + 8, body.width() - 12, 18);
    p.setBrush(QColor(0x9C, 0xC4, 0x5A));
    p.drawRect(display);
    p.setPen(QPen(QColor(0x2F, 0x47, 0x12), 1.5));
    p.drawLine(QPointF(display.left() + 4, display.center().y()), QPointF(display.right() - 8, display.center().y()));
    // Three keys
    p.setPen(QPen(edge, 1));
    p.setBrush(QColor(0x5B, 0x66, 0x73));
    for (int i = 0; i < 3; ++i)
        p.drawEllipse(QPointF(body.left() + 15 + i * 12, body.top() + 42), 4, 4);
    // Pipe with flanges below the calculator
    const QRectF pipe(0, 96, size.width(), 16);
    QLinearGradient metal(pipe.topLeft(), pipe.bottomLeft());
    metal.setColorAt(0, QColor(0xD0, 0xD6, 0xDE));
    metal.setColorAt(0.5, QColor(0x8A, 0x94, 0xA0));
    metal.setColorAt(1, QColor(0x5E, 0x68, 0x74));
    p.setBrush(metal);
    p.drawRect(pipe);
    p.drawRect(QRectF(4, 92, 6, 24));
    p.drawRect(QRectF(size.width() - 10, 92, 6, 24));
    // The neck spans x 27..33, centred on x 30, the meter's line. It runs from the body's bottom
    // (88) to the pipe's top (96).
    p.drawRect(QRectF(27, body.bottom(), 6, pipe.top() - body.bottom()));
    return pixmap;
}

QPixmap Line()
{
    // A 4×4 square of one colour. Look::picture() scales it to any size without keeping the aspect
    // ratio, so it can become a line of any length.
    QPixmap pixmap(4, 4);
    pixmap.fill(QColor(0xFF, 0xD2, 0x4A));
    return pixmap;
}

namespace {

// A 20×20 ball whose radial gradient is centred up and left of the middle. It carries a white tick
// when answered and a cross otherwise.
QPixmap Mark(const QColor &inner, const QColor &outer, bool answered)
{
    QPixmap pixmap = Transparent(QSize(20, 20));
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QRadialGradient ball(QPointF(7, 7), 12);
    ball.setColorAt(0, inner);
    ball.setColorAt(1, outer);
    p.setPen(QPen(QColor(0x20, 0x20, 0x20), 1));
    p.setBrush(ball);
    p.drawEllipse(QRectF(1, 1, 18, 18));
    p.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    if (answered) {
        const QPointF tick[] = {QPointF(5.5, 10.5), QPointF(8.5, 13.5), QPointF(14.5, 6.5)};
        p.drawPolyline(tick, 3);
    } else {
        p.drawLine(QPointF(6.5, 6.5), QPointF(13.5, 13.5));
        p.drawLine(QPointF(13.5, 6.5), QPointF(6.5, 13.5));
    }
    return pixmap;
}

} // namespace

QPixmap Answered()
{
    return Mark(QColor(0xA8, 0xF5, 0x9A), QColor(0x1E, 0x9A, 0x2C), true);
}

QPixmap NotAnswered()
{
    return Mark(QColor(0xFF, 0xB0, 0xA0), QColor(0xC0, 0x28, 0x1C), false);
}

QIcon HomeButtonGlyph(HomeGlyph which)
{
    // Drawn large once; the buttons paint it at 32 or 48 pixels, so every glyph comes out the
    // same size.
    constexpr int kSize = 96;
    // 96 px is large enough that scaling down to 48 or 32 keeps the strokes smooth.
    QPixmap pixmap = Transparent(QSize(kSize, kSize));
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink = HomeTextColor();
    const QRectF ring(8, 8, kSize - 16, kSize - 16);
    p.setPen(QPen(ink, 7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    // Draws the ring and a centred letter. Help and About use it; Settings and Exit draw no ring.
    const auto letter = [&](const QString &text) {
        p.drawEllipse(ring);
        QFont font;
        font.setBold(true);
        font.setPixelSize(52);
        p.setFont(font);
        p.drawText(ring, Qt::AlignCenter, text);
    };
    switch (which) {
    case HomeGlyph::Connect: {
        p.drawEllipse(ring);
        QPainterPath play;
        // The triangle's tip is at (70, 48) and its base at x 38, centred on the ring's middle row
        // (y 48).
        play.moveTo(38, 28);
        play.lineTo(70, 48);
        play.lineTo(38, 68);
        play.closeSubpath();
        p.setBrush(QColor(0x7C, 0xE0, 0x8A));
        p.setPen(QPen(QColor(0x7C, 0xE0, 0x8A), 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(play);
        break;
    }
    case HomeGlyph::Settings:
        // Three sliders: the settings of the link.
        for (int i = 0; i < 3; ++i) {
            // The sliders sit at y 16, 48 and 80, with knobs at x 34, 62 and 48. The knob's dark
            // fill hides the line beneath it.
            const qreal y = 16 + i * 32;
            const qreal knob = i == 1 ? 62 : i == 0 ? 34 : 48;
            p.setPen(QPen(ink, 7, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(8, y), QPointF(88, y));
            p.setBrush(QColor(0x1B, 0x36, 0x5D));
            p.setPen(QPen(ink, 6));
            p.drawEllipse(QPointF(knob, y), 10, 10);
        }
        break;
    case HomeGlyph::Help:
        letter(QStringLiteral("?"));
        break;
    case HomeGlyph::About:
        letter(QStringLiteral("i"));
        break;
    case HomeGlyph::Exit: {
        // The power symbol, in a light red.
        const QColor red(0xFF, 0x8A, 0x80);
        p.setPen(QPen(red, 8, Qt::SolidLine, Qt::RoundCap));
        // Angles are in sixteenths of a degree. The arc runs 300° from 120°, which leaves a 60°
        // gap at the top for the vertical stroke from y 6 to 44.
        p.drawArc(ring.adjusted(4, 4, -4, -4), 120 * 16, 300 * 16);
        p.drawLine(QPointF(48, 6), QPointF(48, 44));
        break;
    }
    }
    // Ending the painter here finishes all drawing before QIcon takes the pixmap.
    p.end();
    return QIcon(pixmap);
}

} // namespace zef::pictures
