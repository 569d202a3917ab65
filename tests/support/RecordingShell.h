#pragma once
// A shell for pages under test: it keeps the status texts, messages and questions a page gives
// the window, and answers questions, typed texts and file choices from what the test set
// instead of a modal dialog.

#include "controls/ui/Shell.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <array>
#include <optional>

namespace zef::test {

class RecordingShell : public Shell {
public:
    std::array<QString, 2> status;
    QStringList statusTexts;   // texts of status panel 1, in order
    QStringList messages;      // every message shown
    QList<QMessageBox::Icon> icons;
    QStringList questions;     // every question asked, typed texts and file choices included
    QList<bool> answers;       // answers to give, in order; `answer` once they run out
    QList<bool> noByDefault;   // for each question, whether "Нет" was its default
    bool answer = false;
    QList<std::optional<QString>> texts;  // typed texts to give, in order; cancelled once they run out
    QString chosenFile;        // what a file or folder choice returns (empty: cancelled)
    QWidget *parent = nullptr;

    void setStatusText(int panel, const QString &text) override
    {
        if (panel < 0 || panel > 1)
            return;
        status[size_t(panel)] = text;
        if (panel == 1)
            statusTexts << text;
    }
    QString statusText(int panel) const override { return panel >= 0 && panel < 2 ? status[size_t(panel)] : QString(); }
    void showMessage(const QString &text, QMessageBox::Icon icon, const QString &) override
    {
        messages << text;
        icons << icon;
    }
    bool ask(const QString &text, const QString &, DefaultAnswer defaultAnswer) override
    {
        questions << text;
        noByDefault << (defaultAnswer == DefaultAnswer::No);
        return answers.isEmpty() ? answer : answers.takeFirst();
    }
    std::optional<QString> askText(const QString &prompt, const QString &, const QString &) override
    {
        questions << prompt;
        return texts.isEmpty() ? std::nullopt : texts.takeFirst();
    }
    QString chooseOpenFile(const QString &caption, const QString &, const QString &) override
    {
        questions << caption;
        return chosenFile;
    }
    QString chooseSaveFile(const QString &caption, const QString &, const QString &) override
    {
        questions << caption;
        return chosenFile;
    }
    QString chooseFolder(const QString &caption, const QString &) override
    {
        questions << caption;
        return chosenFile;
    }
    QWidget *dialogParent() const override { return parent; }
};

} // namespace zef::test
