#pragma once
// The pages of the panel-management screen, one row each: the menu choice that shows the
// page, its menu button, the page, and what the shell does when it is chosen or left. This is
// the one place where pages are listed; the screen builds its menu and page control from it.
//
// Adding a page: write its core operation (a zef::Operation in the subsystem's folder), its
// page class (a widget in the subsystem's ui/ folder that takes the core objects it uses, the
// Shell and the Look, never the program's AppCore), and a row here whose `create` hands it
// those objects.

#include "controls/ui/RowMenuScreen.h"

#include <vector>

namespace zef {

class AppCore;
class Look;
class Operation;
class Shell;

// What the rows hand their pages: the program's core objects, the window's shell interface
// and the look.
struct PageServices {
    AppCore &core;
    Shell &shell;
    Look &look;
};

struct PanelPage {
    // Menu choices, as ShowPanelPage takes them. Choice 5 goes back to the home screen and has
    // no page; 0 (the connection settings' refresh) only shows the page control again.
    enum Choice { NoPage = 0, MeterList = 1, Archives = 2, Settings = 3, Firmware = 4, Home = 5, Console = 6 };
};

// The rows in the order the menu shows them, their pages built from `services`.
std::vector<MenuRow> PanelPages(PageServices services);

// An operation that holds its page: it runs and nobody has asked it to stop. A cancelled one
// may still be winding up inside its exchange; the page is free to go then.
bool OperationHolds(const Operation *operation);

} // namespace zef
