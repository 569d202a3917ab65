// zefctl as a user runs it: the real executable against the simulated panel over TCP, the
// broker and a pseudo-terminal, with its exit codes.
#include "ZefCtlProcess.h"
#include "link/Frames.h"
#include "sim/PanelSimulator.h"
#include "sim/PtyListener.h"
#include "sim/TcpListener.h"
#include "support/SimRig.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <csignal>

using namespace zef;

namespace {

using zef::test::CliRun;
using zef::test::ZefCtl;

// Builds the panel the fixture simulates. Its firmware, modules and serial are what
// expectIdentified checks in zefctl's identity lines, so changing them means changing those
// expected lines too.
sim::Scenario TestPanel()
{
    sim::Scenario sc = sim::DefaultScenario(5);
    sc.firmware = 0x0113;
    sc.modules = 0x05;
    sc.serial = 21050017;
    // Only the two meters below are kept, in cells 0 and 3; expectIdentified counts exactly their
    // two lines, and the meters listing expects cell 1 empty.
    sc.meters.clear();
    sim::ScenarioMeter heat;
    heat.cell = 0;
    heat.serial = 0x12345;
    heat.model = 1;
    heat.modification = 2;
    heat.system = 1;
    // The second meter starts as a copy of the first, so every field not set below is the same for
    // both; answers = false is what makes its last identity column read нет where the first reads
    // есть.
    sim::ScenarioMeter flow = heat;
    flow.cell = 3;
    flow.serial = 0xABCDE;
    flow.model = 2;
    flow.modification = 1;
    flow.system = 2;
    flow.answers = false;
    sc.meters << heat << flow;
    return sc;
}

class ZefCtlTest : public ::testing::Test {
protected:
    QTemporaryDir home;
    sim::PanelSimulator simulator{TestPanel(), 5};

    // A short timeout and byte wait keep the runs quick, and --quiet keeps stdout to the result
    // lines that the tests split and compare.
    QStringList common() const
    {
        return {QStringLiteral("--home"), home.path(), QStringLiteral("--quiet"), QStringLiteral("--timeout"),
                QStringLiteral("500"), QStringLiteral("--wait-byte"), QStringLiteral("20")};
    }

    // An identify run must print exactly seven lines: panel, serial, firmware and modules, then an
    // unchecked fifth line, then one line per meter in cell order.
    void expectIdentified(const CliRun &run)
    {
        EXPECT_EQ(run.exitCode, 0) << qPrintable(run.err);
        const QStringList lines = run.out.split(u'\n', Qt::SkipEmptyParts);
        ASSERT_EQ(lines.size(), 7) << qPrintable(run.out);
        EXPECT_EQ(lines.at(0), QStringLiteral("Панель: ЗЕФ-1-WF/LR"));
        EXPECT_EQ(lines.at(1), QStringLiteral("Серийный номер: 21050017"));
        EXPECT_EQ(lines.at(2), QStringLiteral("Версия ПО: 01.13"));
        EXPECT_EQ(lines.at(3), QStringLiteral("Модули: Wi-Fi, LoRa"));
        EXPECT_EQ(lines.at(5), QStringLiteral("0\t12345\tRO-5-3\tОТП\tесть"));
        EXPECT_EQ(lines.at(6), QStringLiteral("3\tABCDE\tDE-5-Б1\tГВС\tнет"));
    }
};

} // namespace

TEST_F(ZefCtlTest, IdentifyOverTcp)
{
    // The listener stays open while tcp lives; ZefCtlLinkArgs turns it into the link options for
    // the process.
    const auto tcp = test::Listen(simulator, test::SimWay::Tcp);
    expectIdentified(ZefCtl(common() + test::ZefCtlLinkArgs(*tcp) + QStringList{"identify"}));
    // The meters were entered in the home folder's store.
    EXPECT_GT(QFileInfo(home.filePath(QStringLiteral("data/vd5.d"))).size(), 143);
}

TEST_F(ZefCtlTest, IdentifyOverTheBroker)
{
    // The broker id given to the simulator and the one passed to ZefCtlLinkArgs must match for the
    // panel to be reached.
    simulator.setBrokerId(9);
    const auto broker = test::Listen(simulator, test::SimWay::Broker);
    expectIdentified(ZefCtl(common() + test::ZefCtlLinkArgs(*broker, 9) + QStringList{"identify"}));
}

TEST_F(ZefCtlTest, IdentifyOverASerialPort)
{
    sim::PtyListener pty(&simulator);
    // The pseudo-terminal is made inside the temporary home; zefctl is given linkPath(), not the
    // path passed to open.
    ASSERT_TRUE(pty.open(home.filePath(QStringLiteral("ttyZEF")))) << qPrintable(pty.errorString());
    expectIdentified(
        ZefCtl(common() + QStringList{"--link", "serial", "--port", pty.linkPath(), "--baud", "9600", "identify"}));
}

TEST_F(ZefCtlTest, MeterListAndCellEdit)
{
    const auto tcp = test::Listen(simulator, test::SimWay::Tcp);
    const QStringList link = common()
        + test::ZefCtlLinkArgs(*tcp);

    CliRun run = ZefCtl(link + QStringList{"meters"});
    ASSERT_EQ(run.exitCode, 0) << qPrintable(run.err);
    QStringList lines = run.out.split(u'\n', Qt::SkipEmptyParts);
    // Fifteen lines: the header and one line per cell, 0 to 13; set-cell 14 is a usage error in
    // ExitCodes.
    ASSERT_EQ(lines.size(), 15);
    EXPECT_EQ(lines.at(0), QStringLiteral("№ ячейки\tНомер прибора\tМодель\tСистема\tЧас\tСут\tМес\tГод\tОшибок"));
    EXPECT_TRUE(lines.at(1).startsWith(QStringLiteral("0\t12345\tRO-5-3\tОТП\t"))) << qPrintable(lines.at(1));
    // An empty cell still prints all nine columns, eight tabs with nothing between them.
    EXPECT_EQ(lines.at(2), QStringLiteral("1\t\t\t\t\t\t\t\t"));

    // A new meter in cell 5, then only its system changed, then nothing changed.
    EXPECT_EQ(ZefCtl(link + QStringList{"set-cell", "5", "beef01", "3"}).exitCode, 0);
    // The serial was given in lower case first; each set-cell, including the one that changes
    // nothing, must still exit 0.
    EXPECT_EQ(ZefCtl(link + QStringList{"set-cell", "5", "BEEF01", "4"}).exitCode, 0);
    EXPECT_EQ(ZefCtl(link + QStringList{"set-cell", "5", "BEEF01", "4"}).exitCode, 0);
    run = ZefCtl(link + QStringList{"meters"});
    lines = run.out.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 15);
    EXPECT_EQ(lines.at(6), QStringLiteral("5\tBEEF01\tNULL\tОТП и ХВ\t0\t0\t0\t0\t0"));
}

TEST_F(ZefCtlTest, ExitCodes)
{
    // Nobody answers: 1 with the failure text.
    CliRun run = ZefCtl(common() + QStringList{"--link", "tcp", "--host", "127.0.0.1", "--tcp-port", "1", "identify"});
    // Port 1 on the local host has no listener, so the read fails with exit code 1.
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains(QStringLiteral("Ошибка чтения"))) << qPrintable(run.err);

    // Bad usage: 2 with a usage line.
    const QList<QStringList> bad = {
        {},
        {"frobnicate"},
        {"identify", "extra"},
        {"--link", "pigeon", "identify"},
        {"--tcp-port", "70000", "identify"},
        {"set-cell", "14", "1234", "1"},
        {"set-cell", "1", "123456789", "1"},
        {"set-cell", "1", "12G4", "1"},
        {"set-cell", "1", "1234", "9"},
    };
    // Only --home is given, so each list fails on its own arguments: a missing command, an unknown
    // one, an extra argument, an unknown link, port 70000, cell 14, nine hex digits, a non-hex
    // digit, and system 9.
    for (const QStringList &args : bad) {
        run = ZefCtl(QStringList{"--home", home.path()} + args);
        EXPECT_EQ(run.exitCode, 2) << qPrintable(args.join(u' '));
        EXPECT_TRUE(run.err.contains(QStringLiteral("Использование: zefctl"))) << qPrintable(args.join(u' '));
    }

    // --version needs no home folder and no link.
    run = ZefCtl({"--version"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.out.contains(QStringLiteral("1.14")));
}

TEST_F(ZefCtlTest, CtrlCEndsAnOperationAtOnce)
{
    // A panel that never answers and three tries of three seconds: without a cancel the
    // identity read alone waits nine seconds.
    simulator.setFunctionMuted(FnRead, true);
    const auto tcp = test::Listen(simulator, test::SimWay::Tcp);
    QProcess process;
    process.setProgram(QStringLiteral(ZEF_BINARY_DIR "/src/cli/zefctl"));
    process.setArguments(QStringList{"--home", home.path(), "--timeout", "3000", "--tries", "3"}
                         + test::ZefCtlLinkArgs(*tcp) + QStringList{"identify"});
    QString err;
    // Standard error is gathered as it arrives, because the test waits for the progress line
    // before sending the signal.
    QObject::connect(&process, &QProcess::readyReadStandardError,
                     [&] { err += QString::fromUtf8(process.readAllStandardError()); });
    process.start();
    // Once the connect has begun: the signal is taken in by the identity read's wait.
    ASSERT_TRUE(QTest::qWaitFor([&] { return err.contains(QStringLiteral("Чтение данных с прибора...")); }, 20000))
        << qPrintable(err);
    QElapsedTimer clock;
    clock.start();
    ::kill(pid_t(process.processId()), SIGINT);
    ASSERT_TRUE(QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 20000));
    // Under 2.5 seconds, less than one 3-second try, so the read was cut short rather than timed
    // out.
    EXPECT_LT(clock.elapsed(), 2500);
    // A normal exit with code 1 shows that zefctl handled the signal instead of being killed by
    // it.
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 1);
    // Output written after the last readyRead is collected once the process has ended.
    err += QString::fromUtf8(process.readAllStandardError());
    EXPECT_TRUE(err.contains(QStringLiteral("Отмена чтения"))) << qPrintable(err);
}

TEST_F(ZefCtlTest, LinkOptionsAndZefIniKeepTheLinksRanges)
{
    // The same ranges as the connection settings: values outside are usage errors.
    const struct {
        const char *option;
        const char *value;
        const char *message;
    } bad[] = {
        {"--timeout", "0", "--timeout: нужно число от 1 до 999999"},
        {"--tries", "100", "--tries: нужно число от 0 до 99"},
        {"--wait-byte", "1000", "--wait-byte: нужно число от 0 до 999"},
        {"--modbus-addr", "256", "--modbus-addr: нужно число от 0 до 255"},
        {"--tcp-port", "65536", "--tcp-port: нужно число от 1 до 65535"},
        {"--broker-port", "0", "--broker-port: нужно число от 1 до 65535"},
        {"--panel-id", "-1", "--panel-id: нужно число от 0 до 2147483647"},
        {"--broker-speed", "7", "--broker-speed: нужно число от 0 до 6"},
    };
    // Each value lies one step outside its range; the run has no link options and must fail with
    // exit code 2 and the exact range message.
    for (const auto &c : bad) {
        const CliRun run = ZefCtl({"--home", home.path(), c.option, c.value, "read", "3", "0", "2"});
        EXPECT_EQ(run.exitCode, 2) << c.option;
        EXPECT_TRUE(run.err.contains(QString::fromUtf8(c.message))) << qPrintable(run.err);
    }

    // zef.ini's values outside their ranges are reported once and not used: the port is not
    // wrapped into another one, and a million tries do not keep a silent panel busy for days.
    const auto tcp = test::Listen(simulator, test::SimWay::Tcp);
    {
        QFile ini(home.filePath(QStringLiteral("zef.ini")));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        // Port_IP is 65536 plus the simulator's real port, so a port cut to 16 bits would land
        // exactly on the listener; requestCount() == 0 shows it did not.
        ini.write(QStringLiteral("[Connected]\r\nTypeConnected=1\r\nIP=127.0.0.1\r\nPort_IP=%1\r\nPackPovt=1000000\r\n"
                                 "PackTimer=300\r\n")
                      .arg(65536 + tcp->port())
                      .toUtf8());
    }
    // The run is given 30 seconds; if PackPovt were used, a million tries would not end in that
    // time.
    const CliRun run = ZefCtl({"--home", home.path(), "read", "3", "0", "2"}, 30000);
    // Either exit code is accepted: what matters is that the run ended in time.
    EXPECT_TRUE(run.exitCode == 0 || run.exitCode == 1) << qPrintable(run.err);  // it ended, and soon
    // Each value outside its range is reported exactly once.
    EXPECT_EQ(run.err.count(QStringLiteral("Port_IP=%1").arg(65536 + tcp->port())), 1) << qPrintable(run.err);
    EXPECT_EQ(run.err.count(QStringLiteral("PackPovt=1000000")), 1) << qPrintable(run.err);
    EXPECT_EQ(simulator.requestCount(), 0u);  // the wrapped port was never reached

    // Within their ranges, at their ends, the options are taken; --silence-only too.
    const CliRun edges = ZefCtl(QStringList{"--home", home.path()} + test::ZefCtlLinkArgs(*tcp)
                                + QStringList{"--timeout", "1", "--tries", "0", "--wait-byte", "999", "--modbus-addr",
                                              "255", "--silence-only", "read", "3", "0", "2"});
    // With --tries 0 no request is sent at all, so the read fails with exit code 1 even though
    // every option was accepted.
    EXPECT_EQ(edges.exitCode, 1) << qPrintable(edges.err);  // no try at all: the read fails
}

TEST_F(ZefCtlTest, RawShowsWhatArrivedEvenWhenItIsNotTheAnswer)
{
    const auto tcp = test::Listen(simulator, test::SimWay::Tcp);
    // One try only, so a damaged answer is printed at once instead of being retried.
    const QStringList link = common() + test::ZefCtlLinkArgs(*tcp) + QStringList{"--tries", "1"};
    const QByteArray frame = PanelReadRequest(0, FnReadInfo, 0, 4);
    const QString hex = QString::fromLatin1(frame.toHex());
    QByteArray answer;
    // The simulator answers the same frame directly, which gives the bytes raw is expected to
    // print.
    ASSERT_TRUE(simulator.handleFrame(frame, answer));

    const CliRun good = ZefCtl(link + QStringList{"raw", hex});
    EXPECT_EQ(good.exitCode, 0) << qPrintable(good.err);
    // raw prints the answer as upper-case hex with a space between bytes.
    EXPECT_EQ(good.out.trimmed(), QString::fromLatin1(answer.toHex(' ').toUpper()));

    // Every answer damaged: the bytes are printed, and the run fails saying they are no answer.
    sim::Faults flip;
    // flipEvery = 1 damages every answer the simulator sends.
    flip.flipEvery = 1;
    simulator.setFaults(flip);
    const CliRun damaged = ZefCtl(link + QStringList{"raw", hex});
    EXPECT_EQ(damaged.exitCode, 1);
    // The damaged output is as long as the good one, so the damage changed bytes, not how many
    // arrived.
    EXPECT_EQ(damaged.out.trimmed().size(), good.out.trimmed().size()) << qPrintable(damaged.out);
    EXPECT_NE(damaged.out.trimmed(), good.out.trimmed());
    EXPECT_TRUE(damaged.err.contains(QStringLiteral("не являются ответом"))) << qPrintable(damaged.err);
}
