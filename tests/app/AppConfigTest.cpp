/*
 * Checks AppConfig, which turns an IniDocument into typed settings and back. load takes a document
 * and a date used for every missing or unreadable date key; save writes the fields into a document
 * and leaves keys it does not own as they are. The tests build documents from bytes or start
 * empty, load, save, and compare either the document's text or the fields read back. They also pin
 * the range each link number accepts, the problems list that reports a rejected value, the date
 * text helpers, and how a database address loses any password before it is kept.
 */
#include "app/AppConfig.h"
#include "base/IniDocument.h"

#include <gtest/gtest.h>

using zef::AppConfig;
using zef::IniDocument;
using zef::LinkType;

namespace {

// Every load below gets this date, so each date key that is missing or unreadable comes back as
// 15.03.2024, as the first-start and installation tests check.
const QDate kToday(2024, 3, 15);

// The default of <missing> makes an absent key fail visibly instead of matching an expected empty
// value such as the one for Path_vd5db.
QString Get(const IniDocument &ini, const char *section, const char *key)
{
    return ini.value(QString::fromLatin1(section), QString::fromLatin1(key), QStringLiteral("<missing>"));
}

TEST(AppConfig, FirstStartWritesEveryKeyWithItsDefault)
{
    // Loading an empty document is the first-start case: every field takes its default, and save
    // then writes each of them.
    AppConfig config;
    config.load(IniDocument(), kToday);
    IniDocument ini;
    config.save(ini);

    // Both Archive ranges default to the load date and are written in day.month.year form.
    const struct {
        const char *section;
        const char *key;
        const char *value;
    } expected[] = {
        {"Connected", "TypeConnected", "0"},
        {"Connected", "Type", "0"},              {"Connected", "BaudRate", "9600"},
        {"Connected", "IP", "192.168.0.1"},      {"Connected", "Port_IP", "10001"},
        {"Connected", "IP_Broker", "192.168.0.1"}, {"Connected", "Port_Broker", "10002"},
        {"Connected", "ID_Broker", "1"},         {"Connected", "BaudRate_Broker", "2"},
        {"Connected", "Device_Bluetooth", "-1"}, {"Connected", "PackTimer", "1000"},
        {"Connected", "PackPovt", "2"},          {"Connected", "AddrModbus", "0"},
        {"Connected", "PackWaitByte", "50"},     {"Connected", "Connected", "0"},
        {"Connected", "EnabledPort", "0"},       {"Connected", "Path_vd5db", ""},
        {"Archive", "StartDate", "15.03.2024"},  {"Archive", "EndDate", "15.03.2024"},
        {"Archive", "StartDate1", "15.03.2024"}, {"Archive", "EndDate1", "15.03.2024"},
        {"Skin", "Skin", "0"},
    };
    for (const auto &e : expected) {
        // The loop shares one assertion line, so the trace names the key that failed.
        SCOPED_TRACE(e.key);
        EXPECT_EQ(Get(ini, e.section, e.key), QString::fromUtf8(e.value));
    }
    // The serial port of a first start is one of this system's, never a Windows name.
    EXPECT_EQ(Get(ini, "Connected", "Port"), zef::DefaultSerialPort());
    // A window that was never placed leaves no placement keys.
    EXPECT_FALSE(ini.hasSection(zef::ini::kMainWindow));
}

TEST(AppConfig, RoundTripKeepsEveryValue)
{
    // Starts from Defaults and sets nearly every field to a value other than its default, so a
    // field that save skips or load ignores shows up as a mismatch.
    AppConfig config = AppConfig::Defaults(kToday);
    config.link.linkType = LinkType::Bluetooth;
    config.link.serialPort = QStringLiteral("/dev/ttyUSB0");
    config.link.bluetoothPortFlag = 1;
    config.link.baudRate = QStringLiteral("115200");
    config.link.tcpAddress = QStringLiteral("10.1.2.3");
    config.link.tcpPort = 4001;
    config.link.broker.Address = QStringLiteral("broker.example.org");
    config.link.broker.TcpPort = 20002;
    config.link.broker.PanelId = 123456;
    config.link.broker.SpeedIndex = 6;
    config.link.bluetoothDevice = 3;
    config.link.bluetoothAddress = QStringLiteral("00:11:22:33:44:55");
    config.link.bluetoothName = QStringLiteral("ЗЕФ-1 №17, стойка 2");  // kept, so the status names it after a restart
    config.link.packTimer = 5000;
    config.link.packPovt = 0;
    config.link.packWaitByte = 120;
    config.link.addrModbus = 247;
    config.link.configured = 1;
    config.link.keepOpen = true;
    // Backslashes, a comma and Cyrillic letters in one path check that such characters survive the
    // text round trip.
    config.link.exportPath = QStringLiteral("C:\\Выгрузка, 2024\\");
    config.startDate = QDate(2023, 1, 2);
    config.endDate = QDate(2023, 12, 31);
    config.startDate1 = QDate(2020, 2, 29);
    config.endDate1 = QDate(2024, 3, 1);
    config.skin = 2;
    // A negative x checks that placement coordinates come back as written rather than clamped.
    config.placement.geometry = QRect(-20, 30, 1280, 800);
    config.placement.maximized = true;

    IniDocument ini;
    config.save(ini);
    AppConfig back;
    // The document goes through toBytes and fromBytes, so the values must survive the file's
    // actual text and not only the in-memory document.
    back.load(IniDocument::fromBytes(ini.toBytes()), kToday);

    const zef::LinkSettings &a = config.link;
    const zef::LinkSettings &b = back.link;
    EXPECT_EQ(b.linkType, a.linkType);
    EXPECT_EQ(b.serialPort, a.serialPort);
    EXPECT_EQ(b.bluetoothPortFlag, a.bluetoothPortFlag);
    EXPECT_EQ(b.baudRate, a.baudRate);
    EXPECT_EQ(b.tcpAddress, a.tcpAddress);
    EXPECT_EQ(b.tcpPort, a.tcpPort);
    EXPECT_EQ(b.broker.Address, a.broker.Address);
    EXPECT_EQ(b.broker.TcpPort, a.broker.TcpPort);
    EXPECT_EQ(b.broker.PanelId, a.broker.PanelId);
    EXPECT_EQ(b.broker.SpeedIndex, a.broker.SpeedIndex);
    EXPECT_EQ(b.bluetoothDevice, a.bluetoothDevice);
    EXPECT_EQ(b.bluetoothAddress, a.bluetoothAddress);
    EXPECT_EQ(b.bluetoothName, a.bluetoothName);
    EXPECT_EQ(b.packTimer, a.packTimer);
    EXPECT_EQ(b.packPovt, a.packPovt);
    EXPECT_EQ(b.packWaitByte, a.packWaitByte);
    EXPECT_EQ(b.addrModbus, a.addrModbus);
    EXPECT_EQ(b.configured, a.configured);
    EXPECT_EQ(b.keepOpen, a.keepOpen);
    EXPECT_EQ(b.exportPath, a.exportPath);
    EXPECT_EQ(back.startDate, config.startDate);
    EXPECT_EQ(back.endDate, config.endDate);
    EXPECT_EQ(back.startDate1, config.startDate1);
    EXPECT_EQ(back.endDate1, config.endDate1);
    EXPECT_EQ(back.skin, config.skin);
    EXPECT_EQ(back.placement.geometry, config.placement.geometry);
    EXPECT_EQ(back.placement.maximized, config.placement.maximized);
}

TEST(AppConfig, IpStaysTheTcpAddressAfterABrokerRun)
{
    AppConfig config = AppConfig::Defaults(kToday);
    // With the broker as link type, save writes TypeConnected=2 and keeps the direct TCP address
    // and port in IP and Port_IP; the broker's address goes to IP_Broker only.
    config.link.linkType = LinkType::Broker;
    config.link.tcpAddress = QStringLiteral("10.0.0.5");
    config.link.tcpPort = 4001;
    config.link.broker.Address = QStringLiteral("77.88.99.1");
    config.link.broker.TcpPort = 10002;
    IniDocument ini;
    config.save(ini);
    EXPECT_EQ(Get(ini, "Connected", "TypeConnected"), QStringLiteral("2"));
    EXPECT_EQ(Get(ini, "Connected", "IP"), QStringLiteral("10.0.0.5"));
    EXPECT_EQ(Get(ini, "Connected", "Port_IP"), QStringLiteral("4001"));
    EXPECT_EQ(Get(ini, "Connected", "IP_Broker"), QStringLiteral("77.88.99.1"));
}

TEST(AppConfig, ReadsAFileOfAnExistingInstallation)
{
    // Written by the Windows program: Russian short dates, a path with backslashes and
    // spaces, keys in another case, sections and keys this program does not know.
    const QByteArray file = "[Connected]\r\n"
                            "TypeConnected=1\r\n"
                            "port=COM7\r\n"
                            "IP=192.168.10.20\r\n"
                            "Port_IP=4001\r\n"
                            "AddrModbus=300\r\n"
                            "EnabledPort=1\r\n"
                            "Path_vd5db=D:\\Data Files\\vd5\\\r\n"
                            "Custom=42\r\n"
                            "[Archive]\r\n"
                            "StartDate=01.02.2024\r\n"
                            "EndDate=2024-02-29\r\n"
                            "StartDate1=31.02.2024\r\n"
                            "EndDate1=\r\n"
                            "[FormMain]\r\n"
                            "Left=10\r\n";
    IniDocument ini = IniDocument::fromBytes(file);
    AppConfig config;
    config.load(ini, kToday);
    // TypeConnected=1 maps to Tcp, and the lowercase key port is still read as Port.
    EXPECT_EQ(config.link.linkType, LinkType::Tcp);
    EXPECT_EQ(config.link.serialPort, QStringLiteral("COM7"));
    EXPECT_EQ(config.link.tcpAddress, QStringLiteral("192.168.10.20"));
    EXPECT_EQ(config.link.tcpPort, 4001);
    // Not a slave address: the default, never its low byte (44 would reach another device).
    EXPECT_EQ(config.link.addrModbus, 0);
    // The rejected AddrModbus is the only reported problem; the unknown key Custom, the impossible
    // date 31.02.2024 and the empty EndDate1 add none.
    ASSERT_EQ(config.problems.size(), 1);
    EXPECT_TRUE(config.problems.first().contains(QStringLiteral("AddrModbus=300")));
    // EnabledPort=1 in the file is what sets keepOpen.
    EXPECT_TRUE(config.link.keepOpen);
    EXPECT_EQ(config.link.exportPath, QStringLiteral("D:\\Data Files\\vd5\\"));
    // PackTimer is absent from the file, so it keeps its default of 1000.
    EXPECT_EQ(config.link.packTimer, 1000);
    EXPECT_EQ(config.startDate, QDate(2024, 2, 1));
    // EndDate in year-month-day form is accepted as well as the dotted short form.
    EXPECT_EQ(config.endDate, QDate(2024, 2, 29));
    EXPECT_EQ(config.startDate1, kToday);  // not a date
    EXPECT_EQ(config.endDate1, kToday);

    // Saving into the same document that was loaded keeps the sections and keys the config does
    // not own, and rewrites EndDate in dotted form.
    config.save(ini);
    EXPECT_EQ(Get(ini, "Connected", "Custom"), QStringLiteral("42"));
    EXPECT_EQ(Get(ini, "FormMain", "Left"), QStringLiteral("10"));
    EXPECT_EQ(Get(ini, "Connected", "port"), QStringLiteral("COM7"));
    EXPECT_EQ(Get(ini, "Archive", "EndDate"), QStringLiteral("29.02.2024"));
    EXPECT_TRUE(ini.toBytes().contains("\r\nport=COM7\r\n"));  // written as first seen
}

TEST(AppConfig, OutOfRangeChoicesFallBackToDefaults)
{
    AppConfig config;
    // TypeConnected=7 and BaudRate_Broker=9 lie outside their choices, PackTimer is not a number,
    // and a zero Width makes the placement unusable; each takes its default.
    config.load(IniDocument::fromBytes("[Connected]\nTypeConnected=7\nBaudRate_Broker=9\nPackTimer=abc\n"
                                       "[MainWindow]\nLeft=10\nTop=10\nWidth=0\nHeight=600\n"),
                kToday);
    EXPECT_EQ(config.link.linkType, LinkType::Serial);
    EXPECT_EQ(config.link.broker.SpeedIndex, 2);
    EXPECT_EQ(config.link.packTimer, 1000);
    // The other three placement keys are valid, yet the one bad key leaves the whole geometry
    // invalid.
    EXPECT_FALSE(config.placement.geometry.isValid());
}

TEST(AppConfig, LinkNumbersOutsideTheirRangesTakeTheirDefaultsAndAreReported)
{
    // The ranges of the connection settings and zefctl; never wrapped or cut to fit.
    const struct {
        const char *line;
        // A pointer to member lets one loop check fields with different names.
        int zef::LinkSettings::*field;
        int expected;
    } cases[] = {
        {"PackPovt=1000000", &zef::LinkSettings::packPovt, 2},
        {"PackPovt=99", &zef::LinkSettings::packPovt, 99},
        {"PackPovt=-1", &zef::LinkSettings::packPovt, 2},
        {"PackTimer=0", &zef::LinkSettings::packTimer, 1000},
        {"PackTimer=999999", &zef::LinkSettings::packTimer, 999999},
        {"PackTimer=1000000", &zef::LinkSettings::packTimer, 1000},
        {"PackTimer=99999999999", &zef::LinkSettings::packTimer, 1000},  // more than 32 bits hold
        {"PackTimer=-99999999999", &zef::LinkSettings::packTimer, 1000},
        {"PackWaitByte=1000", &zef::LinkSettings::packWaitByte, 50},
        {"PackWaitByte=0", &zef::LinkSettings::packWaitByte, 0},
        {"Port_IP=75537", &zef::LinkSettings::tcpPort, 10001},  // 65536 + 10001
        {"Port_IP=0", &zef::LinkSettings::tcpPort, 10001},
        {"Port_IP=65535", &zef::LinkSettings::tcpPort, 65535},
        {"Type=2", &zef::LinkSettings::bluetoothPortFlag, 0},
    };
    for (const auto &c : cases) {
        AppConfig config;
        config.load(IniDocument::fromBytes(QByteArray("[Connected]\n") + c.line + "\n"), kToday);
        EXPECT_EQ(config.link.*c.field, c.expected) << c.line;
        // A case counts as in range when the line ends with the expected value: PackWaitByte=0
        // loads 0 and expects no problem, while PackPovt=-1 loads 2 and expects one problem that
        // quotes the line.
        const bool inRange = QByteArray(c.line).endsWith(QByteArray::number(c.expected));
        EXPECT_EQ(config.problems.size(), inRange ? 0 : 1) << c.line;
        if (!inRange) {
            EXPECT_TRUE(config.problems.value(0).contains(QString::fromLatin1(c.line))) << c.line;
            // Besides the line itself, the message must contain this fixed phrase, so every
            // out-of-range report carries the same wording.
            EXPECT_TRUE(config.problems.value(0).contains(QStringLiteral("вне допустимых значений")))
                << qPrintable(config.problems.value(0));
        }
    }
    // These are checked by value only: port 65536 is one past the range and takes 10002, port 1 is
    // accepted, a negative panel id takes 1, and the largest int is accepted.
    const struct {
        const char *line;
        int expected;
    } brokerCases[] = {{"Port_Broker=65536", 10002}, {"Port_Broker=1", 1}, {"ID_Broker=-5", 1}, {"ID_Broker=2147483647", 2147483647}};
    for (const auto &c : brokerCases) {
        AppConfig config;
        config.load(IniDocument::fromBytes(QByteArray("[Connected]\n") + c.line + "\n"), kToday);
        // Both fields sit in broker, where the member pointer type of the first table cannot reach
        // them, so the key's name picks the field.
        const int value = QByteArray(c.line).startsWith("Port") ? config.link.broker.TcpPort : config.link.broker.PanelId;
        EXPECT_EQ(value, c.expected) << c.line;
    }
    AppConfig config;
    // AddrModbus=256 is one past a byte and takes the default 0; EarlyAnswer=0 turns off a setting
    // that Defaults turns on.
    config.load(IniDocument::fromBytes("[Connected]\nAddrModbus=256\nEarlyAnswer=0\n"), kToday);
    EXPECT_EQ(config.link.addrModbus, 0);
    EXPECT_FALSE(config.link.earlyAnswer);
    EXPECT_TRUE(AppConfig::Defaults(kToday).link.earlyAnswer);
}

} // namespace

TEST(AppConfig, DateTextsAsTheDateFieldsAndZefIniWriteThem)
{
    const struct {
        const char *text;
        QDate date;
    } cases[] = {
        {"15.03.2024", QDate(2024, 3, 15)}, {" 1.3.2024 ", QDate(2024, 3, 1)}, {"2024-03-15", QDate(2024, 3, 15)},
        {"9.3.24", QDate(2024, 3, 9)},      {"31.12.99", QDate(2099, 12, 31)}, {"32.01.2024", QDate()},
        {"15.03", QDate()},                 {"", QDate()},
    };
    // Parsing accepts day.month.year with or without leading zeros and surrounding spaces,
    // year-month-day, and a two-digit year read as 20yy, so 99 becomes 2099; an impossible day, a
    // missing year or empty text give a null QDate.
    for (const auto &c : cases)
        EXPECT_EQ(zef::ParseDateText(QString::fromLatin1(c.text)), c.date) << c.text;
    // Writing pads day and month to two digits, so 9 March 2024 becomes 09.03.2024.
    EXPECT_EQ(zef::DateText(QDate(2024, 3, 9)), QStringLiteral("09.03.2024"));
}

TEST(AppConfig, DatabaseAddressIsKeptWithoutItsPassword)
{
    // Off by default: a first start writes no database key.
    {
        AppConfig config;
        config.load(IniDocument(), kToday);
        EXPECT_TRUE(config.pushDatabase.isEmpty());
        IniDocument ini;
        config.save(ini);
        EXPECT_FALSE(ini.hasSection(zef::ini::kDatabase));
    }
    // An address is kept; a password given with it is never written, nor taken from the file.
    const struct {
        const char *given;
        const char *kept;
    } cases[] = {
        {"postgresql://zef@db:5432/heat", "postgresql://zef@db:5432/heat"},
        {"postgresql://zef:secret@db:5432/heat", "postgresql://zef@db:5432/heat"},
        {"postgresql://zef@db/heat?password=secret", "postgresql://zef@db/heat"},
    };
    // Each case is checked both ways: save must strip the password from the field, and load must
    // strip it from a Url placed into the document directly.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.given);
        AppConfig config = AppConfig::Defaults(kToday);
        config.pushDatabase = QString::fromUtf8(c.given);
        IniDocument ini;
        config.save(ini);
        // The password may sit in the user part after a colon or in a password query parameter; in
        // both cases only the rest of the address is kept.
        EXPECT_EQ(Get(ini, "Database", "Url"), QString::fromUtf8(c.kept));
        IniDocument written;
        written.setValue(zef::ini::kDatabase, QStringLiteral("Url"), QString::fromUtf8(c.given));
        AppConfig loaded;
        loaded.load(written, kToday);
        EXPECT_EQ(loaded.pushDatabase, QString::fromUtf8(c.kept));
    }
    // Cleared, it stays cleared.
    IniDocument ini;
    ini.setValue(zef::ini::kDatabase, QStringLiteral("Url"), QStringLiteral("postgresql://zef@db/heat"));
    AppConfig config = AppConfig::Defaults(kToday);
    // Defaults has an empty pushDatabase, so saving over a document that already holds a Url
    // writes the key as empty text instead of keeping the old address.
    config.save(ini);
    EXPECT_EQ(Get(ini, "Database", "Url"), QString());
}
