/*
 * Draws the meter's front in code. The housing, band, display window and screws are drawn in the
 * desktop picture's coordinates under a scale of 1, 1.5 or 2. The key caps are drawn afterwards,
 * unscaled, at each set's own hot-spot rectangles. LayoutOf() computes the rectangles of all three
 * sets once and shares them with MeterFront() and the console that places its hot spots and texts
 * by them. KeyCode() and KeyName() map a key index to the meter's key code and to a hot spot's
 * object name. Out-of-range keys and sets are clamped or fall back rather than read past the
 * tables.
 */
#include "meter/ui/MeterPicture.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

namespace zef::meterpicture {

namespace {

// Hot spots of the three key sets, as the console's key buttons lie over the picture.
constexpr QRect kKeys[kKeySets][kKeyCount] = {
    {{60, 192, 44, 24}, {123, 192, 44, 24}, {183, 192, 44, 24}, {60, 221, 44, 44}, {123, 221, 44, 44},
     {183, 221, 44, 44}, {241, 221, 44, 44}},
    {{80, 286, 70, 36}, {172, 286, 70, 36}, {263, 286, 70, 36}, {80, 333, 70, 70}, {171, 333, 70, 70},
     {262, 333, 70, 70}, {353, 333, 70, 70}},
    {{104, 382, 100, 50}, {228, 382, 100, 50}, {351, 382, 100, 50}, {104, 445, 100, 100}, {227, 445, 100, 100},
     {350, 445, 100, 100}, {473, 445, 100, 100}},
};

// The larger sets are the desktop picture scaled by 1.5 and 2; the key caps are drawn where
// each set's hot spots lie.
constexpr qreal kScale[kKeySets] = {1.0, 1.5, 2.0};

// Scales each coordinate and rounds it separately. For example, the display (58, 124, 223, 43) in
// set 1 becomes (87, 186, 335, 65), because qRound takes 334.5 up to 335.
QRect Scaled(const QRect &r, int set)
{
    const qreal s = kScale[set];
    return QRect(qRound(r.x() * s), qRound(r.y() * s), qRound(r.width() * s), qRound(r.height() * s));
}

Layout MakeLayout(int set)
{
    Layout l;
    const qreal s = kScale[set];
    // Gives 346x322 for set 0, 519x483 for set 1 and 692x644 for set 2.
    l.picture = QSize(qRound(346 * s), qRound(322 * s));
    l.display = Scaled(QRect(58, 124, 223, 43), set);
    l.displayText = QPoint(qRound(6 * s), qRound(8 * s));
    l.displayFontPixels = qRound(21 * s);
    l.modelPlate = Scaled(QRect(216, 33, 73, 20), set);
    l.numberPlate = Scaled(QRect(216, 51, 73, 17), set);
    l.versionPlate = Scaled(QRect(171, 51, 40, 16), set);
    for (int k = 0; k < kKeyCount; ++k)
        l.keys[k] = kKeys[set][k];
    return l;
}

struct Look {
    QColor top, bottom, edge, band, keyTop, keyBottom, glyph, lettering;  // lettering: the plates' frame
};

Look LookOf(bool yk)
{
    if (yk)
        return {QColor(0xE9, 0xE4, 0xD6), QColor(0xC4, 0xBC, 0xA6), QColor(0x6E, 0x64, 0x4E), QColor(0x2F, 0x5E, 0x8E),
                QColor(0xF4, 0xF4, 0xF0), QColor(0xC8, 0xC8, 0xC0), QColor(0x23, 0x3A, 0x55), QColor(0xF2, 0xF2, 0xF2)};
    return {QColor(0xD8, 0xDE, 0xE4), QColor(0x9A, 0xA6, 0xB2), QColor(0x45, 0x50, 0x5C), QColor(0x1F, 0x4E, 0x79),
            QColor(0x5A, 0x66, 0x72), QColor(0x2E, 0x36, 0x3E), QColor(0xF0, 0xF4, 0xF8), QColor(0xF2, 0xF2, 0xF2)};
}

// The housing's outline in the desktop picture's coordinates (rows 3..317, columns 3..340).
QPainterPath Outline(bool yk)
{
    QPainterPath path;
    const QRectF body(3, 3, 338, 315);
    if (yk) {
        // Chamfered corners.
        const qreal c = 26;
        // Each corner is cut by a 26-unit chamfer, which gives eight straight edges around the
        // body rectangle.
        path.moveTo(body.left() + c, body.top());
        path.lineTo(body.right() - c, body.top());
        path.lineTo(body.right(), body.top() + c);
        path.lineTo(body.right(), body.bottom() - c);
        path.lineTo(body.right() - c, body.bottom());
        path.lineTo(body.left() + c, body.bottom());
        path.lineTo(body.left(), body.bottom() - c);
        path.lineTo(body.left(), body.top() + c);
        path.closeSubpath();
    } else {
        path.addRoundedRect(body, 42, 42);
    }
    return path;
}

void DrawGlyph(QPainter &p, int key, const QRectF &r, const QColor &colour)
{
    // The glyph is sized by the key's shorter side. For example, the set 0 Esc cap of 42x22 gives
    // s = 22, a pen of 1.76, and a font of 9 pixels.
    const qreal s = qMin(r.width(), r.height());
    const QPointF c = r.center();
    p.setPen(QPen(colour, qMax<qreal>(1.5, s * 0.08), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // Draws a triangle and shaft pointing right, rotated about the key centre. With y growing
    // downward, 90 points down and 180 points left.
    auto arrow = [&](qreal angle) {
        p.save();
        p.translate(c);
        p.rotate(angle);
        p.setBrush(colour);
        p.drawPolygon(QPolygonF{QPointF(s * 0.2, 0), QPointF(-s * 0.06, -s * 0.18), QPointF(-s * 0.06, s * 0.18)});
        p.drawLine(QPointF(-s * 0.22, 0), QPointF(0, 0));
        p.restore();
    };
    QFont font;
    font.setBold(true);
    font.setPixelSize(qMax(7, qRound(s * 0.42)));
    switch (key) {
    case LeftKey: arrow(180); break;
    case DownKey: arrow(90); break;
    case RightKey: arrow(0); break;
    case SettingsKey: {
        // A gear: the settings window.
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(c, s * 0.16, s * 0.16);
        for (int i = 0; i < 8; ++i) {
            p.save();
            p.translate(c);
            p.rotate(i * 45);
            p.drawLine(QPointF(s * 0.2, 0), QPointF(s * 0.3, 0));
            p.restore();
        }
        break;
    }
    default: {
        // Only Esc, Sys and Enter reach this branch, so key indices 0 to 2 pick their label.
        static const char *const labels[] = {"ESC", "МЕНЮ", "ВВОД"};
        p.setFont(font);
        p.drawText(r, Qt::AlignCenter, QString::fromUtf8(labels[key]));
        break;
    }
    }
}

} // namespace

int KeyCode(int key)
{
    static const int codes[kKeyCount] = {9, 10, 12, 1, 2, 4, 0};
    // An index outside the keys gives 0, the same as the settings key.
    return key >= 0 && key < kKeyCount ? codes[key] : 0;
}

QString KeyName(int key, int set)
{
    static const char *const names[kKeyCount] = {"Esc_Btn", "Sys_Btn", "Enter_Btn", "LeftBtn",
                                                 "DownBtn", "RightBtn", "menu_Btn"};
    const QString name = QString::fromLatin1(names[qBound(0, key, kKeyCount - 1)]);
    // Set 0 uses the bare name and other sets append the set number. For example, KeyName(DownKey,
    // 2) gives "DownBtn2", and a key out of range is clamped to the first or last name.
    return set == 0 ? name : name + QString::number(set);
}

const Layout &LayoutOf(int set)
{
    // All three layouts are built on the first call and reused after that.
    static const std::array<Layout, kKeySets> layouts = {MakeLayout(0), MakeLayout(1), MakeLayout(2)};
    return layouts[set >= 0 && set < kKeySets ? set : 0];
}

QPixmap MeterFront(bool ykFamily, int set)
{
    set = set >= 0 && set < kKeySets ? set : 0;
    const Layout &layout = LayoutOf(set);
    const Look look = LookOf(ykFamily);
    QPixmap pixmap(layout.picture);
    // The area outside the housing stays transparent.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);

    // Housing, in the desktop picture's coordinates.
    p.save();
    p.scale(kScale[set], kScale[set]);
    const QPainterPath outline = Outline(ykFamily);
    // The gradient spans the picture's full desktop height, so it stretches with the housing in
    // every set.
    QLinearGradient body(0, 0, 0, 322);
    body.setColorAt(0, look.top);
    body.setColorAt(1, look.bottom);
    p.setPen(QPen(look.edge, 2));
    p.setBrush(body);
    p.drawPath(outline);
    // The band that carries the model, number and version plates.
    p.setClipPath(outline);
    p.fillRect(QRectF(3, 20, 338, 58), look.band);
    p.setPen(QPen(look.lettering, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(166, 28, 130, 44), 4, 4);
    p.setClipping(false);
    // The display window around the yellow display.
    p.setPen(QPen(look.edge, 1.5));
    p.setBrush(QColor(0x20, 0x24, 0x28));
    p.drawRoundedRect(QRectF(48, 114, 243, 63), 6, 6);
    // Screws.
    for (const QPointF &at : {QPointF(30, 100), QPointF(314, 100), QPointF(30, 296), QPointF(314, 296)}) {
        p.setBrush(QColor(0xC8, 0xC8, 0xC8));
        p.setPen(QPen(look.edge, 1));
        p.drawEllipse(at, 5, 5);
        p.drawLine(at + QPointF(-3, -3), at + QPointF(3, 3));
    }
    // The scaling ends here, so the key caps below are drawn in the set's own pixel coordinates.
    p.restore();

    // Key caps where the hot spots lie.
    for (int k = 0; k < kKeyCount; ++k) {
        // The cap is inset 1 pixel from its hot spot, and its corner radius is 18% of its height.
        const QRectF r = QRectF(layout.keys[k]).adjusted(1, 1, -1, -1);
        QLinearGradient cap(r.topLeft(), r.bottomLeft());
        cap.setColorAt(0, look.keyTop);
        cap.setColorAt(1, look.keyBottom);
        p.setPen(QPen(look.edge, 1));
        p.setBrush(cap);
        p.drawRoundedRect(r, r.height() * 0.18, r.height() * 0.18);
        DrawGlyph(p, k, r, look.glyph);
    }
    return pixmap;
}

} // namespace zef::meterpicture
