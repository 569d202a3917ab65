#pragma once
// The scale of the home screen's diagram. The diagram is drawn in its own pixel coordinates
// (the panel at 15,60, seven tiles 176 pixels apart, ...); with 14 meters it is wider and
// taller than the smallest window. The diagram then shrinks as a whole, pictures, lines and
// texts alike, towards the top left corner, so that every tile stays in view; in a window
// large enough it is drawn at its own size and stays where it is.
//
// Each part is given its own (unscaled) geometry, picture and font here; the part on screen
// gets them multiplied by factor().

#include <QPixmap>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <vector>

class QLabel;

namespace zef {

class PictureLabel;

class DiagramScale {
public:
    double factor() const { return m_factor; }
    // Sets the factor (at most 1) and re-applies it to every part.
    void setFactor(double factor);
    // The factor that fits `natural` (the diagram's own extent) into `available`.
    static double FitFactor(const QSize &natural, const QSize &available);

    QRect map(const QRect &natural) const;
    QPoint map(const QPoint &natural) const;

    // A part at its own geometry (a text label keeps its font as its own size).
    void place(QWidget *part, const QRect &natural);
    void move(QWidget *part, const QPoint &natural);
    // A picture: unstretched, it takes the picture's own size at `natural` (its top left).
    void picture(PictureLabel *part, const QPixmap &picture, const QPoint &natural);
    // A stretched picture (a line) over `natural`.
    void stretch(PictureLabel *part, const QPixmap &picture, const QRect &natural);

    // The union of the own geometries of the visible parts.
    QRect extent() const;

private:
    struct Part {
        QPointer<QWidget> widget;
        QRect natural;
        qreal fontPoints = 0;  // labels
        int fontPixels = 0;
    };
    Part &partOf(QWidget *widget);
    void apply(Part &part) const;

    double m_factor = 1.0;
    std::vector<Part> m_parts;
};

} // namespace zef
