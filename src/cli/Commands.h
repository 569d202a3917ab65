#pragma once
// The commands of zefctl. Each takes its own arguments (after the command name) and returns
// the process exit code.

#include <QStringList>

namespace zef::cli {

class CliSession;

struct Command {
    const char *name;
    const char *usage;    // arguments, for the usage line
    const char *summary;
    int (*run)(CliSession &session, const QStringList &args);
};

// All commands, in the order --help lists them.
const QList<Command> &Commands();

int RunIdentify(CliSession &session, const QStringList &args);
int RunMeters(CliSession &session, const QStringList &args);
int RunSetCell(CliSession &session, const QStringList &args);
int RunRead(CliSession &session, const QStringList &args);
int RunRaw(CliSession &session, const QStringList &args);
int RunReadArchives(CliSession &session, const QStringList &args);
int RunShow(CliSession &session, const QStringList &args);
int RunExport(CliSession &session, const QStringList &args);
int RunClearArchives(CliSession &session, const QStringList &args);
int RunMeterArchive(CliSession &session, const QStringList &args);
int RunFirmwareInfo(CliSession &session, const QStringList &args);
int RunSettings(CliSession &session, const QStringList &args);
int RunSetSettings(CliSession &session, const QStringList &args);
int RunPanelCommand(CliSession &session, const QStringList &args);
int RunLoraIds(CliSession &session, const QStringList &args);
int RunFirmwareVersion(CliSession &session, const QStringList &args);
int RunFirmwareUpload(CliSession &session, const QStringList &args);
int RunFirmwareProgram(CliSession &session, const QStringList &args);
int RunFirmwareBootloader(CliSession &session, const QStringList &args);
int RunMeterInfo(CliSession &session, const QStringList &args);
int RunMeterDisplay(CliSession &session, const QStringList &args);
int RunMeterState(CliSession &session, const QStringList &args);
int RunMeterParams(CliSession &session, const QStringList &args);
int RunMeterCalibration(CliSession &session, const QStringList &args);
int RunMeterValues(CliSession &session, const QStringList &args);
int RunMeterSyncTime(CliSession &session, const QStringList &args);
int RunMeterStartCounting(CliSession &session, const QStringList &args);
int RunMeterSetParam(CliSession &session, const QStringList &args);
int RunMeterWriteParams(CliSession &session, const QStringList &args);
int RunMeterWriteCalibration(CliSession &session, const QStringList &args);
int RunMeterDiagram(CliSession &session, const QStringList &args);
int RunMeterMonitor(CliSession &session, const QStringList &args);
int RunPush(CliSession &session, const QStringList &args);
int RunFleet(CliSession &session, const QStringList &args);

// Prints "Использование: zefctl [параметры] <command> <usage>" to standard error; returns kExitUsage.
int UsageError(CliSession &session, const QString &command);
// The same after a line that says what was wrong: "zefctl <command>: <problem>".
int UsageError(CliSession &session, const QString &command, const QString &problem);

} // namespace zef::cli
