/*
 * Keeps a list of widgets with their unscaled rectangles and original font sizes, and lays them
 * out at one shared factor between 0.25 and 1. place, move, picture and stretch record a widget's
 * natural rectangle and apply the current factor at once. setFactor reapplies the factor to every
 * recorded part, and extent gives the natural bounds of the visible parts for FitFactor.
 */
#include "panel/ui/DiagramScale.h"

#include "controls/ui/PictureLabel.h"

#include <QLabel>

#include <algorithm>
#include <cmath>

namespace zef {

double DiagramScale::FitFactor(const QSize &natural, const QSize &available)
{
    // An empty size on either side gives 1, the unscaled layout.
    if (natural.isEmpty() || available.isEmpty())
        return 1.0;
    const double byWidth = double(available.width()) / natural.width();
    const double byHeight = double(available.height()) / natural.height();
    // A natural size of 1400×700 in a 700×500 area gives byWidth 0.5 and byHeight ≈0.714, so 0.5.
    // An area five times too small still gets 0.25.
    return std::clamp(std::min(byWidth, byHeight), 0.25, 1.0);
}

void DiagramScale::setFactor(double factor)
{
    factor = std::clamp(factor, 0.25, 1.0);
    // An unchanged factor skips reapplying geometry and fonts to every part.
    if (factor == m_factor)
        return;
    m_factor = factor;
    for (Part &part : m_parts)
        apply(part);
}

QPoint DiagramScale::map(const QPoint &natural) const
{
    // Coordinates round half away from zero, so at 0.5 an x of 25 becomes 13.
    return QPoint(int(std::lround(natural.x() * m_factor)), int(std::lround(natural.y() * m_factor)));
}

QRect DiagramScale::map(const QRect &natural) const
{
    if (m_factor == 1.0)
        return natural;
    // Both corners are mapped, so that parts that touch in the diagram still touch; a line
    // keeps at least one pixel.
    const QPoint topLeft = map(natural.topLeft());
    // At 0.5, a 4-pixel line at x 53 maps 53→27 and 57→29, so it becomes 2 pixels wide.
    const QPoint end = map(natural.topLeft() + QPoint(natural.width(), natural.height()));
    return QRect(topLeft, QSize(std::max(1, end.x() - topLeft.x()), std::max(1, end.y() - topLeft.y())));
}

DiagramScale::Part &DiagramScale::partOf(QWidget *widget)
{
    // Parts whose widget has been destroyed are dropped on each lookup, so the list does not keep
    // dead entries.
    m_parts.erase(std::remove_if(m_parts.begin(), m_parts.end(), [](const Part &p) { return p.widget.isNull(); }),
                  m_parts.end());
    for (Part &part : m_parts)
        if (part.widget == widget)
            return part;
    Part part;
    part.widget = widget;
    // The font size is recorded once, when the widget is first seen, so rescaling always starts
    // from the original size. PictureLabels keep their font.
    if (auto *label = qobject_cast<QLabel *>(widget); label && !qobject_cast<PictureLabel *>(widget)) {
        part.fontPoints = label->font().pointSizeF();
        part.fontPixels = label->font().pixelSize();
    }
    m_parts.push_back(part);
    return m_parts.back();
}

void DiagramScale::apply(Part &part) const
{
    if (!part.widget)
        return;
    part.widget->setGeometry(map(part.natural));
    // Qt reports -1 for whichever unit the font was not set in, so a pixel-sized font is scaled in
    // pixels and a point-sized one in points.
    if (part.fontPoints > 0 || part.fontPixels > 0) {
        QFont font = part.widget->font();
        if (part.fontPixels > 0)
            font.setPixelSize(std::max(1, int(std::lround(part.fontPixels * m_factor))));
        else
            font.setPointSizeF(part.fontPoints * m_factor);
        part.widget->setFont(font);
    }
}

void DiagramScale::place(QWidget *part, const QRect &natural)
{
    Part &p = partOf(part);
    p.natural = natural;
    apply(p);
}

void DiagramScale::move(QWidget *part, const QPoint &natural)
{
    Part &p = partOf(part);
    p.natural.moveTopLeft(natural);
    apply(p);
}

void DiagramScale::picture(PictureLabel *part, const QPixmap &picture, const QPoint &natural)
{
    part->setPicture(picture, true);  // drawn to the label's (scaled) size
    // The natural size is the pixmap's logical size, so a high-DPI picture takes the same diagram
    // space.
    place(part, QRect(natural, picture.deviceIndependentSize().toSize()));
}

void DiagramScale::stretch(PictureLabel *part, const QPixmap &picture, const QRect &natural)
{
    part->setPicture(picture, true);
    place(part, natural);
}

QRect DiagramScale::extent() const
{
    QRect all;
    for (const Part &part : m_parts)
        if (part.widget && !part.widget->isHidden())
            all |= part.natural;
    return all;
}

} // namespace zef
