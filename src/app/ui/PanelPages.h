#pragma once
// The pages of the panel-management screen, one row each: the menu choice that shows the
// page, its menu button, the page, and what the shell does when it is chosen or left. This is
// the one place where pages are listed; the screen builds its menu and page control from it.
//
// Adding a page: write its core operation (a zef::Operation in the subsystem's folder), its
// page class (a widget in the subsystem's ui/ folder that takes the core objects it uses and
// the Shell), and a row here whose `create` builds it.

#include <QString>
#include <QStyle>

#include <functional>
#include <vector>

class QWidget;

namespace zef {

class AppCore;
class Shell;

// What a page is built from: the core services and the window's shell interface.
struct PageServices {
    AppCore &core;
    Shell &shell;
};

struct PanelPage {
    // Menu choices, as ShowPanelPage takes them. Choice 5 goes back to the home screen and has
    // no page; 0 (the connection settings' refresh) only shows the page control again.
    enum Choice { NoPage = 0, MeterList = 1, Archives = 2, Settings = 3, Firmware = 4, Home = 5, Console = 6 };

    int choice = NoPage;
    const char *menuButtonName = nullptr;
    const char16_t *caption = nullptr;
    QStyle::StandardPixmap glyph = QStyle::SP_CustomBase;
    const char *pageName = nullptr;  // object name of the page (TabSheet4 ...); null for Home
    // Builds the page's content inside `parent`; none: the page is still empty.
    std::function<QWidget *(PageServices &services, QWidget *parent)> create = {};
    // Each time the page becomes the chosen page.
    std::function<void(QWidget *content, PageServices &services)> chosen = {};
    // Each time the shell moves away from what is shown (another choice, the home screen, a
    // meter's screen, the screen opened again).
    std::function<void(QWidget *content, PageServices &services)> leave = {};
    // An operation of the page that leaving would break off: while it runs, the page stays
    // unless the user agrees to `leaveQuestion` (asked of the operation running), which aborts
    // it at once. An aborted operation that is still winding up no longer counts as running.
    std::function<bool(QWidget *content, PageServices &services)> running = {};
    std::function<QString(QWidget *content, PageServices &services)> leaveQuestion = {};
    std::function<void(QWidget *content, PageServices &services)> abort = {};
};

// The rows in the order the menu shows them.
const std::vector<PanelPage> &PanelPages();
// The row of a choice; null for a choice without a row.
const PanelPage *PanelPageOf(int choice);

} // namespace zef
