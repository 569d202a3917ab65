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

#include "app/ui/MeterPages.h"
#include "app/ui/PanelPages.h"

#include <QWidget>

#include <map>
#include <vector>

class QButtonGroup;
class QLabel;
class QToolButton;

namespace zef {

class MeterSession;
class MeterSettingsWindow;
class TVD5_Form;
struct TMeterEntry;

class MeterScreen : public QWidget {
    Q_OBJECT
public:
    MeterScreen(PageServices services, const std::vector<MeterPage> &pages, QWidget *parent = nullptr);
    ~MeterScreen() override;

    QWidget *menu() const { return m_menu; }
    QWidget *workArea() const { return m_workArea; }
    QLabel *Label34() const { return m_label34; }
    QLabel *Label40() const { return m_label40; }
    QLabel *Label41() const { return m_label41; }
    QToolButton *homeButton() const { return menuButton(MeterPage::Home); }
    QToolButton *menuButton(int choice) const;
    // A row's own page in the work area (Panel19 ...), and what its row built into it.
    QWidget *page(int choice) const;
    QWidget *pageContent(int choice) const;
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

    // Skin index of zef.ini: the touch skins (1, 2) have a wider menu, larger buttons and the
    // console's larger key set.
    void applySkin(int skin);
    int skin() const { return m_skin; }

    void Panel13Resize();

Q_SIGNALS:
    // "Главное\r\nменю" was pressed: the meter was left.
    void homeRequested();
    // The screen was laid out again; the progress panel centres itself on this area.
    void workAreaChanged(const QRect &area);

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Slot {
        const MeterPage *row = nullptr;
        QToolButton *button = nullptr;
        QWidget *page = nullptr;
        QWidget *content = nullptr;
    };

    const Slot *slotOf(int choice) const;
    void leave();
    void hideViews(bool keepConsole = false);
    void closeSettingsWindow();
    void releaseButtons();
    void placeViews();
    MeterSession &session() const;

    PageServices m_services;
    int m_skin = 0;
    int m_current = 0;
    QWidget *m_menu = nullptr;
    QWidget *m_workArea = nullptr;
    QLabel *m_label34 = nullptr;
    QLabel *m_label40 = nullptr;
    QLabel *m_label41 = nullptr;
    QButtonGroup *m_group = nullptr;
    std::map<int, Slot> m_slots;  // by choice
    std::vector<int> m_order;     // choices in the menu's order
    TVD5_Form *m_console = nullptr;
    MeterSettingsWindow *m_settings = nullptr;
};

} // namespace zef
