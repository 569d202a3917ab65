// A line that delivers answers late, with stray bytes in front of them or behind them, or
// damaged: zefctl reads all fourteen meters of the simulated panel over TCP (one fault over the
// broker) and the meter parameters and values of one meter. Whatever the fault:
//  - no row the undisturbed reading does not have is ever stored;
//  - the reading exits 0 only when its tables equal the undisturbed reading's byte for byte;
//  - a clean reading into the same folder afterwards ends with exactly the undisturbed rows
//    and bookkeeping;
//  - meter-params and meter-values never print a value other than the undisturbed ones with
//    exit 0.
// Faults that cost a try per disturbed answer must end exactly; answers that always come after
// PackTimer fail, saying that the answers come late.
#include "ZefCtlProcess.h"
#include "archives/ArchiveStore.h"
#include "sim/PanelSimulator.h"
#include "sim/TcpListener.h"
#include "support/SimRig.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace zef;

namespace {

using zef::test::CliRun;
using zef::test::ZefCtl;

constexpr int kPackTimer = 100;

// Fourteen meters with small archives (a few pages each, rings wrapped at different places),
// so that a slow line stays quick to test; their records differ, so that one meter's records
// under another's serial, or one page's records as another's, would show.
sim::Scenario FourteenMeters()
{
    sim::Scenario sc = sim::DefaultScenario(31);
    sc.firmware = 0x0200;
    sc.meters.clear();
    for (int cell = 0; cell < 14; ++cell) {
        sim::ScenarioMeter m;
        m.cell = cell;
        m.serial = 0x520000 + quint32(cell) * 0x111;
        m.model = quint8(cell % 2 == 0 ? 1 : 2);
        m.version = 0x0113;
        m.archives = {sim::ArchiveFill{}, sim::ArchiveFill{16, 16, (cell * 5) % 16}, sim::ArchiveFill{12, 5 + cell % 4, 0},
                      sim::ArchiveFill{10, 2, 0}, sim::ArchiveFill{100, 20 + cell, (cell * 7) % 100}};
        sc.meters << m;
    }
    return sc;
}

QByteArray FileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// What a store holds: every meter's rows by kind, as sets of their keys.
using Rows = QMap<QPair<quint32, int>, QSet<ArchiveRowKey>>;

struct Tables {
    QByteArray data;
    QByteArray vd5;
    Rows rows;
    int rowCount = 0;
    QMap<QPair<quint32, int>, QPair<qint64, double>> bookkeeping;  // End and Date by meter and kind
};

Tables ReadTables(const QString &home, const QList<quint32> &serials)
{
    const QString folder = QDir(home).filePath(QStringLiteral("data"));
    Tables t;
    t.data = FileBytes(QDir(folder).filePath(kDataTableName));
    t.vd5 = FileBytes(QDir(folder).filePath(kVd5TableName));
    ArchiveStore store;
    store.Open(folder);
    if (!store.IsOpen())
        return t;
    t.rowCount = store.T_data.RecordCount();
    for (quint32 serial : serials) {
        for (int kind = 1; kind <= kArchiveKindCount; ++kind) {
            const QSet<ArchiveRowKey> keys = store.StoredRecordKeys(serial, kind);
            if (!keys.isEmpty())
                t.rows[{serial, kind}] = keys;
            qint64 end = 0;
            double date = 0;
            if (store.Bookkeeping(serial, kind, &end, &date))
                t.bookkeeping[{serial, kind}] = {end, date};
        }
    }
    store.Close();
    return t;
}

// Rows of `got` that `reference` does not hold.
int WrongRows(const Rows &got, const Rows &reference)
{
    int wrong = 0;
    for (auto it = got.begin(); it != got.end(); ++it)
        for (const ArchiveRowKey &key : it.value())
            wrong += reference.value(it.key()).contains(key) ? 0 : 1;
    return wrong;
}

struct LineFault {
    const char *name;
    sim::Faults faults;
    bool broker = false;
    bool mustEndExactly = true;  // false: answers that cannot be taken; the run must fail cleanly
};

sim::Faults Late(int every, int ms)
{
    sim::Faults f;
    f.lateEvery = every;
    f.lateMs = ms;
    return f;
}

sim::Faults Stray(int every)
{
    sim::Faults f;
    f.strayEvery = every;
    f.strayGapMs = 80;
    return f;
}

sim::Faults AllLate(int ms)
{
    sim::Faults f;
    f.delayMs = ms;
    return f;
}

sim::Faults StrayAfter()
{
    sim::Faults f;
    f.trailingBytes = 3;
    f.trailingGapMs = 15;
    return f;
}

sim::Faults Flipped(int every)
{
    sim::Faults f;
    f.flipEvery = every;
    return f;
}

const LineFault kLineFaults[] = {
    // Late by 1.5 PackTimers: inside the quiet time that follows the try, never at its edge.
    {"LateEvery2nd", Late(2, kPackTimer * 3 / 2)},
    {"LateEvery3rd", Late(3, kPackTimer * 3 / 2)},
    {"LateEvery3rdOverTheBroker", Late(3, kPackTimer * 3 / 2), true},
    {"LateEvery7th", Late(7, kPackTimer * 3 / 2)},
    {"StrayBytesBeforeEvery2nd", Stray(2)},
    {"StrayBytesBeforeEvery10th", Stray(10)},
    {"StrayBytesAfterEach", StrayAfter()},
    {"EveryFifthDamaged", Flipped(5)},
    {"AllAnswersJustAfterPackTimer", AllLate(kPackTimer * 11 / 10), false, false},
};

class LineFaults : public ::testing::TestWithParam<LineFault> {
protected:
    test::SimRig rig{FourteenMeters(), 31, {.way = test::SimWay::Tcp}};
    sim::PanelSimulator &simulator = *rig.simulator;
    const std::unique_ptr<sim::TcpListener> broker = test::Listen(simulator, test::SimWay::Broker);
    QList<quint32> serials;

    void SetUp() override
    {
        simulator.setBrokerId(1);
        for (const sim::ScenarioMeter &m : FourteenMeters().meters)
            serials << m.serial;
    }

    QStringList link(bool viaBroker) const
    {
        const QStringList common{"--quiet", "--timeout", QString::number(kPackTimer), "--wait-byte", "20", "--tries", "2"};
        return common + (viaBroker ? test::ZefCtlLinkArgs(*broker, 1) : rig.zefctlArgs());
    }

    CliRun zefctl(const QString &home, bool viaBroker, const QStringList &command) const
    {
        return ZefCtl(QStringList{"--home", home} + link(viaBroker) + command);
    }

    CliRun readAll(const QString &home, bool viaBroker) const
    {
        return zefctl(home, viaBroker, {"read-archives", "--cells", "all"});
    }
};

} // namespace

TEST_P(LineFaults, ArchivesGetNoWrongRowAndEndExactly)
{
    const LineFault &fault = GetParam();

    // The undisturbed reading.
    QTemporaryDir cleanHome;
    ASSERT_EQ(readAll(cleanHome.path(), false).exitCode, 0);
    const Tables reference = ReadTables(cleanHome.path(), serials);
    ASSERT_EQ(reference.rows.size(), 14 * 4);

    // The reading under the fault.
    simulator.setFaults(fault.faults);
    QTemporaryDir home;
    const CliRun disturbed = readAll(home.path(), fault.broker);
    const Tables got = ReadTables(home.path(), serials);
    EXPECT_EQ(WrongRows(got.rows, reference.rows), 0) << "rows the undisturbed reading does not have";
    int stored = 0;
    for (const auto &set : got.rows)
        stored += int(set.size());
    EXPECT_EQ(got.rowCount, stored) << "a row stored twice";
    if (disturbed.exitCode == 0) {
        EXPECT_EQ(got.data, reference.data) << "exit 0, yet data.d differs";
        EXPECT_EQ(got.vd5, reference.vd5) << "exit 0, yet vd5.d differs";
    } else {
        EXPECT_EQ(disturbed.exitCode, 1) << qPrintable(disturbed.err);
    }
    if (fault.mustEndExactly) {
        EXPECT_EQ(disturbed.exitCode, 0) << qPrintable(disturbed.err);
    } else if (disturbed.exitCode != 0) {
        EXPECT_TRUE(disturbed.err.contains(QStringLiteral("Ответы приходят позже времени ожидания (около ")))
            << qPrintable(disturbed.err);
        EXPECT_TRUE(disturbed.err.contains(QStringLiteral("увеличьте PackTimer"))) << qPrintable(disturbed.err);
    }

    // A clean reading afterwards completes the store exactly.
    simulator.setFaults({});
    ASSERT_EQ(readAll(home.path(), false).exitCode, 0);
    const Tables after = ReadTables(home.path(), serials);
    EXPECT_EQ(after.rows, reference.rows);
    EXPECT_EQ(after.rowCount, reference.rowCount);
    EXPECT_EQ(after.bookkeeping, reference.bookkeeping);
}

TEST_P(LineFaults, MeterValuesAreNeverShifted)
{
    const LineFault &fault = GetParam();
    QTemporaryDir home;
    // The current values stand still, so that every run reads the same measurement.
    for (const sim::MeterDevice &m : simulator.meters())
        simulator.meter(m.serial())->setClockFrozen(true);
    const CliRun params = zefctl(home.path(), false, {"meter-params", "3"});
    const CliRun values = zefctl(home.path(), false, {"meter-values", "3"});
    ASSERT_EQ(params.exitCode, 0) << qPrintable(params.err);
    ASSERT_EQ(values.exitCode, 0) << qPrintable(values.err);

    simulator.setFaults(fault.faults);
    for (const auto &[command, clean] : {std::pair{"meter-params", params}, std::pair{"meter-values", values}}) {
        SCOPED_TRACE(command);
        const CliRun run = zefctl(home.path(), fault.broker, {QString::fromLatin1(command), "3"});
        if (run.exitCode == 0)
            EXPECT_EQ(run.out, clean.out) << "a value other than the meter's, with exit 0";
        else
            EXPECT_EQ(run.exitCode, 1) << qPrintable(run.err);
        if (fault.mustEndExactly) {
            EXPECT_EQ(run.exitCode, 0) << qPrintable(run.err);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Line, LineFaults, ::testing::ValuesIn(kLineFaults),
                         [](const ::testing::TestParamInfo<LineFault> &info) { return std::string(info.param.name); });
