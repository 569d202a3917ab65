#pragma once
// "Panel13": the screen of one meter, opened by a click on its tile. A menu on the left
// ("Panel14") names the meter (heating system, model, serial number) and holds the buttons
// of the table of meter views (MeterPages), all in one group; the work area ("Panel4") holds
// the view the user chose: the console window, the settings window, or a view's own page.
//
// Opening the screen opens the core's meter session on the meter (its model addresses that
// meter, the console cycle runs in console mode 0); "Главное\r\nменю" leaves it: the cycle
// stops, whatever was pending for the meter is dropped, the windows close, and the home screen
// is asked for. The console window and the settings window are created once with the screen
// and only shown, hidden and moved.

#include "controls/ui/RowMenuScreen.h"
#include "meter/ui/MeterSettingsWindow.h"

#include <functional>
#include <map>
#include <vector>

class QLabel;
class QToolButton;

namespace zef {

class MeterSession;
class TVD5_Form;
struct TMeterEntry;

// A button of the meter screen: its menu row, the view it puts into the work area "Panel4",
// and the console mode it sets.
struct MeterPage {
    enum Choice { Console = 1, Diagram = 2, Readings = 3, Settings = 4, Archives = 5, Home = 6 };
    // What the row shows in the work area.
    enum View {
        NoView,         // the main-menu button: nothing, the screen is left
        ConsoleWindow,  // TVD5_Form at 100,100
        SettingsWindow, // TStatVD5Form filling the work area, in `settingsMode`
        OwnPage,        // the row's own page (row.pageName), filling the work area
    };

    MenuRow row;
    View view = NoView;
    int consoleMode = 0;
    MeterSettingsWindow::Mode settingsMode = MeterSettingsWindow::SettingsMode;
};

class MeterScreen : public RowMenuScreen {
    Q_OBJECT
public:
    // Makes the settings window in the work area; without one the screen has a bare frame.
    using SettingsWindowFactory = std::function<MeterSettingsWindow *(QWidget *workArea)>;

    // The console window, the settings window and the rows' pages show `session`'s meter.
    MeterScreen(MeterSession &session, Shell &shell, Look &look, std::vector<MeterPage> pages,
                QWidget *parent = nullptr, const SettingsWindowFactory &makeSettingsWindow = {});
    ~MeterScreen() override;

    QWidget *workArea() const { return m_workArea; }
    QLabel *Label34() const { return m_label34; }
    QLabel *Label40() const { return m_label40; }
    QLabel *Label41() const { return m_label41; }
    QToolButton *homeButton() const { return menuButton(MeterPage::Home); }
    TVD5_Form *consoleWindow() const { return m_console; }
    MeterSettingsWindow *settingsWindow() const { return m_settings; }
    // The row whose view is shown; 0 while none is.
    int currentChoice() const { return m_current; }

    // A tile was clicked: the screen shows this meter, no view chosen yet.
    void showMeter(const TMeterEntry &entry);
    // A menu button's action (RxSpeedButton17Click ... RxSpeedButton21Click).
    void choose(int choice);
    void RxSpeedButton21Click() { choose(MeterPage::Home); }
    // The settings key on the console's picture: opens the settings window as a window of its
    // own, or closes it when it is open.
    void menu_BtnClick();

    void Panel13Resize();

Q_SIGNALS:
    // "Главное\r\nменю" was pressed: the meter was left.
    void homeRequested();
    // The screen was laid out again; the progress panel centres itself on this area.
    void workAreaChanged(const QRect &area);

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void buttonClicked(int choice) override { choose(choice); }

private:
    // The touch looks have a wider menu, larger buttons and the console's larger key set.
    void applyLook();
    void leave();
    void hideViews(bool keepConsole = false);
    void closeSettingsWindow();
    void placeViews();
    void placeConsole();

    MeterSession &m_session;
    std::map<int, MeterPage> m_pages;  // by choice, their rows' builders moved into the menu
    int m_current = 0;
    QWidget *m_workArea = nullptr;
    QLabel *m_label34 = nullptr;
    QLabel *m_label40 = nullptr;
    QLabel *m_label41 = nullptr;
    TVD5_Form *m_console = nullptr;
    MeterSettingsWindow *m_settings = nullptr;
};

} // namespace zef
