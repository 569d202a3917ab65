#pragma once
// The buttons of the meter screen, one row each: the button, its caption, the view it puts
// into the work area "Panel4", the console mode it sets, and what else happens when it is
// chosen. This is the one place where the meter screen's views are listed; the screen builds
// its menu "Panel14" from it.
//
// Adding a view: write its widget in the meter's ui/ folder taking the meter session, the
// Shell and the Look (never the program's AppCore), and give its row a `pageName` and a
// `create` that hands it those; a view that starts exchanges the user may break off gives
// `running`, `leaveQuestion` and `abort` too. The console window and the settings window are
// the screen's own and shared by the rows that show them.

#include "app/ui/PanelPages.h"
#include "meter/ui/MeterScreen.h"

#include <vector>

namespace zef {

// The rows in the order the menu shows them, their pages built from `services`.
std::vector<MeterPage> MeterPages(PageServices services);
// The settings window the screen's settings rows and the console's settings key show: the
// service tools' TStatVD5Form over the open meter.
MeterScreen::SettingsWindowFactory MeterSettingsWindows(PageServices services);

} // namespace zef
