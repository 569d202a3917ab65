#pragma once
// One run of zefctl: the application core on the chosen home folder, the link settings from
// its zef.ini overridden by the command line, and what the run prints. Data go to standard
// output; status texts, the exchange log (--log) and failures go to standard error.

#include "app/AppCore.h"

#include <QCommandLineParser>
#include <QString>
#include <QStringList>

#include <memory>

namespace zef::cli {

// Exit codes.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;  // an exchange or an operation failed
constexpr int kExitUsage = 2;
constexpr int kExitInterrupted = 130;  // stopped by Ctrl-C (128 + SIGINT)

class CliSession {
public:
    // Declares the options common to every command.
    static void AddOptions(QCommandLineParser &parser);

    // Builds the session from parsed options; false with a message on bad option values.
    bool init(const QCommandLineParser &parser, QString *error);

    AppCore &core() { return *m_core; }
    PanelLink &link() { return m_core->link(); }

    void out(const QString &line) const;   // standard output
    void err(const QString &line) const;   // standard error
    // Status texts of the link and of operations, unless --quiet.
    void status(const QString &line) const;
    // After a failure: when answers came after their tries gave up, says so with the delay and
    // the advice to lengthen PackTimer (unless a failure message said it already).
    void sayLateAnswers();

private:
    std::unique_ptr<AppCore> m_core;
    bool m_quiet = false;
    mutable bool m_lateAnswersSaid = false;  // err() printed the late-answer text
};

// Parses a decimal number within [min, max]; false when the text is not one.
bool ParseInt(const QString &text, qint64 min, qint64 max, qint64 *value);

} // namespace zef::cli
