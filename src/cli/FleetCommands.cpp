// push, fleet: a home's archive store into PostgreSQL, and many panels read at once.
#include "base/DbAddress.h"
#include "cli/CliSession.h"
#include "cli/Commands.h"
#include "cli/OperationRun.h"
#include "cli/OptionArgs.h"
#include "fleet/ArchivePush.h"
#include "fleet/FleetReading.h"
#include "fleet/PanelsFile.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QThread>

namespace zef::cli {

namespace {

// Shared by push and fleet. An address that carries a password is refused outright.
const QString kPasswordRefusal = QStringLiteral(
    "--db: пароль в адресе не принимается; укажите его в PGPASSWORD или в ~/.pgpass");

// Options of the command line before the command that every fleet worker gets too (timing,
// tries, the exchange log): all but --home, which is each panel's own. `args` are the
// command's own arguments, the last ones of the line.
QStringList CommonOptions(const QStringList &args)
{
    // The argument list is taken as program, common options, the command name, then the command's
    // own arguments. For example, with zefctl --tries 3 --home H fleet --panels p --root r there
    // are 10 items and 4 own arguments, so 10-2-4 = 4 items follow the program name: --tries 3
    // --home H.
    const QStringList all = QCoreApplication::arguments();
    const QStringList before = all.mid(1, qMax<qsizetype>(0, all.size() - 2 - args.size()));
    QStringList kept;
    for (qsizetype i = 0; i < before.size(); ++i) {
        // A separate --home also skips its value, so the example above keeps only --tries 3.
        if (before[i] == QStringLiteral("--home")) {
            ++i;
            continue;
        }
        // The joined form --home=H is a single item and is dropped on its own.
        if (before[i].startsWith(QStringLiteral("--home=")))
            continue;
        kept << before[i];
    }
    return kept;
}

// Each panel's home keeps the panel's link in its own zef.ini, as zefctl and the window read it,
// so the home can be read or opened on its own later. Other keys of an existing file stay.
bool WriteHomeConfig(const QString &home, const QStringList &linkArgs, QString *error)
{
    // A throwaway parser and session read the panel's home the way a normal run would, so the
    // panel's link arguments pass through the same checks and ranges as options on the command
    // line.
    QCommandLineParser parser;
    CliSession::AddOptions(parser);
    if (!parser.parse(QStringList{QStringLiteral("zefctl"), QStringLiteral("--home"), home} + linkArgs)) {
        *error = parser.errorText();
        return false;
    }
    CliSession session;
    if (!session.init(parser, error))
        return false;
    LinkSettings s = session.link().settings();
    // init always sets keepOpen for the run, so the value that was in the home's own file is put
    // back before saving.
    s.keepOpen = session.core().config().link.keepOpen;  // a run of zefctl keeps it open; the file keeps its own
    // Marks the link as set up in the saved file.
    s.configured = 1;
    session.link().setSettings(s);
    return session.core().saveConfig(error);
}

} // namespace

// Sends the home's archive store to the database given by --db. The counts are printed even when
// the push is cut short.
int RunPush(CliSession &session, const QStringList &args)
{
    const QString command = QStringLiteral("push");
    ArchivePushOptions options;
    OptionArgs walk(args);
    while (walk.next()) {
        const QString &name = walk.name();
        qint64 n = 0;
        if (name == QStringLiteral("--db")) {
            if (!walk.takeValue() || walk.value().isEmpty())
                return UsageError(session, command, QStringLiteral("--db: не указан адрес базы данных"));
            options.address = walk.value();
        } else if (name == QStringLiteral("--batch")) {
            // The batch size must be a whole number from 1 to 1000000.
            if (!walk.takeValue() || !ParseInt(walk.value(), 1, 1000000, &n))
                return UsageError(session, command, QStringLiteral("--batch: число от 1 до 1000000"));
            options.batchRows = int(n);
        } else if (name == QStringLiteral("--no-copy")) {
            // A flag that arrives with a value is a usage error.
            if (walk.joined())
                return UsageError(session, command, QStringLiteral("--no-copy не принимает значения"));
            options.useCopy = false;
        } else if (name.startsWith(QStringLiteral("--"))) {
            return UsageError(session, command, QStringLiteral("неизвестный параметр %1").arg(name));
        } else {
            return UsageError(session, command, QStringLiteral("лишний аргумент %1").arg(name));
        }
    }
    if (options.address.isEmpty())
        return UsageError(session, command, QStringLiteral("нужен --db АДРЕС"));
    // The status line shows the address with the password taken out, and the address that is sent
    // must not carry one.
    if (DbAddressHasPassword(options.address))
        return UsageError(session, command, kPasswordRefusal);
    QString error;
    // The core is started before its data folder is read. A failure to start ends the command
    // before anything is sent.
    if (!session.core().startUp(&error)) {
        session.err(error);
        return kExitFailed;
    }
    options.dataFolder = session.core().dataFolder();

    ArchivePush push;
    push.setOptions(options);
    session.status(QStringLiteral("База данных: ") + DbAddressWithoutPassword(options.address));
    const OperationResult result = RunOperation(session, push);
    const ArchivePushFigures f = push.figures();
    // The tab-separated counts go to standard output in every outcome, so a cancelled or failed
    // push still reports how far it got.
    session.out(QStringLiteral("Отправлено\tДобавлено\tУже были"));
    session.out(QStringLiteral("%1\t%2\t%3").arg(f.sent).arg(f.added).arg(f.alreadyThere()));
    if (result.isCancelled()) {
        session.err(QStringLiteral("Отправка прервана: ") + PushFiguresText(f) + QStringLiteral(" из %1").arg(f.total));
        // Exit code 130, as for Ctrl-C.
        return kExitInterrupted;
    }
    if (result.isFailed()) {
        session.err(result.message);
        session.err(QStringLiteral("Отправка не закончена: ") + PushFiguresText(f)
                    + QStringLiteral(" из %1; следующая отправка продолжит ее").arg(f.total));
        return kExitFailed;
    }
    // When every record sent was already in the database, the status says so instead of giving the
    // counts.
    session.status(f.sent > 0 && f.added == 0 ? QStringLiteral("Все %1 записей уже были в базе").arg(f.sent)
                                               : PushFiguresText(f));
    return kExitOk;
}

// Reads many panels, each under its own home in --root, using separate runs of this same program;
// there are --jobs of them at a time, by default QThread::idealThreadCount.
int RunFleet(CliSession &session, const QStringList &args)
{
    const QString command = QStringLiteral("fleet");
    FleetOptions options;
    options.jobs = QThread::idealThreadCount();
    QString panelsPath;
    OptionArgs walk(args);
    while (walk.next()) {
        const QString &name = walk.name();
        qint64 n = 0;
        if (name == QStringLiteral("--panels") || name == QStringLiteral("--root") || name == QStringLiteral("--db")) {
            // --panels, --root and --db all need a non-empty value, and the conditional below
            // picks which string receives it.
            if (!walk.takeValue() || walk.value().isEmpty())
                return UsageError(session, command, QStringLiteral("%1: не указано значение").arg(name));
            (name == QStringLiteral("--panels") ? panelsPath
                                                : name == QStringLiteral("--root") ? options.root : options.dbAddress) =
                walk.value();
        } else if (name == QStringLiteral("--jobs")) {
            // The number of parallel readings must be from 1 to 256.
            if (!walk.takeValue() || !ParseInt(walk.value(), 1, 256, &n))
                return UsageError(session, command, QStringLiteral("--jobs: число от 1 до 256"));
            options.jobs = int(n);
        } else if (name == QStringLiteral("--hourly")) {
            if (walk.joined())
                return UsageError(session, command, QStringLiteral("--hourly не принимает значения"));
            options.hourly = true;
        } else if (name.startsWith(QStringLiteral("--"))) {
            return UsageError(session, command, QStringLiteral("неизвестный параметр %1").arg(name));
        } else {
            return UsageError(session, command, QStringLiteral("лишний аргумент %1").arg(name));
        }
    }
    // --db is optional, but --panels and --root are both required.
    if (panelsPath.isEmpty() || options.root.isEmpty())
        return UsageError(session, command, QStringLiteral("нужны --panels ФАЙЛ и --root ПАПКА"));
    if (DbAddressHasPassword(options.dbAddress))
        return UsageError(session, command, kPasswordRefusal);
    QFile file(panelsPath);
    if (!file.open(QIODevice::ReadOnly))
        return UsageError(session, command, QStringLiteral("%1: %2").arg(panelsPath, file.errorString()));
    QString problem;
    // The panels file is read as UTF-8. A parse problem is reported together with the file's path
    // as a usage error.
    if (!ParsePanelsFile(QString::fromUtf8(file.readAll()), &options.panels, &problem))
        return UsageError(session, command, QStringLiteral("%1: %2").arg(panelsPath, problem));
    // Each worker runs this same executable with the options given before the command, minus
    // --home.
    options.program = QCoreApplication::applicationFilePath();
    options.commonArgs = CommonOptions(args);

    // A home whose zef.ini cannot be written is reported, and the loop goes on to the next panel
    // without stopping the reading.
    for (const FleetPanel &panel : options.panels) {
        QString error;
        if (!WriteHomeConfig(QDir(options.root).filePath(panel.name), panel.linkArgs, &error))
            session.err(QStringLiteral("%1: zef.ini не записан: %2").arg(panel.name, error));
    }

    FleetReading fleet;
    fleet.setOptions(options);
    // As each panel finishes, a status line gives its name, outcome and time in seconds to one
    // decimal.
    QObject::connect(&fleet, &FleetReading::panelFinished, [&](const FleetPanelResult &r) {
        session.status(QStringLiteral("%1: %2 (%3 с)").arg(r.name, r.outcome, QString::number(r.seconds, 'f', 1)));
    });
    const OperationResult result = RunOperation(session, fleet);
    session.out(QStringLiteral("Панель\tПриборы\tНовые записи\tВ базу\tСекунды\tИтог"));
    // The results table is printed in every outcome. A negative pushed count is shown as "-".
    for (const FleetPanelResult &r : fleet.results())
        session.out(QStringList{r.name, QString::number(r.meters), QString::number(r.newRecords),
                                r.pushed < 0 ? QStringLiteral("-") : QString::number(r.pushed),
                                QString::number(r.seconds, 'f', 1), r.outcome}
                        .join(u'\t'));
    // A cancelled reading exits with 130 and a failed one with 1, after the table has been
    // printed.
    if (result.isCancelled()) {
        session.err(QStringLiteral("Чтение панелей прервано"));
        return kExitInterrupted;
    }
    if (result.isFailed()) {
        session.err(result.message);
        return kExitFailed;
    }
    return kExitOk;
}

} // namespace zef::cli
