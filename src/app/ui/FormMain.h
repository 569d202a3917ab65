#pragma once
// The main window: it owns the application core (link, configuration, later the panel state,
// meter table and archive store) and shows every screen of the program as a panel of its
// own, one at a time, over the home screen "Panel7". Floating panels (connection settings,
// progress) sit above the screens.
//
// Start: creating the window makes sure data/ and its table files exist (startUpError() says
// what failed). Showing it opens the tables and reads zef.ini; closing it closes the tables;
// destroying it writes zef.ini back.

#include "app/AppCore.h"

#include <QMainWindow>
#include <QRect>

class QAbstractButton;
class QLabel;
class QStackedWidget;
class QToolButton;

namespace zef {

class PanelScreens;
class TFormAbout;
class TProtocolForm;
class TConnectionSettingsPanel;

class TFormMain : public QMainWindow {
    Q_OBJECT
public:
    explicit TFormMain(const QString &programFolder, QWidget *parent = nullptr);
    ~TFormMain() override;

    AppCore &core() { return m_core; }
    PanelLink &link() { return m_core.link(); }

    // Empty when the creation step succeeded; otherwise a message naming the path that could
    // not be created. The program then ends without showing the window.
    const QString &startUpError() const { return m_startUpError; }

    // The other windows of the run, created after the main window.
    void setProtocolForm(TProtocolForm *form);
    TProtocolForm *protocolForm() const { return m_protocolForm; }
    void setFormAbout(TFormAbout *form) { m_formAbout = form; }
    TFormAbout *formAbout() const { return m_formAbout; }

    // Status bar: panel 0 shows the link's state, panel 1 the current screen or operation.
    void setStatusText(int panel, const QString &text);
    QString statusText(int panel) const;

    // Screens. A screen fills the window below the status bar; adding it leaves it hidden.
    QWidget *homeScreen() const { return m_home; }
    void addScreen(QWidget *screen);
    void showScreen(QWidget *screen);
    void showHomeScreen() { showScreen(m_home); }
    QWidget *currentScreen() const;
    // Parent for floating panels that lie over the screens; their owners place them.
    QWidget *screenArea() const { return m_screenArea; }

    // The panel's screens: home diagram and tiles, connecting, panel management, meter screen.
    PanelScreens *panelScreens() const { return m_panelScreens; }

    // The floating connection settings ("Параметры соединения", Panel9).
    TConnectionSettingsPanel *connectionSettings() const { return m_connectionSettings; }

    // Minimum size and the visible set of home buttons for a skin index.
    void applySkinLayout(int skin);

Q_SIGNALS:
    // "Подключить" and "Параметры соединения" on the home screen (both button sets).
    void connectRequested();
    void connectionSettingsRequested();
    // The showing steps are done: zef.ini is read and applied.
    void formShown();

public Q_SLOTS:
    void StatusBar1DblClick();
    void RxSpeedButton14Click();  // "О программе"
    void RxSpeedButton3Click();   // "Выход"

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildHomeScreen();
    void Panel7Resize();
    void restorePlacement(const WindowPlacement &placement);
    WindowPlacement currentPlacement() const;
    void rememberNormalGeometry();

    AppCore m_core;
    QString m_startUpError;
    QStackedWidget *m_screens = nullptr;
    QWidget *m_screenArea = nullptr;
    QWidget *m_home = nullptr;
    TConnectionSettingsPanel *m_connectionSettings = nullptr;
    QList<QToolButton *> m_smallButtons;  // RxSpeedButton18, 8, 1, 14, 3
    QList<QToolButton *> m_largeButtons;  // RxSpeedButton30..34
    QLabel *m_statusPanels[2] = {nullptr, nullptr};
    TProtocolForm *m_protocolForm = nullptr;
    TFormAbout *m_formAbout = nullptr;
    PanelScreens *m_panelScreens = nullptr;
    bool m_shown = false;
    bool m_linkProblemPending = false;
    QRect m_normalGeometry;
};

} // namespace zef
