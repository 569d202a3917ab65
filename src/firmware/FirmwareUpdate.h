#pragma once
// The firmware page's core: the image read from a file, the page's log, the four things the
// page does with the panel (read the version, upload, program, hand over to the boot loader)
// and which of them may start now. The page and zefctl both drive the firmware update
// through this object; the page only shows it.
//
// What may start:
//   opening a file, reading the version, "First bootloader": whenever nothing runs;
//   "Загрузить \r\nПО в прибор": a file was accepted since the page was entered, and the
//     image fits the panel (ImageFit);
//   "Обновить \r\nПО": an upload of the file held succeeded into the panel connected now (the
//     same serial number), the image fits, and no program command went since that upload
//     (whatever came of it: only a new upload arms it again);
//   "Programm": the image fits (it programs what an earlier upload staged), unless a program
//     command went to the panel connected now since its last upload and may have been applied
//     (the update was done, or its checks were cut short).
// Nothing starts while one of them runs, so a second click never sends a second command.

#include "firmware/FirmwareImage.h"
#include "firmware/FirmwareLog.h"
#include "firmware/FirmwareProgramming.h"
#include "firmware/FirmwareUpload.h"
#include "firmware/FirmwareVersionRead.h"
#include "firmware/FirstBootloaderCommand.h"
#include "link/PanelLink.h"

#include <QObject>

#include <optional>

namespace zef {

inline constexpr char16_t kProgramAlreadySentText[] =
    u"Команда обновления ПО уже отправлена в прибор. Загрузите ПО в прибор заново.";

struct PanelState;
struct UploadGuard;

class FirmwareUpdate : public QObject {
    Q_OBJECT
public:
    FirmwareUpdate(PanelLink &link, PanelState &panel, UploadGuard &guard, QObject *parent = nullptr);

    PanelLink &link() const { return m_link; }
    PanelState &panel() const { return m_panel; }
    UploadGuard &guard() const { return m_guard; }
    const TFirmwareImage &image() const { return m_image; }
    FirmwareLog &log() { return m_log; }
    const FirmwareLog &log() const { return m_log; }
    FirmwareUpload &upload() { return m_upload; }
    FirmwareProgramming &programming() { return m_programming; }
    FirmwareVersionRead &versionRead() { return m_versionRead; }
    FirstBootloaderCommand &firstBootloader() { return m_firstBootloader; }

    // The page was chosen: the upload waits for a file read on this visit.
    void pageEntered();
    // Reads the file in the layout of the panel's generation and reports it in the log. A
    // rejected file leaves the image held before it, and the buttons, as they were; the log
    // and fileRefusal() say why it was rejected: the other generation's file, the damaged
    // line, no end record, no validity mark...
    bool openFile(const QString &path);
    // Why the last file read was rejected; empty after an accepted one.
    const QString &fileRefusal() const { return m_fileRefusal; }
    // Only the information area (zefctl, before it reads a file): the panel's kind and
    // generation. False when the panel did not answer.
    bool readPanelGeneration();

    OperationResult readVersion();
    OperationResult uploadImage();
    OperationResult programImage();
    OperationResult requestFirstBootloader();

    // Stops whatever runs at once: an upload is aborted as when the user leaves the page, a
    // wait for the panel's restart or its checks end (a program command that went is never
    // sent again; the panel finishes by itself).
    void cancel();

    bool isRunning() const;
    bool canOpenFile() const { return !isRunning(); }
    bool canReadVersion() const { return !isRunning(); }
    bool canUpload() const;
    bool canUpdate() const;
    bool canProgram() const;
    bool canRequestFirstBootloader() const { return !isRunning(); }
    // Why the image held may not go to the panel now; empty when it may.
    QString imageRefusal() const;

Q_SIGNALS:
    // What may start changed (an operation began or ended, a file was read, the page entered).
    void stateChanged();

private:
    OperationResult runOperation(Operation &operation);
    // After the panel's generation was read again: an image that does not fit it (any more,
    // or for another reason than before) is said so.
    void noteImageFit(const QString &refusalBefore);

    PanelLink &m_link;
    PanelState &m_panel;
    UploadGuard &m_guard;
    TFirmwareImage m_image;
    FirmwareLog m_log;
    FirmwareUpload m_upload;
    FirmwareProgramming m_programming;
    FirmwareVersionRead m_versionRead;
    FirstBootloaderCommand m_firstBootloader;
    QString m_fileRefusal;
    bool m_uploadArmed = false;  // a file was accepted on this visit of the page
    bool m_updateArmed = false;  // an upload of the image held succeeded
    quint32 m_uploadedTo = 0;    // the serial number of the panel it went to
    // A program command went to this panel since its last upload and may have been applied.
    std::optional<quint32> m_programmedTo;
};

} // namespace zef
