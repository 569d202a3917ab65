// zefctl's settings commands as a user runs them: the real executable against the simulated
// panel over TCP and the broker.
#include "ZefCtlProcess.h"
#include "base/IniDocument.h"
#include "link/Bytes.h"
#include "link/Frames.h"
#include "sim/PanelSimulator.h"
#include "sim/TcpListener.h"
#include "support/SimRig.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace zef;
using zef::test::CliRun;
using zef::test::ZefCtl;

namespace {

// The values below are read back by the tests: firmware 0x0113 prints as 01.13, loraSignal as
// lora_rssi -87, and the module text up to its space as lora_model RAK3172.
sim::Scenario TestPanel()
{
    sim::Scenario sc = sim::DefaultScenario(5);
    sc.firmware = 0x0113;
    sc.modules = 0x05;
    sc.serial = 21050017;
    // Its top two bits give 1 (0x50 >> 6); restart-lora must change that to 2.
    sc.status = 0x50;
    sc.loraSignal = -87;
    sc.loraModule = "RAK3172 v1.0.4";
    sc.settings.wifiName = "ZEF1";
    // A 9-character key, so the masked form is 9 stars; the tests check that it never appears in
    // output or logs unless --show-secrets is given.
    sc.settings.wifiKey = "SIM-KEY-5";
    sc.meters.clear();
    return sc;
}

// name=value lines as a map.
QMap<QString, QString> Values(const QString &out)
{
    QMap<QString, QString> values;
    for (const QString &line : out.split(u'\n', Qt::SkipEmptyParts)) {
        // eq > 0 skips lines without '=' and lines that begin with one; only the first '=' splits,
        // so a value that contains '=' is kept whole, and a repeated name keeps its last value.
        const qsizetype eq = line.indexOf(u'=');
        if (eq > 0)
            values.insert(line.left(eq), line.mid(eq + 1));
    }
    return values;
}

class SettingsCommandsTest : public ::testing::Test {
protected:
    QTemporaryDir home;
    test::SimRig rig{TestPanel(), 5, {.way = test::SimWay::Tcp}};
    sim::PanelSimulator &simulator = *rig.simulator;

    // The home folder and timing, then the link (the link type is the ninth word).
    QStringList options() const
    {
        return {QStringLiteral("--home"),    home.path(),
                QStringLiteral("--quiet"),   QStringLiteral("--timeout"),
                QStringLiteral("500"),       QStringLiteral("--wait-byte"),
                QStringLiteral("20")};
    }
    QStringList overTcp() const { return options() + rig.zefctlArgs(); }
    // The simulator's raw settings bytes, the reference against which printed and written values
    // are checked.
    QByteArray block() const { return simulator.memory().settingsBlock(); }
    // The bytes at that offset as uppercase hex without spaces; key(131, 8), for example, gives
    // the 16 digits printed as dev_eui.
    QString key(int offset, int size) const { return QString::fromLatin1(block().mid(offset, size).toHex()).toUpper(); }
};

} // namespace

TEST_F(SettingsCommandsTest, SettingsPrintsEveryValueAndHidesKeys)
{
    const CliRun run = ZefCtl(overTcp() << QStringLiteral("settings"));
    ASSERT_EQ(run.exitCode, 0) << qPrintable(run.err);
    const auto v = Values(run.out);
    EXPECT_EQ(v.value(QStringLiteral("serial")), QStringLiteral("21050017"));
    EXPECT_EQ(v.value(QStringLiteral("device_type")), QStringLiteral("ЗЕФ-1-WF/LR"));
    EXPECT_EQ(v.value(QStringLiteral("firmware")), QStringLiteral("01.13"));
    EXPECT_EQ(v.value(QStringLiteral("flash")), QStringLiteral("В НОРМЕ"));
    EXPECT_EQ(v.value(QStringLiteral("network_lorawan")), QStringLiteral("подключен"));
    EXPECT_EQ(v.value(QStringLiteral("rs485_speed_1")), QStringLiteral("9600"));
    EXPECT_EQ(v.value(QStringLiteral("wifi_name")), QStringLiteral("ZEF1"));
    EXPECT_EQ(v.value(QStringLiteral("wifi_security")), QStringLiteral("WPA2"));
    EXPECT_EQ(v.value(QStringLiteral("lora_tx_rate")), QStringLiteral("DR5 SF7"));
    EXPECT_EQ(v.value(QStringLiteral("dev_eui")), key(131, 8));
    EXPECT_EQ(v.value(QStringLiteral("lora_rssi")), QStringLiteral("-87"));
    EXPECT_EQ(v.value(QStringLiteral("lora_model")), QStringLiteral("RAK3172"));
    // The full set of names printed is 38.
    EXPECT_EQ(v.size(), 38);
    // The keys are stars unless asked for.
    EXPECT_EQ(v.value(QStringLiteral("wifi_key")), QStringLiteral("*********"));
    // A 16-byte key shows as 32 stars, one per hex digit.
    EXPECT_EQ(v.value(QStringLiteral("app_key")), QString(32, u'*'));
    EXPECT_FALSE(run.out.contains(QStringLiteral("SIM-KEY")));
    // The 16-byte keys at 151, 167 and 183 must not appear in hex anywhere in the output.
    for (int offset : {151, 167, 183})
        EXPECT_FALSE(run.out.contains(key(offset, 16)));

    const auto shown = Values(ZefCtl(overTcp() << QStringLiteral("settings") << QStringLiteral("--show-secrets")).out);
    EXPECT_EQ(shown.value(QStringLiteral("wifi_key")), QStringLiteral("SIM-KEY-5"));
    EXPECT_EQ(shown.value(QStringLiteral("nwk_skey")), key(183, 16));
}

TEST_F(SettingsCommandsTest, TheExchangeLogHidesKeys)
{
    QStringList args = overTcp();
    // --quiet is removed so that the --log exchange reaches stderr.
    args.removeAll(QStringLiteral("--quiet"));
    const CliRun run = ZefCtl(args << QStringLiteral("--log") << QStringLiteral("set-settings")
                                   << QStringLiteral("read_period=61"));
    ASSERT_EQ(run.exitCode, 0) << qPrintable(run.err);
    // Masked key bytes appear in the log as stars in place of hex pairs.
    EXPECT_TRUE(run.err.contains(QStringLiteral("** ** **")));
    // Space-separated uppercase hex, matching how the log prints bytes, so the check would catch a
    // key that leaked into it.
    const QString wifiKeyHex = QString::fromLatin1(QByteArray("SIM-KEY-5").toHex(' ').toUpper());
    EXPECT_FALSE(run.err.contains(wifiKeyHex));
    for (int offset : {151, 167, 183})
        EXPECT_FALSE(run.err.contains(QString::fromLatin1(block().mid(offset, 16).toHex(' ').toUpper())));
}

TEST_F(SettingsCommandsTest, SetSettingsWritesReadsBackAndComparesOverTcpAndBroker)
{
    // Over TCP: two settings, read back equal.
    const CliRun run = ZefCtl(overTcp() << QStringLiteral("set-settings") << QStringLiteral("tcp_port=10005")
                                        << QStringLiteral("lora_activation=ABP"));
    ASSERT_EQ(run.exitCode, 0) << qPrintable(run.err);
    // Each setting written is echoed as name=value in the order given.
    EXPECT_EQ(run.out, QStringLiteral("tcp_port=10005\nlora_activation=ABP\n"));
    // tcp_port lands as a 16-bit value at offset 20, and ABP sets bit 0x02 of byte 130.
    EXPECT_EQ(U16At(block(), 20), 10005);
    EXPECT_EQ(U8At(block(), 130) & 0x02, 0x02);

    // Over the broker, and the next read shows what was written.
    simulator.setBrokerId(9);
    const auto broker = test::Listen(simulator, test::SimWay::Broker);
    const QStringList overBroker = options() + test::ZefCtlLinkArgs(*broker, 9);
    // overBroker is const, so a copy is made before arguments are appended.
    const CliRun viaBroker = ZefCtl(QStringList(overBroker) << QStringLiteral("set-settings")
                                                            << QStringLiteral("wifi_name=Котельная")
                                                            << QStringLiteral("rs485_speed_2=115200"));
    ASSERT_EQ(viaBroker.exitCode, 0) << qPrintable(viaBroker.err);
    const auto v = Values(ZefCtl(QStringList(overBroker) << QStringLiteral("settings")).out);
    EXPECT_EQ(v.value(QStringLiteral("wifi_name")), QStringLiteral("Котельная"));
    EXPECT_EQ(v.value(QStringLiteral("rs485_speed_2")), QStringLiteral("115200"));
    // The port written over TCP is read back over the broker, because both links reach the same
    // simulator memory.
    EXPECT_EQ(v.value(QStringLiteral("tcp_port")), QStringLiteral("10005"));

    // Values the panel already holds: nothing to write.
    QSignalSpy written(&simulator, &sim::PanelSimulator::memoryWritten);
    EXPECT_EQ(ZefCtl(overTcp() << QStringLiteral("set-settings") << QStringLiteral("tcp_port=10005")).exitCode, 0);
    EXPECT_TRUE(written.isEmpty());
}

TEST_F(SettingsCommandsTest, BadValuesAreRefusedBeforeAnythingIsSent)
{
    const struct {
        const char *arg;
        const char *message;
    } cases[] = {
        {"modbus_address=300", "«Адрес в Modbus»"},
        {"ip_address=192.168.0", "«IP адрес»"},
        {"tcp_port=65536", "«Порт»"},
        {"wifi_security=WPA3", "«Режим защиты»"},
        {"wifi_name=123456789012345678901234567890123", "«Название сети»"},
        {"serial=5", "serial: только для чтения"},
        {"firmware=02.00", "firmware: только для чтения"},
        {"lora_rssi=-80", "lora_rssi: только для чтения"},
        {"nonsense", "нет настройки с таким именем"},
        {"no_such_name=1", "нет настройки с таким именем"},
    };
    for (const auto &c : cases) {
        const quint64 before = simulator.requestCount();
        // Each run pairs a valid read_period=30 with one bad argument; the whole command must exit
        // 2 with no request reaching the panel, not even a read.
        const CliRun run = ZefCtl(overTcp() << QStringLiteral("set-settings") << QStringLiteral("read_period=30")
                                            << QString::fromUtf8(c.arg));
        EXPECT_EQ(run.exitCode, 2) << c.arg;
        EXPECT_TRUE(run.err.contains(QString::fromUtf8(c.message))) << qPrintable(run.err);
        EXPECT_EQ(simulator.requestCount(), before) << c.arg;
    }
    // Byte 125 still holds 60 after ten runs that each carried read_period=30, so that value never
    // reached the panel.
    EXPECT_EQ(U8At(block(), 125), 60);
}

TEST_F(SettingsCommandsTest, ANewModbusAddressIsFollowedAndSaved)
{
    ASSERT_EQ(ZefCtl(overTcp() << QStringLiteral("set-settings") << QStringLiteral("modbus_address=12")).exitCode, 0);
    EXPECT_EQ(simulator.memory().slaveAddress(), 12);
    IniDocument ini;
    ASSERT_TRUE(ini.load(home.filePath(QStringLiteral("zef.ini"))));
    // The new address is saved under Connected in zef.ini, which lets the next run reach the panel
    // at its new address.
    EXPECT_EQ(ini.intValue(QStringLiteral("Connected"), QStringLiteral("AddrModbus"), -1), 12);
    EXPECT_FALSE(ini.contains(QStringLiteral("Connected"), QStringLiteral("Port_IP")))
        << "the link options of the command line are not saved";
    // The next run finds the panel at its new address.
    EXPECT_EQ(ZefCtl(overTcp() << QStringLiteral("settings")).exitCode, 0);
}

TEST_F(SettingsCommandsTest, RebootAndThePanelIsReachedAgainAfterItsSilence)
{
    // After a reboot the simulator stays silent for 1500 ms, so the first refresh-network tries
    // can fail and the loop retries them.
    simulator.setRebootSilenceMs(1500);
    simulator.setBrokerId(9);
    const auto broker = test::Listen(simulator, test::SimWay::Broker);
    const QStringList overBroker = options() + test::ZefCtlLinkArgs(*broker, 9);
    int reboots = 0;
    for (const QStringList &link : {overTcp(), overBroker}) {
        // Index 8 is the word after the seven of options() plus one, which labels failures as the
        // TCP pass or the broker pass.
        SCOPED_TRACE(link.at(8).toStdString());
        const CliRun reboot = ZefCtl(QStringList(link) << QStringLiteral("panel-command") << QStringLiteral("reboot"));
        ASSERT_EQ(reboot.exitCode, 0) << qPrintable(reboot.err);
        // Each link's reboot raises the count by exactly one.
        EXPECT_EQ(simulator.memory().rebootCount(), ++reboots);

        QDeadlineTimer deadline(60000);
        CliRun again;
        // Retries for up to 60 s until the panel answers again; refresh-network then prints
        // network_lorawan.
        do {
            again = ZefCtl(QStringList(link) << QStringLiteral("panel-command") << QStringLiteral("refresh-network"));
        } while (again.exitCode != 0 && !deadline.hasExpired());
        ASSERT_EQ(again.exitCode, 0) << qPrintable(again.err);
        EXPECT_EQ(Values(again.out).value(QStringLiteral("network_lorawan")), QStringLiteral("подключен"));
        // The count is unchanged by the retries, so the reboot was not sent again.
        EXPECT_EQ(simulator.memory().rebootCount(), reboots) << "the reboot was sent once";
    }
}

TEST_F(SettingsCommandsTest, ServiceCommandsAndTheirExitCodes)
{
    EXPECT_EQ(ZefCtl(overTcp() << QStringLiteral("panel-command") << QStringLiteral("clear-bluetooth")).exitCode, 0);
    EXPECT_EQ(ZefCtl(overTcp() << QStringLiteral("panel-command") << QStringLiteral("restart-lora")).exitCode, 0);
    // From 1 in the top two bits of 0x50, restart-lora leaves 2.
    EXPECT_EQ(simulator.memory().status() >> 6, 2);
    // An unknown command name exits 2.
    EXPECT_EQ(ZefCtl(overTcp() << QStringLiteral("panel-command") << QStringLiteral("dance")).exitCode, 2);
    // With write requests unanswered, both clear-bluetooth and reboot fail with exit 1.
    simulator.setFunctionMuted(FnWrite, true);
    EXPECT_EQ(ZefCtl(overTcp() << QStringLiteral("panel-command") << QStringLiteral("clear-bluetooth")).exitCode, 1);
    EXPECT_EQ(ZefCtl(overTcp() << QStringLiteral("panel-command") << QStringLiteral("reboot")).exitCode, 1);
}

TEST_F(SettingsCommandsTest, LoraIdsPrintsTheCopiedText)
{
    const QString devEui = key(131, 8).toLower();
    const CliRun hidden = ZefCtl(overTcp() << QStringLiteral("lora-ids"));
    ASSERT_EQ(hidden.exitCode, 0) << qPrintable(hidden.err);
    // Lines are CRLF-separated and hex is lowercase; appkey stays as 32 stars without
    // --show-secrets.
    EXPECT_TRUE(hidden.out.startsWith(QStringLiteral("deveui: ") + devEui + QStringLiteral("\r\nappeui: ")));
    EXPECT_TRUE(hidden.out.contains(QStringLiteral("\r\nappkey: ") + QString(32, u'*') + QStringLiteral("\r\n")));

    const CliRun shown = ZefCtl(overTcp() << QStringLiteral("lora-ids") << QStringLiteral("--show-secrets"));
    // Order and offsets: deveui 131 (8 bytes), appeui 143 (8), appkey 151 (16), devaddr 139 (4),
    // appskey 167 (16), nwkskey 183 (16). The last line ends with a plain newline, not CRLF.
    const QString expected = QStringLiteral("deveui: ") + devEui + QStringLiteral("\r\nappeui: ") + key(143, 8).toLower()
        + QStringLiteral("\r\nappkey: ") + key(151, 16).toLower() + QStringLiteral("\r\ndevaddr: ")
        + key(139, 4).toLower() + QStringLiteral("\r\nappskey: ") + key(167, 16).toLower()
        + QStringLiteral("\r\nnwkskey: ") + key(183, 16).toLower() + u'\n';
    EXPECT_EQ(shown.out, expected);
}
