// zefctl's meter commands end to end: the real executable against simulated meters behind a
// TCP listener in this process, which the test looks into afterwards.
#include "ZefCtlProcess.h"
#include "sim/PanelSimulator.h"
#include "sim/TcpListener.h"
#include "support/SimRig.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using namespace zef;

namespace {

using zef::test::CliRun;
using zef::test::ZefCtl;

// --serial takes hexadecimal. 0x12345 is given as "12345" and shown as №012345, and kFlow is given
// as "2A0B17".
constexpr quint32 kHeat = 0x12345;
constexpr quint32 kFlow = 0x2A0B17;
constexpr quint32 kSilent = 0x77;

// The three meters sit in cells 2, 5 and 7. flow and silent start as copies of heat, so all share
// its clock and calibration points.
sim::Scenario Meters()
{
    sim::Scenario sc = sim::DefaultScenario(3);
    sc.meters.clear();
    sim::ScenarioMeter heat;
    heat.cell = 2;
    heat.serial = kHeat;
    heat.model = 1;
    heat.modification = 2;
    heat.version = 0x0103;
    // This fixed clock is what SyncTimeSetsTheMetersClock checks for the untouched meter, and what
    // the display and diagram tests match as 13:0 and 15.03.24.
    heat.clock = QDateTime(QDate(2024, 3, 15), QTime(13, 5, 0));
    // The points are listed out of order (300, 100, 200), so the sorted calibration output shows
    // the sorting.
    heat.points = {{300, 3, 0}, {100, 1, 0}, {200, 2, 0}};
    sim::ScenarioMeter flow = heat;
    flow.cell = 5;
    flow.serial = kFlow;
    flow.model = 2;
    flow.modification = 1;
    sim::ScenarioMeter silent = heat;
    silent.cell = 7;
    silent.serial = kSilent;
    // The meter stays in the panel's list but never answers, which the failure and live-command
    // tests rely on.
    silent.answers = false;
    sc.meters << heat << flow << silent;
    return sc;
}

class MeterCli : public ::testing::Test {
protected:
    QTemporaryDir home;
    test::SimRig rig{Meters(), 3, {.way = test::SimWay::Tcp}};
    sim::PanelSimulator &simulator = *rig.simulator;

    CliRun Run(const QStringList &command)
    {
        // Every run shares these options and the link arguments. The command and its own options
        // come last.
        return ZefCtl(QStringList{"--home", home.path(), "--quiet", "--timeout", "300", "--wait-byte", "5"}
                      + rig.zefctlArgs() + command);
    }
};

} // namespace

TEST_F(MeterCli, DisplayFollowsTheKeys)
{
    const CliRun run = Run({"meter-display", "2", "--keys", "sys,down,enter,right"});
    ASSERT_EQ(run.exitCode, 0) << qPrintable(run.err);
    const QStringList lines = run.out.split(u'\n', Qt::SkipEmptyParts);
    EXPECT_TRUE(lines.contains(QStringLiteral("Модель: RO-5-3")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Номер: №012345")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Версия: v03.01")));
    // The lines after "sys:" record each key. Lines sys + 1 and sys + 3 must show the date item
    // and then the time item of the menu.
    const qsizetype sys = lines.indexOf(QStringLiteral("sys:"));
    ASSERT_GE(sys, 0) << qPrintable(run.out);
    EXPECT_EQ(lines.value(sys + 1), QStringLiteral("Дисплей: МЕНЮ: ДАТА      "));
    EXPECT_EQ(lines.value(sys + 3), QStringLiteral("Дисплей: МЕНЮ: ВРЕМЯ     "));

    // After Enter and Right: the time item, its cursor one place right of the value's start,
    // exactly as the simulated meter now shows it.
    const sim::MeterDevice &meter = *simulator.meter(kHeat);
    EXPECT_EQ(meter.menu().screen(), sim::MeterMenu::Item);
    EXPECT_EQ(meter.displayCursor(), 9);
    // size() - 2 is the display line just before the final cursor line.
    const QString last = lines.value(lines.size() - 2);
    EXPECT_TRUE(last.startsWith(QStringLiteral("Дисплей: ВРЕМЯ   13:0"))) << qPrintable(last);
    EXPECT_EQ(lines.last(), QStringLiteral("Курсор:  ") + QString(9, u' ') + u'_');
    // "Курсор:  " and "Дисплей: " are both 9 characters wide. The underscore therefore sits at
    // index 9 + 9 = 18, and 18 - 9 gives the cursor's place in the display text.
    EXPECT_EQ(lines.last().indexOf(u'_') - 9, meter.displayCursor()) << "the mark stands under the cursor's character";
}

TEST_F(MeterCli, SyncTimeSetsTheMetersClock)
{
    // Without --yes the command is a usage error and the clock keeps its scenario date.
    EXPECT_EQ(Run({"meter-sync-time", "2"}).exitCode, 2) << "only with --yes";
    EXPECT_EQ(simulator.meter(kHeat)->clock().date(), QDate(2024, 3, 15));

    const CliRun run = Run({"meter-sync-time", "--serial", "12345", "--yes"});
    ASSERT_EQ(run.exitCode, 0) << qPrintable(run.err);
    EXPECT_TRUE(run.out.contains(QStringLiteral("Время на приборе синхронизировано")));
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime meterClock = simulator.meter(kHeat)->clock();
    // Today's local date and time are relabelled as UTC, not converted, before comparing with the
    // meter's clock to within 5 seconds.
    EXPECT_LE(qAbs(QDateTime(now.date(), now.time(), Qt::UTC).secsTo(meterClock)), 5)
        << qPrintable(meterClock.toString(Qt::ISODate));
    EXPECT_EQ(simulator.meter(kFlow)->clock().date(), QDate(2024, 3, 15)) << "the other meter is untouched";
}

TEST_F(MeterCli, StartCountingAndState)
{
    // Cell 5 holds kFlow. Without --yes nothing starts, and with it only that meter counts.
    EXPECT_EQ(Run({"meter-start-counting", "5"}).exitCode, 2);
    EXPECT_FALSE(simulator.meter(kFlow)->counting());
    const CliRun run = Run({"meter-start-counting", "5", "--yes"});
    ASSERT_EQ(run.exitCode, 0) << qPrintable(run.err);
    EXPECT_TRUE(simulator.meter(kFlow)->counting());
    EXPECT_FALSE(simulator.meter(kHeat)->counting());

    const CliRun state = Run({"meter-state", "5"});
    ASSERT_EQ(state.exitCode, 0) << qPrintable(state.err);
    EXPECT_TRUE(state.out.contains(QStringLiteral("17 идет накопление по SS")));
    EXPECT_TRUE(state.out.contains(QStringLiteral("Накопление: идет")));
}

TEST_F(MeterCli, CalibrationAndParameters)
{
    const CliRun cal = Run({"meter-calibration", "2"});
    ASSERT_EQ(cal.exitCode, 0) << qPrintable(cal.err);
    const QStringList lines = cal.out.split(u'\n', Qt::SkipEmptyParts);
    // Five lines: the point count, one line not checked here, then one line per point ordered by
    // the first value.
    ASSERT_EQ(lines.size(), 5);
    EXPECT_EQ(lines[0], QStringLiteral("Точек: 3"));
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("1\t1,000000E+002\t1,0000000000"))) << qPrintable(lines[2]);
    EXPECT_TRUE(lines[4].startsWith(QStringLiteral("3\t3,000000E+002\t3,0000000000"))) << "sorted by Gi";

    const CliRun params = Run({"meter-params", "--serial", "2A0B17"});
    ASSERT_EQ(params.exitCode, 0) << qPrintable(params.err);
    EXPECT_EQ(params.out.split(u'\n', Qt::SkipEmptyParts).size(), 1 + 7 + 92);
    EXPECT_FALSE(params.out.contains(QStringLiteral("\n7\t")));
}

TEST_F(MeterCli, FailuresAndBadUsage)
{
    // Runtime failures such as a silent meter, an empty cell or an unknown serial exit 1.
    // Malformed requests exit 2, including cell 14, a key list with up, and --tries 0.
    const struct {
        QStringList args;
        int exitCode;
    } cases[] = {
        {{"meter-info", "7", "--tries", "2"}, 1},           // on the list, silent on the line
        {{"meter-info", "9"}, 1},                           // an empty cell
        {{"meter-params", "--serial", "99999", "--tries", "1"}, 1},
        {{"meter-info"}, 2},                                // no meter
        {{"meter-info", "2", "--serial", "12345"}, 2},      // two meters
        {{"meter-info", "14"}, 2},
        {{"meter-display", "2", "--keys", "up"}, 2},        // there is no Up key
        {{"meter-state", "2", "--tries", "0"}, 2},
    };
    for (const auto &c : cases) {
        const CliRun run = Run(c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << qPrintable(c.args.join(u' ')) << ": " << qPrintable(run.err);
    }
    // A separate run checks the message for the empty cell.
    EXPECT_TRUE(Run({"meter-info", "9"}).err.contains(QStringLiteral("Ячейка 9: нет прибора")));
}

TEST_F(MeterCli, CtrlCStopsAWatch)
{
    QProcess process;
    process.setProgram(QStringLiteral(ZEF_BINARY_DIR "/src/cli/zefctl"));
    process.setArguments(QStringList{"--home", home.path(), "--quiet", "--timeout", "300", "--wait-byte", "5"}
                         + rig.zefctlArgs() + QStringList{"meter-display", "2", "--watch", "120"});
    process.start();
    QString out;
    // qWaitFor spins the event loop while polling, so the in-process simulator keeps answering.
    // Output is appended because each read drains the buffer.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        out += QString::fromUtf8(process.readAllStandardOutput());
        return out.contains(QStringLiteral("Дисплей:"));
    }, 30000)) << qPrintable(out);
    ::kill(pid_t(process.processId()), SIGINT);
    ASSERT_TRUE(QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 30000));
    // A process ended by the signal itself would show as a crash. NormalExit with code 1 means
    // zefctl handled SIGINT and stopped the watch.
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 1);
    EXPECT_TRUE(QString::fromUtf8(process.readAllStandardError()).contains(QStringLiteral("Операция прервана")));
}

TEST_F(MeterCli, MonitorPrintsOneLinePerNewMeasurement)
{
    struct Case {
        QStringList meter;
        int fields;
    } cases[] = {
        {{"2"}, 9},  // RO-5-3
        {{"5"}, 4},  // the flow meter DE-5
        // Named by number alone: the form comes from what the meter says it is.
        {{"--serial", "12345"}, 9},
        {{"--serial", "2A0B17"}, 4},
    };
    const QRegularExpression dateTime(QStringLiteral("^\\d\\d/\\d\\d/\\d\\d   \\d\\d:\\d\\d:\\d\\d"));
    for (const Case &c : cases) {
        SCOPED_TRACE(qPrintable(c.meter.join(u' ')));
        const CliRun run = Run(QStringList{QStringLiteral("meter-monitor")} + c.meter
                               + QStringList{QStringLiteral("--count"), QStringLiteral("5")});
        ASSERT_EQ(run.exitCode, 0) << qPrintable(run.err);
        const QStringList lines = run.out.split(u'\n', Qt::SkipEmptyParts);
        // --count 5 gives the header plus five measurement lines.
        ASSERT_EQ(lines.size(), 6) << qPrintable(run.out);
        EXPECT_TRUE(lines.first().startsWith(QStringLiteral("  Дата     Время")));
        for (const QString &line : lines.mid(1)) {
            EXPECT_TRUE(dateTime.match(line).hasMatch()) << qPrintable(line);
            // The date and time prefix "dd/dd/dd   dd:dd:dd" is 8 + 3 + 8 = 19 characters, so
            // mid(19) leaves only the value fields.
            EXPECT_EQ(line.mid(19).split(u' ', Qt::SkipEmptyParts).size(), c.fields) << qPrintable(line);
        }
        // Each its own measurement: the noisy values never repeat a whole line.
        EXPECT_EQ(QSet<QString>(lines.begin() + 1, lines.end()).size(), 5);
    }
}

TEST_F(MeterCli, MonitorOfConverterCodesFollowsTheSequenceNumbers)
{
    const CliRun run = Run({"meter-monitor", "2", "--adc", "--count", "5"});
    ASSERT_EQ(run.exitCode, 0) << qPrintable(run.err);
    const QStringList lines = run.out.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 6) << qPrintable(run.out);
    QList<int> sequences;
    for (const QString &line : lines.mid(1))
        sequences << line.left(4).trimmed().toInt();
    for (int i = 1; i < sequences.size(); ++i) {
        // The sequence wraps at 256, so 254 followed by 2 gives (2 - 254 + 256) % 256 = 4, which
        // passes.
        const int step = (sequences[i] - sequences[i - 1] + 256) % 256;
        EXPECT_GE(step, 1) << "a new measurement each line";
        EXPECT_LE(step, 10);
    }
    // The codes form: hexadecimal where the microvolts stood.
    const CliRun codes = Run({"meter-monitor", "2", "--adc", "--codes", "--count", "1"});
    ASSERT_EQ(codes.exitCode, 0) << qPrintable(codes.err);
    const QString line = codes.out.split(u'\n', Qt::SkipEmptyParts).value(1);
    // Columns 16 to 27 of the codes line, trimmed, must be uppercase hexadecimal digits only.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]+$")).match(line.mid(16, 12).trimmed()).hasMatch())
        << qPrintable(line);

    // --codes without --adc, and --count together with --seconds, are usage errors.
    EXPECT_EQ(Run({"meter-monitor", "2", "--codes"}).exitCode, 2) << "codes only with --adc";
    EXPECT_EQ(Run({"meter-monitor", "2", "--count", "2", "--seconds", "2"}).exitCode, 2);
}

TEST_F(MeterCli, LiveCommandsSayWhenTheMeterDoesNotAnswer)
{
    for (const char *command : {"meter-monitor", "meter-diagram"}) {
        // The silent meter is reached both by cell 7 and by serial 77, which is kSilent in
        // hexadecimal.
        for (const QStringList &meter : {QStringList{"7"}, QStringList{"--serial", "77", "--tries", "2"}}) {
            const CliRun run = Run(QStringList{QString::fromLatin1(command)} + meter);
            EXPECT_EQ(run.exitCode, 1) << command;
            EXPECT_TRUE(run.err.contains(QStringLiteral("Нет связи с прибором"))) << qPrintable(run.err);
        }
    }
}

TEST_F(MeterCli, DiagramPrintsTheMetersReadings)
{
    const CliRun run = Run({"meter-diagram", "2", "--count", "2"});
    ASSERT_EQ(run.exitCode, 0) << qPrintable(run.err);
    // By number alone the meter's own identity names it.
    const CliRun bySerial = Run({"meter-diagram", "--serial", "12345"});
    ASSERT_EQ(bySerial.exitCode, 0) << qPrintable(bySerial.err);
    EXPECT_TRUE(bySerial.out.startsWith(QStringLiteral("RO-5-3\n"))) << qPrintable(bySerial.out);
    // With --count 2, blank lines separate two blocks. Each block has a name line, a time line and
    // twelve readings.
    const QStringList blocks = run.out.split(QStringLiteral("\n\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(blocks.size(), 2) << qPrintable(run.out);
    const QStringList lines = blocks.first().split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 14) << qPrintable(blocks.first());
    EXPECT_EQ(lines[0], QStringLiteral("RO-5-3"));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("15.03.24 13:0"))) << qPrintable(lines[1]);
    const QString expected[] = {"W=", "G1 ", "G2 ", "t1 ", "t2 ", "P1 ", "P2 ", "ta ", "Q1=", "M1=", "M2=", "Vи="};
    for (int i = 0; i < 12; ++i)
        EXPECT_TRUE(lines[i + 2].startsWith(expected[i])) << qPrintable(lines[i + 2]);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^G1 \\d+,\\d{3} т/ч$")).match(lines[3]).hasMatch())
        << qPrintable(lines[3]);
    // expected[8], "Q1=", sits at lines[8 + 2] = lines[10]. Its value must not be zero.
    EXPECT_FALSE(lines[10].contains(QStringLiteral("Q1=0,000")));
}
