/*
 * Holds the firmware page's state and decides what may start. openFile loads the image in the
 * layout of the panel's generation, and each panel operation runs through runOperation. The arm
 * flags and the serials m_uploadedTo and m_programmedTo gate canUpload, canUpdate and canProgram.
 * An accepted file arms the upload, and a successful upload arms the update for that panel's
 * serial. A program command that went disarms the update until the next upload, and each of these
 * changes emits stateChanged.
 */
#include "firmware/FirmwareUpdate.h"

#include "firmware/BootLoader.h"
#include "firmware/ImageFit.h"
#include "firmware/UploadGuard.h"
#include "link/PanelLink.h"
#include "panel/PanelState.h"

namespace zef {

namespace {

// Why the file read in the layout of the panel's generation is refused. A file that misses
// only what its layout needs may be a good file of the other generation, and is named so.
QString FileRefusalText(const QString &path, bool layoutB, const FirmwareFileRefusal &refusal)
{
    // Only a refusal that depends on the layout is retried. The file is loaded into a scratch
    // image in the other layout, and if that load succeeds the file is named as the other
    // generation's.
    if (refusal.dependsOnLayout()) {
        TFirmwareImage other;
        other.FirmwareFileName = path;
        if (other.LoadFirmwareFile(!layoutB))
            return QString::fromUtf16(layoutB ? kImageForOlderPanelsText : kImageForNewerPanelsText);
    }
    return refusal.text();
}

} // namespace

FirmwareUpdate::FirmwareUpdate(PanelLink &link, PanelState &panel, UploadGuard &guard, QObject *parent)
    : QObject(parent)
    , m_link(link)
    , m_panel(panel)
    , m_guard(guard)
    , m_upload(link, panel, guard, m_log)
    , m_programming(link, panel, m_log)
    , m_versionRead(link, panel, m_log)
    , m_firstBootloader(link, panel, m_log)
{
    m_upload.setImage(&m_image);
    m_programming.setImage(&m_image);
    // Each operation's start is relayed as stateChanged so the buttons reflect that something
    // runs; runOperation signals the end.
    for (Operation *operation : {static_cast<Operation *>(&m_upload), static_cast<Operation *>(&m_programming),
                                 static_cast<Operation *>(&m_versionRead), static_cast<Operation *>(&m_firstBootloader)})
        connect(operation, &Operation::started, this, &FirmwareUpdate::stateChanged);
}

void FirmwareUpdate::cancel()
{
    // The guard flag is set first, so the upload also stops at its next look at the guard, not
    // only through its own cancel.
    m_guard.abort();
    for (Operation *operation : {static_cast<Operation *>(&m_upload), static_cast<Operation *>(&m_programming),
                                 static_cast<Operation *>(&m_versionRead), static_cast<Operation *>(&m_firstBootloader)})
        operation->cancel();
}

bool FirmwareUpdate::isRunning() const
{
    return m_upload.isRunning() || m_programming.isRunning() || m_versionRead.isRunning()
        || m_firstBootloader.isRunning();
}

QString FirmwareUpdate::imageRefusal() const
{
    return ImageRefusal(m_image, m_panel);
}

bool FirmwareUpdate::canUpload() const
{
    return !isRunning() && m_uploadArmed && imageRefusal().isEmpty();
}

bool FirmwareUpdate::canUpdate() const
{
    // Another panel connected since (the same generation, say) holds its own staging area.
    return !isRunning() && m_updateArmed && m_uploadedTo == m_panel.FPanelSerial && imageRefusal().isEmpty();
}

bool FirmwareUpdate::canProgram() const
{
    // An empty m_programmedTo never equals the serial, so Programm is allowed until a command that
    // may have been applied is recorded for this panel.
    return !isRunning() && m_programmedTo != m_panel.FPanelSerial && imageRefusal().isEmpty();
}

void FirmwareUpdate::pageEntered()
{
    m_uploadArmed = false;
    Q_EMIT stateChanged();
}

bool FirmwareUpdate::openFile(const QString &path)
{
    if (isRunning())
        return false;
    m_log.addSeparator();
    m_image.FirmwareFileName = path;
    const bool layoutB = m_panel.FFirmwareV2;
    if (!m_image.LoadFirmwareFile(layoutB)) {
        m_fileRefusal = FileRefusalText(path, layoutB, m_image.refusal());
        m_log.addLine(m_fileRefusal);
        Q_EMIT stateChanged();
        return false;
    }
    m_fileRefusal.clear();
    for (const QString &line : m_image.acceptedLines())
        m_log.addLine(line);
    m_uploadArmed = true;
    m_updateArmed = false;   // what the panel has staged is not this image
    // An accepted file may still not fit the panel, for instance when its generation is unknown;
    // the reason is logged, yet openFile returns true.
    const QString refusal = imageRefusal();
    if (!refusal.isEmpty())
        m_log.addLine(refusal);
    Q_EMIT stateChanged();
    return true;
}

bool FirmwareUpdate::readPanelGeneration()
{
    // The boot loader is used directly rather than through an Operation, so the link's own busy
    // state is checked too.
    if (isRunning() || m_link.isBusy())
        return false;
    const QString refusal = imageRefusal();
    BootLoader loader(m_link);
    const std::optional<QByteArray> information = loader.readInformation();
    if (information)
        m_panel.applyInformation(*information);
    noteImageFit(refusal);
    Q_EMIT stateChanged();
    return information.has_value();
}

void FirmwareUpdate::noteImageFit(const QString &refusalBefore)
{
    const QString refusal = imageRefusal();
    if (m_image.loaded() && !refusal.isEmpty() && refusal != refusalBefore)
        m_log.addLine(refusal);
}

OperationResult FirmwareUpdate::runOperation(Operation &operation)
{
    if (isRunning())
        return OperationResult::failed(kLinkBusyText);
    // Taken before the run because an operation such as the version read may change the panel's
    // generation and with it the image's fit.
    const QString refusal = imageRefusal();
    const OperationResult result = operation.exec();
    noteImageFit(refusal);
    Q_EMIT stateChanged();
    return result;
}

OperationResult FirmwareUpdate::readVersion()
{
    return runOperation(m_versionRead);
}

OperationResult FirmwareUpdate::uploadImage()
{
    if (isRunning())
        return OperationResult::failed(kLinkBusyText);
    // Disarmed before the run so that a failed or cancelled upload leaves the update disarmed.
    m_updateArmed = false;
    const OperationResult result = runOperation(m_upload);
    if (result.isDone()) {
        // Success binds the update to this panel's serial and clears m_programmedTo, so Programm
        // may send again.
        m_updateArmed = true;
        m_uploadedTo = m_panel.FPanelSerial;
        m_programmedTo.reset();
        Q_EMIT stateChanged();
    }
    return result;
}

OperationResult FirmwareUpdate::programImage()
{
    if (isRunning())
        return OperationResult::failed(kLinkBusyText);
    const quint32 serial = m_panel.FPanelSerial;
    if (m_programmedTo == serial)
        return OperationResult::failed(QString::fromUtf16(kProgramAlreadySentText));
    const OperationResult result = runOperation(m_programming);
    if (m_programming.commandSent()) {
        // Whatever came of it, the command went: it is never sent again for this upload.
        m_updateArmed = false;
        // The serial is recorded only when the command may have been applied; when every check ran
        // and none found the update, Programm stays allowed.
        if (m_programming.mayHaveProgrammed())
            m_programmedTo = serial;
        Q_EMIT stateChanged();
    }
    return result;
}

OperationResult FirmwareUpdate::requestFirstBootloader()
{
    return runOperation(m_firstBootloader);
}

} // namespace zef
