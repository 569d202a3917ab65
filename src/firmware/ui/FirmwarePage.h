#pragma once
// "Обновление ПО": the firmware page of the panel-management screen. Its buttons open a
// firmware file ("Открыть \r\nфайл с ПО"), read the panel's version and boot loader state
// ("Считать версию ПО"), send the image into the panel ("Загрузить \r\nПО в прибор") and let
// the boot loader program it ("Обновить \r\nПО"); the read-only log Memo1 shows what
// happened. The menu PopupMenu1 ("Programm", "First bootloader") opens on a right click on
// the label Label32 at the top bar's right end.
//
// The page shows the firmware core (FirmwareUpdate) and asks it what may start: while one
// of its operations runs, every button and menu item that would start another is disabled,
// and "Отмена" stops it at once. The status bar follows the operation: the upload, the
// countdown of the panel's restart, each check of the update, the result; a refused file
// is named with its reason there and in a message.
// The screen that holds the page calls pageEntered() each time the page is chosen in its
// menu, and gives its own right clicks to popupMenu() where the menu should open there too.

#include <QWidget>

#include <functional>

class QLabel;
class QMenu;
class QAction;
class QPlainTextEdit;
class QToolButton;

namespace zef {

class FirmwareUpdate;
class Shell;
struct OperationResult;

class FirmwarePage : public QWidget {
    Q_OBJECT
public:
    // The file to upload is chosen through the shell's file chooser.
    FirmwarePage(FirmwareUpdate &firmware, Shell &shell, QWidget *parent = nullptr);

    QToolButton *openButton() const { return m_open; }          // RxSpeedButton25
    QToolButton *versionButton() const { return m_version; }    // RxSpeedButton27
    QToolButton *uploadButton() const { return m_upload; }      // RxSpeedButton28
    QToolButton *updateButton() const { return m_update; }      // RxSpeedButton40
    // "Отмена": shown while an operation of the page runs.
    QToolButton *cancelButton() const { return m_cancel; }
    QPlainTextEdit *log() const { return m_memo; }              // Memo1
    QLabel *menuLabel() const { return m_label32; }             // Label32
    // PopupMenu1; the panel settings page's top bar opens it too.
    QMenu *popupMenu() const { return m_menu; }
    QAction *programAction() const { return m_programAction; }          // Bootloader1
    QAction *firstBootloaderAction() const { return m_firstLoaderAction; }  // Firstbootloader1

public Q_SLOTS:
    // The page was chosen in the menu: the upload waits for a file read on this visit.
    void pageEntered();
    void RxSpeedButton25Click();
    void RxSpeedButton27Click();
    void RxSpeedButton28Click();
    // "Обновить \r\nПО" and "Programm".
    void Bootloader1Click();
    void Firstbootloader1Click();
    // "Отмена": the operation running stops at once.
    void cancelClick();
    // Enables what may start now.
    void updateControls();

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void Panel6Resize();
    void showRefusal(const OperationResult &result);
    void appendLine(const QString &text);
    void replaceLastLine(const QString &text);

    FirmwareUpdate &m_firmware;
    Shell &m_shell;
    QWidget *m_bar = nullptr;
    QToolButton *m_open = nullptr;
    QToolButton *m_version = nullptr;
    QToolButton *m_upload = nullptr;
    QToolButton *m_update = nullptr;
    QToolButton *m_cancel = nullptr;
    QLabel *m_label32 = nullptr;
    QMenu *m_menu = nullptr;
    QAction *m_programAction = nullptr;
    QAction *m_firstLoaderAction = nullptr;
    QPlainTextEdit *m_memo = nullptr;
};

} // namespace zef
