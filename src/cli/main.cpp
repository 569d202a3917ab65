// zefctl: the panel tool without a window, on the same core as the desktop program.
#include "app/Version.h"
#include "cli/CliSession.h"
#include "cli/Commands.h"

#include <QCoreApplication>
#include <QLocale>

#include <cstdio>

namespace zef::cli {

const QList<Command> &Commands()
{
    static const QList<Command> commands = {
        {"identify", "", "connect: the panel, its modules and every meter with whether it answers", RunIdentify},
        {"meters", "", "read the meter list and print its rows", RunMeters},
        {"set-cell", "CELL SERIAL SYSTEM", "put a meter (hex serial) and heating system (0..5) into a cell",
         RunSetCell},
        {"read", "FUNCTION ADDRESS LENGTH", "read panel memory (function 3 or 4) and print it in hex", RunRead},
        {"raw", "HEX...", "send a frame as it is and print the answer in hex", RunRaw},
        {"read-archives", "[--cells LIST|all] [--hourly] [--replace]",
         "read the meters' new archive records into the store (hourly too with --hourly; --replace deletes the "
         "stored records of each archive read first); a page whose answers keep coming wrong is asked for at most "
         "--tries times, then that meter counts as failed (exit 1)",
         RunReadArchives},
        {"show", "SERIAL KIND FROM TO",
         "print a meter's stored archive (kind 1 hourly .. 5 events) for the days FROM..TO (dd.mm.yyyy)", RunShow},
        {"export", "[--cells LIST|all] [--dir DIR]", "write the meters' stored archives to SERIAL.vd5 files",
         RunExport},
        {"clear-archives", "--cells LIST|all", "clear the meters' archives in the panel (the store keeps its records)",
         RunClearArchives},
        {"firmware-info", "[--layout A|B] FILE",
         "read a firmware file (*.hex) and print its panel generation, version, length and checksum; the layout "
         "(A before firmware 02.00, B from 02.00) is found from the file unless given",
         RunFirmwareInfo},
    };
    return commands;
}

static QString UsageLine(const QString &command)
{
    for (const Command &c : Commands())
        if (command == QLatin1String(c.name))
            return QStringLiteral("usage: zefctl [options] %1 %2").arg(command, QLatin1String(c.usage)).trimmed();
    return QStringLiteral("usage: zefctl [options] <command> [arguments]   (zefctl --help lists them)");
}

int UsageError(CliSession &session, const QString &command)
{
    session.err(UsageLine(command));
    return kExitUsage;
}

int UsageError(CliSession &session, const QString &command, const QString &problem)
{
    session.err(QStringLiteral("zefctl %1: %2").arg(command, problem));
    return UsageError(session, command);
}

} // namespace zef::cli

int main(int argc, char **argv)
{
    using namespace zef::cli;
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("zefctl"));
    QCoreApplication::setApplicationVersion(zef::ProgramVersion());
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));

    QCommandLineParser parser;
    QString description = QStringLiteral("The panel tool without a window.\n\nCommands:\n");
    for (const Command &c : Commands())
        description += QStringLiteral("  %1 %2\n      %3\n")
                           .arg(QLatin1String(c.name), QLatin1String(c.usage), QLatin1String(c.summary));
    description += QStringLiteral("\nLink options default to the home folder's zef.ini.\n"
                                  "Exit codes: 0 success, 1 an exchange failed, 2 bad usage.");
    parser.setApplicationDescription(description);
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("command"), QStringLiteral("What to do."));
    CliSession::AddOptions(parser);
    // Options end where the command begins: its own arguments may look like options.
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    if (!parser.parse(app.arguments())) {
        std::fprintf(stderr, "zefctl: %s\n", qUtf8Printable(parser.errorText()));
        return kExitUsage;
    }
    if (parser.isSet(QStringLiteral("help")))
        parser.showHelp(kExitOk);
    if (parser.isSet(QStringLiteral("version")))
        parser.showVersion();

    QStringList args = parser.positionalArguments();
    if (args.isEmpty()) {
        std::fprintf(stderr, "%s\n", qUtf8Printable(QStringLiteral("usage: zefctl [options] <command> [arguments]")));
        return kExitUsage;
    }
    const QString name = args.takeFirst();
    const Command *command = nullptr;
    for (const Command &c : Commands())
        if (name == QLatin1String(c.name))
            command = &c;
    if (!command) {
        std::fprintf(stderr, "zefctl: unknown command %s\n%s\n", qUtf8Printable(name),
                     "usage: zefctl [options] <command> [arguments]");
        return kExitUsage;
    }

    CliSession session;
    QString error;
    if (!session.init(parser, &error)) {
        std::fprintf(stderr, "zefctl: %s\n%s\n", qUtf8Printable(error), qUtf8Printable(UsageLine(name)));
        return kExitUsage;
    }
    return command->run(session, args);
}
