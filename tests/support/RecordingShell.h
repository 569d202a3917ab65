#pragma once
// A shell for pages under test: it keeps the status texts and messages a page gives the
// window, and answers questions from a list instead of a modal dialog.

#include "app/ui/Shell.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

namespace zef::test {

class RecordingShell : public Shell {
public:
    QStringList statusTexts;   // texts of status panel 1, in order
    QString statusPanels[2];
    QStringList messages;      // every message shown
    QList<QMessageBox::Icon> icons;
    QStringList questions;     // every question asked
    QList<bool> answers;       // answers to give, in order; "Нет" once they run out
    QWidget *parent = nullptr;

    void setStatusText(int panel, const QString &text) override
    {
        if (panel < 0 || panel > 1)
            return;
        statusPanels[panel] = text;
        if (panel == 1)
            statusTexts << text;
    }
    QString statusText(int panel) const override { return panel >= 0 && panel < 2 ? statusPanels[panel] : QString(); }
    void showMessage(const QString &text, QMessageBox::Icon icon, const QString &) override
    {
        messages << text;
        icons << icon;
    }
    bool ask(const QString &text, const QString &) override
    {
        questions << text;
        return !answers.isEmpty() && answers.takeFirst();
    }
    QWidget *dialogParent() const override { return parent; }
};

} // namespace zef::test
