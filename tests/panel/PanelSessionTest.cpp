// The panel session against the simulated panel: what it announces while connecting and when
// the meter list changes, the guarded register of known meters, and a second connect started
// while one runs.
#include "link/Bytes.h"
#include "link/Frames.h"
#include "link/PanelLink.h"
#include "panel/ConnectSequence.h"
#include "panel/GuardedKnownMeters.h"
#include "panel/MeterListOps.h"
#include "panel/MeterTable.h"
#include "panel/PanelSession.h"
#include "sim/PanelSimulator.h"
#include "store/StoreError.h"
#include "support/SimRig.h"

#include <gtest/gtest.h>

#include <QSet>

using namespace zef;

namespace {

sim::Scenario ThreeMeters()
{
    sim::Scenario sc = sim::DefaultScenario(5);
    sc.meters.clear();
    for (int cell : {0, 4, 9}) {
        sim::ScenarioMeter m;
        m.cell = cell;
        m.serial = 0x200000 + quint32(cell);
        m.model = 1;
        sc.meters << m;
    }
    return sc;
}

// A register that fails on a chosen meter, as a full disk or a closed table would.
class FailingRegister : public KnownMeters {
public:
    QSet<quint32> known;
    QList<quint32> calls;
    quint32 failOn = 0;
    bool containsMeter(quint32 serial) override
    {
        calls << serial;
        return known.contains(serial);
    }
    void addMeter(quint32 serial) override
    {
        if (serial == failOn)
            throw StoreError(QStringLiteral("T_vd5: Cannot write"));
        known.insert(serial);
    }
};

class PanelSessionTest : public ::testing::Test {
protected:
    test::SimRig rig{ThreeMeters(), 5};
    sim::PanelSimulator &simulator = *rig.simulator;
    PanelLink &link = rig.link;
    PanelSession session{link};
    FailingRegister store;
    bool storeOpen = true;
    QStringList events;

    void SetUp() override
    {
        session.setKnownMeters([this]() -> KnownMeters * { return storeOpen ? &store : nullptr; });
        QObject::connect(&session, &PanelSession::connectStarted, [this] { events << QStringLiteral("started"); });
        QObject::connect(&session, &PanelSession::stateRead, [this] { events << QStringLiteral("state"); });
        QObject::connect(&session, &PanelSession::meterCellRead,
                         [this](int cell) { events << QStringLiteral("cell%1").arg(cell); });
        QObject::connect(&session, &PanelSession::meterListChanged, [this] { events << QStringLiteral("list"); });
        QObject::connect(&session, &PanelSession::connectFinished, [this](const OperationResult &r) {
            events << QStringLiteral("finished:%1").arg(int(r.outcome));
        });
    }
};

} // namespace

TEST_F(PanelSessionTest, AConnectAnnouncesEachStepAndEntersNewMeters)
{
    QStringList status;
    QObject::connect(&session, &PanelSession::statusText, [&](const QString &t) { status << t; });
    const OperationResult result = session.connectPanel();
    EXPECT_TRUE(result.isDone());
    QStringList expected{QStringLiteral("started"), QStringLiteral("state")};
    for (int cell = 0; cell < kMeterCells; ++cell)
        expected << QStringLiteral("cell%1").arg(cell);
    expected << QStringLiteral("list") << QStringLiteral("finished:%1").arg(int(OperationOutcome::Done));
    EXPECT_EQ(events, expected);
    EXPECT_EQ(status.last(), QStringLiteral("Информация с прибора считана"));
    EXPECT_EQ(session.meters()[4].Serial, 0x200004u);
    EXPECT_TRUE(session.panel().stateKnown);
    EXPECT_EQ(store.known, (QSet<quint32>{0x200000, 0x200004, 0x200009}));
    EXPECT_TRUE(session.storeError().isEmpty());

    // A failed connect does not announce a new list.
    events.clear();
    simulator.setFunctionMuted(FnRead, true);
    EXPECT_TRUE(session.connectPanel().isFailed());
    EXPECT_FALSE(events.contains(QStringLiteral("list")));
}

TEST_F(PanelSessionTest, TheStoreFailingOrClosedNeverBreaksOffTheConnect)
{
    // The register fails on the second meter: the connect goes on, that and later meters are
    // not entered, the first error is kept for the caller.
    store.failOn = 0x200004;
    EXPECT_TRUE(session.connectPanel().isDone());
    EXPECT_EQ(store.known, QSet<quint32>{0x200000});
    EXPECT_EQ(store.calls, (QList<quint32>{0x200000, 0x200004}));
    EXPECT_EQ(session.storeError(), QStringLiteral("T_vd5: Cannot write"));

    // The next connect starts with a clean slate.
    store.failOn = 0;
    EXPECT_TRUE(session.connectPanel().isDone());
    EXPECT_TRUE(session.storeError().isEmpty());
    EXPECT_EQ(store.known.size(), 3);

    // Tables closed (the window closed while connecting): nothing is entered, nothing fails.
    storeOpen = false;
    store.known.clear();
    store.calls.clear();
    EXPECT_TRUE(session.connectPanel().isDone());
    EXPECT_TRUE(store.calls.isEmpty());
    EXPECT_TRUE(session.storeError().isEmpty());
}

TEST_F(PanelSessionTest, ListReadsAndCellWritesAnnounceTheChangedList)
{
    MeterListOps &list = session.meterList();
    EXPECT_TRUE(list.readList());
    EXPECT_EQ(events, QStringList{QStringLiteral("list")});

    events.clear();
    EXPECT_EQ(list.writeCell(4, 0x200004, session.meters()[4].System), MeterListOps::WriteResult::Unchanged);
    EXPECT_TRUE(events.isEmpty());
    EXPECT_EQ(list.writeCell(4, 0x200004, 3), MeterListOps::WriteResult::Written);
    EXPECT_EQ(events, QStringList{QStringLiteral("list")});

    // A read that fails part way leaves the list as announced before.
    events.clear();
    simulator.setFunctionMuted(FnRead, true);
    EXPECT_FALSE(list.readList());
    EXPECT_TRUE(events.isEmpty());

    session.announceMeterListChanged();
    EXPECT_EQ(events, QStringList{QStringLiteral("list")});
}

TEST_F(PanelSessionTest, ACellWriteCountsOnlyWhenTheCellReadBackHoldsIt)
{
    MeterListOps &list = session.meterList();
    ASSERT_TRUE(list.readList());
    const quint32 address = MeterCellAddress(4);
    // What the panel does to the cell just after it has answered the write.
    const struct {
        const char *name;
        std::function<void()> afterWrite;
    } cases[] = {
        {"the panel keeps the old meter",
         [&] {
             QByteArray old;
             AppendU32(old, 0x200004);
             simulator.memory().write(address, old, nullptr);
         }},
        {"the panel keeps another heating system",
         [&] { simulator.memory().write(address + 5, QByteArray(1, '\x07'), nullptr); }},
        {"the read-back is not answered", [&] { simulator.setFunctionMuted(FnRead, true); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        events.clear();
        const auto connection = QObject::connect(&simulator, &sim::PanelSimulator::memoryWritten,
                                                 [&](quint32 at, int) {
                                                     if (at == address)
                                                         c.afterWrite();
                                                 });
        EXPECT_EQ(list.writeCell(4, 0x300004, 2), MeterListOps::WriteResult::Failed);
        QObject::disconnect(connection);
        simulator.setFunctionMuted(FnRead, false);
        // The list keeps what was read: nothing unconfirmed is announced as the panel's.
        EXPECT_EQ(session.meters()[4].Serial, 0x200004u);
        EXPECT_TRUE(events.isEmpty());
        // The cell as the panel holds it again for the next case.
        QByteArray cell;
        AppendU32(cell, 0x200004);
        AppendU8(cell, 0);
        AppendU8(cell, session.meters()[4].System);
        simulator.memory().write(address, cell, nullptr);
    }

    // A panel that keeps the write: confirmed by the read-back.
    EXPECT_EQ(list.writeCell(4, 0x300004, 2), MeterListOps::WriteResult::Written);
    EXPECT_EQ(session.meters()[4].Serial, 0x300004u);
    EXPECT_EQ(session.meters()[4].System, 2);
}

TEST_F(PanelSessionTest, ASecondConnectWhileOneRunsIsRefused)
{
    OperationResult inner;
    QObject::connect(&session, &PanelSession::stateRead, [&] { inner = session.connectPanel(); });
    EXPECT_TRUE(session.connectPanel().isDone());
    EXPECT_TRUE(inner.isFailed());
    EXPECT_EQ(events.count(QStringLiteral("started")), 1);
    EXPECT_FALSE(session.isConnecting());
}
