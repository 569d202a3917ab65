#pragma once
// The screens of the main window and the moves between them: the home screen's diagram with
// the panel and its meter tiles, "Подключить" (the session's connect with its progress panel),
// the panel-management screen with its pages, the meter screen, and the menu item N11.
//
// Everything here follows the core's panel session: the diagram and titles change when the
// session says the panel's state was read, the tiles when the connect says the list is
// complete. The window owns this object and destroys it before the screens and the core.

#include <QObject>
#include <QString>

class QAction;

namespace zef {

class AppCore;
class HomeDiagram;
class MeterScreen;
class PanelManagementScreen;
class ProgressPanel;
class Shell;
class TConnectionSettingsPanel;
class TFormMain;

class PanelScreens : public QObject {
    Q_OBJECT
public:
    explicit PanelScreens(TFormMain &form);
    ~PanelScreens() override;

    HomeDiagram *homeDiagram() const { return m_diagram; }
    PanelManagementScreen *panelScreen() const { return m_panelScreen; }
    MeterScreen *meterScreen() const { return m_meterScreen; }
    ProgressPanel *progressPanel() const { return m_progress; }
    QAction *N11() const { return m_n11; }

    // What quitting would break off, asked as leaving its page asks (a reading, an upload,
    // programming, a settings write, a meter's read or write); empty when nothing runs.
    QString quitQuestion() const;
    // The user agreed: everything running is broken off at once.
    void abortForQuit();

public Q_SLOTS:
    // "Подключить". A connect that failed because the link could not be opened or was lost
    // says why in a message (the far end and the system's reason).
    void RxSpeedButton18Click();
    // A click on the panel picture, and the menu item N11: the panel-management screen.
    void Image3Click();
    // A click on a meter tile: that meter's screen.
    void openMeter(int cell);
    // The screen area changed its size: the progress panel is centred again.
    void placeProgress();

Q_SIGNALS:
    // The user wants to check the connection settings (the question after a first start).
    void connectionSettingsRequested();

private:
    void showPanelState();

    TFormMain &m_form;
    AppCore &m_core;
    Shell &m_shell;
    TConnectionSettingsPanel *m_settings = nullptr;
    HomeDiagram *m_diagram = nullptr;
    PanelManagementScreen *m_panelScreen = nullptr;
    MeterScreen *m_meterScreen = nullptr;
    ProgressPanel *m_progress = nullptr;
    QAction *m_n11 = nullptr;
    QString m_connectProblem;  // why the link failed while connecting, as the link told it
};

} // namespace zef
