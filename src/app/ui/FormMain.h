#pragma once
// The main window: it owns the application core (link, configuration, panel session, archive
// store) and shows every screen of the program in its screen area, one at a time, over the
// home screen "Panel7". Floating panels (connection settings, progress) lie above the screens.
// It is the shell of the pages: they reach the window only through the Shell interface (status
// texts, messages, questions), and it assembles the screens and pages (PanelScreens and the
// table of pages).
//
// Start: creating the window makes sure data/ and its table files exist (startUpError() says
// what failed). Showing it opens the tables and reads zef.ini; closing it cancels a running
// connect and closes the tables; destroying it writes zef.ini back, then destroys the screens
// and pages before the core they use.

#include "app/AppCore.h"
#include "app/ui/HelpWindow.h"
#include "controls/ui/Look.h"
#include "controls/ui/Shell.h"

#include <QMainWindow>
#include <QPointer>
#include <QRect>

#include <memory>

class QLabel;
class QStackedWidget;
class QToolButton;

namespace zef {

class ExchangeButtons;
class PanelScreens;
class ScreenArea;
class TFormAbout;
class TProtocolForm;
class TConnectionSettingsPanel;

// Status panel 1 until the first connect of a run.
inline const QString kFirstStepText = QStringLiteral("Нажмите «Подключить»");

class TFormMain : public QMainWindow, public Shell {
    Q_OBJECT
public:
    explicit TFormMain(const QString &programFolder, QWidget *parent = nullptr);
    ~TFormMain() override;

    AppCore &core() { return m_core; }
    // The look chosen by zef.ini's skin index; screens follow its changes.
    Look &look() { return m_look; }
    PanelLink &link() { return m_core.link(); }

    // Empty when the creation step succeeded; otherwise a message naming the path that could
    // not be created. The program then ends without showing the window.
    const QString &startUpError() const { return m_startUpError; }

    // The other windows of the run, created after the main window.
    void setProtocolForm(TProtocolForm *form);
    TProtocolForm *protocolForm() const { return m_protocolForm; }
    void setFormAbout(TFormAbout *form) { m_formAbout = form; }
    TFormAbout *formAbout() const { return m_formAbout; }

    // Shell: status bar panel 0 shows the link's state, panel 1 the current screen or
    // operation; messages and questions are centred on the active window.
    void setStatusText(int panel, const QString &text) override;
    QString statusText(int panel) const override;
    void showMessage(const QString &text, QMessageBox::Icon icon = QMessageBox::Warning,
                     const QString &caption = QString()) override;
    bool ask(const QString &text, const QString &caption = QString(),
             DefaultAnswer defaultAnswer = DefaultAnswer::Yes) override;
    std::optional<QString> askText(const QString &prompt, const QString &initial = QString(),
                                   const QString &caption = QString()) override;
    QString chooseOpenFile(const QString &caption, const QString &filter, const QString &start = QString()) override;
    QString chooseSaveFile(const QString &caption, const QString &filter, const QString &start = QString()) override;
    QString chooseFolder(const QString &caption, const QString &start = QString()) override;
    QWidget *dialogParent() const override;

    // Screens. A screen fills the window below the status bar; adding it leaves it hidden.
    QWidget *homeScreen() const { return m_home; }
    void addScreen(QWidget *screen);
    void showScreen(QWidget *screen);
    void showHomeScreen() { showScreen(m_home); }
    QWidget *currentScreen() const;
    // Parent for floating panels that lie over the screens; their owners place them.
    QWidget *screenArea() const;

    // The panel's screens: home diagram and tiles, connecting, panel management, meter screen.
    PanelScreens *panelScreens() const { return m_panelScreens.get(); }

    // The floating connection settings ("Параметры соединения", Panel9).
    TConnectionSettingsPanel *connectionSettings() const { return m_connectionSettings; }

    // Minimum size and the visible set of home buttons for the look.
    void applyLook();

    // Loads skin `index` (its pack and layout). At the first showing a pack that cannot be
    // registered ends the program: "Файл ресурсов <pack> не найден" and the window closes
    // (skinError() then holds the text). Later, when the user picks another skin, the message
    // is shown and the skin in use stays.
    bool LoadSkin(int index);
    const QString &skinError() const { return m_skinError; }
    // The user chose another skin in the connection settings: it is shown at once and kept
    // for zef.ini.
    void chooseSkin(int index);

Q_SIGNALS:
    // "Подключить" and "Параметры соединения" on the home screen (both button sets).
    void connectRequested();
    void connectionSettingsRequested();
    // The showing steps are done: zef.ini is read and applied.
    void formShown();

public Q_SLOTS:
    void StatusBar1DblClick();
    void RxSpeedButton1Click();   // "Помощь"
    HelpWindow *helpWindow() const { return m_help; }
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
    void buildStatusBar();
    void Panel7Resize();
    void restorePlacement(const WindowPlacement &placement);
    WindowPlacement currentPlacement() const;
    void rememberNormalGeometry();

    AppCore m_core;
    Look m_look;
    bool m_connectedOnce = false;  // a connect was started in this run
    bool m_quitting = false;      // the user agreed to break off what runs
    bool m_closeWhenIdle = false; // the window closes once the operations have wound up
    QString m_startUpError;
    QString m_skinError;
    QStackedWidget *m_screens = nullptr;
    ScreenArea *m_screenArea = nullptr;
    QWidget *m_home = nullptr;
    QPointer<HelpWindow> m_help;
    TConnectionSettingsPanel *m_connectionSettings = nullptr;
    QList<QToolButton *> m_smallButtons;  // RxSpeedButton18, 8, 1, 14, 3
    QList<QToolButton *> m_largeButtons;  // RxSpeedButton30..34
    ExchangeButtons *m_connectButtons = nullptr;
    QLabel *m_statusPanels[2] = {nullptr, nullptr};
    TProtocolForm *m_protocolForm = nullptr;
    TFormAbout *m_formAbout = nullptr;
    std::unique_ptr<PanelScreens> m_panelScreens;
    bool m_shown = false;
    bool m_shownOnce = false;  // the first showing's steps are done
    bool m_linkProblemPending = false;
    QRect m_normalGeometry;
};

} // namespace zef
