#include "controls/ui/Look.h"

#include "controls/ui/Pictures.h"

#include <QFile>

#include <functional>
#include <map>

namespace zef {

namespace {

// The pictures drawn in code, by the names screens ask for.
const std::map<QString, std::function<QPixmap()>> &DrawnPictures()
{
    using namespace pictures;
    static const std::map<QString, std::function<QPixmap()>> drawn = {
        {QStringLiteral("answered"), [] { return Answered(); }},
        {QStringLiteral("notAnswered"), [] { return NotAnswered(); }},
        {QStringLiteral("line"), [] { return Line(); }},
        {QStringLiteral("panelZef1"), [] { return Panel(PanelPicture::Zef1); }},
        {QStringLiteral("panelZef1Gen2"), [] { return Panel(PanelPicture::Zef1Gen2); }},
        {QStringLiteral("panelYkDu"), [] { return Panel(PanelPicture::YkDu); }},
        {QStringLiteral("meter"), [] { return Meter(false); }},
        {QStringLiteral("meterYk"), [] { return Meter(true); }},
        {QStringLiteral("consoleZef1"), [] { return ConsoleBackground(ConsolePicture::Zef1); }},
        {QStringLiteral("consoleYkDu"), [] { return ConsoleBackground(ConsolePicture::YkDu); }},
        {QStringLiteral("consoleZef1Gen2"), [] { return ConsoleBackground(ConsolePicture::Zef1Gen2); }},
        {QStringLiteral("diagramFlowMeter"), [] { return Diagram(DiagramPicture::FlowMeter); }},
        {QStringLiteral("diagramThermometer"), [] { return Diagram(DiagramPicture::Thermometer); }},
        {QStringLiteral("diagramGauge"), [] { return Diagram(DiagramPicture::Gauge); }},
        {QStringLiteral("diagramArrowRight"), [] { return Diagram(DiagramPicture::ArrowRight); }},
        {QStringLiteral("diagramArrowLeft"), [] { return Diagram(DiagramPicture::ArrowLeft); }},
        {QStringLiteral("diagramHeatSource"), [] { return Diagram(DiagramPicture::HeatSource); }},
        {QStringLiteral("diagramPump"), [] { return Diagram(DiagramPicture::Pump); }},
    };
    return drawn;
}

} // namespace

Look::Look(QObject *parent)
    : QObject(parent)
{
}

void Look::setSkin(int skin)
{
    const int taken = skin == 1 || skin == 2 ? skin : 0;
    if (taken == m_skin)
        return;
    m_skin = taken;
    Q_EMIT changed();
}

QSize Look::minimumWindowSize() const
{
    return touch() ? QSize(1200, 750) : QSize(1000, 650);
}

MenuMetrics Look::menu(Menu which) const
{
    // The panel's menu starts below its title; the meter's below the meter's three labels.
    if (which == Menu::Panel)
        return touch() ? MenuMetrics{137, QSize(125, 103), 40, 108, 109} : MenuMetrics{120, QSize(110, 78), 40, 84, 90};
    return touch() ? MenuMetrics{137, QSize(125, 103), 84, 104, 109} : MenuMetrics{120, QSize(110, 78), 84, 82, 90};
}

QSize Look::panelConsoleImage1Size() const
{
    switch (m_skin) {
    case 1:
        return {700, 416};
    case 2:
        return {1000, 594};
    default:
        return pictures::ConsoleSize(pictures::ConsolePicture::Zef1);
    }
}

int Look::panelConsoleFontPixels(bool image1) const
{
    constexpr int kDesktop = 24;
    // The wide pictures keep their size: their display would not hold 16 characters of the
    // larger fonts.
    if (!image1)
        return kDesktop;
    return m_skin == 1 ? 34 : m_skin == 2 ? 48 : kDesktop;
}

QPixmap Look::picture(const QString &name) const
{
    for (const QString &path : {QStringLiteral(":/look/%1/%2.png").arg(m_skin).arg(name),
                                QStringLiteral(":/look/%1.png").arg(name)}) {
        if (QFile::exists(path)) {
            QPixmap pixmap(path);
            if (!pixmap.isNull())
                return pixmap;
        }
    }
    const auto &drawn = DrawnPictures();
    const auto it = drawn.find(name);
    return it == drawn.end() ? QPixmap() : it->second();
}

} // namespace zef
