#pragma once
// The look of the screens, chosen by the skin index of zef.ini: the desktop look (0) or one of
// the two touch looks (1, 2) with larger buttons, rows and fonts. Screens ask this object for
// their metrics and pictures and follow changed(); nothing else knows what a skin index means.
//
// Pictures are looked up by name: a picture of the skin in the resources
// (":/look/<skin>/<name>.png", then ":/look/<name>.png") is taken when present, otherwise the
// one drawn in code (Pictures.h). A skin pack can thus replace any of them without code.

#include <QObject>
#include <QPixmap>
#include <QSize>
#include <QString>

namespace zef {

// The menu column of a screen: its width, its buttons, their pitch from the first button's top,
// and how far above the column's bottom "Главное\r\nменю" lies.
struct MenuMetrics {
    int width;
    QSize button;
    int firstTop;
    int pitch;
    int homeFromBottom;
};

class Look : public QObject {
    Q_OBJECT
public:
    enum class Menu { Panel, Meter };

    explicit Look(QObject *parent = nullptr);

    // The skin index as zef.ini holds it; unknown indices are taken as the desktop look.
    void setSkin(int skin);
    int skin() const { return m_skin; }

    // A touch look: large buttons on the home screen, taller rows, date fields with the
    // pop-up calendar instead of date pickers.
    bool touch() const { return m_skin != 0; }
    QSize minimumWindowSize() const;
    MenuMetrics menu(Menu which) const;
    // The meter console's key layout: 0 the desktop one, 1 and 2 the touch ones.
    int meterKeySet() const { return m_skin; }
    // The first-generation panel console's picture and display font grow with the touch looks.
    QSize panelConsoleImage1Size() const;
    int panelConsoleFontPixels(bool image1) const;

    // A picture by name ("answered", "notAnswered", "line", "panelZef1", "panelZef1Gen2",
    // "panelYkDu", "meter", "meterYk", "consoleZef1", "consoleYkDu", "consoleZef1Gen2", and the
    // circuit diagram's "diagramFlowMeter", "diagramThermometer", "diagramGauge",
    // "diagramArrowRight", "diagramArrowLeft", "diagramHeatSource", "diagramPump");
    // a null pixmap for a name no screen uses.
    QPixmap picture(const QString &name) const;

Q_SIGNALS:
    // The skin changed: screens lay themselves out and take their pictures again.
    void changed();

private:
    int m_skin = 0;
};

} // namespace zef
