// zefctl: the panel tool without a window, on the same core as the desktop program.
#include "app/QtTranslations.h"
#include "app/Version.h"
#include "cli/CliSession.h"
#include "cli/Commands.h"
#include "app/ParserTexts.h"
#include "cli/QtDiagnostics.h"

#include <QCoreApplication>
#include <QLocale>

#include <cstdio>

namespace zef::cli {

namespace {

// Pattern for one command's usage line: %1 takes the command name and %2 its argument pattern from
// the table. UsageLine trims the result, so a command with an empty pattern, such as "identify",
// loses the trailing space.
const QString kUsagePrefix = QStringLiteral("Использование: zefctl [параметры] %1 %2");
// Usage line that names no command. It is printed when parsing fails, and UsageLine falls back to
// it when the name is empty or matches no command.
const QString kGeneralUsage = QStringLiteral("Использование: zefctl [параметры] <команда> [аргументы]");

} // namespace

// Builds the table once, as a function-local static, on the first call. The returned reference
// stays valid for the life of the program, so main can keep a pointer to an entry. Its order is
// the order of the --help listing. The name, argument pattern and summary of each entry are also
// the only source of the usage lines.
const QList<Command> &Commands()
{
    // Each entry holds a name, an argument pattern, a summary and the handler main calls. Names
    // are compared through QLatin1String, so they must stay ASCII. Patterns and summaries are read
    // with fromUtf8, so Cyrillic text is kept.
    static const QList<Command> commands = {
        {"identify", "", "подключение: панель, ее модули и все приборы с отметкой, отвечают ли они", RunIdentify},
        {"meters", "", "считать список приборов и вывести его строки", RunMeters},
        {"set-cell", "ЯЧЕЙКА НОМЕР СИСТЕМА",
         "записать в ячейку прибор (номер шестнадцатеричный) и систему отопления (0..5)", RunSetCell},
        {"read", "ФУНКЦИЯ АДРЕС ДЛИНА", "считать память панели (функция 3 или 4) и вывести ее шестнадцатерично",
         RunRead},
        {"raw", "БАЙТЫ...", "отправить кадр как есть (шестнадцатерично) и вывести ответ шестнадцатерично", RunRaw},
        {"read-archives", "[--cells СПИСОК|all] [--hourly] [--replace]",
         "считать новые записи архивов приборов в хранилище (с --hourly и часовые; с --replace сохраненные записи "
         "каждого считываемого архива сначала удаляются); страница, ответы на которую все время приходят с ошибкой, "
         "запрашивается не более --tries раз, затем прибор считается несчитанным (код 1)",
         RunReadArchives},
        {"show", "НОМЕР ВИД С ПО",
         "вывести сохраненный архив прибора (вид 1 часовой .. 5 события) за дни С..ПО (дд.мм.гггг)", RunShow},
        {"export", "[--cells СПИСОК|all] [--dir ПАПКА]", "выгрузить сохраненные архивы приборов в файлы НОМЕР.vd5",
         RunExport},
        {"clear-archives", "--cells СПИСОК|all --yes", "очистить архивы приборов в панели безвозвратно (хранилище сохраняет свои записи; без --yes только вопрос)",
         RunClearArchives},
        {"firmware-info", "[--layout A|B] ФАЙЛ",
         "прочитать файл ПО (*.hex) и вывести поколение панели, версию, длину и контрольную сумму; разметка "
         "(A до версии ПО 02.00, B с 02.00) определяется по файлу, если не указана",
         RunFirmwareInfo},
        {"settings", "[--show-secrets]",
         "считать сведения и настройки панели и вывести их как ИМЯ=ЗНАЧЕНИЕ: serial, device_type, firmware, "
         "flash, network_wifi_bt, network_lorawan (с 01.13), modbus_address, rs485_speed_1, rs485_speed_2, "
         "rs485_speed_3, password, read_archives, wifi_mode, auto_ip, ip_address, subnet_mask, tcp_port, wifi_name, "
         "wifi_security, wifi_key, read_period, gateway; с версии ПО 01.13 также lora_activation, lora_adr, "
         "lora_tx_rate, lora_rx2_rate, lora_ping_period, rs485_byte_wait, rs485_packet_wait, dev_eui, dev_addr, "
         "app_eui, app_key, app_skey, nwk_skey, lora_rssi, lora_model, lora_version. Списки выводятся своим "
         "значением (9600, WPA2, OTAA, DR5 SF7, ...), флажки 0 или 1; ключи выводятся как *, если не указан "
         "--show-secrets",
         RunSettings},
        {"set-settings", "ИМЯ=ЗНАЧЕНИЕ...",
         "изменить настройки (имена как выводит settings; для списка — значение или его номер): сначала "
         "проверяется каждое значение, затем блок считывается, записывается с изменениями и считывается снова; "
         "код 1, если панель сохранила не все значения. Новый modbus_address принимается связью и сохраняется "
         "в zef.ini",
         RunSetSettings},
        {"panel-command", "reboot|clear-bluetooth|restart-lora|refresh-network",
         "одна из служебных команд панели (refresh-network выводит network_lorawan и lora_rssi)",
         RunPanelCommand},
        {"lora-ids", "[--show-secrets]",
         "вывести идентификаторы LoRaWAN так, как их копирует страница настроек (ключи как *, если не указан "
         "--show-secrets)",
         RunLoraIds},
        {"firmware-version", "",
         "считать версию ПО, с которой работает панель, и что хранит ее загрузчик (версия во FLASH, принятые "
         "байты, контрольная сумма)",
         RunFirmwareVersion},
        {"firmware-upload", "ФАЙЛ [--program] [--settle МС] [--restart-wait МС] [--poll-gap МС]",
         "считать поколение панели, затем отправить файл ПО (*.hex) этого поколения в буфер панели; с --program "
         "загрузчик затем записывает его и новая версия считывается (ожидания: после последнего блока 5000 мс, "
         "перезапуска панели 22000 мс, между проверками 5000 мс)",
         RunFirmwareUpload},
        {"firmware-program", "ФАЙЛ [--restart-wait МС] [--poll-gap МС]",
         "дать загрузчику записать образ, принятый панелью при прежней отправке ФАЙЛа, дождаться перезапуска "
         "панели и считать новую версию",
         RunFirmwareProgram},
        {"firmware-bootloader", "", "передать управление загрузчику панели при ее следующем перезапуске",
         RunFirmwareBootloader},
        {"meter-info", "ЯЧЕЙКА|--serial НОМЕР [--tries N]",
         "модель, номер и версия ПО прибора, как их показывает его пульт (ЯЧЕЙКА — ячейка прибора в списке "
         "панели; НОМЕР — его заводской номер, шестнадцатеричный); --tries N — каждый пункт запрашивается не более "
         "N раз (по умолчанию 3)",
         RunMeterInfo},
        {"meter-display", "ЯЧЕЙКА|--serial НОМЕР [--keys esc,sys,enter,left,down,right] [--watch N] [--tries N]",
         "дисплей и курсор прибора; клавиши --keys нажимаются по очереди, и после каждой выводится дисплей; "
         "--watch N — опрос еще N секунд с выводом каждого изменения",
         RunMeterDisplay},
        {"meter-state", "ЯЧЕЙКА|--serial НОМЕР [--tries N]", "слова состояния прибора и режимы ГВС",
         RunMeterState},
        {"meter-params", "ЯЧЕЙКА|--serial НОМЕР [--out ФАЙЛ.EEP] [--tries N]",
         "расчетные параметры прибора 0..6 и 26..117; с --out они сохраняются в файл параметров (существующий "
         "файл обновляется)",
         RunMeterParams},
        {"meter-calibration", "ЯЧЕЙКА|--serial НОМЕР [--out ФАЙЛ.DAT] [--tries N]",
         "точки градуировки прибора (Gi, Ge, Shs); с --out они сохраняются в файл градуировочной таблицы (Shs — "
         "если прибор ведет контроль шунтирования)",
         RunMeterCalibration},
        {"meter-values", "ЯЧЕЙКА|--serial НОМЕР [--tries N]",
         "таблица значений параметров прибора и его текущие значения", RunMeterValues},
        {"meter-archive", "ЯЧЕЙКА|--serial НОМЕР ВИД С ПО [--tries N]",
         "дополнить хранилище архивом прибора (вид 1 часовой .. 5 события) до конца дней С..ПО (дд.мм.гггг): "
         "сначала новыми записями из копии в панели, затем записями, которых в панели еще нет, из самого прибора; "
         "затем вывести сохраненный архив за эти дни, как show (код 1, если прибор или панель не ответили)",
         RunMeterArchive},
        {"meter-sync-time", "ЯЧЕЙКА|--serial НОМЕР --yes [--tries N]",
         "установить часы прибора по времени компьютера (с проверкой чтением)", RunMeterSyncTime},
        {"meter-start-counting", "ЯЧЕЙКА|--serial НОМЕР --yes [--tries N]",
         "запустить счет прибора (с проверкой по его состоянию)", RunMeterStartCounting},
        {"meter-set-param", "ЯЧЕЙКА|--serial НОМЕР ИНДЕКС ЗНАЧЕНИЕ --yes [--tries N]",
         "записать один расчетный параметр (значение проверяется до записи; 117 — только при включенном контроле "
         "шунтирования) и считать его снова; без --yes только вопрос",
         RunMeterSetParam},
        {"meter-write-params", "ЯЧЕЙКА|--serial НОМЕР ФАЙЛ.EEP --yes [--dry-run] [--tries N]",
         "считать параметры прибора, записать из файла параметров те, что отличаются, и сверить все с файлом; "
         "файл прибора другой модели (параметр 0 или 31) не записывается; --dry-run только выводит, что будет "
         "записано",
         RunMeterWriteParams},
        {"meter-write-calibration", "ЯЧЕЙКА|--serial НОМЕР ФАЙЛ.DAT --yes [--dry-run] [--tries N]",
         "записать градуировочную таблицу из файла (3..15 точек, Shs — если прибор ведет контроль шунтирования) и "
         "сверить ее, считав снова; --dry-run только выводит таблицу",
         RunMeterWriteCalibration},
        {"meter-diagram", "ЯЧЕЙКА|--serial НОМЕР [--count N]",
         "тексты мнемосхемы прибора: модель, часы, итоги теплоты, массы и объема, тепловая мощность, расходы, "
         "температуры и давления (скрытые на мнемосхеме его модификации не выводятся); --count N — N опросов, по умолчанию 1",
         RunMeterDiagram},
        {"meter-monitor", "ЯЧЕЙКА|--serial НОМЕР [--adc [--codes]] [--count N | --seconds СЕК]",
         "строки мониторинга параметров прибора, по одной на каждое его новое измерение, под заголовком; с --adc "
         "строки кодов АЦП (в микровольтах, с --codes — сами коды); --count N — N строк (по умолчанию 10), "
         "--seconds СЕК — опрос в течение СЕК секунд; код 1, если прибор перестал отвечать (Нет связи с прибором)",
         RunMeterMonitor},
        {"push", "--db АДРЕС [--batch N] [--no-copy]",
         "отправить все записи хранилища в базу PostgreSQL (АДРЕС: postgresql://пользователь@узел:порт/база; "
         "пароль берется из PGPASSWORD или ~/.pgpass, в адресе не принимается); таблицы создаются при первой "
         "отправке; записи, уже бывшие в базе, не добавляются второй раз; пачки по N записей (по умолчанию "
         "20000), каждая одной транзакцией; --no-copy — многострочными INSERT вместо COPY; при обрыве связи "
         "сказано, сколько отправлено (код 1), следующая отправка продолжает",
         RunPush},
        {"fleet", "--panels ФАЙЛ --root ПАПКА [--jobs N] [--db АДРЕС] [--hourly]",
         "считать архивы многих панелей, по N одновременно (по умолчанию по числу ядер): в ФАЙЛе по панели в "
         "строке — ИМЯ tcp УЗЕЛ:ПОРТ [АДРЕС], ИМЯ broker УЗЕЛ:ПОРТ НОМЕР [АДРЕС] или ИМЯ serial ПОРТ "
         "СКОРОСТЬ [АДРЕС], где АДРЕС — адрес Modbus панели (# — примечание); у каждой панели своя папка ПАПКА/ИМЯ; с --db каждая "
         "после чтения отправляется в базу, как push; в конце таблица итогов (код 1, если не все панели считаны)",
         RunFleet},
    };
    // Callers search this list linearly by name. If two entries shared a name, UsageLine would use
    // the first and main's dispatch the last.
    return commands;
}

// Gives the usage line of one command. For example, "read" gives "Использование: zefctl
// [параметры] read ФУНКЦИЯ АДРЕС ДЛИНА".
static QString UsageLine(const QString &command)
{
    for (const Command &c : Commands())
        if (command == QLatin1String(c.name))
            return kUsagePrefix.arg(command, QString::fromUtf8(c.usage)).trimmed();
    // Reached for an empty or unknown name. It appends a hint to run --help, which lists every
    // command from the same table.
    return kGeneralUsage + QStringLiteral("   (их перечисляет zefctl --help)");
}

// Prints the command's usage line through the session and returns kExitUsage. A handler can
// therefore end with `return UsageError(session, name);`.
int UsageError(CliSession &session, const QString &command)
{
    session.err(UsageLine(command));
    return kExitUsage;
}

// Prints two lines: first "zefctl <command>: <problem>", then the same usage line as the shorter
// overload. It also returns kExitUsage.
int UsageError(CliSession &session, const QString &command, const QString &problem)
{
    session.err(QStringLiteral("zefctl %1: %2").arg(command, problem));
    return UsageError(session, command);
}

} // namespace zef::cli

// Control passes through these steps in order: build the application and translations, describe
// and parse the options, answer --help or --version, find the command, initialise the session, and
// run the handler. Its return value is the exit code.
int main(int argc, char **argv)
{
    using namespace zef::cli;
    // Must exist before arguments(), the translators and the parser can be used.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("zefctl"));
    QCoreApplication::setApplicationVersion(zef::ProgramVersion());
    // Sets the default locale, so every QLocale built later without arguments formats numbers and
    // dates in Russian.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    HideQtDiagnostics();
    // Qt's own texts (the parser's "Использование:", "Параметры:", its errors) in Russian, before
    // the parser is built: Qt's translation when the system has it, zefctl's own otherwise.
    if (!zef::InstallQtTranslations(app))
        app.installTranslator(new zef::ParserTexts(&app));

    // Positional mode is set below, so the parser only sees the options that come before the
    // command name.
    QCommandLineParser parser;
    // The help text is generated from the same Commands() table used for dispatch, so the command
    // list in --help matches the commands that can run. Each command takes two lines: its name and
    // pattern, then its indented summary.
    QString description = QStringLiteral("Работа с панелью без окна.\n\nКоманды:\n");
    for (const Command &c : Commands())
        description += QStringLiteral("  %1 %2\n      %3\n")
                           .arg(QLatin1String(c.name), QString::fromUtf8(c.usage), QString::fromUtf8(c.summary));
    description += QStringLiteral("\nПараметры связи по умолчанию берутся из zef.ini папки программы.\n"
                                  "Коды завершения: 0 успешно, 1 обмен не удался или прерван (Ctrl-C), "
                                  "2 ошибка в командной строке.");
    parser.setApplicationDescription(description);
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("команда"), QStringLiteral("Что сделать."));
    // Registers the session's own options. This has to happen before parse(), or those options
    // would be rejected as unknown.
    CliSession::AddOptions(parser);
    // Options end where the command begins: its own arguments may look like options.
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    // parse() is used instead of process(). process() prints its own message and exits by itself,
    // while here a bad option prints the general usage line and returns kExitUsage. For example,
    // `zefctl read-archives --cells all` yields the positional list read-archives, --cells, all,
    // because of the mode set just above.
    if (!parser.parse(app.arguments())) {
        std::fprintf(stderr, "zefctl: %s\n%s\n", qUtf8Printable(parser.errorText()), qUtf8Printable(kGeneralUsage));
        return kExitUsage;
    }
    // Both help option names are checked. The text is built here instead of calling showHelp(), so
    // that the program path can be replaced before printing.
    if (parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("help-all"))) {
        // The usage line names the program, not the path it was started by.
        QString help = parser.helpText();
        // Replaces every occurrence of the start path in the help text. For example,
        // "/opt/zef/zefctl" becomes "zefctl".
        help.replace(app.arguments().constFirst(), QStringLiteral("zefctl"));
        std::fputs(qUtf8Printable(help), stdout);
        return kExitOk;
    }
    // QCommandLineParser::showVersion prints the version set above and ends the process, so no
    // command runs after it.
    if (parser.isSet(QStringLiteral("version")))
        parser.showVersion();

    QStringList args = parser.positionalArguments();
    // With no positional argument there is no command to look up. The message is followed by the
    // general usage line with the --help hint.
    if (args.isEmpty()) {
        std::fprintf(stderr, "zefctl: %s\n%s\n", qUtf8Printable(QStringLiteral("не указана команда")),
                     qUtf8Printable(UsageLine(QString())));
        return kExitUsage;
    }
    // Takes the command name off the list, so args holds only the command's own arguments for its
    // handler.
    const QString name = args.takeFirst();
    const Command *command = nullptr;
    // Plain linear search. If the name is not in the table, command stays null.
    for (const Command &c : Commands())
        if (name == QLatin1String(c.name))
            command = &c;
    if (!command) {
        std::fprintf(stderr, "zefctl: %s\n%s\n", qUtf8Printable(QStringLiteral("неизвестная команда %1").arg(name)),
                     qUtf8Printable(UsageLine(QString())));
        return kExitUsage;
    }

    // The session is created only after the command name is known to be valid. If init fails, its
    // message is treated as a command-line error and is shown with that command's own usage line.
    CliSession session;
    QString error;
    if (!session.init(parser, &error)) {
        std::fprintf(stderr, "zefctl: %s\n%s\n", qUtf8Printable(error), qUtf8Printable(UsageLine(name)));
        return kExitUsage;
    }
    // The handler's return value becomes the exit code unchanged.
    const int rc = command->run(session, args);
    // Called only after a handler reports kExitFailed. Successful runs and usage errors skip it.
    if (rc == kExitFailed)
        session.sayLateAnswers();
    return rc;
}
