// Archives end to end: zefctl reads a whole simulated panel over TCP into its store, the panel
// writes new records, a second reading stores exactly those, and the store is exported and shown.
#include "ZefCtlProcess.h"
#include "app/AppCore.h"
#include "archives/ArchiveStore.h"
#include "sim/PanelSimulator.h"
#include "sim/TcpListener.h"
#include "support/SimRig.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

using namespace zef;

namespace {

using zef::test::CliRun;
using zef::test::ZefCtl;

// Two meters whose rings are empty, partly filled, full, and full and wrapped.
sim::Scenario ArchivePanel()
{
    sim::Scenario sc = sim::DefaultScenario(11);
    sc.firmware = 0x0113;
    sc.meters.clear();
    sim::ScenarioMeter a;
    a.cell = 1;
    a.serial = 0x12345;
    a.model = 1;
    a.modification = 2;
    a.version = 0x0113;
    a.archives = {sim::ArchiveFill{300, 120, 0}, sim::ArchiveFill{100, 100, 37}, sim::ArchiveFill{40, 13, 0},
                  sim::ArchiveFill{10, 0, 0}, sim::ArchiveFill{500, 500, 460}};
    sim::ScenarioMeter b = a;
    b.cell = 6;
    b.serial = 0xABCDE;
    b.model = 2;
    b.archives = {sim::ArchiveFill{50, 50, 0}, sim::ArchiveFill{60, 7, 0}, sim::ArchiveFill{}, sim::ArchiveFill{10, 3, 0},
                  sim::ArchiveFill{200, 65, 0}};
    sc.meters << a << b;
    return sc;
}

struct Counts {
    QMap<QPair<quint32, int>, int> rows;             // (serial, kind) -> rows in data.d
    QMap<QPair<quint32, int>, qint64> end;           // bookkeeping End
};

Counts ReadStore(const QString &folder)
{
    ArchiveStore store;
    store.Open(folder);
    Counts c;
    for (store.T_data.First(); !store.T_data.Eof(); store.T_data.Next())
        ++c.rows[{quint32(store.T_data.AsInteger(DataVd5)), int(store.T_data.AsInteger(DataNarch))}];
    for (store.T_vd5.First(); !store.T_vd5.Eof(); store.T_vd5.Next())
        for (int k = 1; k <= 5; ++k)
            c.end[{quint32(store.T_vd5.AsInteger(0)), k}] = store.T_vd5.AsInteger(Vd5EndField(k));
    store.Close();
    return c;
}

} // namespace

TEST(ArchiveEndToEnd, ReadOnlyNewRecordsThenExportAndShow)
{
    QTemporaryDir home;
    test::SimRig rig{ArchivePanel(), 11, {.way = test::SimWay::Tcp}};
    sim::PanelSimulator &simulator = *rig.simulator;
    const QStringList link =
        QStringList{"--home", home.path(), "--quiet", "--timeout", "500", "--wait-byte", "5"} + rig.zefctlArgs();
    const QString data = home.filePath(QStringLiteral("data"));
    const sim::PanelMemory &panel = simulator.memory();
    const QList<QPair<int, quint32>> meters = {{1, 0x12345}, {6, 0xABCDE}};
    auto ringTotal = [&](int cell) {
        int n = 0;
        for (int k = 1; k <= 5; ++k)
            n += panel.ring(cell, k).count();
        return n;
    };

    // First reading: every record of every ring, hourly included.
    CliRun run = ZefCtl(link + QStringList{"read-archives", "--hourly"});
    ASSERT_EQ(run.exitCode, 0) << qPrintable(run.err);
    EXPECT_EQ(run.out.split(u'\n', Qt::SkipEmptyParts),
              (QStringList{QStringLiteral("Прибор\tЗаписи\tСостояние"),
                           QStringLiteral("VD5-012345\t%1\tВыполнено").arg(ringTotal(1)),
                           QStringLiteral("GN5-0ABCDE\t%1\tВыполнено").arg(ringTotal(6))}));
    Counts first = ReadStore(data);
    for (auto [cell, serial] : meters)
        for (int k = 1; k <= 5; ++k) {
            SCOPED_TRACE(k);
            const sim::ArchiveRing &ring = panel.ring(cell, k);
            EXPECT_EQ(first.rows.value({serial, k}), ring.count());
            if (ring.count() > 0) {
                EXPECT_EQ(first.end.value({serial, k}), ring.lastIndex());
            }
        }

    // The panel completes three more periods; the second reading stores exactly those.
    const int added = simulator.advanceArchives(3);
    EXPECT_GT(added, 0);
    run = ZefCtl(link + QStringList{"read-archives", "--hourly", "--cells", "all"});
    ASSERT_EQ(run.exitCode, 0) << qPrintable(run.err);
    Counts second = ReadStore(data);
    int stored = 0;
    for (auto [cell, serial] : meters)
        for (int k = 1; k <= 5; ++k) {
            SCOPED_TRACE(k);
            const sim::ArchiveRing &ring = panel.ring(cell, k);
            const int grown = ring.capacity() > 0 ? 3 : 0;
            EXPECT_EQ(second.rows.value({serial, k}), first.rows.value({serial, k}) + grown);
            stored += second.rows.value({serial, k}) - first.rows.value({serial, k});
            if (ring.count() > 0) {
                EXPECT_EQ(second.end.value({serial, k}), ring.lastIndex());
            }
        }
    EXPECT_EQ(stored, added);

    // Export and show only query the store: they work while another process (the window)
    // holds the folder for writing.
    AppCore writer(home.path());
    QString lockError;
    ASSERT_TRUE(writer.startUp(&lockError) && writer.openTables(&lockError)) << qPrintable(lockError);

    // Export: one file per meter with the records the panel's rings still cover.
    const QString exportDir = home.filePath(QStringLiteral("vd5"));
    run = ZefCtl(link + QStringList{"export", "--dir", exportDir});
    ASSERT_EQ(run.exitCode, 0) << qPrintable(run.err);
    for (auto [cell, serial] : meters) {
        QFile f(QDir(exportDir).filePath(QStringLiteral("%1.vd5").arg(serial, 8, 16, QLatin1Char('0')).toUpper()
                                             .replace(QStringLiteral(".VD5"), QStringLiteral(".vd5"))));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << qPrintable(f.fileName());
        const QByteArray bytes = f.readAll();
        int size = 256;
        for (int k = 1; k <= 5; ++k) {
            const sim::ArchiveRing &ring = panel.ring(cell, k);
            const quint32 count = quint8(bytes[68 + 8 * (k - 1)]) | (quint8(bytes[69 + 8 * (k - 1)]) << 8);
            EXPECT_EQ(int(count), ring.count()) << k;
            size += ring.count() * (k == 5 ? 8 : 64);
        }
        EXPECT_EQ(bytes.size(), size);
    }

    // Show: the daily view of the first meter over all its days.
    run = ZefCtl(link + QStringList{"show", "12345", "2", "01.01.2000", "31.12.2099"});
    ASSERT_EQ(run.exitCode, 0) << qPrintable(run.err);
    const QStringList lines = run.out.split(u'\n', Qt::SkipEmptyParts);
    EXPECT_EQ(lines.value(0), QStringLiteral("Дата\tta,°C\tP1,атм\tP2,атм\tP3,атм\tt1,°C\tt2,°C\tt3,°C\tM1,т\tM2,т\tM3,т\t"
                                             "V1,м3\tV2,м3\tQ,Гкал\tTp,час"));
    EXPECT_EQ(lines.size(), 1 + second.rows.value({0x12345, 2}));
    EXPECT_EQ(lines.value(1).split(u'\t').size(), 15);

    writer.closeTables();

    // Without --yes clearing only asks: it names the meters, says what the store has not read
    // yet, writes nothing to the panel and exits 2.
    simulator.advanceArchives(1);  // one record of every ring the store does not have yet
    int rings = 0;
    for (int k = 1; k <= 5; ++k)
        rings += panel.ring(6, k).capacity() > 0 ? 1 : 0;
    const QByteArray cellBefore = panel.cell(6).toByteArray();
    int writes = 0;
    const auto counting = QObject::connect(&simulator, &sim::PanelSimulator::memoryWritten, [&] { ++writes; });
    run = ZefCtl(link + QStringList{"clear-archives", "--cells", "6"});
    QObject::disconnect(counting);
    EXPECT_EQ(run.exitCode, 2) << qPrintable(run.err);
    EXPECT_TRUE(run.err.contains(QStringLiteral("Очистить архивы в панели?"))) << qPrintable(run.err);
    EXPECT_TRUE(run.err.contains(QStringLiteral("GN5-0ABCDE (ячейка 6): %1 запис").arg(rings))) << qPrintable(run.err);
    EXPECT_TRUE(run.err.contains(QStringLiteral("ещё не считаны в компьютер и будут потеряны"))) << qPrintable(run.err);
    EXPECT_TRUE(run.err.contains(QStringLiteral("--yes"))) << qPrintable(run.err);
    EXPECT_EQ(panel.cell(6), cellBefore);
    EXPECT_EQ(writes, 0) << "nothing written to the panel";

    // Clearing cell 6 empties its descriptors; the store keeps its records.
    run = ZefCtl(link + QStringList{"clear-archives", "--cells", "6", "--yes"});
    EXPECT_EQ(run.exitCode, 0) << qPrintable(run.err);
    for (int k = 1; k <= 5; ++k)
        EXPECT_EQ(quint8(panel.cell(6)[8 + 24 * (k - 1)]) & 0x08, 0);
    EXPECT_EQ(ReadStore(data).rows, second.rows);
}

TEST(ArchiveEndToEnd, UsageErrors)
{
    QTemporaryDir home;
    const QList<QStringList> bad = {
        {"read-archives", "--cells", "14"},
        {"read-archives", "--cells", "3-1"},
        {"read-archives", "--bogus"},
        {"read-archives", "extra"},
        {"clear-archives"},
        {"export", "--dir"},
        {"show", "12345", "6", "01.01.2024", "02.01.2024"},
        {"show", "12G45", "1", "01.01.2024", "02.01.2024"},
        {"show", "12345", "1", "32.01.2024", "02.01.2024"},
        {"show", "12345", "1", "01.01.2024"},
    };
    for (const QStringList &args : bad) {
        const CliRun run = ZefCtl(QStringList{"--home", home.path()} + args);
        EXPECT_EQ(run.exitCode, 2) << qPrintable(args.join(u' '));
        EXPECT_TRUE(run.err.contains(QStringLiteral("Использование: zefctl"))) << qPrintable(args.join(u' '));
    }
    // A store with nothing of the meter: only the header, exit 0.
    const CliRun run = ZefCtl(QStringList{"--home", home.path(), "show", "ABC", "5", "2024-01-01", "2024-01-31"});
    EXPECT_EQ(run.exitCode, 0) << qPrintable(run.err);
    EXPECT_EQ(run.out, QStringLiteral("Дата\t№ош\tНаименование события\n"));
    // Day and month may be written with one digit.
    for (const QStringList &range : {QStringList{"1.3.2024", "9.3.2024"}, QStringList{"01.03.24", "9.3.24"}}) {
        const CliRun shortDates = ZefCtl(QStringList{"--home", home.path(), "show", "ABC", "5"} + range);
        EXPECT_EQ(shortDates.exitCode, 0) << qPrintable(range.join(u' ') + shortDates.err);
    }
}

TEST(ArchiveEndToEnd, MeterArchiveAddsWhatTheMeterHoldsBeyondThePanelsCopyOnce)
{
    QTemporaryDir home;
    sim::Scenario sc = sim::DefaultScenario(11);
    sc.meters.clear();
    sim::ScenarioMeter m;
    m.cell = 1;
    m.serial = 0x12345;
    m.archives = {sim::ArchiveFill{}, sim::ArchiveFill{100, 40, 0}, sim::ArchiveFill{}, sim::ArchiveFill{},
                  sim::ArchiveFill{}};
    m.archiveAhead = 4;
    m.meterRings = {25, 3};
    sc.meters << m;
    test::SimRig rig{sc, 11, {.way = test::SimWay::Tcp}};
    sim::PanelSimulator &simulator = *rig.simulator;
    const QStringList link =
        QStringList{"--home", home.path(), "--quiet", "--timeout", "500", "--wait-byte", "5"} + rig.zefctlArgs();
    const QString data = home.filePath(QStringLiteral("data"));
    const QStringList range{"2", "01.01.2000", "31.12.2049"};
    const auto lines = [](const CliRun &run) { return run.out.split(u'\n', Qt::SkipEmptyParts); };

    CliRun run = ZefCtl(link + QStringList{"read-archives", "--cells", "1"});
    ASSERT_EQ(run.exitCode, 0) << qPrintable(run.err);
    const QStringList panelCopy = lines(ZefCtl(link + QStringList{"show", "12345"} + range));
    ASSERT_EQ(panelCopy.size(), 1 + 40);

    // The panel's copy and then the meter's four newer records, printed as show prints them.
    run = ZefCtl(link + QStringList{"meter-archive", "1"} + range);
    ASSERT_EQ(run.exitCode, 0) << qPrintable(run.err);
    const QStringList onDemand = lines(run);
    ASSERT_EQ(onDemand.size(), 1 + 40 + 4);
    EXPECT_EQ(onDemand.mid(0, 41), panelCopy);
    EXPECT_EQ(lines(ZefCtl(link + QStringList{"show", "12345"} + range)), onDemand);
    EXPECT_EQ(ReadStore(data).end.value({0x12345, 2}), simulator.memory().ring(1, 2).lastIndex());

    // The panel copies them, and one more period passes: the next reading of the panel adds
    // that one only.
    simulator.memory().advanceArchives(4);
    simulator.advanceArchives(1);
    run = ZefCtl(link + QStringList{"read-archives", "--cells", "1"});
    ASSERT_EQ(run.exitCode, 0) << qPrintable(run.err);
    EXPECT_EQ(ReadStore(data).rows.value({0x12345, 2}), 40 + 4 + 1);
    run = ZefCtl(link + QStringList{"meter-archive", "--serial", "12345"} + range);
    ASSERT_EQ(run.exitCode, 0) << qPrintable(run.err);
    EXPECT_EQ(lines(run).size(), 1 + 45);

    // A meter that leaves its records unanswered: exit code 1, the store's rows still printed.
    simulator.meter(0x12345)->advanceArchives(2);
    simulator.meter(0x12345)->faults().silentFor = {0x44};
    run = ZefCtl(link + QStringList{"meter-archive", "1", "--tries", "1"} + range);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains(QStringLiteral("Ошибка связи"))) << qPrintable(run.err);
    EXPECT_EQ(lines(run).size(), 1 + 45);
    EXPECT_EQ(ReadStore(data).rows.value({0x12345, 2}), 45);
}
