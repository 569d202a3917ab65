/*
 * Draws a chart view that keeps the pointer position and a caller-computed read-out while the
 * mouse is over the plot area. To the right of the plot it paints a framed title, a vertical
 * cursor line, the moment and one coloured row per shown curve. Mouse moves go through pointAt,
 * which maps the view point through the scene into chart values. Leaving the view, or moving
 * outside the plot, clears both the cursor and the read-out. Painting needs both set before it
 * draws anything past the title, and resizeEvent widens the chart's right margin so the panel has
 * room.
 */
#include "service/ui/MonitorChartView.h"

#include <QDateTime>
#include <QLineSeries>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <qdrawutil.h>

namespace zef {

namespace {

constexpr int kFrameGap = 7;      // from the plot's right edge to the frame
constexpr int kFrameHeight = 42;  // the frame around the title and the moment
constexpr int kTextLeft = 29;     // the title and the moment, right of the plot
constexpr int kMarkLeft = 10;     // a curve's colour mark: from 10 to 18 pixels
constexpr int kMarkRight = 18;
constexpr int kValueLeft = 22;    // a curve's value line
constexpr int kRowHeight = 20;

// Treats `at` as milliseconds since the epoch. It formats the moment in local time as the locale's
// short date followed by a fixed hh:mm:ss time; the qint64 conversion drops any fraction of a
// millisecond.
QString MomentText(double at)
{
    const QDateTime moment = QDateTime::fromMSecsSinceEpoch(qint64(at));
    const QLocale locale;
    return locale.toString(moment.date(), QLocale::ShortFormat) + QLatin1Char(' ')
           + locale.toString(moment.time(), QStringLiteral("hh:mm:ss"));
}

} // namespace

MonitorChartView::MonitorChartView(QChart *chart, ReadOutFunction readOut, QWidget *parent)
    : QChartView(chart, parent)
    , m_compute(std::move(readOut))
{
    setObjectName(QStringLiteral("MonChart"));
    // Mouse tracking makes moves without a pressed button reach mouseMoveEvent, so the read-out
    // follows the pointer freely.
    setMouseTracking(true);
    setRenderHint(QPainter::Antialiasing);
}

// Maps the chart's plot area from chart item coordinates to the scene and then to view
// coordinates, so it can be compared with mouse positions and used for painting on the viewport.
QRectF MonitorChartView::plotRect() const
{
    const QRectF inScene = chart()->mapRectToScene(chart()->plotArea());
    return QRectF(mapFromScene(inScene.topLeft()), mapFromScene(inScene.bottomRight()));
}

void MonitorChartView::pointAt(const QPoint &position)
{
    const QRectF plot = plotRect();
    // Outside the plot the cursor and read-out are cleared, so paintEvent shows only the frame and
    // its title.
    if (!plot.contains(position)) {
        m_cursor.reset();
        m_readOut.reset();
    } else {
        m_cursor = position;
        // Goes view to scene to chart item coordinates to series values; only the x value is
        // handed to the read-out function.
        const QPointF value = chart()->mapToValue(chart()->mapFromScene(mapToScene(position)));
        m_readOut = m_compute(value.x());
    }
    // Repaints on every call, even when nothing changed, because the overlay exists only in
    // paintEvent.
    viewport()->update();
}

void MonitorChartView::mouseMoveEvent(QMouseEvent *event)
{
    pointAt(event->position().toPoint());
    // The base handling still runs so the chart view keeps its own mouse behaviour.
    QChartView::mouseMoveEvent(event);
}

void MonitorChartView::leaveEvent(QEvent *event)
{
    m_cursor.reset();
    m_readOut.reset();
    viewport()->update();
    QChartView::leaveEvent(event);
}

void MonitorChartView::resizeEvent(QResizeEvent *event)
{
    QChartView::resizeEvent(event);
    // About 148 pixels right of the plot for the read-out, as a share of the width.
    const int w = std::max(1, width());
    // Integer division plus one rounds the share up. At a width of 1000, 14800 / 1000 = 14, so 15
    // percent and a margin of 150 pixels. At 800 it is 18 + 1 = 19 percent, or 152 pixels. The
    // max(1, …) keeps the division off a zero width.
    const int percent = 14800 / w + 1;
    QMargins margins = chart()->margins();
    margins.setRight(w * percent / 100);
    chart()->setMargins(margins);
}

void MonitorChartView::paintEvent(QPaintEvent *event)
{
    // The chart is painted first so the frame, text and cursor line land on top of it.
    QChartView::paintEvent(event);
    QPainter painter(viewport());
    const QRectF plot = plotRect();
    const int left = int(plot.right());
    const int top = int(plot.top());
    // The frame spans from kFrameGap right of the plot to 12 pixels before the viewport's right
    // edge; a view that is too narrow clamps it to zero width.
    const QRect frame(left + kFrameGap, top, std::max(0, viewport()->width() - left - kFrameGap - 12), kFrameHeight);
    qDrawShadePanel(&painter, frame, palette(), false, 1);
    QFont font = painter.font();
    font.setPointSize(10);
    painter.setFont(font);
    painter.setPen(palette().color(QPalette::WindowText));
    const int lineHeight = painter.fontMetrics().height();
    // The title's baseline sits one ascent below a point 2 pixels under the frame's top; the
    // moment goes one font height lower.
    painter.drawText(QPoint(left + kTextLeft, top + 2 + painter.fontMetrics().ascent()),
                     QStringLiteral("Срез значений от:"));
    // Without both a cursor and a read-out only the frame and title are drawn.
    if (!m_cursor || !m_readOut)
        return;
    painter.drawLine(QPointF(m_cursor->x(), plot.top()), QPointF(m_cursor->x(), plot.bottom()));
    painter.drawText(QPoint(left + kTextLeft, top + 2 + lineHeight + painter.fontMetrics().ascent()),
                     MomentText(m_readOut->at));
    const QList<QAbstractSeries *> curves = chart()->series();
    // Row k pairs shown[k], a channel number counted from 1 into the chart's series list, with
    // lines[k], its text; each row is kRowHeight pixels below the previous one.
    for (qsizetype k = 0; k < m_readOut->shown.size(); ++k) {
        const int channel = m_readOut->shown.at(k);
        // The colour falls back to the window text colour when the channel has no series or its
        // series is not a line series.
        QColor colour = palette().color(QPalette::WindowText);
        if (channel - 1 < curves.size())
            if (auto *line = qobject_cast<QLineSeries *>(curves.at(channel - 1)))
                colour = line->color();
        // For k = 1 the stroke is at top + 75, while the text baseline is top + 66 plus half the
        // ascent, which puts the stroke near the middle of its text.
        const int y = top + 55 + kRowHeight * int(k);
        painter.setPen(QPen(colour, 2));
        painter.drawLine(left + kMarkLeft, y, left + kMarkRight, y);
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(QPoint(left + kValueLeft, top + 46 + kRowHeight * int(k) + painter.fontMetrics().ascent() / 2),
                         m_readOut->lines.at(k));
    }
}

} // namespace zef
