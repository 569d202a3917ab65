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
        {"settings", "[--show-secrets]",
         "read the panel's information and settings and print them as NAME=VALUE: serial, device_type, firmware, "
         "flash, network_wifi_bt, network_lorawan (01.13 on), modbus_address, rs485_speed_1, rs485_speed_2, "
         "rs485_speed_3, password, read_archives, wifi_mode, auto_ip, ip_address, subnet_mask, tcp_port, wifi_name, "
         "wifi_security, wifi_key, read_period, gateway; from firmware 01.13 on also lora_activation, lora_adr, "
         "lora_tx_rate, lora_rx2_rate, lora_ping_period, rs485_byte_wait, rs485_packet_wait, dev_eui, dev_addr, "
         "app_eui, app_key, app_skey, nwk_skey, lora_rssi, lora_model, lora_version. Lists print their item "
         "(9600, WPA2, OTAA, DR5 SF7, ...), check boxes 0 or 1; keys are printed as * unless --show-secrets",
         RunSettings},
        {"set-settings", "NAME=VALUE...",
         "change settings (names as printed by settings; a list takes its item or its index): every value is "
         "checked first, then the block is read, written with the changes and read back; exit 1 when the panel "
         "does not keep every value. A new modbus_address is followed by the link and saved in zef.ini",
         RunSetSettings},
        {"panel-command", "reboot|clear-bluetooth|restart-lora|refresh-network",
         "one of the panel's service commands (refresh-network prints network_lorawan and lora_rssi)",
         RunPanelCommand},
        {"lora-ids", "[--show-secrets]",
         "print the LoRaWAN identifiers as the settings page copies them (keys as * unless --show-secrets)",
         RunLoraIds},
        {"firmware-version", "",
         "read the firmware version the panel runs and what its boot loader holds (version in FLASH, staged "
         "bytes, checksum)",
         RunFirmwareVersion},
        {"firmware-upload", "FILE [--program] [--settle MS] [--restart-wait MS] [--poll-gap MS]",
         "read the panel's generation, then send a firmware file (*.hex) of that generation into the panel's "
         "staging area; with --program the boot loader then programs it and the new version is read back "
         "(waits: after the last block 5000 ms, for the panel's restart 22000 ms, between checks 5000 ms)",
         RunFirmwareUpload},
        {"firmware-program", "FILE [--restart-wait MS] [--poll-gap MS]",
         "let the boot loader program the image staged by an earlier upload of FILE, wait for the panel's "
         "restart and read the new version",
         RunFirmwareProgram},
        {"firmware-bootloader", "", "make the panel's boot loader take over at the panel's next restart",
         RunFirmwareBootloader},
        {"meter-info", "CELL|--serial HEX [--tries N]",
         "the meter's model, number and firmware version, as its console shows them (CELL: its cell of the "
         "panel's list; HEX: its serial number); --tries N asks each item at most N times (default 3)",
         RunMeterInfo},
        {"meter-display", "CELL|--serial HEX [--keys esc,sys,enter,left,down,right] [--watch N] [--tries N]",
         "the meter's display and cursor; each key of --keys is pressed in turn and the display printed after it; "
         "--watch N goes on polling N seconds and prints every change",
         RunMeterDisplay},
        {"meter-state", "CELL|--serial HEX [--tries N]", "the meter's state words and hot-water modes",
         RunMeterState},
        {"meter-params", "CELL|--serial HEX [--tries N]", "the meter's calculation parameters 0..6 and 26..117",
         RunMeterParams},
        {"meter-calibration", "CELL|--serial HEX [--tries N]", "the meter's calibration points (Gi, Ge, Shs)",
         RunMeterCalibration},
        {"meter-values", "CELL|--serial HEX [--tries N]",
         "the meter's parameter value table and its current values", RunMeterValues},
        {"meter-sync-time", "CELL|--serial HEX --yes [--tries N]",
         "set the meter's clock to the computer's time (read back to confirm)", RunMeterSyncTime},
        {"meter-start-counting", "CELL|--serial HEX --yes [--tries N]",
         "start the meter's counting (its state is read back to confirm)", RunMeterStartCounting},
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
                                  "Exit codes: 0 success, 1 an exchange failed or was interrupted (Ctrl-C), 2 bad usage.");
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
