// zefctl's meter settings files and writes end to end: parameters and calibration saved to
// files, edited, written back into simulated meters and read again; the refusals send nothing.
#include "ZefCtlProcess.h"
#include "base/IniDocument.h"
#include "sim/PanelSimulator.h"
#include "sim/TcpListener.h"
#include "support/SimRig.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

using namespace zef;

namespace {

using zef::test::CliRun;
using zef::test::ZefCtl;

constexpr quint32 kPlain = 0x12345;  // a meter without Shs
constexpr quint32 kShs = 0x2A0B17;   // a meter that checks shunting

// Command codes as counted through meterCommandReceived; Sent and PointWrites compare these counts
// with how many frames each meter should have received.
constexpr quint8 kWriteParameterCommand = 0x0A;
constexpr quint8 kPointCountCommand = 0x06;
constexpr quint8 kWritePointCommand = 0x2A;
constexpr quint8 kWriteShsCommand = 0x16;

// The same default scenario with two meters: plain in cell 2 and shs in cell 4. shs is a copy of
// plain, so it inherits model 1 and the parameter set; only its serial, its Shs flag and its
// points change.
sim::Scenario Meters()
{
    sim::Scenario sc = sim::DefaultScenario(3);
    sc.meters.clear();
    sim::ScenarioMeter plain;
    plain.cell = 2;
    plain.serial = kPlain;
    plain.model = 1;
    plain.shs = false;
    // Given out of Gi order, so the saved file below shows them sorted as 100, 200, 300.
    plain.points = {{300, 3, 0}, {100, 1, 0}, {200, 2, 0}};
    // Parameter 0 equals the model (1); the foreign-file test changes PAR_0 to 2 and expects the
    // refusal message to name both 1 and 2.
    plain.parameters = {{0, 1}, {31, 6}, {33, 9.0}, {115, 0.000019}, {116, 1.0}};
    sim::ScenarioMeter shs = plain;
    shs.cell = 4;
    shs.serial = kShs;
    shs.shs = true;
    shs.points = {{100, 1, 0.5f}, {200, 2, 0.25f}, {300, 3, 0.125f}};
    sc.meters << plain << shs;
    return sc;
}

class MeterFilesCli : public ::testing::Test {
protected:
    QTemporaryDir home;
    test::SimRig rig{Meters(), 3, {.way = test::SimWay::Tcp}};
    sim::PanelSimulator &simulator = *rig.simulator;
    // Filled by the slot connected in SetUp, so it covers every frame the simulator receives
    // during the test, including retries.
    QMap<std::pair<quint32, quint8>, int> commands;  // (meter, command) -> frames received

    void SetUp() override
    {
        QObject::connect(&simulator, &sim::PanelSimulator::meterCommandReceived,
                         [this](quint32 serial, quint8 command) { ++commands[{serial, command}]; });
    }

    CliRun Run(const QStringList &command)
    {
        return ZefCtl(QStringList{"--home", home.path(), "--quiet", "--timeout", "300", "--wait-byte", "5"}
                      + rig.zefctlArgs() + command);
    }

    // QMap::value gives 0 for a pair that was never received, so a command that was never sent
    // reads as 0.
    int Sent(quint32 serial, quint8 command) const { return commands.value({serial, command}); }
    // Sum of the three calibration-writing commands, so 0 means no calibration frame of any kind
    // reached that meter.
    int PointWrites(quint32 serial) const
    {
        return Sent(serial, kPointCountCommand) + Sent(serial, kWritePointCommand) + Sent(serial, kWriteShsCommand);
    }
    QString File(const char *name) const { return home.filePath(QString::fromLatin1(name)); }
};

// Returns an empty array if the file cannot be opened, which makes the contains and endsWith
// checks fail rather than crash.
QByteArray Read(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Truncate makes a shorter text, such as two.DAT with one row removed, replace the old content
// completely.
void Write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

} // namespace

TEST_F(MeterFilesCli, ParametersSavedEditedAndWrittenBack)
{
    const QString eep = File("m.EEP");
    const CliRun saved = Run({"meter-params", "2", "--out", eep});
    ASSERT_EQ(saved.exitCode, 0) << qPrintable(saved.err);
    IniDocument file;
    ASSERT_TRUE(file.load(eep));
    // 7 + 91 = 98 keys: parameters 0 to 6 give 7 and 26 to 116 give 91. PAR_117 is left out
    // because this meter has no Shs.
    EXPECT_EQ(file.keys(QStringLiteral("EEPROM")).size(), 7 + 91) << "0..6 and 26..116";
    // Values are written with a decimal comma, and 0.000019 keeps its plain six-place form.
    EXPECT_EQ(file.value(QStringLiteral("EEPROM"), QStringLiteral("PAR_115")), QStringLiteral("0,000019"));
    EXPECT_FALSE(file.contains(QStringLiteral("EEPROM"), QStringLiteral("PAR_117")));

    file.setValue(QStringLiteral("EEPROM"), QStringLiteral("PAR_33"), QStringLiteral("9,75"));
    // Exponent input is accepted: the dry run and the read back below show it as 0,0000001.
    file.setValue(QStringLiteral("EEPROM"), QStringLiteral("PAR_116"), QStringLiteral("1e-7"));
    ASSERT_TRUE(file.save(eep));

    const CliRun asked = Run({"meter-write-params", "2", eep});
    // Without --yes or --dry-run, zefctl prints the question and exits 2.
    EXPECT_EQ(asked.exitCode, 2);
    EXPECT_TRUE(asked.err.contains(QStringLiteral("Записать данные в прибор?"))) << qPrintable(asked.err);

    const CliRun dry = Run({"meter-write-params", "2", eep, "--dry-run"});
    ASSERT_EQ(dry.exitCode, 0) << qPrintable(dry.err);
    // Each dry-run line reads number, tab, meter value, tab, file value.
    EXPECT_TRUE(dry.out.contains(QStringLiteral("\n33\t9,0\t9,75\n"))) << qPrintable(dry.out);
    EXPECT_TRUE(dry.out.contains(QStringLiteral("\n116\t1,0\t0,0000001\n"))) << qPrintable(dry.out);
    EXPECT_EQ(Sent(kPlain, kWriteParameterCommand), 0) << "a dry run and a question send nothing";
    EXPECT_EQ(simulator.meter(kPlain)->parameter(33), 9.0);

    const CliRun written = Run({"meter-write-params", "2", eep, "--yes"});
    ASSERT_EQ(written.exitCode, 0) << qPrintable(written.err);
    // Only 33 and 116 differ from the meter, so 2 frames are sent and the other 96 parameters are
    // not written.
    EXPECT_EQ(Sent(kPlain, kWriteParameterCommand), 2) << "only what differs is written";
    // Both sides are compared as float, because 9.75 and 1e-7 must match at float precision; 1e-7
    // has no exact binary value.
    EXPECT_EQ(float(*simulator.meter(kPlain)->parameter(33)), 9.75f);
    EXPECT_EQ(float(*simulator.meter(kPlain)->parameter(116)), 1e-7f);

    const CliRun back = Run({"meter-params", "2"});
    ASSERT_EQ(back.exitCode, 0) << qPrintable(back.err);
    EXPECT_TRUE(back.out.contains(QStringLiteral("\n33\t9,75\n")));
    EXPECT_TRUE(back.out.contains(QStringLiteral("\n116\t0,0000001\n")));
    EXPECT_TRUE(back.out.contains(QStringLiteral("\n115\t0,000019\n")));

    // The same file once more: nothing differs, nothing is sent.
    const CliRun again = Run({"meter-write-params", "2", eep, "--yes"});
    ASSERT_EQ(again.exitCode, 0) << qPrintable(again.err);
    // The count is still 2 from the earlier write, which confirms that this run sent no frames.
    EXPECT_EQ(Sent(kPlain, kWriteParameterCommand), 2);
}

TEST_F(MeterFilesCli, ParameterFilesThatAreNotWritten)
{
    const QString eep = File("m.EEP");
    ASSERT_EQ(Run({"meter-params", "2", "--out", eep}).exitCode, 0);
    IniDocument file;
    ASSERT_TRUE(file.load(eep));

    // A file of another model: both values are told, nothing is written.
    IniDocument other = file;
    // PAR_33 is also changed so that the file has something to write; the refusal can then come
    // only from the model check on PAR_0.
    other.setValue(QStringLiteral("EEPROM"), QStringLiteral("PAR_0"), QStringLiteral("2"));
    other.setValue(QStringLiteral("EEPROM"), QStringLiteral("PAR_33"), QStringLiteral("5,0"));
    ASSERT_TRUE(other.save(File("other.EEP")));
    const CliRun foreign = Run({"meter-write-params", "2", File("other.EEP"), "--yes"});
    EXPECT_EQ(foreign.exitCode, 1);
    EXPECT_TRUE(foreign.err.contains(QStringLiteral("в приборе 1, в файле 2"))) << qPrintable(foreign.err);

    // A flag byte of 300: the whole file is refused before the meter is asked.
    IniDocument broken = file;
    // 300 does not fit a flag byte (0 to 255), so the file is refused before anything is compared
    // with the meter.
    broken.setValue(QStringLiteral("EEPROM"), QStringLiteral("PAR_28"), QStringLiteral("300"));
    broken.setValue(QStringLiteral("EEPROM"), QStringLiteral("PAR_33"), QStringLiteral("5,0"));
    ASSERT_TRUE(broken.save(File("broken.EEP")));
    const CliRun refused = Run({"meter-write-params", "2", File("broken.EEP"), "--yes"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.err.contains(QStringLiteral("Параметр 28"))) << qPrintable(refused.err);

    // A missing file also exits 1. Across all three refusals no parameter frame is sent and 33
    // keeps its 9.0.
    EXPECT_EQ(Run({"meter-write-params", "2", File("none.EEP"), "--yes"}).exitCode, 1);
    EXPECT_EQ(Sent(kPlain, kWriteParameterCommand), 0);
    EXPECT_EQ(simulator.meter(kPlain)->parameter(33), 9.0);
}

TEST_F(MeterFilesCli, OneParameter)
{
    const struct {
        QStringList args;
        int exitCode;
    } refusals[] = {
        {{"meter-set-param", "2", "28", "300", "--yes"}, 2},  // a flag byte holds 0..255
        {{"meter-set-param", "2", "26", "2,5", "--yes"}, 2},  // a whole number is wanted
        {{"meter-set-param", "2", "12", "1", "--yes"}, 2},    // no such parameter
        {{"meter-set-param", "2", "33", "x", "--yes"}, 2},
        {{"meter-set-param", "2", "33", "9,5"}, 2},           // no --yes: only the question
        {{"meter-set-param", "2", "117", "5", "--yes"}, 1},   // Shs is off in this meter
    };
    // In this table, exit 2 marks input refused or a question asked; the one exit 1 is the Shs
    // parameter, which is refused because this meter has Shs off.
    for (const auto &c : refusals) {
        const CliRun run = Run(c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << qPrintable(c.args.join(u' ')) << ": " << qPrintable(run.err);
    }
    // The refusal text repeats the rejected value.
    EXPECT_TRUE(Run({"meter-set-param", "2", "28", "300", "--yes"}).err.contains(QStringLiteral("300")));
    EXPECT_TRUE(Run({"meter-set-param", "2", "33", "9,5"}).err.contains(QStringLiteral("Записать параметр в прибор?")));
    EXPECT_EQ(Sent(kPlain, kWriteParameterCommand), 0) << "nothing was written";

    // A negative value with a decimal comma is accepted and echoed back as number, tab, value.
    const CliRun written = Run({"meter-set-param", "2", "33", "-4,07886", "--yes"});
    ASSERT_EQ(written.exitCode, 0) << qPrintable(written.err);
    EXPECT_EQ(written.out.trimmed(), QStringLiteral("33\t-4,07886"));
    EXPECT_EQ(float(*simulator.meter(kPlain)->parameter(33)), -4.07886f);

    // --serial with the hex serial picks the Shs meter instead of a cell number; parameter 117 is
    // accepted there. 12.5 is exact as a float, so it is compared directly.
    const CliRun threshold = Run({"meter-set-param", "--serial", "2A0B17", "117", "12,5", "--yes"});
    ASSERT_EQ(threshold.exitCode, 0) << qPrintable(threshold.err);
    EXPECT_EQ(simulator.meter(kShs)->parameter(117), 12.5);
}

TEST_F(MeterFilesCli, CalibrationSavedEditedAndWrittenBack)
{
    const QString dat = File("m.DAT");
    const CliRun saved = Run({"meter-calibration", "2", "--out", dat});
    ASSERT_EQ(saved.exitCode, 0) << qPrintable(saved.err);
    QByteArray bytes = Read(dat);
    // The file uses CRLF line endings and numbers the points from 0 in Gi order, although the
    // scenario gave them as 300, 100, 200.
    EXPECT_TRUE(bytes.contains("\r\n N       Gi            Ge\r\n"
                               "  0   1.000000e+02    1.000000e+00\r\n"
                               "  1   2.000000e+02    2.000000e+00\r\n"
                               "  2   3.000000e+02    3.000000e+00\r\n"))
        << bytes.constData();

    // Point 1 becomes Gi 350 with Ge written with a comma (3,5e+00), which the reader accepts.
    bytes.replace("  1   2.000000e+02    2.000000e+00", "  1   3.500000e+02    3,5e+00");
    Write(dat, bytes);

    const CliRun asked = Run({"meter-write-calibration", "2", dat});
    EXPECT_EQ(asked.exitCode, 2);
    EXPECT_TRUE(asked.err.contains(QStringLiteral("Записать данные в прибор?"))) << qPrintable(asked.err);
    const CliRun dry = Run({"meter-write-calibration", "2", dat, "--dry-run"});
    ASSERT_EQ(dry.exitCode, 0) << qPrintable(dry.err);
    // The dry run numbers points from 1 after sorting by Gi (100, 300, 350), so the new point is
    // listed as 3 and its Ge is shown as 3.500000e+00.
    EXPECT_TRUE(dry.out.contains(QStringLiteral("3\t3.500000e+02\t3.500000e+00"))) << "in Gi order: " << qPrintable(dry.out);
    EXPECT_EQ(PointWrites(kPlain), 0) << "a dry run and a question send nothing";

    const CliRun written = Run({"meter-write-calibration", "2", dat, "--yes"});
    ASSERT_EQ(written.exitCode, 0) << qPrintable(written.err);
    const sim::MeterDevice &meter = *simulator.meter(kPlain);
    ASSERT_EQ(meter.pointCount(), 3);
    // Replacing 200 with 350 and sorting again gives 100, 300, 350 in the meter's point slots 0 to
    // 2.
    const float expected[3][2] = {{100, 1}, {300, 3}, {350, 3.5f}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(meter.point(i).gi, expected[i][0]) << i;
        EXPECT_EQ(meter.point(i).ge, expected[i][1]) << i;
    }
    EXPECT_EQ(Sent(kPlain, kWriteShsCommand), 0) << "no Shs for a meter without it";

    const CliRun back = Run({"meter-calibration", "2", "--out", File("back.DAT")});
    ASSERT_EQ(back.exitCode, 0) << qPrintable(back.err);
    // The console prints the table differently from the file: decimal comma, three-digit exponent
    // and ten decimals for Ge, still numbered from 1.
    EXPECT_TRUE(back.out.contains(QStringLiteral("3\t3,500000E+002\t3,5000000000"))) << qPrintable(back.out);
    // The saved file numbers from 0, so the third point is row 2.
    EXPECT_TRUE(Read(File("back.DAT")).endsWith("  2   3.500000e+02    3.500000e+00\r\n"));
}

TEST_F(MeterFilesCli, CalibrationWithShs)
{
    const QString dat = File("shs.DAT");
    ASSERT_EQ(Run({"meter-calibration", "4", "--out", dat}).exitCode, 0);
    QByteArray bytes = Read(dat);
    // A meter with Shs gets a third column in both the header and the rows.
    EXPECT_TRUE(bytes.contains(" N       Gi            Ge            Shs\r\n"
                               "  0   1.000000e+02    1.000000e+00    5.000000e-01\r\n"))
        << bytes.constData();
    // Only point 0 has Shs 0.5 (the others have 0.25 and 0.125), so only that row changes.
    bytes.replace("    5.000000e-01\r\n", "    7.500000e-01\r\n");
    Write(dat, bytes);
    const CliRun written = Run({"meter-write-calibration", "4", dat, "--yes"});
    ASSERT_EQ(written.exitCode, 0) << qPrintable(written.err);
    EXPECT_EQ(simulator.meter(kShs)->point(0).shs, 0.75f);
    // Three Shs frames for three points even though only point 0 changed: the whole table is
    // written, unlike parameters.
    EXPECT_EQ(Sent(kShs, kWriteShsCommand), 3);

    // A file without Shs never switches the meter's mode, and its table cannot be written.
    ASSERT_EQ(Run({"meter-calibration", "2", "--out", File("plain.DAT")}).exitCode, 0);
    const int before = PointWrites(kShs);
    const CliRun refused = Run({"meter-write-calibration", "4", File("plain.DAT"), "--yes"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.err.contains(QStringLiteral("Shs"))) << qPrintable(refused.err);
    // The refusal sends no calibration frame, the Shs mode stays on, and point 0 keeps the 0.75
    // written above.
    EXPECT_EQ(PointWrites(kShs), before);
    EXPECT_TRUE(simulator.meter(kShs)->shsActive());
    EXPECT_EQ(simulator.meter(kShs)->point(0).shs, 0.75f);

    // Two points are fewer than a table takes.
    Write(File("two.DAT"), Read(File("plain.DAT")).replace("  2   3.000000e+02    3.000000e+00\r\n", ""));
    EXPECT_EQ(Run({"meter-write-calibration", "2", File("two.DAT"), "--yes"}).exitCode, 1);
    EXPECT_EQ(PointWrites(kPlain), 0);
}
