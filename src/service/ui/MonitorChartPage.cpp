/*
 * Builds the live chart: a time axis and a value axis, a list of 16 checkable channel titles, and
 * a spin box for the window width in minutes. prepare() creates one line series per channel, in
 * channel order, so Curve finds channel n as the chart's n-th series. clear() removes them, and
 * samples are ignored until the next prepare(). Each new sample appends one point to every curve
 * and lets ChartWindow say whether old points are cut. applyWindow() then sets the time axis to
 * the window's span and the value axis to the shown curves' points. The view calls readOutAt for
 * the mouse read-out.
 */
#include "service/ui/MonitorChartPage.h"

#include "meter/MeterLiveValues.h"
#include "service/ValueTableRows.h"
#include "service/ui/MonitorChartView.h"

#include <QChart>
#include <QDateTimeAxis>
#include <QGridLayout>
#include <QLabel>
#include <QLineSeries>
#include <QListWidget>
#include <QSpinBox>
#include <QValueAxis>

#include <algorithm>
#include <limits>

namespace zef {

namespace {

QLineSeries *Curve(QChart *chart, int channel)
{
    const QList<QAbstractSeries *> all = chart->series();
    // Channels are looked up by position; outside 1..count, or before prepare(), the result is
    // null.
    return channel >= 1 && channel <= all.size() ? static_cast<QLineSeries *>(all.at(channel - 1)) : nullptr;
}

} // namespace

MonitorChartPage::MonitorChartPage(MeterLiveValues &live, QWidget *parent)
    : QWidget(parent)
    , m_live(live)
{
    setObjectName(QStringLiteral("tsMonGraph"));
    auto *chart = new QChart;
    chart->legend()->hide();
    auto *timeAxis = new QDateTimeAxis(chart);
    timeAxis->setFormat(QStringLiteral("hh:mm:ss"));
    timeAxis->setTickCount(5);
    auto *valueAxis = new QValueAxis(chart);
    valueAxis->setLabelFormat(QStringLiteral("%.5g"));
    chart->addAxis(timeAxis, Qt::AlignBottom);
    chart->addAxis(valueAxis, Qt::AlignLeft);
    m_view = new MonitorChartView(chart, [this](double at) { return readOutAt(at); }, this);

    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("CheckListBox1"));
    // Six columns of titles, filled row by row, each as wide as the widest title.
    m_list->setFlow(QListView::LeftToRight);
    m_list->setWrapping(true);
    m_list->setResizeMode(QListView::Adjust);
    int widest = 0;
    for (int channel = 1; channel <= kChannels; ++channel)
        widest = std::max(widest, m_list->fontMetrics().horizontalAdvance(ChartChannelTitle(channel)));
    // Each cell is the widest title plus room for the check box, so all cells line up.
    const QSize cell(widest + 40, m_list->fontMetrics().height() + 8);
    m_list->setGridSize(cell);
    constexpr int kColumns = 6;
    // Rounds up: (16 + 5) / 6 = 3 rows.
    const int rows = (kChannels + kColumns - 1) / kColumns;
    const int frame = 2 * m_list->frameWidth() + 4;
    // Fixed to exactly six columns by three rows, so every title is visible without scroll bars.
    m_list->setFixedSize(kColumns * cell.width() + frame, rows * cell.height() + frame);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    auto *caption = new QLabel(QStringLiteral("Ширина окна вывода \nграфика, мин:"), this);
    m_period = new QSpinBox(this);
    m_period->setObjectName(QStringLiteral("Period"));
    m_period->setRange(ChartWindow::kMinPeriod, ChartWindow::kMaxPeriod);
    m_period->setValue(ChartWindow::kInitialPeriod);
    caption->setBuddy(m_period);

    auto *layout = new QGridLayout(this);
    layout->addWidget(m_view, 0, 0, 1, 4);
    layout->addWidget(m_list, 1, 0);
    layout->addWidget(caption, 1, 1);
    layout->addWidget(m_period, 1, 2, Qt::AlignVCenter);
    layout->setRowStretch(0, 1);
    layout->setColumnStretch(3, 1);

    // Any item change, a tick among them, re-applies which curves are shown.
    connect(m_list, &QListWidget::itemChanged, this, &MonitorChartPage::applyShown);
    connect(m_period, &QSpinBox::valueChanged, this, [this](int minutes) {
        m_window.setPeriod(minutes);
        applyWindow();
    });
    connect(&m_live, &MeterLiveValues::sampleChanged, this, &MonitorChartPage::sampleArrived);
    connect(&m_live, &MeterLiveValues::staleChanged, this, &MonitorChartPage::setStale);
    // The window starts now, so the time axis has a range before the first prepare().
    m_window.start(double(QDateTime::currentMSecsSinceEpoch()));
    applyWindow();
}

void MonitorChartPage::prepare()
{
    QChart *chart = m_view->chart();
    // The chart deletes its old series; the list is refilled with the new ones below.
    chart->removeAllSeries();
    m_list->clear();
    // The chart's two axes, attached to every new curve so all curves share them.
    const QList<QAbstractAxis *> axes = chart->axes();
    for (int channel = 1; channel <= kChannels; ++channel) {
        auto *curve = new QLineSeries(chart);
        curve->setName(ChartChannelTitle(channel));
        chart->addSeries(curve);
        for (QAbstractAxis *axis : axes)
            curve->attachAxis(axis);
        QPen pen = curve->pen();
        pen.setWidth(2);
        curve->setPen(pen);
        auto *item = new QListWidgetItem(ChartChannelTitle(channel), m_list);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // Only G1 is ticked at first.
        item->setCheckState(channel == 1 ? Qt::Checked : Qt::Unchecked);
    }
    m_prepared = true;
    // The first sample after prepare() is always drawn.
    m_lastSample = {};
    // Fresh curves take the current faded or normal look.
    setStale(m_live.isStale());
    applyShown();
    m_window.start(double(QDateTime::currentMSecsSinceEpoch()));
    applyWindow();
}

void MonitorChartPage::clear()
{
    m_view->chart()->removeAllSeries();
    m_list->clear();
    m_prepared = false;
    m_lastSample = {};
}

QList<QPointF> MonitorChartPage::points(int channel) const
{
    const QLineSeries *curve = Curve(m_view->chart(), channel);
    return curve ? curve->points() : QList<QPointF>();
}

bool MonitorChartPage::isShown(int channel) const
{
    const QLineSeries *curve = Curve(m_view->chart(), channel);
    return curve && curve->isVisible();
}

ChartReadOut MonitorChartPage::readOutAt(double at) const
{
    QList<QList<QPointF>> curves;
    QList<bool> shown;
    // Before prepare() the read-out gets no curves at all.
    for (int channel = 1; channel <= kChannels && m_prepared; ++channel) {
        curves << points(channel);
        shown << isShown(channel);
    }
    return ReadOutAt(curves, shown, at);
}

void MonitorChartPage::sampleArrived()
{
    // One point per measurement: the history grows only with a new one.
    if (!m_prepared || m_live.history().isEmpty())
        return;
    const LiveSample &sample = m_live.history().last();
    // A sample already on the chart adds no point, so a repeated notice of the same measurement is
    // harmless.
    if (sample.at == m_lastSample)
        return;
    m_lastSample = sample.at;
    // Points are placed by milliseconds since the epoch, the time axis's unit.
    const double now = double(sample.at.toMSecsSinceEpoch());
    QChart *chart = m_view->chart();
    for (int channel = 1; channel <= kChannels; ++channel)
        if (QLineSeries *curve = Curve(chart, channel))
            curve->append(now, double(sample.channel(channel)));
    // A cutoff comes only when the window sheds old points; each curve then drops its leading
    // points up to it.
    if (const std::optional<double> cutoff = m_window.afterMeasurement(now)) {
        // Start at the extremes so that the first point of any remaining curve sets both bounds.
        double first = std::numeric_limits<double>::max();
        double last = std::numeric_limits<double>::lowest();
        for (int channel = 1; channel <= kChannels; ++channel) {
            QLineSeries *curve = Curve(chart, channel);
            if (!curve)
                continue;
            const qsizetype old = LeadingPointsUpTo(curve->points(), *cutoff);
            if (old > 0)
                curve->removePoints(0, int(old));
            if (curve->count() > 0) {
                first = std::min(first, curve->at(0).x());
                last = std::max(last, curve->at(curve->count() - 1).x());
            }
        }
        m_window.follow(first, last);
    }
    applyWindow();
}

void MonitorChartPage::applyShown()
{
    // List row r is channel r + 1.
    for (int row = 0; row < m_list->count(); ++row) {
        const QListWidgetItem *item = m_list->item(row);
        if (QLineSeries *curve = Curve(m_view->chart(), row + 1))
            curve->setVisible(item->checkState() == Qt::Checked && item->flags().testFlag(Qt::ItemIsEnabled));
    }
    applyWindow();
}

void MonitorChartPage::applyWindow()
{
    QChart *chart = m_view->chart();
    const QList<QAbstractAxis *> times = chart->axes(Qt::Horizontal);
    if (!times.isEmpty()) {
        const ChartSpan &span = m_window.span();
        // The window's span is in milliseconds since the epoch.
        times.first()->setRange(QDateTime::fromMSecsSinceEpoch(qint64(span.from)),
                                QDateTime::fromMSecsSinceEpoch(qint64(span.to)));
    }
    // The value axis spans the shown curves' points inside the window.
    double low = std::numeric_limits<double>::max();
    double high = std::numeric_limits<double>::lowest();
    for (int channel = 1; channel <= kChannels; ++channel) {
        const QLineSeries *curve = Curve(chart, channel);
        if (!curve || !curve->isVisible())
            continue;
        for (const QPointF &p : curve->points()) {
            low = std::min(low, p.y());
            high = std::max(high, p.y());
        }
    }
    const QList<QAbstractAxis *> values = chart->axes(Qt::Vertical);
    // low > high means that no shown curve has a point; the value axis then keeps its range.
    if (values.isEmpty() || low > high)
        return;
    // The pad is 5 % of the spread, e.g. 100..200 gives 95..205; a flat curve uses 5 % of its
    // value, at least 1, e.g. 20 gives 19..21.
    const double pad = high > low ? (high - low) * 0.05 : std::max(1.0, std::abs(high) * 0.05);
    values.first()->setRange(low - pad, high + pad);
}

void MonitorChartPage::setStale(bool stale)
{
    m_stale = stale;
    QChart *chart = m_view->chart();
    // The chart shows the no-link text and draws its curves at 35 % opacity while the meter is
    // silent.
    chart->setTitle(stale ? MeterLiveValues::kNoLinkText : QString());
    for (QAbstractSeries *curve : chart->series())
        curve->setOpacity(stale ? 0.35 : 1.0);
}

} // namespace zef
