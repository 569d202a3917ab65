// Meters answer in their own ways where the command set leaves the length open: shortest
// answers, 16-byte acknowledgements and a 32-byte display, longer answers, check bytes that never
// check. Every meter command of zefctl works against each, a key reaches the meter once, and
// with damaged answers on the line no value other than the meter's is printed as read.
#include "ZefCtlProcess.h"
#include "meter/MeterProtocol.h"
#include "sim/PanelSimulator.h"
#include "sim/TcpListener.h"
#include "support/SimRig.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using namespace zef;

namespace {

using zef::test::CliRun;
using zef::test::ZefCtl;

// Serial of the only meter in the scenario, and the key for finding that meter's simulated device
// after zefctl has run.
constexpr quint32 kMeter = 0x12345;

// One test parameter: the simulator dialect, plus a name that INSTANTIATE_TEST_SUITE_P uses as the
// test-name suffix.
struct Dialect {
    const char *name;
    sim::MeterDialect dialect;
};

// Each of the four entries runs both tests below once, each time with a fresh fixture and rig.
const Dialect kDialects[] = {
    {"Exact", sim::MeterDialect::Exact},
    {"Padded16", sim::MeterDialect::Padded16},
    {"Long", sim::MeterDialect::Long},
    {"NoCheck", sim::MeterDialect::NoCheck},
};

// Starts from the default scenario for address 11, drops its meters and puts one meter in cell 0,
// so every command below addresses it as "0".
sim::Scenario OneMeter(sim::MeterDialect dialect)
{
    sim::Scenario sc = sim::DefaultScenario(11);
    sc.meters.clear();
    sim::ScenarioMeter m;
    m.cell = 0;
    m.serial = kMeter;
    m.model = 2;
    m.modification = 1;
    m.version = 0x0103;
    m.shs = true;
    // The points are given out of Gi order (300, 100, 200), and because shs is true the
    // calibration table carries a third column.
    m.points = {{300, 3, 0.5f}, {100, 1, 0.25f}, {200, 2, 0.75f}};
    m.clock = QDateTime::currentDateTime();
    m.dialect = dialect;
    sc.meters << m;
    return sc;
}

// The rig is built during construction from GetParam(), so each dialect gets its own simulator
// over TCP, reached at the same address 11 that OneMeter uses.
class MeterDialects : public ::testing::TestWithParam<Dialect> {
protected:
    QTemporaryDir home;
    test::SimRig rig{OneMeter(GetParam().dialect), 11, {.way = test::SimWay::Tcp}};
    sim::PanelSimulator &simulator = *rig.simulator;
    // Counts MeterKey frames that reach the simulated meter; other command codes leave it
    // unchanged.
    int keysReceived = 0;

    void SetUp() override
    {
        QObject::connect(&simulator, &sim::PanelSimulator::meterCommandReceived, [this](quint32, quint8 command) {
            keysReceived += command == MeterKey ? 1 : 0;
        });
    }

    // The temporary home keeps zefctl's saved state apart between tests; the global options and
    // link arguments come before the command words.
    CliRun Run(const QStringList &command)
    {
        return ZefCtl(QStringList{"--home", home.path(), "--quiet"} + rig.zefctlArgs()
                      + QStringList{"--timeout", "300", "--wait-byte", "20"} + command);
    }
};

} // namespace

TEST_P(MeterDialects, EveryCommandWorksAndAKeyGoesOnce)
{
    const QList<QStringList> commands = {
        {"meter-info", "0"},          {"meter-state", "0"},          {"meter-params", "0"},
        {"meter-calibration", "0"},   {"meter-values", "0"},         {"meter-sync-time", "0", "--yes"},
        {"meter-start-counting", "0", "--yes"},
    };
    // Every command must exit 0 and print something; meter-start-counting runs here and leaves the
    // meter counting until the check at the end.
    for (const QStringList &command : commands) {
        const CliRun run = Run(command);
        EXPECT_EQ(run.exitCode, 0) << qPrintable(command.join(u' ')) << ": " << qPrintable(run.err);
        EXPECT_FALSE(run.out.isEmpty()) << qPrintable(command.join(u' '));
    }
    // Reset here so that only the frames from meter-display count: the three keys sys, down, esc
    // must give exactly 3, and a resent key would give 4 or more.
    keysReceived = 0;
    const CliRun keys = Run({"meter-display", "0", "--keys", "sys,down,esc"});
    EXPECT_EQ(keys.exitCode, 0) << qPrintable(keys.err);
    EXPECT_EQ(keysReceived, 3) << "each key the meter took is sent once";
    EXPECT_TRUE(simulator.meter(kMeter)->counting());
}

TEST_P(MeterDialects, DamagedAnswersAreNeverTakenForValues)
{
    const QList<QStringList> commands = {
        {"meter-state", "0"}, {"meter-params", "0"}, {"meter-calibration", "0"}, {"meter-values", "0"}};
    // The current values stand still, so that every run reads the same measurement.
    simulator.meter(kMeter)->setClockFrozen(true);
    // The baseline outputs, taken before any damage, that later runs must match byte for byte.
    QList<CliRun> clean;
    for (const QStringList &command : commands) {
        clean << Run(command);
        ASSERT_EQ(clean.last().exitCode, 0) << qPrintable(clean.last().err);
    }
    // Damage starts only now, after the baselines, and stays on for every run that follows.
    sim::Faults flip;
    flip.flipEvery = 3;
    simulator.setFaults(flip);
    const quint64 damagedBefore = simulator.damagedCount();
    for (qsizetype i = 0; i < commands.size(); ++i) {
        // Six tries give zefctl room to retry past damaged answers; a run may still fail, but only
        // with exit code 1.
        const CliRun run = Run(commands.at(i) + QStringList{"--tries", "6"});
        if (run.exitCode == 0)
            EXPECT_EQ(run.out, clean.at(i).out) << qPrintable(commands.at(i).join(u' '));
        else
            EXPECT_EQ(run.exitCode, 1) << qPrintable(run.err);
    }
    // Requires more than 10 damaged answers across the four runs, so the test cannot pass without
    // damage having reached zefctl.
    EXPECT_GT(simulator.damagedCount(), damagedBefore + 10);
}

// The parameter name becomes the test name suffix, for example
// Meter/MeterDialects.DamagedAnswersAreNeverTakenForValues/NoCheck.
INSTANTIATE_TEST_SUITE_P(Meter, MeterDialects, ::testing::ValuesIn(kDialects),
                         [](const ::testing::TestParamInfo<Dialect> &info) { return std::string(info.param.name); });
