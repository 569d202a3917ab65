/*
 * Turns an SVG file into a QIcon whose engine draws it at whatever size is asked for, keeping the
 * drawing's proportions, centring it and greying it in Disabled mode. Clones share one renderer
 * through the shared_ptr. SvgGlyph() returns a null QIcon when the file does not load or has no
 * default size.
 */
#include "controls/ui/SvgGlyph.h"

#include <QIconEngine>
#include <QPainter>
#include <QSvgRenderer>

#include <memory>

namespace zef {

namespace {

class SvgGlyphEngine : public QIconEngine {
public:
    explicit SvgGlyphEngine(std::shared_ptr<QSvgRenderer> renderer)
        : m_renderer(std::move(renderer))
    {
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        // Drawing goes through pixmap(), so both paths share the same scaling and greying.
        painter->drawPixmap(rect, pixmap(rect.size(), mode, state));
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State) override
    {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter p(&image);
            // The drawing keeps its proportions, centred in the size asked for.
            QSizeF drawn = m_renderer->defaultSize();
            // E.g. a 24×24 drawing asked for at 48×32 becomes 32×32, placed at x = 8, y = 0.
            drawn.scale(QSizeF(size), Qt::KeepAspectRatio);
            m_renderer->render(&p, QRectF(QPointF((size.width() - drawn.width()) / 2, (size.height() - drawn.height()) / 2),
                                          drawn));
            if (mode == QIcon::Disabled) {
                // Greyed: the drawing's shape at a third of its strength.
                p.setCompositionMode(QPainter::CompositionMode_SourceIn);
                p.fillRect(image.rect(), QColor(128, 128, 128, 110));
            }
        }
        return QPixmap::fromImage(image);
    }

    // The reported size is always the one requested, since the pixmap pads the drawing out to it.
    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override { return size; }

    QIconEngine *clone() const override { return new SvgGlyphEngine(m_renderer); }

private:
    std::shared_ptr<QSvgRenderer> m_renderer;
};

} // namespace

QIcon SvgGlyph(const QString &path)
{
    auto renderer = std::make_shared<QSvgRenderer>(path);
    // An empty default size leaves nothing to scale, so such a file gives a null icon like one
    // that fails to load.
    if (!renderer->isValid() || renderer->defaultSize().isEmpty())
        return QIcon();
    return QIcon(new SvgGlyphEngine(std::move(renderer)));
}

} // namespace zef
