#pragma once
// "tsMonGraph": the chart of the meter's live values. One curve per channel (G1 .. tгвс, with
// its unit), time on the bottom axis; the channel list beside it says which curves are shown
// (only G1 at first) and "Period" how many minutes the chart keeps (1..999, 2 at first). Each
// new measurement adds one point to every curve. Moving the mouse over the plot reads out
// the shown curves' values at that moment, right of the plot. While the meter is silent the
// chart says so and its curves are drawn faded.

#include "service/ChartWindow.h"

#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QWidget>

class QListWidget;
class QSpinBox;

namespace zef {

class MeterLiveValues;
class MonitorChartView;

class MonitorChartPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kChannels = 16;

    explicit MonitorChartPage(MeterLiveValues &live, QWidget *parent = nullptr);

    QListWidget *channelList() const { return m_list; }
    QSpinBox *periodEdit() const { return m_period; }
    MonitorChartView *chartView() const { return m_view; }
    const ChartWindow &window() const { return m_window; }

    // Empties the curves and starts the window afresh (a value-table read starts).
    void prepare();
    // Removes the curves until the next prepare (another meter is opened, the window is shown
    // again): no point of one meter is ever drawn on another's curve.
    void clear();
    // Whether the curves exist (the chart was prepared).
    bool isPrepared() const { return m_prepared; }
    // The points of channel 1..16's curve, and whether the curve is shown.
    QList<QPointF> points(int channel) const;
    bool isShown(int channel) const;
    bool isStale() const { return m_stale; }

    // The read-out at a moment (milliseconds since the epoch).
    ChartReadOut readOutAt(double at) const;

private:
    void sampleArrived();
    void applyShown();
    void applyWindow();
    void setStale(bool stale);

    MeterLiveValues &m_live;
    MonitorChartView *m_view = nullptr;
    QListWidget *m_list = nullptr;
    QSpinBox *m_period = nullptr;
    ChartWindow m_window;
    QDateTime m_lastSample;   // the time of the newest measurement on the chart
    bool m_prepared = false;
    bool m_stale = false;
};

} // namespace zef
