#pragma once
// The application's core: everything the main window owns that is not a widget. The GUI's
// main window and the headless zefctl each own one.
//
// Life of a run: startUp() when the main window is created (data/ and its two table files),
// openTables() and loadConfig() when it is shown, closeTables() when it is closed,
// saveConfig() when it is destroyed.

#include "app/AppConfig.h"
#include "base/ProgressDots.h"
#include "firmware/UploadGuard.h"
#include "archives/ArchiveStore.h"
#include "firmware/FirmwareUpdate.h"
#include "link/LinkActivity.h"
#include "link/PanelLink.h"
#include "meter/MeterSession.h"
#include "panel/KnownMeters.h"
#include "panel/MeterTable.h"
#include "panel/PanelConsole.h"
#include "panel/PanelSession.h"
#include "panel/PanelSettings.h"
#include "panel/PanelState.h"

#include <QObject>
#include <QString>

#include <memory>

namespace zef {

class AppCore : public QObject {
    Q_OBJECT
public:
    // programFolder ends with '/' (see ProgramFolder()).
    explicit AppCore(const QString &programFolder, QObject *parent = nullptr);
    ~AppCore() override;

    const QString &programFolder() const { return m_programFolder; }
    QString iniPath() const { return m_programFolder + QStringLiteral("zef.ini"); }
    QString dataFolder() const { return m_programFolder + QStringLiteral("data/"); }

    AppConfig &config() { return m_config; }
    const AppConfig &config() const { return m_config; }
    PanelLink &link() { return m_link; }
    const PanelLink &link() const { return m_link; }
    ArchiveStore &archiveStore() { return m_archiveStore; }

    // The panel: connecting, its state and its list of meters (FMeters, FSelectedCell), with
    // the signals of what changed. New meters go to the store's register while it is open.
    PanelSession &session() { return m_session; }
    PanelState &panel() { return m_session.panel(); }
    MeterTable &meters() { return m_session.meters(); }
    // The store's register of meters for the connect sequence; null while the tables are closed.
    KnownMeters *knownMeters();
    // Whether buttons may start an exchange: the link is free and no operation over it runs.
    LinkActivity &activity() { return m_activity; }
    // FUploadRunning / FUploadAbort of the firmware upload, looked at by the page switch.
    UploadGuard &uploadGuard() { return m_uploadGuard; }
    // The connected panel's settings block; dropped on every connect (and by the window when
    // the connection settings are applied), so it is never written to another panel.
    PanelSettings &panelSettings() { return m_panelSettings; }
    // The firmware image and the boot loader's operations.
    FirmwareUpdate &firmware() { return m_firmware; }
    // Timer3's activity mark; the main window starts it.
    ProgressDots &progressDots() { return m_progressDots; }
    // The panel's own console (Timer2): polls only while its page is chosen.
    PanelConsole &console() { return m_console; }
    // The meter a meter screen is open on: its model, its console cycle (TimerWork) and its
    // operations. A connect leaves it: the list it was opened from is read anew.
    MeterSession &meterSession() { return m_meterSession; }

    // Makes sure data/ exists with its two table files; existing files are left as they are.
    // False with a message naming the path when something cannot be created.
    bool startUp(QString *error);

    // Opens and closes the archive store's tables in data/. A failure to open (a damaged
    // file, another running copy holding the folder) is returned with the store's message.
    bool openTables(QString *error);
    void closeTables();

    // Reads every key of zef.ini (defaults for what is missing) and hands the link settings
    // to the link. Emits configLoaded() so screens can fill their fields.
    void loadConfig();
    bool isConfigLoaded() const { return m_configLoaded; }
    // Takes the link settings back from the link, lets screens put their values into
    // config() (configAboutToBeSaved()), and writes every key to zef.ini. Keys and sections
    // the program does not know stay in the file.
    bool saveConfig(QString *error = nullptr);

Q_SIGNALS:
    void configLoaded();
    void configAboutToBeSaved();

private:
    QString m_programFolder;
    AppConfig m_config;
    PanelLink m_link;
    ArchiveStore m_archiveStore;
    PanelSession m_session{m_link};
    LinkActivity m_activity{m_link};
    PanelConsole m_console{m_link, m_session.panel()};
    MeterSession m_meterSession{m_link, &m_session.meters()};
    UploadGuard m_uploadGuard;
    PanelSettings m_panelSettings;
    FirmwareUpdate m_firmware{m_link, m_session.panel(), m_uploadGuard};
    ProgressDots m_progressDots;
    class StoreMeters;
    std::unique_ptr<StoreMeters> m_storeMeters;
    bool m_configLoaded = false;
};

} // namespace zef
