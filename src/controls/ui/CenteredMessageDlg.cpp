/*
 * Shows a modal message box centred on the window the user is working in. It gives the box a
 * Russian caption and Russian button texts, and turns the button pressed into a ModalResult
 * number. TargetWindow picks that window, and a static guarded pointer remembers the last active
 * one between calls. CenteredMessageDlg passes that window's frame rectangle to a CenteredBox,
 * which moves itself in showEvent once its size is final. The kButtons table is used twice: to
 * relabel the buttons and to map the clicked button back to a result. It relies on QApplication,
 * so it needs a GUI application.
 */
#include "controls/ui/CenteredMessageDlg.h"

#include <QApplication>
#include <QMainWindow>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>

namespace zef {

namespace {

// Moves itself once it has its final size, just before it appears.
class CenteredBox : public QMessageBox {
public:
    // An invalid target, QRect(), means no window was found. The box then stays wherever Qt places
    // it.
    CenteredBox(const QRect &target, QWidget *parent)
        : QMessageBox(parent)
        , m_target(target)
    {
    }

protected:
    void showEvent(QShowEvent *event) override
    {
        // The base handler runs first, so frameGeometry already has the laid-out size when the
        // centre is computed.
        QMessageBox::showEvent(event);
        if (m_target.isValid())
            move(CenteredPosition(m_target, frameGeometry().size()));
    }

private:
    QRect m_target;
};

// Custom, and any value not listed, falls through to the program's name as the caption.
QString Caption(MsgDlgType type)
{
    switch (type) {
    case MsgDlgType::Warning:
        return QStringLiteral("Предупреждение");
    case MsgDlgType::Error:
        return QStringLiteral("Ошибка");
    case MsgDlgType::Information:
        return QStringLiteral("Информация");
    case MsgDlgType::Confirmation:
        return QStringLiteral("Подтверждение");
    case MsgDlgType::Custom:
        break;
    }
    return QStringLiteral("ЗЕФ-Мастер");
}

// Custom gets no icon. Confirmation uses Qt's question icon.
QMessageBox::Icon IconOf(MsgDlgType type)
{
    switch (type) {
    case MsgDlgType::Warning:
        return QMessageBox::Warning;
    case MsgDlgType::Error:
        return QMessageBox::Critical;
    case MsgDlgType::Information:
        return QMessageBox::Information;
    case MsgDlgType::Confirmation:
        return QMessageBox::Question;
    case MsgDlgType::Custom:
        break;
    }
    return QMessageBox::NoIcon;
}

struct ButtonInfo {
    QMessageBox::StandardButton button;
    const char16_t *text;
    int result;
};

// Holds ten entries. mrAll has none, so CenteredMessageDlg never returns it.
constexpr ButtonInfo kButtons[] = {
    {QMessageBox::Yes, u"Да", mrYes},
    {QMessageBox::No, u"Нет", mrNo},
    {QMessageBox::Ok, u"ОК", mrOk},
    {QMessageBox::Cancel, u"Отмена", mrCancel},
    {QMessageBox::Abort, u"Прервать", mrAbort},
    {QMessageBox::Retry, u"Повторить", mrRetry},
    {QMessageBox::Ignore, u"Пропустить", mrIgnore},
    {QMessageBox::YesToAll, u"Да для всех", mrYesToAll},
    {QMessageBox::NoToAll, u"Нет для всех", mrNoToAll},
    {QMessageBox::Close, u"Закрыть", mrClose},
};

// The window a message belongs to: the active one. Right after another box was closed no
// window is active for a moment (the window system hands the activation back later); the box
// then goes over the window that was active last, else over the main window, never in the
// middle of the screen.
QWidget *TargetWindow()
{
    // QPointer becomes null when its widget is destroyed, so a closed and deleted window is never
    // returned.
    static QPointer<QWidget> lastActive;
    QWidget *active = QApplication::activeWindow();
    // A hidden window is skipped even if Qt still reports it as active.
    if (active && active->isVisible()) {
        lastActive = active;
        return active;
    }
    if (lastActive && lastActive->isVisible())
        return lastActive;
    // Fallback order: first a visible main window, then any visible top-level window that is not a
    // message box, then null.
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows)
        if (window->isVisible() && qobject_cast<QMainWindow *>(window))
            return window;
    // Message boxes are skipped, so a box that is still closing cannot become the target.
    for (QWidget *window : windows)
        if (window->isVisible() && window->isWindow() && !qobject_cast<QMessageBox *>(window))
            return window;
    return nullptr;
}

} // namespace

// Uses integer halves. For an active rectangle (100, 50, 800×600) and a 300×200 dialog, the result
// is (100+400−150, 50+300−100) = (350, 250). Odd sizes lose half a pixel.
QPoint CenteredPosition(const QRect &active, const QSize &dialog)
{
    return QPoint(active.left() + active.width() / 2 - dialog.width() / 2,
                  active.top() + active.height() / 2 - dialog.height() / 2);
}

int CenteredMessageDlg(const QString &text, MsgDlgType type, QMessageBox::StandardButtons buttons, int helpContext,
                       const QString &caption, QMessageBox::StandardButton defaultButton)
{
    QWidget *active = TargetWindow();
    // The box lives on the stack and is parented to the target. With no target it is a top-level
    // window.
    CenteredBox box(active ? active->frameGeometry() : QRect(), active);
    box.setWindowTitle(caption.isEmpty() ? Caption(type) : caption);
    box.setIcon(IconOf(type));
    box.setText(text);
    // The help context is only stored as a dynamic property on the box.
    box.setProperty("helpContext", helpContext);
    // An empty button set becomes OK, so the box always has a way to close.
    if (buttons == QMessageBox::NoButton)
        buttons = QMessageBox::Ok;
    box.setStandardButtons(buttons);
    for (const ButtonInfo &info : kButtons)
        if (QAbstractButton *button = box.button(info.button))
            button->setText(QString::fromUtf16(info.text));
    // The default is applied only if that button is in the set. Otherwise Qt's own choice stays.
    if (defaultButton != QMessageBox::NoButton && box.button(defaultButton))
        box.setDefaultButton(defaultButton);

    box.exec();
    const QMessageBox::StandardButton pressed = box.standardButton(box.clickedButton());
    for (const ButtonInfo &info : kButtons)
        if (info.button == pressed)
            return info.result;
    // Closed with Escape or the close box: the box's escape button, else Cancel.
    return buttons.testFlag(QMessageBox::Cancel) ? mrCancel : mrNone;
}

} // namespace zef
