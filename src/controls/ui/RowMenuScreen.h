#pragma once
// A screen with a menu column on the left whose buttons are the rows of a table, and a work
// area where a row's own page is shown. Both the panel-management screen and a meter's screen
// are such screens: they give the rows, and decide how a chosen row is shown; this class
// builds the buttons and pages, lays the column out by the look, and keeps a page whose
// operation runs until the user agrees to break it off.
//
// Adding a page to a screen: write its widget in the subsystem's ui/ folder taking the core
// objects it uses, the Shell and the Look; give the screen's table a row whose `create` builds
// it, and `running` / `leaveQuestion` / `abort` if it starts an operation that leaving would
// break off.

#include "controls/ui/Look.h"

#include <QString>
#include <QStyle>
#include <QWidget>

#include <functional>
#include <map>
#include <vector>

class QButtonGroup;
class QToolButton;

namespace zef {

class Shell;

struct MenuRow {
    int choice = 0;
    const char *buttonName = nullptr;
    const char16_t *caption = nullptr;
    // The glyph: the skin pack's picture of this name, else the style's standard one.
    const char *picture = nullptr;
    QStyle::StandardPixmap glyph = QStyle::SP_CustomBase;
    // The row leaves the screen ("Главное\r\nменю"): its button stands at the column's bottom.
    bool leavesScreen = false;
    // Object name of the row's own page in the work area; null: no page of its own.
    const char *pageName = nullptr;
    // Builds the page's content inside `parent`; none: the page is still empty.
    std::function<QWidget *(QWidget *parent)> create = {};
    // Each time the row is chosen, before its view is shown.
    std::function<void(QWidget *content)> chosen = {};
    // Each time the screen moves away from the row's page.
    std::function<void(QWidget *content)> leave = {};
    // An operation of the row that leaving would break off: while it runs, the page stays
    // unless the user agrees to `leaveQuestion` (asked of the operation running), which aborts
    // it at once. An aborted operation that is still winding up no longer counts as running.
    std::function<bool(QWidget *content)> running = {};
    std::function<QString(QWidget *content)> leaveQuestion = {};
    std::function<void(QWidget *content)> abort = {};
};

class RowMenuScreen : public QWidget {
    Q_OBJECT
public:
    RowMenuScreen(Look &look, Look::Menu metrics, Shell &shell, QWidget *parent = nullptr);
    ~RowMenuScreen() override;

    QWidget *menu() const { return m_menu; }
    QToolButton *menuButton(int choice) const;
    // A row's own page (a container with a zero-margin layout), and what its row built into it.
    QWidget *page(int choice) const;
    QWidget *pageContent(int choice) const;
    const MenuRow *row(int choice) const;

    // The question of the first row whose operation runs (the window asks it before it
    // closes); empty when nothing runs. abortRunning() breaks off every one that runs.
    QString runningQuestion() const;
    void abortRunning();

protected:
    // Builds the column's buttons and each row's page inside `pageParent`, in the rows' order;
    // a button's click calls buttonClicked().
    void buildRows(std::vector<MenuRow> rows, QWidget *pageParent);
    virtual void buttonClicked(int choice) = 0;

    // Whether the screen may move away from `shownChoice` to `choice`: a row whose operation
    // runs asks first (only when it is the one shown and another choice is made); false keeps
    // it, with its button down.
    bool mayLeave(int shownChoice, int choice);
    // Tells the row of `choice` that its page is left.
    void leaveRow(int choice);

    void checkButton(QToolButton *button, bool checked);
    void releaseButtons();
    // Places the buttons by the look's metrics; returns the column's width.
    int layOutMenu();

    Look &m_look;
    Shell &m_shell;
    std::vector<int> m_order;  // choices in the menu's order
    QButtonGroup *m_group = nullptr;  // the column's buttons, one down at a time

private:
    struct Slot {
        MenuRow row;
        QToolButton *button = nullptr;
        QWidget *page = nullptr;
        QWidget *content = nullptr;
    };
    const Slot *slotOf(int choice) const;

    Look::Menu m_metrics;
    QWidget *m_menu = nullptr;
    std::map<int, Slot> m_slots;  // by choice
};

} // namespace zef
