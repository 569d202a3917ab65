// No overlapping exchanges: a meter-list read and an archive reading started inside each
// other's exchange, and the panel console's poll firing during a slow exchange. Whatever starts
// second is refused (or skips its tick); the exchange under way keeps its own answer, so no
// archive bytes reach the meter list and no list bytes reach the store.
#include "archives/ArchiveReader.h"
#include "archives/ArchiveStore.h"
#include "link/Bytes.h"
#include "link/Frames.h"
#include "link/PanelLink.h"
#include "panel/ConnectSequence.h"
#include "panel/MeterListOps.h"
#include "panel/MeterTable.h"
#include "panel/PanelConsole.h"
#include "panel/PanelState.h"
#include "sim/PanelSimulator.h"
#include "support/SimRig.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace zef;

namespace {

sim::Scenario FourMeters()
{
    sim::Scenario sc = sim::DefaultScenario(9);
    sc.meters.clear();
    for (int cell = 0; cell < 4; ++cell) {
        sim::ScenarioMeter m;
        m.cell = cell;
        m.serial = 0x12345 + quint32(cell) * 0x1111;
        m.model = 1;
        m.version = 0x0113;
        m.archives = {sim::ArchiveFill{300, 30, 0}, sim::ArchiveFill{100, 20, 0}, sim::ArchiveFill{40, 3, 0},
                      sim::ArchiveFill{10, 1, 0}, sim::ArchiveFill{500, 20, 0}};
        sc.meters << m;
    }
    return sc;
}

bool IsPageRead(const QByteArray &frame)
{
    return frame.size() == kPanelReadRequestSize && U8At(frame, 1) == FnRead && U32At(frame, 2) >= 0x2000
        && U16At(frame, 6) == 512;
}

bool IsListBlockRead(const QByteArray &frame)
{
    return frame.size() == kPanelReadRequestSize && U8At(frame, 1) == FnRead && U32At(frame, 2) >= kMeterListAddress
        && U32At(frame, 2) < kMeterListAddress + quint32(kMeterListBytes) && U16At(frame, 6) == 512;
}

class ExchangeOverlap : public ::testing::Test {
protected:
    // Every answer leaves the panel 30 ms after its request; 20 ms of silence ends an answer.
    test::SimRig rig{FourMeters(), 9, {.way = test::SimWay::Tcp, .packTimer = 1000, .packWaitByte = 20, .keepOpen = true}};
    sim::PanelSimulator &simulator = *rig.simulator;
    PanelLink &link = rig.link;
    MeterTable meters;
    QTemporaryDir home;
    ArchiveStore store;
    QList<QByteArray> &sent = rig.sent;

    void SetUp() override
    {
        QString error;
        ASSERT_TRUE(EnsureArchiveTables(home.filePath(QStringLiteral("data")), &error)) << qPrintable(error);
        store.Open(home.filePath(QStringLiteral("data")));
        sim::Faults slow;
        slow.delayMs = 30;
        simulator.setFaults(slow);
    }

    void TearDown() override { store.Close(); }

    ArchiveReadOptions allMeters() const { return {{0, 1, 2, 3}, true, false}; }

    // The serial numbers of the list's cells as the panel holds them.
    QList<quint32> panelSerials() const
    {
        QList<quint32> serials;
        for (int cell = 0; cell < kMeterCells; ++cell)
            serials << U32At(simulator.memory().cell(cell), 0);
        return serials;
    }
    QList<quint32> tableSerials() const
    {
        QList<quint32> serials;
        for (int cell = 0; cell < kMeterCells; ++cell)
            serials << meters[cell].Serial;
        return serials;
    }

    // What an undisturbed reading of every meter stores in data.d.
    QByteArray undisturbedData()
    {
        QTemporaryDir other;
        const QString folder = other.filePath(QStringLiteral("data"));
        QString error;
        EXPECT_TRUE(EnsureArchiveTables(folder, &error));
        ArchiveStore clean;
        clean.Open(folder);
        MeterTable table;
        ArchiveReader reader(link, table, clean);
        EXPECT_EQ(reader.read(allMeters()).outcome, OperationOutcome::Done);
        clean.Close();
        QFile f(folder + QStringLiteral("/data.d"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QByteArray storedData()
    {
        store.Close();
        QFile f(home.filePath(QStringLiteral("data/data.d")));
        const QByteArray bytes = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        store.Open(home.filePath(QStringLiteral("data")));
        return bytes;
    }
};

} // namespace

TEST_F(ExchangeOverlap, AListReadStartedDuringAPageExchangeIsRefused)
{
    const QByteArray expected = undisturbedData();
    ArchiveReader reader(link, meters, store);
    MeterListOps ops(link, meters);
    // "Считать список" pressed 25 ms into an archive page's exchange.
    int attempts = 0;
    int refused = 0;
    QObject::connect(&link, &PanelLink::frameSent, &reader, [&](const QByteArray &frame) {
        if (!IsPageRead(frame) || attempts >= 3)
            return;
        ++attempts;
        QTimer::singleShot(25, &reader, [&] {
            const qsizetype before = sent.size();
            if (!ops.readList() && sent.size() == before)
                ++refused;
        });
    });
    ASSERT_EQ(reader.read(allMeters()).outcome, OperationOutcome::Done);
    EXPECT_EQ(attempts, 3);
    EXPECT_EQ(refused, 3);  // refused without sending anything
    EXPECT_EQ(storedData(), expected);
    // The list was not touched by archive bytes: each cell holds its own meter.
    for (int cell = 0; cell < 4; ++cell)
        EXPECT_EQ(meters[cell].Serial, simulator.meters().at(cell).serial()) << cell;

    // Once the reading is over, the list reads as it is.
    ASSERT_TRUE(ops.readList());
    EXPECT_EQ(tableSerials(), panelSerials());
}

TEST_F(ExchangeOverlap, AnArchiveReadingStartedDuringAListBlockIsRefused)
{
    ArchiveReader reader(link, meters, store);
    MeterListOps ops(link, meters);
    bool started = false;
    QObject::connect(&link, &PanelLink::frameSent, &reader, [&](const QByteArray &frame) {
        if (!IsListBlockRead(frame) || started)
            return;
        started = true;
        QTimer::singleShot(25, &reader, [&] { reader.read(allMeters()); });
    });
    ASSERT_TRUE(ops.readList());
    ASSERT_TRUE(started);
    EXPECT_EQ(tableSerials(), panelSerials());
    // Nothing of the list reached the store; nothing was stored at all.
    EXPECT_EQ(reader.stats().records, 0);
    EXPECT_EQ(reader.stats().pages, 0);
    EXPECT_TRUE(store.StoredSerials().isEmpty());
}

TEST_F(ExchangeOverlap, APollerTickDuringASlowExchangeIsSkipped)
{
    sim::Faults slow;
    slow.delayMs = 700;  // three or more of the console's 200 ms ticks
    simulator.setFaults(slow);
    link.mutableSettings().packTimer = 3000;
    PanelState panel;
    PanelConsole console(link, panel);
    QSignalSpy displays(&console, &PanelConsole::displayChanged);
    const QByteArray cellRead = PanelReadRequest(0, FnRead, MeterCellAddress(2), kCellSize);
    console.start();
    ASSERT_TRUE(link.Transact(cellRead, PanelReadAnswer(0, FnRead, kCellSize)));
    EXPECT_EQ(sent, QList<QByteArray>{cellRead});  // no poll went out meanwhile
    EXPECT_EQ(displays.count(), 0);
    EXPECT_EQ(U32At(link.rxBuffer(), 4), simulator.meters().at(2).serial());
    // Once the link is free the console polls again.
    EXPECT_TRUE(displays.wait(5000));
    console.stop();
}

TEST_F(ExchangeOverlap, CancellingAnOperationThatDoesNotRunLeavesAnotherExchangeAlone)
{
    sim::Faults slow;
    slow.delayMs = 300;
    simulator.setFaults(slow);
    PanelState panel;
    ConnectSequence sequence(link, panel, meters, nullptr);
    ArchiveReader reader(link, meters, store);
    // A late "Отмена" of a connect or a reading that is already over, while another exchange
    // waits for its answer.
    QObject::connect(&link, &PanelLink::frameSent, &reader, [&] {
        QTimer::singleShot(50, &reader, [&] {
            sequence.cancel();
            reader.cancel();
        });
    }, Qt::SingleShotConnection);
    ASSERT_TRUE(link.Transact(PanelReadRequest(0, FnRead, MeterCellAddress(1), kCellSize),
                              PanelReadAnswer(0, FnRead, kCellSize)));
    EXPECT_EQ(U32At(link.rxBuffer(), 4), simulator.meters().at(1).serial());
}
