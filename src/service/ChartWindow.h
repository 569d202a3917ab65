#pragma once
// The time window of the live values' chart: which span of time the bottom axis shows, which
// points the curves keep, and the values read out under the cursor. No widgets here; the
// chart page applies what this decides.
//
// The window is Period minutes wide. When the chart is prepared it runs from the first
// moment to that moment + Period, fixed; changing Period fixes it to run from its present
// start for the new width. After each new measurement: while fixed and the measurement lies
// past its end, the window becomes automatic; while automatic, every curve loses its leading
// points not newer than the measurement − Period, and the window spans what the curves hold.
// So the chart shows the last Period minutes.

#include <QList>
#include <QPointF>
#include <QStringList>

#include <optional>

namespace zef {

// Times are milliseconds since the epoch (the x of every point).
struct ChartSpan {
    double from = 0;
    double to = 0;
};

class ChartWindow {
public:
    static constexpr int kMinPeriod = 1;      // minutes
    static constexpr int kMaxPeriod = 999;
    static constexpr int kInitialPeriod = 2;

    int period() const { return m_period; }
    bool isFixed() const { return m_fixed; }
    const ChartSpan &span() const { return m_span; }

    // The chart starts at `now`: fixed from now for Period minutes.
    void start(double now);
    // A new width (clamped to 1..999): fixed from the present start.
    void setPeriod(int minutes);
    // After a measurement at `now`: releases a fixed window that `now` has passed; returns
    // the time whose points and older ones an automatic window drops (none while fixed).
    std::optional<double> afterMeasurement(double now);
    // The automatic window spans the curves' points (`first` and `last` over all curves).
    void follow(double first, double last);

private:
    int m_period = kInitialPeriod;
    bool m_fixed = true;
    ChartSpan m_span;
};

// How many leading points of a curve (in time order) are not newer than `cutoff`.
qsizetype LeadingPointsUpTo(const QList<QPointF> &points, double cutoff);

// The value of a curve (points in time order) at time x: interpolated between the points on
// either side, the nearest point's value before the first or after the last, 0 for a curve
// with no points.
double ValueAt(const QList<QPointF> &points, double x);

// The read-out under the cursor at time x: every curve's value there, and for each shown
// curve (in channel order) the line "title value unit" ("%s %9.5f %s").
struct ChartReadOut {
    double at = 0;
    QList<double> values;  // one per curve
    QList<int> shown;      // channels 1..16 of the shown curves
    QStringList lines;     // one per shown curve
};
// `curves` holds channel k's points at k − 1; `shown` whether it is drawn.
ChartReadOut ReadOutAt(const QList<QList<QPointF>> &curves, const QList<bool> &shown, double x);

} // namespace zef
