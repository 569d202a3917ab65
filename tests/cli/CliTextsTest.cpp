// Every text zefctl shows is Russian: its help and each command's usage errors hold no English
// word beyond the names a user types (commands, options, setting keys, listed values) and the
// proper names of the trade.
#include "ZefCtlProcess.h"
#include "app/ParserTexts.h"
#include "panel/SettingsFields.h"

#include <gtest/gtest.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

using namespace zef;
using zef::test::CliRun;
using zef::test::ZefCtl;

namespace {

const QString kProgram = QStringLiteral(ZEF_BINARY_DIR "/src/cli/zefctl");

// Latin words that are not English to the user: values and names typed as they are, units of
// the trade and proper names.
QSet<QString> AllowedWords()
{
    QSet<QString> words = {
        // the program, its file and folder names, formats
        "zefctl", "zef.ini", "data", "hex", "vd5", "EEP", "DAT", "N", "A", "B",
        // the user's data folder of an installed program, ~/.local/share/zef-master
        "local", "share", "zef-master",
        // link kinds, panel commands, key names, the cells' "all" and the parser's "Qt"
        "serial", "tcp", "broker", "bluetooth", "reboot", "clear-bluetooth", "restart-lora", "refresh-network",
        "esc", "sys", "enter", "left", "down", "right", "all", "Qt",
        // the trade's names and the zef.ini keys the options stand for
        "Bluetooth", "LoRaWAN", "Modbus", "TCP", "COM", "FLASH", "OTAA", "Ctrl-C", "PackPovt", "PackTimer",
        "PackWaitByte", "EarlyAnswer", "Gi", "Ge", "Shs",
        // the database of many panels: its name, its address scheme, where libpq finds the
        // password, the statements a push uses
        "PostgreSQL", "postgresql", "PGPASSWORD", "pgpass", "COPY", "INSERT",
        // keys printed by settings besides the fields
        "firmware", "flash", "device_type"};
    for (const SettingField &field : SettingFields())
        words.insert(QString::fromLatin1(field.name));
    for (const LoraIdentifierField &field : LoraIdentifierFields())
        words.insert(QString::fromLatin1(field.name));
    // the items of the settings' lists, as a bad value's message offers them
    for (const SettingField &field : SettingFields())
        for (const QString &item : field.items)
            for (const QString &part : item.split(u' '))
                words.insert(part);
    return words;
}

// The Latin words of `text` that are neither allowed nor typed by the user (options, keys and
// values with digits or underscores), space-separated.
std::string EnglishWords(const QString &text, const QSet<QString> &allowed, const QStringList &arguments)
{
    QStringList typed;
    for (const QString &argument : arguments) {
        QString w = argument;
        while (w.startsWith(u'-'))
            w.remove(0, 1);
        typed << w;
    }
    static const QRegularExpression word(QStringLiteral("-{0,2}[A-Za-z][A-Za-z0-9_.\\-]*"));
    QStringList found;
    for (auto it = word.globalMatch(text); it.hasNext();) {
        QString w = it.next().captured();
        while (w.endsWith(u'.') || w.endsWith(u'-'))
            w.chop(1);
        if (w.startsWith(u'-') || w.contains(QRegularExpression(QStringLiteral("[0-9_]"))) || allowed.contains(w)
            || typed.contains(w))
            continue;
        found << w;
    }
    return found.join(u' ').toStdString();
}

} // namespace

TEST(CliTexts, HelpAndUsageErrorsHoldNoEnglish)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QSet<QString> allowed = AllowedWords();

    const CliRun help = ZefCtl({"--help"});
    ASSERT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.contains(QStringLiteral("Использование:"))) << qPrintable(help.out);
    EXPECT_TRUE(help.out.contains(QStringLiteral("Параметры:"))) << qPrintable(help.out);
    EXPECT_TRUE(help.out.contains(QStringLiteral("Коды завершения: 0 успешно, 1 "))) << qPrintable(help.out);
    // The commands as the help lists them: "  name arguments", then the description.
    QStringList commands;
    static const QRegularExpression commandLine(QStringLiteral("^  ([a-z][a-z0-9-]+)( |$)"));
    for (const QString &line : help.out.split(u'\n'))
        if (const auto m = commandLine.match(line); m.hasMatch())
            commands << m.captured(1);
    ASSERT_GE(commands.size(), 26) << qPrintable(help.out);
    allowed.unite(QSet<QString>(commands.begin(), commands.end()));
    // The program's own path is not a text of it.
    const QString helpText = QString(help.out).replace(kProgram, QStringLiteral("zefctl"));
    EXPECT_EQ(EnglishWords(helpText, allowed, {}), "") << qPrintable(helpText);

    // Bad usage of the program and of every command (each refused before any exchange).
    QList<QStringList> bad = {
        {},
        {"frobnicate"},
        {"--bogus", "identify"},
        {"--timeout"},
        {"--timeout", "0", "identify"},
        {"--link", "pigeon", "identify"},
        {"--baud", "12345", "identify"},
        {"clear-archives"},
        {"show", "12345"},
        {"show", "XYZ", "1", "01.01.2024", "02.01.2024"},
        {"show", "12345", "9", "01.01.2024", "02.01.2024"},
        {"show", "12345", "1", "31.02.2024", "02.01.2024"},
        {"read-archives", "--cells", "0,20"},
        {"export", "--dir"},
        {"set-settings", "read_period=30", "read_period=31"},
        {"set-settings", "wifi_security=WPA3"},
        {"meter-sync-time", "1"},
        {"meter-start-counting", "1"},
    };
    for (const QString &command : commands)
        bad << QStringList{command, QStringLiteral("--xyz"), QStringLiteral("--xyz")};
    for (const QStringList &args : bad) {
        const CliRun run = ZefCtl(QStringList{"--home", home.path(), "--timeout", "200", "--tries", "1"} + args,
                                  30000);
        EXPECT_EQ(run.exitCode, 2) << qPrintable(args.join(u' ')) << qPrintable(run.err);
        EXPECT_FALSE(run.err.trimmed().isEmpty()) << qPrintable(args.join(u' '));
        const QString printed = QString(run.out + run.err).replace(home.path(), QStringLiteral("ПАПКА"));
        EXPECT_EQ(EnglishWords(printed, allowed, args), "")
            << qPrintable(args.join(u' ')) << "\n"
            << qPrintable(run.err);
    }
}

TEST(CliTexts, LinksThatCannotOpenAreToldInRussian)
{
    // Nothing listens on port 1, no such serial port, no such Bluetooth device (here Qt's
    // Bluetooth also notes in English that it found no adapter: that note is not the user's).
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QSet<QString> allowed = AllowedWords();
    const QString missingPort = home.filePath(QStringLiteral("нет-порта"));
    const QList<QStringList> links = {
        {"--link", "tcp", "--host", "127.0.0.1", "--tcp-port", "1"},
        {"--link", "serial", "--port", missingPort},
        {"--link", "broker", "--broker-host", "127.0.0.1", "--broker-port", "1"},
        {"--link", "bluetooth", "--bluetooth", "00:11:22:33:44:55"},
    };
    for (const QStringList &link : links) {
        const CliRun run = ZefCtl(QStringList{"--home", home.path(), "--timeout", "200", "--tries", "1"} + link
                                      + QStringList{"meters"},
                                  60000);
        EXPECT_EQ(run.exitCode, 1) << qPrintable(link.join(u' ')) << qPrintable(run.err);
        EXPECT_TRUE(run.err.contains(QStringLiteral("Ошибка"))) << qPrintable(run.err);
        // The folder's own path is not a text of the program.
        const QString printed = QString(run.out + run.err).replace(home.path(), QStringLiteral("ПАПКА"));
        EXPECT_EQ(EnglishWords(printed, allowed, link), "") << qPrintable(run.err);
    }
}

TEST(CliTexts, ParserTextsAreRussianWithoutQtsTranslation)
{
    // On a system without qtbase_ru zefctl's own texts stand in for Qt's.
    ParserTexts texts;
    QCoreApplication::installTranslator(&texts);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption(QCommandLineOption(QStringLiteral("home"), QStringLiteral("Папка программы."),
                                        QStringLiteral("ПАПКА")));
    parser.addPositionalArgument(QStringLiteral("команда"), QStringLiteral("Что сделать."));
    const QString help = parser.helpText();
    const bool unknown = parser.parse({QStringLiteral("zefctl"), QStringLiteral("--bogus")});
    const QString error = parser.errorText();
    QCoreApplication::removeTranslator(&texts);

    for (const char *text : {"Использование:", "[параметры]", "Параметры:", "Аргументы:",
                             "Вывод справки по параметрам командной строки.", "Показать сведения о версии."})
        EXPECT_TRUE(help.contains(QString::fromUtf8(text))) << text << "\n" << qPrintable(help);
    EXPECT_FALSE(unknown);
    EXPECT_EQ(error, QStringLiteral("Неизвестный параметр «bogus»."));
}
