#pragma once
// What a page or screen may ask of the window that shows it. Pages get this interface (and
// the core objects they use) from the shell that assembles them; they never reach for the
// main window itself. Tests hand pages a shell of their own that records texts and answers
// questions without a modal dialog.

#include <QMessageBox>
#include <QString>

#include <optional>

class QWidget;

namespace zef {

class Shell {
public:
    // Status bar: panel 0 shows the link's state, panel 1 the current screen or operation.
    virtual void setStatusText(int panel, const QString &text) = 0;
    virtual QString statusText(int panel) const = 0;

    // A message the user must see: an error (caption "Ошибка"), a warning or information.
    // Centred on the window; returns when it was acknowledged.
    virtual void showMessage(const QString &text, QMessageBox::Icon icon = QMessageBox::Warning,
                             const QString &caption = QString()) = 0;
    // A question with "Да" and "Нет" (caption "Подтверждение" unless given); true for "Да".
    // Before something that cannot be undone "Нет" is the default, so that Enter keeps all.
    enum class DefaultAnswer { Yes, No };
    virtual bool ask(const QString &text, const QString &caption = QString(),
                     DefaultAnswer defaultAnswer = DefaultAnswer::Yes) = 0;

    // A line the user types, with "ОК" and "Отмена"; nothing when cancelled.
    virtual std::optional<QString> askText(const QString &prompt, const QString &initial = QString(),
                                           const QString &caption = QString()) = 0;
    // A file to read or to write, under `filter` ("Файл прошивки (*.hex)"), starting in or
    // suggesting `start`; an empty text when the user cancelled.
    virtual QString chooseOpenFile(const QString &caption, const QString &filter, const QString &start = QString()) = 0;
    virtual QString chooseSaveFile(const QString &caption, const QString &filter, const QString &start = QString()) = 0;
    // A folder, starting in `start`; an empty text when the user cancelled.
    virtual QString chooseFolder(const QString &caption, const QString &start = QString()) = 0;

    // Parent for a page's own dialogs and windows.
    virtual QWidget *dialogParent() const = 0;

protected:
    ~Shell() = default;
};

} // namespace zef
