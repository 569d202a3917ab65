/*
 * Implements the chart's time window and its cursor read-out. start and setPeriod fix the span.
 * afterMeasurement releases a fixed span once a measurement passes its end, and from then on
 * returns the cutoff for dropping old points; LeadingPointsUpTo counts the points to drop. follow
 * then stretches the automatic span over what the curves keep, and does nothing while the span is
 * fixed. ValueAt and ReadOutAt rely on every curve being in ascending time order.
 */
#include "service/ChartWindow.h"

#include "service/ValueTableRows.h"

#include <algorithm>

namespace zef {

namespace {

// One minute in milliseconds, the unit of every x and of the span.
constexpr double kMinute = 60'000.0;

} // namespace

void ChartWindow::start(double now)
{
    m_fixed = true;
    m_span = {now, now + m_period * kMinute};
}

void ChartWindow::setPeriod(int minutes)
{
    m_period = std::clamp(minutes, kMinPeriod, kMaxPeriod);
    m_fixed = true;
    // Only the end moves. With from 10 000 and a period of 5, the span becomes 10 000..310 000,
    // fixed again even if it had been automatic.
    m_span.to = m_span.from + m_period * kMinute;
}

std::optional<double> ChartWindow::afterMeasurement(double now)
{
    // Strictly later: a measurement exactly at the span's end keeps the window fixed.
    if (m_fixed && now > m_span.to)
        m_fixed = false;
    if (m_fixed)
        return std::nullopt;
    // With a period of 2 and now 500 000, the cutoff is 380 000. Points at or before it are the
    // ones to drop.
    return now - m_period * kMinute;
}

void ChartWindow::follow(double first, double last)
{
    // An inverted pair (first after last) leaves the span as it is.
    if (m_fixed || first > last)
        return;
    // At least one second wide, so a single remaining point (first equal to last) still gives a
    // span of nonzero width.
    m_span = {first, std::max(last, first + 1000.0)};
}

qsizetype LeadingPointsUpTo(const QList<QPointF> &points, double cutoff)
{
    // partition_point needs the points sorted by x. It returns the first point newer than cutoff,
    // so the distance is the count of points not newer.
    const auto end = std::partition_point(points.begin(), points.end(),
                                          [cutoff](const QPointF &p) { return p.x() <= cutoff; });
    return end - points.begin();
}

double ValueAt(const QList<QPointF> &points, double x)
{
    if (points.isEmpty())
        return 0;
    // Clamping at both ends also covers a one-point curve, so the search below always has a point
    // before x and one after it.
    if (x <= points.first().x())
        return points.first().y();
    if (x >= points.last().x())
        return points.last().y();
    // The first point later than x; the one before it is not later.
    const auto after = std::partition_point(points.begin(), points.end(),
                                            [x](const QPointF &p) { return p.x() <= x; });
    const QPointF &b = *after;
    const QPointF &a = *(after - 1);
    // Two points at the same time: the later one's value is taken, which also avoids dividing by
    // zero.
    if (b.x() == a.x())
        return b.y();
    // For a (0, 10), b (100, 20) and x 25: f is 0.25, and the value is 10 + 0.25 × 10 = 12.5.
    const double f = (x - a.x()) / (b.x() - a.x());
    return a.y() + f * (b.y() - a.y());
}

ChartReadOut ReadOutAt(const QList<QList<QPointF>> &curves, const QList<bool> &shown, double x)
{
    ChartReadOut out;
    out.at = x;
    for (qsizetype i = 0; i < curves.size(); ++i) {
        const double value = ValueAt(curves.at(i), x);
        out.values << value;
        // A curve past the end of `shown` counts as hidden. Its value is still in `values`, so
        // `values` keeps one entry per curve.
        if (i < shown.size() && shown.at(i)) {
            const int channel = int(i) + 1;
            out.shown << channel;
            out.lines << QString::asprintf("%s %9.5f %s", qUtf8Printable(ChartChannelTitle(channel)), value,
                                           qUtf8Printable(ChartChannelUnit(channel)));
        }
    }
    return out;
}

} // namespace zef
