#pragma once
// Runs the real zefctl executable and collects what it printed. The wait is an event loop,
// so a simulated panel living in the test's own process keeps answering meanwhile.

#include <QEventLoop>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTimer>

namespace zef::test {

struct CliRun {
    int exitCode = -1;  // -1: it crashed or did not end in time
    QString out;
    QString err;
};

// Runs a program to its end (killed after timeoutMs) and collects its exit code and output.
inline CliRun RunProgram(const QString &program, const QStringList &args, int timeoutMs = 100000)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(args);
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    process.start();
    loop.exec();
    CliRun run;
    run.exitCode = process.state() == QProcess::NotRunning && process.exitStatus() == QProcess::NormalExit
        ? process.exitCode()
        : -1;
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(5000);
    }
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

inline CliRun ZefCtl(const QStringList &args, int timeoutMs = 100000)
{
    return RunProgram(QStringLiteral(ZEF_BINARY_DIR "/src/cli/zefctl"), args, timeoutMs);
}

} // namespace zef::test
