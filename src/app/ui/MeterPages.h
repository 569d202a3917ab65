#pragma once
// The buttons of the meter screen, one row each: the button, its caption, the view it puts
// into the work area "Panel4", the console mode it sets, and what else happens when it is
// chosen. This is the one place where the meter screen's views are listed; the screen builds
// its menu "Panel14" from it.
//
// Adding a view: write its widget in the subsystem's ui/ folder (taking the core objects it
// uses and the Shell) and give its row a `create`; the console window and the settings
// window are the screen's own and shared by the rows that show them.

#include "app/ui/PanelPages.h"

#include <QStyle>

#include <functional>
#include <vector>

class QWidget;

namespace zef {

class MeterScreen;

struct MeterPage {
    enum Choice { Console = 1, Diagram = 2, Readings = 3, Settings = 4, Archives = 5, Home = 6 };
    // What the row shows in the work area.
    enum View {
        NoView,         // the main-menu button: nothing, the screen is left
        ConsoleWindow,  // TVD5_Form at 100,100
        SettingsWindow, // TStatVD5Form filling the work area
        OwnPage,        // the row's own page, filling the work area
    };

    int choice = 0;
    const char *buttonName = nullptr;
    const char16_t *caption = nullptr;
    QStyle::StandardPixmap glyph = QStyle::SP_CustomBase;
    View view = NoView;
    int consoleMode = 0;
    const char *pageName = nullptr;  // object name of the row's own page
    // Builds the own page's content; none: the page is still empty.
    std::function<QWidget *(PageServices &services, QWidget *parent)> create = {};
    // Each time the row is chosen, before its view is shown (captions, the window's mode).
    std::function<void(MeterScreen &screen, PageServices &services)> chosen = {};
};

// The rows in the order the menu shows them.
const std::vector<MeterPage> &MeterPages();

} // namespace zef
