/*
 * Starts the built simulator program as a child process and checks it from outside: the lines it
 * prints on stdout when it starts listening, answers over its TCP and broker ports, the pty
 * symlink it makes and removes, its exit codes for bad usage and a busy port, and archive growth
 * on each tick. ReadLines drives a child that keeps running, and RunToEnd drives one until it
 * exits. Ports are never fixed; they are read back from the printed lines.
 */
#include "SimTestUtil.h"

#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace zef;
using namespace zef::sim::test;

namespace {

const QString kProgram = QStringLiteral(ZEF_PANEL_SIM);

// Reads stdout lines until `count` lines came or the time is over.
QStringList ReadLines(QProcess &process, int count, int timeoutMs = 5000)
{
    QStringList lines;
    QElapsedTimer clock;
    clock.start();
    while (lines.size() < count && clock.elapsed() < timeoutMs) {
        // Each round waits at most 100 ms so the overall timeout is checked often. If no data came
        // and the process has exited, the loop ends at once instead of spinning until the timeout.
        if (!process.canReadLine() && !process.waitForReadyRead(100)) {
            if (process.state() == QProcess::NotRunning)
                break;
            continue;
        }
        // Every complete line already buffered is taken, so the result can hold more than `count`
        // lines. A partial line stays in the process buffer for the next round.
        while (process.canReadLine())
            lines.append(QString::fromUtf8(process.readLine()).trimmed());
    }
    return lines;
}

struct Outcome {
    int exitCode = -1;
    QString out, err;
};

Outcome RunToEnd(const QStringList &args)
{
    QProcess process;
    process.start(kProgram, args);
    // A timeout only records a failure. The outcome is still built from whatever the process wrote
    // so far.
    EXPECT_TRUE(process.waitForFinished(10000));
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

} // namespace

TEST(Program, ListensEverywhereAndStopsOnSigterm)
{
    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("tty"));
    QProcess process;
    // Port 0 lets the system pick free ports, so runs do not collide. The chosen ports are parsed
    // from the printed lines below.
    process.start(kProgram, {QStringLiteral("--tcp"), QStringLiteral("127.0.0.1:0"), QStringLiteral("--broker"),
                             QStringLiteral("127.0.0.1:0"), QStringLiteral("--pty"), link, QStringLiteral("--scenario"),
                             ScenarioPath("gen1.json"), QStringLiteral("--seed"), QStringLiteral("5")});
    ASSERT_TRUE(process.waitForStarted());
    // The three lines must come in the order tcp, broker, pty. If fewer come, the standard error
    // text is shown.
    const QStringList lines = ReadLines(process, 3);
    ASSERT_EQ(lines.size(), 3) << process.readAllStandardError().toStdString();

    const QRegularExpression tcpLine(QStringLiteral("^listening tcp 127\\.0\\.0\\.1:(\\d+)$"));
    const QRegularExpression brokerLine(QStringLiteral("^listening broker 127\\.0\\.0\\.1:(\\d+)$"));
    const auto tcp = tcpLine.match(lines[0]);
    const auto broker = brokerLine.match(lines[1]);
    ASSERT_TRUE(tcp.hasMatch()) << lines[0].toStdString();
    ASSERT_TRUE(broker.hasMatch()) << lines[1].toStdString();
    // The pty line names the requested link and the pseudo terminal it points to.
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("listening pty ") + link + QStringLiteral(" -> /dev/pts/")))
        << lines[2].toStdString();
    EXPECT_TRUE(QFileInfo(link).isSymLink());

    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, quint16(tcp.captured(1).toUInt()));
    ASSERT_TRUE(client.waitForConnected(2000));
    // Asks panel 0 for 130 from address 0. The full answer is 136 bytes, 6 more than asked, and
    // offset 4 holds the serial number that gen1.json gives the panel.
    client.write(PanelReadRequest(0, FnRead, 0, 130));
    QByteArray answer;
    // Data may arrive in several pieces, so reading repeats until the full size is in or a 2 s
    // wait ends empty.
    while (answer.size() < 136 && client.waitForReadyRead(2000))
        answer += client.readAll();
    ASSERT_EQ(answer.size(), 136);
    EXPECT_EQ(U32At(answer, 4), 21050017u);

    QTcpSocket brokerClient;
    brokerClient.connectToHost(QHostAddress::LocalHost, quint16(broker.captured(1).toUInt()));
    ASSERT_TRUE(brokerClient.waitForConnected(2000));
    // A request for meter 0x12345, the first gen1 meter, wrapped in an envelope for panel 1 at
    // speed 2. The broker port must answer with 44 bytes.
    brokerClient.write(BrokerEnvelope(1, 2, MeterRequest(0x12345, 0)));
    answer.clear();
    while (answer.size() < 44 && brokerClient.waitForReadyRead(2000))
        answer += brokerClient.readAll();
    EXPECT_EQ(answer.size(), 44);

    process.terminate();  // SIGTERM
    ASSERT_TRUE(process.waitForFinished(5000));
    // A normal exit with code 0 shows the program handled SIGTERM and shut itself down, rather
    // than being ended by the signal.
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_FALSE(QFileInfo(link).isSymLink()) << "the pty link is removed at exit";
}

TEST(Program, BadUsageExitsWithTwo)
{
    QTemporaryDir dir;
    QFile bad(dir.filePath(QStringLiteral("bad.json")));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    // The misspelled key makes the scenario invalid, which must count as a usage error.
    bad.write(R"({"panel": {"firmwre": "01.13"}})");
    bad.close();

    struct Case {
        QStringList args;
        const char *message;
    };
    // Each case must exit with 2, name the problem on stderr and print nothing on stdout. The
    // cases include a port above 65535, a host under the reserved .invalid domain, a stray
    // positional argument, a bad and a missing scenario file, and a zero or non-numeric tick.
    const Case cases[] = {
        {{}, "at least one of --tcp"},
        {{QStringLiteral("--frobnicate")}, "frobnicate"},
        {{QStringLiteral("--tcp"), QStringLiteral("127.0.0.1:99999")}, "expected HOST:PORT"},
        {{QStringLiteral("--broker"), QStringLiteral("no such host name.invalid:10")}, "expected HOST:PORT"},
        {{QStringLiteral("--tcp"), QStringLiteral("0"), QStringLiteral("--delay"), QStringLiteral("soon")}, "--delay"},
        {{QStringLiteral("--tcp"), QStringLiteral("0"), QStringLiteral("extra")}, "unexpected argument"},
        {{QStringLiteral("--tcp"), QStringLiteral("0"), QStringLiteral("--scenario"), bad.fileName()},
         "scenario.panel.firmwre: unknown key"},
        {{QStringLiteral("--tcp"), QStringLiteral("0"), QStringLiteral("--scenario"), dir.filePath("none.json")},
         "none.json"},
        {{QStringLiteral("--tcp"), QStringLiteral("0"), QStringLiteral("--tick"), QStringLiteral("0")}, "--tick"},
        {{QStringLiteral("--tcp"), QStringLiteral("0"), QStringLiteral("--tick"), QStringLiteral("often")}, "--tick"},
    };
    for (const Case &c : cases) {
        const Outcome run = RunToEnd(c.args);
        EXPECT_EQ(run.exitCode, 2) << c.args.join(u' ').toStdString();
        EXPECT_TRUE(run.err.contains(QString::fromUtf8(c.message))) << run.err.toStdString();
        EXPECT_TRUE(run.out.isEmpty()) << "nothing listened";
    }

    // This is the only run here expected to succeed: exit 0, with usage text on stdout that
    // mentions --split-gap.
    const Outcome help = RunToEnd({QStringLiteral("--help")});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.contains(QStringLiteral("--split-gap")));
}

TEST(Program, PortInUseExitsWithOne)
{
    QTcpServer taken;
    // Holding the port open makes the program's listen fail. That runtime failure must exit with
    // 1, which is kept apart from the usage code 2.
    ASSERT_TRUE(taken.listen(QHostAddress::LocalHost, 0));
    const Outcome run = RunToEnd({QStringLiteral("--tcp"), QStringLiteral("127.0.0.1:%1").arg(taken.serverPort())});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_FALSE(run.err.isEmpty());
}

TEST(Program, TickAppendsArchiveRecords)
{
    QProcess process;
    // A 0.05 s tick keeps the test short, since each tick is expected to append archive records.
    process.start(kProgram, {QStringLiteral("--tcp"), QStringLiteral("127.0.0.1:0"), QStringLiteral("--scenario"),
                             ScenarioPath("gen1.json"), QStringLiteral("--tick"), QStringLiteral("0.05")});
    ASSERT_TRUE(process.waitForStarted());
    const QStringList lines = ReadLines(process, 1);
    ASSERT_EQ(lines.size(), 1) << process.readAllStandardError().toStdString();
    const auto tcp = QRegularExpression(QStringLiteral("^listening tcp 127\\.0\\.0\\.1:(\\d+)$")).match(lines[0]);
    ASSERT_TRUE(tcp.hasMatch()) << lines[0].toStdString();

    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, quint16(tcp.captured(1).toUInt()));
    ASSERT_TRUE(client.waitForConnected(2000));
    // The hourly descriptor of cell 0 (41 records from index 0): its last index grows.
    auto lastHourly = [&client] {
        // Reads 24 from address 0x1000 + 8. The answer is 30 bytes, and the descriptor's last
        // index is the 16-bit value at offset 8.
        client.write(PanelReadRequest(0, FnRead, 0x1000 + 8, 24));
        QByteArray answer;
        while (answer.size() < 30 && client.waitForReadyRead(2000))
            answer += client.readAll();
        EXPECT_EQ(answer.size(), 30);
        return int(U16At(answer, 4 + 4));
    };
    const int first = lastHourly();
    // With 41 hourly records starting at index 0, the last index is at least 40; ticks may already
    // have moved it further.
    EXPECT_GE(first, 40);
    // Asked again and again (each question is a round trip to the program) until two ticks
    // have added their records.
    int now = first;
    // WaitFor calls the lambda once before its loop, then again about every millisecond, until two
    // more records show up or 30 s pass.
    EXPECT_TRUE(WaitFor([&] {
        now = lastHourly();
        return now >= first + 2;
    }, 30000)) << "new records every tick";
    // Checked again so that a failure prints both indexes.
    EXPECT_GE(now, first + 2);
    process.terminate();
    ASSERT_TRUE(process.waitForFinished(5000));
}
