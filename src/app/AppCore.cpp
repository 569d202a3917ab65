/*
 * Holds the application's configuration, link, sessions and archive store, and connects them. The
 * constructor starts the link with default settings and makes the panel session drop the settings
 * block and leave an open meter session on each connect start. startUp makes sure the archive
 * tables exist, and openTables opens them; only while the store is open does knownMeters hand out
 * the store's meter register. loadConfig and saveConfig move the settings between zef.ini and the
 * link.
 */
#include "app/AppCore.h"

#include "base/IniDocument.h"
#include "firmware/FirmwareProgramming.h"
#include "firmware/FirmwareUpload.h"
#include "firmware/FirmwareVersionRead.h"
#include "firmware/FirstBootloaderCommand.h"
#include "panel/ConnectSequence.h"
#include "store/StoreError.h"

#include <QFileInfo>

namespace zef {

// The bookkeeping table "vd5.d" as the register of known meters.
class AppCore::StoreMeters : public KnownMeters {
public:
    // Keeps a reference to AppCore's own archive store.
    explicit StoreMeters(ArchiveStore &store)
        : m_store(store)
    {
    }
    // Whatever LocateMeter returns is converted to bool.
    bool containsMeter(quint32 serial) override { return m_store.LocateMeter(serial); }
    void addMeter(quint32 serial) override { m_store.AddMeter(serial); }

private:
    ArchiveStore &m_store;
};

AppCore::AppCore(const QString &programFolder, QObject *parent)
    : QObject(parent)
    , m_programFolder(programFolder)
    , m_config(AppConfig::Defaults())
    , m_storeMeters(std::make_unique<StoreMeters>(m_archiveStore))
{
    // A trailing slash is added so that a file name can be appended directly; an empty folder
    // stays empty.
    if (!m_programFolder.isEmpty() && !m_programFolder.endsWith(u'/'))
        m_programFolder += u'/';
    m_link.setSettings(m_config.link);
    // The session asks for the register through a callback each time, so it gets null while the
    // store is closed and the store's register after openTables.
    m_session.setKnownMeters([this] { return knownMeters(); });
    connect(&m_session, &PanelSession::connectStarted, &m_panelSettings, &PanelSettings::dropBlock);
    // Leaves only a meter session that is open.
    connect(&m_session, &PanelSession::connectStarted, &m_meterSession, [this] {
        if (m_meterSession.isOpen())
            m_meterSession.leave();
    });
}

AppCore::~AppCore() = default;

// Only creates missing tables in the data folder; opening them is openTables.
bool AppCore::startUp(QString *error)
{
    return EnsureArchiveTables(dataFolder(), error);
}

// A StoreError becomes false plus its message; error may be null.
bool AppCore::openTables(QString *error)
{
    try {
        m_archiveStore.Open(dataFolder());
    } catch (const StoreError &e) {
        if (error)
            *error = e.message();
        return false;
    }
    return true;
}

KnownMeters *AppCore::knownMeters()
{
    return m_archiveStore.IsOpen() ? m_storeMeters.get() : nullptr;
}

// A failure while closing is only logged, never passed on.
void AppCore::closeTables()
{
    try {
        m_archiveStore.Close();
    } catch (const StoreError &e) {
        qWarning("%s", e.what());
    }
}

void AppCore::loadConfig()
{
    IniDocument ini;
    ini.load(iniPath());  // a missing or unreadable file gives the defaults
    m_config.load(ini);
    // The loaded link settings are applied to the live link. The flag is set before the signal, so
    // receivers already see it.
    m_link.setSettings(m_config.link);
    m_configLoaded = true;
    Q_EMIT configLoaded();
}

bool AppCore::saveConfig(QString *error)
{
    // Takes the live link settings and clears broker.Packet before anything is written. The signal
    // is emitted before the file is read, so receivers run before the write.
    m_config.link = m_link.settings();
    m_config.link.broker.Packet.clear();
    Q_EMIT configAboutToBeSaved();
    // Read the file again so that whatever else it holds now is kept; a file that exists but
    // cannot be read is not overwritten.
    IniDocument ini;
    QString readError;
    // A failed read of a missing file starts an empty document, which is then written; a failed
    // read of an existing file returns the read error.
    if (!ini.load(iniPath(), &readError) && QFileInfo::exists(iniPath())) {
        if (error)
            *error = iniPath() + QStringLiteral(": ") + readError;
        return false;
    }
    m_config.save(ini);
    // The save's own error text is passed to the caller.
    return ini.save(iniPath(), error);
}

} // namespace zef
