#pragma once
// A shell for a page tested on its own: it keeps the status texts and the messages the page
// shows, and answers questions with a preset answer instead of a modal dialog.

#include "app/ui/Shell.h"

#include <QStringList>

#include <array>

namespace zef::test {

class RecordingShell : public Shell {
public:
    std::array<QString, 2> status;
    QStringList statusHistory;  // every text of status panel 1, in order
    QStringList messages;
    bool answer = true;

    void setStatusText(int panel, const QString &text) override
    {
        if (panel < 0 || panel > 1)
            return;
        status[size_t(panel)] = text;
        if (panel == 1)
            statusHistory << text;
    }
    QString statusText(int panel) const override { return panel >= 0 && panel <= 1 ? status[size_t(panel)] : QString(); }
    void showMessage(const QString &text, QMessageBox::Icon, const QString &) override { messages << text; }
    bool ask(const QString &text, const QString &) override
    {
        messages << text;
        return answer;
    }
    QWidget *dialogParent() const override { return nullptr; }
};

} // namespace zef::test
