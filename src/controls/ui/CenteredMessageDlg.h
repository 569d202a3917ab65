#pragma once
// The message dialog every screen uses: a standard message box whose centre lies on the
// centre of the window that is active when it opens (the exchange log, a dialog, or the main
// window), shown modally. Returns the modal result of the button pressed.

#include <QMessageBox>
#include <QString>

namespace zef {

enum class MsgDlgType { Warning, Error, Information, Confirmation, Custom };

// Modal results; screens compare with these numbers (Yes is 6).
enum ModalResult : int {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7,
    mrAll = 8,
    mrNoToAll = 9,
    mrYesToAll = 10,
    mrClose = 11,
};

// An empty caption gives the caption of the dialog type ("Предупреждение", "Ошибка", ...).
// `defaultButton` is the one Enter presses (Qt's choice when none is given).
int CenteredMessageDlg(const QString &text, MsgDlgType type, QMessageBox::StandardButtons buttons,
                       int helpContext = 0, const QString &caption = QString(),
                       QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);

// Where a dialog of the given size goes so that its centre is that of the active window.
QPoint CenteredPosition(const QRect &active, const QSize &dialog);

} // namespace zef
