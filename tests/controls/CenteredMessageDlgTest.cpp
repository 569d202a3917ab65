/*
 * Checks that CenteredMessageDlg shows a QMessageBox whose title follows the message type, centres
 * it on the frame of the window that was active, and returns the code of the button pressed.
 * RunDialog arms a 50 ms single-shot timer that finds the active modal QMessageBox, copies its
 * geometry, title, text and button labels into a Seen, and clicks the button whose label matches.
 * A 5 s safety timer closes any modal widget still open. Both timers must be started before
 * dialog() runs, because dialog() blocks in its modal loop until the box closes.
 */
#include "controls/ui/CenteredMessageDlg.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace zef;

namespace {

// What the timer found while the box was up; shown stays false when no QMessageBox was the active
// modal widget after 50 ms, and the tests assert on it first.
struct Seen {
    bool shown = false;
    QRect box;
    QString title;
    QString text;
    QStringList buttons;
};

// Runs the dialog; while it is up, records it and presses the button with the given text.
int RunDialog(const std::function<int()> &dialog, const QString &press, Seen *seen)
{
    // The lambda copies press and the seen pointer; it runs inside dialog()'s modal loop, while
    // RunDialog's frame and the caller's Seen are still alive.
    QTimer::singleShot(50, [=] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        seen->shown = true;
        seen->box = box->frameGeometry();
        seen->title = box->windowTitle();
        seen->text = box->text();
        // Every label is recorded, including those listed after the pressed button.
        for (QAbstractButton *button : box->buttons()) {
            seen->buttons.append(button->text());
            if (button->text() == press)
                button->click();
        }
    });
    // A local timer: it is destroyed when RunDialog returns, so it can only close a box that is
    // still open at that point.
    QTimer safety;  // never hang in a modal loop
    safety.setSingleShot(true);
    QObject::connect(&safety, &QTimer::timeout, [] {
        if (QWidget *modal = QApplication::activeModalWidget())
            modal->close();
    });
    safety.start(5000);
    return dialog();
}

// Two overlapping top-level windows with different centres, so a box centred on the wrong one
// lands somewhere else: the main centre is (500, 325), the log centre is (420 + 348, 300 + 193) =
// (768, 493).
class CenteredMessageDlgTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mainWindow.setWindowTitle(QStringLiteral("main"));
        mainWindow.setGeometry(0, 0, 1000, 650);
        logWindow.setWindowTitle(QStringLiteral("log"));
        logWindow.setGeometry(420, 300, 696, 387);
        mainWindow.show();
        logWindow.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&mainWindow));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&logWindow));
    }
    // Fails the test unless the window really became QApplication::activeWindow(), since the
    // centring checks depend on which window is active.
    void activate(QWidget *window)
    {
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        ASSERT_EQ(QApplication::activeWindow(), window);
    }

    QWidget mainWindow;
    QWidget logWindow;
};

TEST_F(CenteredMessageDlgTest, CentredOnTheActiveWindowAndReturnsTheModalResult)
{
    const struct {
        bool logActive;
        MsgDlgType type;
        QMessageBox::StandardButtons buttons;
        const char *press;
        int expected;
        const char *title;
    } cases[] = {
        {true, MsgDlgType::Confirmation, QMessageBox::Yes | QMessageBox::No, "Да", 6, "Подтверждение"},
        {true, MsgDlgType::Confirmation, QMessageBox::Yes | QMessageBox::No, "Нет", 7, "Подтверждение"},
        {false, MsgDlgType::Error, QMessageBox::Ok, "ОК", 1, "Ошибка"},
        {false, MsgDlgType::Warning, QMessageBox::Ok | QMessageBox::Cancel, "Отмена", 2, "Предупреждение"},
        {true, MsgDlgType::Information, QMessageBox::Ok, "ОК", 1, "Информация"},
        {false, MsgDlgType::Custom, QMessageBox::Ok, "ОК", 1, "ЗЕФ-Мастер"},
    };
    for (const auto &c : cases) {
        // The trace names the button and the window, so a failing row of the table can be
        // identified.
        SCOPED_TRACE(std::string(c.press) + (c.logActive ? " over the log" : " over the main window"));
        QWidget *active = c.logActive ? &logWindow : &mainWindow;
        activate(active);
        Seen seen;
        const int result = RunDialog(
            [&] { return CenteredMessageDlg(QStringLiteral("Ошибка чтения данных"), c.type, c.buttons, 17); },
            QString::fromUtf8(c.press), &seen);
        ASSERT_TRUE(seen.shown);
        EXPECT_EQ(result, c.expected);
        EXPECT_EQ(seen.title, QString::fromUtf8(c.title));
        EXPECT_EQ(seen.text, QStringLiteral("Ошибка чтения данных"));
        const QRect target = active->frameGeometry();
        // Integer division on both widths. For example, a box 300 wide over the log window is
        // expected at 420 + 696 / 2 - 150 = 618.
        EXPECT_EQ(seen.box.left(), target.left() + target.width() / 2 - seen.box.width() / 2);
        EXPECT_EQ(seen.box.top(), target.top() + target.height() / 2 - seen.box.height() / 2);
    }
    // Ties the first row's expected 6 to the library constant mrYes.
    EXPECT_EQ(mrYes, 6);
}

// Right after a box is closed the window system may not have handed the activation back yet:
// a second box raised then still goes over the window the first one belonged to.
TEST_F(CenteredMessageDlgTest, ABoxRaisedRightAfterAnotherStaysOverTheWindow)
{
    activate(&logWindow);
    Seen first;
    RunDialog([] { return CenteredMessageDlg(QStringLiteral("Первое"), MsgDlgType::Error, QMessageBox::Ok); },
              QStringLiteral("ОК"), &first);
    ASSERT_TRUE(first.shown);
    // Clears the active window, as the window system may not have given activation back yet. The
    // second box is still expected over the log window, where the first one was raised.
    QApplication::setActiveWindow(nullptr);
    ASSERT_EQ(QApplication::activeWindow(), nullptr);
    Seen second;
    RunDialog([] { return CenteredMessageDlg(QStringLiteral("Второе"), MsgDlgType::Error, QMessageBox::Ok); },
              QStringLiteral("ОК"), &second);
    ASSERT_TRUE(second.shown);
    const QRect target = logWindow.frameGeometry();
    EXPECT_EQ(second.box.left(), target.left() + target.width() / 2 - second.box.width() / 2);
    EXPECT_EQ(second.box.top(), target.top() + target.height() / 2 - second.box.height() / 2);
}

} // namespace
