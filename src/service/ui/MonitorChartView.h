#pragma once
// The live values' chart with its read-out: right of the plot a raised frame titled
// "Срез значений от:" shows, while the mouse is over the plot, a line at the mouse, the
// moment under it and each shown curve's value there in the curve's colour. The right
// margin keeps about 148 pixels for it whatever the width.

#include "service/ChartWindow.h"

#include <QChartView>

#include <functional>
#include <optional>

namespace zef {

class MonitorChartView : public QChartView {
    Q_OBJECT
public:
    using ReadOutFunction = std::function<ChartReadOut(double at)>;

    MonitorChartView(QChart *chart, ReadOutFunction readOut, QWidget *parent = nullptr);

    // The read-out of the mouse's last place over the plot; none while it is elsewhere.
    const std::optional<ChartReadOut> &readOut() const { return m_readOut; }
    // The mouse at a point of the view (what a move over the chart does).
    void pointAt(const QPoint &position);

protected:
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QRectF plotRect() const;

    ReadOutFunction m_compute;
    std::optional<QPoint> m_cursor;
    std::optional<ChartReadOut> m_readOut;
};

} // namespace zef
