// One meter's archive read on demand against the simulated panel and meter: what is asked of
// the panel and of the meter, what lands in the store, and what the bookkeeping says after.
#include "archives/ArchiveReader.h"
#include "archives/ArchiveRecords.h"
#include "archives/ArchiveStore.h"
#include "archives/MeterArchiveRead.h"
#include "link/Bytes.h"
#include "link/Frames.h"
#include "sim/PanelSimulator.h"
#include "store/StoreDateTime.h"
#include "support/SimRig.h"

#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

using namespace zef;

namespace {

constexpr quint32 kSerial = 0x5A5A5;
constexpr int kCell = 2;
constexpr int kAhead = 5;       // records the meter holds beyond the panel's copy
constexpr int kMeterLast = 7;   // where the meter's own ring keeps its newest record
constexpr int kMeterCapacity = 30;

sim::Scenario OneMeter(const std::function<void(sim::ScenarioMeter &)> &shape = {})
{
    sim::Scenario sc = sim::DefaultScenario(5);
    sc.clock = QDateTime(QDate(2024, 3, 15), QTime(13, 5, 0));
    sc.meters.clear();
    sim::ScenarioMeter m;
    m.cell = kCell;
    m.serial = kSerial;
    m.archives = {sim::ArchiveFill{}, sim::ArchiveFill{100, 40, 0}, sim::ArchiveFill{}, sim::ArchiveFill{},
                  sim::ArchiveFill{200, 90, 150}};
    m.archiveAhead = kAhead;
    m.meterRings = {kMeterCapacity, kMeterLast};
    if (shape)
        shape(m);
    sc.meters << m;
    return sc;
}

class MeterArchiveTest : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    std::unique_ptr<test::SimRig> rig;
    ArchiveStore store;
    MeterTable meters;
    std::unique_ptr<MeterArchiveRead> op;

    void SetUp() override { start(OneMeter()); }

    void start(const sim::Scenario &scenario)
    {
        op.reset();
        store.Close();
        rig = std::make_unique<test::SimRig>(scenario, 5,
                                             test::SimLink{.packTimer = 150, .packWaitByte = 5, .packPovt = 1});
        const QString folder = tmp.filePath(QStringLiteral("data%1").arg(++m_stores));
        QString error;
        ASSERT_TRUE(EnsureArchiveTables(folder, &error));
        store.Open(folder);
        meters = MeterTable();
        op = std::make_unique<MeterArchiveRead>(rig->link, meters, store);
        op->setCurrentYear(2024);
    }

    sim::PanelSimulator &sim() { return *rig->simulator; }

    // "Считать архивы" of the meter's cell.
    void readPanel()
    {
        ArchiveReader reader(rig->link, meters, store);
        reader.setCurrentYear(2024);
        ArchiveReadOptions o;
        o.cells = {kCell};
        ASSERT_TRUE(reader.read(o).isDone());
    }

    OperationResult readOnDemand(int kind = ArchDaily, const QDateTime &until = QDateTime(QDate(2030, 1, 1), QTime(0, 0)))
    {
        rig->sent.clear();
        return op->read({kCell, kSerial, kind, until});
    }

    std::pair<qint64, double> bookkeeping(int kind = ArchDaily)
    {
        qint64 end = -1;
        double date = 0;
        store.Bookkeeping(kSerial, kind, &end, &date);
        return {end, date};
    }

    // Stored time stamps of the meter's records of `kind`, in table order.
    QList<double> stored(int kind = ArchDaily)
    {
        QList<double> dates;
        for (store.T_data.First(); !store.T_data.Eof(); store.T_data.Next())
            if (quint32(store.T_data.AsInteger(DataVd5)) == kSerial && store.T_data.AsInteger(DataNarch) == kind)
                dates << store.T_data.AsDateTimeMs(DataDate);
        return dates;
    }

    static QList<double> RingDates(const sim::ArchiveRing &ring)
    {
        QList<double> dates;
        char record[64];
        for (int age = ring.count() - 1; age >= 0; --age) {
            ring.writeRecord(ring.indexOfAge(age), record);
            dates << DecodeRecordTimeMs(RecordTimeBytes(QByteArrayView(record, ring.recordSize())), 2024);
        }
        return dates;
    }
    // Every record the panel's copy and the meter hold, once each, oldest first.
    QList<double> everyRecord(int kind = ArchDaily)
    {
        QList<double> all = RingDates(sim().memory().ring(kCell, kind)) + RingDates(sim().meter(kSerial)->archive(kind));
        std::sort(all.begin(), all.end());
        all.erase(std::unique(all.begin(), all.end()), all.end());
        return all;
    }

    // The meter frames sent: their commands, and the ring indexes of the record requests.
    QList<quint8> meterCommands() const
    {
        QList<quint8> out;
        for (const QByteArray &f : rig->sent)
            if (f.size() == kMeterRequestSize && U32At(f, 0) == kSerial)
                out << U8At(f, 4);
        return out;
    }
    QList<int> recordIndexes() const
    {
        QList<int> out;
        for (const QByteArray &f : rig->sent)
            if (f.size() == kMeterRequestSize && (U8At(f, 4) == MeterRecordNew || U8At(f, 4) == MeterRecordOld))
                out << U16At(f, 6);
        return out;
    }
    int panelPages() const
    {
        int n = 0;
        for (const QByteArray &f : rig->sent)
            if (f.size() == kPanelReadRequestSize && U32At(f, 2) >= kArchiveAreaOffset)
                ++n;
        return n;
    }

private:
    int m_stores = 0;
};

} // namespace

TEST_F(MeterArchiveTest, ARangeTheStoreAlreadyReachesAsksNothing)
{
    readPanel();
    const auto before = bookkeeping();
    const OperationResult r = readOnDemand(ArchDaily, StoreMsToDateTime(before.second));
    EXPECT_TRUE(r.isDone());
    EXPECT_TRUE(rig->sent.isEmpty());
    EXPECT_FALSE(op->stats().askedPanel);
    EXPECT_EQ(bookkeeping(), before);
}

TEST_F(MeterArchiveTest, APanelStepThenAMeterStepThatWalksTheMetersOwnRing)
{
    readPanel();
    sim().advanceArchives(3);  // three more in the panel's copy, the meter still five ahead of it
    const sim::ArchiveRing &panel = sim().memory().ring(kCell, ArchDaily);

    ASSERT_TRUE(readOnDemand().isDone()) << op->result().message.toStdString();
    EXPECT_EQ(op->stats().panelRecords, 3);
    EXPECT_EQ(op->stats().meterRecords, kAhead);
    EXPECT_EQ(meterCommands().first(), MeterArchiveHeaderNew);
    // Back from the meter's newest, at its own indexes, to the first record the store holds.
    EXPECT_EQ(recordIndexes(), (QList<int>{kMeterLast + 3, 9, 8, 7, 6, 5}));
    // Only the panel step moved the bookkeeping: it names the panel's newest record.
    EXPECT_EQ(bookkeeping().first, panel.lastIndex());
    EXPECT_EQ(bookkeeping().second, RingDates(panel).last());
    EXPECT_EQ(stored(), everyRecord()) << "every record once, oldest first";

    // Asked again: nothing new in the panel, one record of the meter shows the store is complete.
    ASSERT_TRUE(readOnDemand().isDone());
    EXPECT_EQ(panelPages(), 0);
    EXPECT_EQ(recordIndexes(), QList<int>{kMeterLast + 3});
    EXPECT_EQ(op->stats().meterRecords, 0);

    // The panel copies what the meter had ahead, and both get two more: a reading of the panel
    // stores the two and none of the others twice.
    sim().memory().advanceArchives(kAhead);
    sim().advanceArchives(2);
    const qsizetype before = stored().size();
    readPanel();
    EXPECT_EQ(stored().size(), before + 2);
    EXPECT_EQ(stored(), everyRecord());
}

TEST_F(MeterArchiveTest, TheCommandFormFollowsTheFlagsAndTheMetersAnswersAreTakenByTheProtocol)
{
    struct Case {
        const char *what;
        std::function<void(sim::ScenarioMeter &)> shape;
        QList<quint8> forms;  // header, then record commands sent
        quint8 bitsAfter;     // bits 0..1 of the descriptor's flags after the run
        int packPovt;         // the link's tries (an answer failing its check is taken the second time)
    } cases[] = {
        {"bits 0: the newer form, kept", {}, {MeterArchiveHeaderNew, MeterRecordNew}, 2, 1},
        {"bits 1 preset by the panel: the older form",
         [](sim::ScenarioMeter &m) { m.olderArchiveCommands = true; }, {MeterArchiveHeaderOld, MeterRecordOld}, 1, 1},
        {"the older form takes any header echo",
         [](sim::ScenarioMeter &m) {
             m.olderArchiveCommands = true;
             m.faults.headerEcho = 0x3B;
         },
         {MeterArchiveHeaderOld, MeterRecordOld}, 1, 1},
        {"a record answered with the other record echo",
         [](sim::ScenarioMeter &m) { m.faults.recordEcho = MeterRecordOld; }, {MeterArchiveHeaderNew, MeterRecordNew}, 2, 1},
        {"longer answers", [](sim::ScenarioMeter &m) { m.dialect = sim::MeterDialect::Long; },
         {MeterArchiveHeaderNew, MeterRecordNew}, 2, 1},
        {"check bytes that never check", [](sim::ScenarioMeter &m) { m.dialect = sim::MeterDialect::NoCheck; },
         {MeterArchiveHeaderNew, MeterRecordNew}, 2, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        start(OneMeter(c.shape));
        rig->link.mutableSettings().packPovt = c.packPovt;
        readPanel();
        for (int kind : {ArchDaily, ArchEvents}) {
            ASSERT_TRUE(readOnDemand(kind).isDone()) << op->result().message.toStdString();
            EXPECT_EQ(op->stats().meterRecords, kAhead);
            QList<quint8> forms = meterCommands();
            forms.erase(std::unique(forms.begin(), forms.end()), forms.end());
            EXPECT_EQ(forms, c.forms);
            EXPECT_EQ(meters[kCell].archive(kind).Flags & 0x03, c.bitsAfter);
            EXPECT_EQ(stored(kind), everyRecord(kind));
        }
    }
}

TEST_F(MeterArchiveTest, AHeaderAnsweredWithAnotherEchoIsRefused)
{
    start(OneMeter([](sim::ScenarioMeter &m) { m.faults.headerEcho = MeterArchiveHeaderOld; }));
    readPanel();
    const QList<double> before = stored();
    const OperationResult r = readOnDemand();
    EXPECT_TRUE(r.isFailed());
    EXPECT_TRUE(r.message.contains(QStringLiteral("другой командой"))) << r.message.toStdString();
    // The older form was asked at once; the meter does not know it; no record was asked for.
    EXPECT_EQ(meterCommands().first(), MeterArchiveHeaderNew);
    EXPECT_TRUE(meterCommands().contains(MeterArchiveHeaderOld));
    EXPECT_TRUE(recordIndexes().isEmpty());
    EXPECT_EQ(meters[kCell].archive(ArchDaily).Flags & 0x03, 3);
    EXPECT_EQ(stored(), before);
}

TEST_F(MeterArchiveTest, ACellThatNowHoldsAnotherMeterIsNotReadForThisOne)
{
    readPanel();
    sim().advanceArchives(3);
    const auto before = bookkeeping();
    const QList<double> storedBefore = stored();
    QByteArray serial;
    AppendU32(serial, 0x777777);
    sim().memory().write(MeterCellAddress(kCell), serial, nullptr);

    const OperationResult r = readOnDemand();
    EXPECT_TRUE(r.isFailed());
    EXPECT_TRUE(r.message.contains(QStringLiteral("777777"))) << r.message.toStdString();
    EXPECT_EQ(panelPages(), 0);
    EXPECT_TRUE(meterCommands().isEmpty());
    EXPECT_EQ(meters[kCell].Serial, kSerial);
    EXPECT_EQ(bookkeeping(), before);
    EXPECT_EQ(stored(), storedBefore);
}

TEST_F(MeterArchiveTest, ACancelLeavesTheBookkeepingAndAFollowingRunCompletesTheStore)
{
    struct Case {
        const char *what;
        std::function<bool(const QByteArray &frame)> at;  // cancel when this frame goes out
    } cases[] = {
        {"at the panel's first page",
         [](const QByteArray &f) { return f.size() == kPanelReadRequestSize && U32At(f, 2) >= kArchiveAreaOffset; }},
        {"at the meter's header", [](const QByteArray &f) { return f.size() == kMeterRequestSize && U8At(f, 4) == MeterArchiveHeaderNew; }},
        {"at the meter's third record",
         [n = std::make_shared<int>(0)](const QByteArray &f) {
             return f.size() == kMeterRequestSize && U8At(f, 4) == MeterRecordNew && ++*n == 3;
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        start(OneMeter());
        readPanel();
        sim().advanceArchives(3);
        const auto before = bookkeeping();
        const QList<double> storedBefore = stored();
        const bool panelStep = QByteArray(c.what).contains("panel");
        const QMetaObject::Connection cut = QObject::connect(&rig->link, &PanelLink::frameSent, [&](const QByteArray &f) {
            if (c.at(f))
                op->cancel();
        });
        EXPECT_TRUE(readOnDemand().isCancelled());
        QObject::disconnect(cut);
        if (panelStep) {
            EXPECT_EQ(bookkeeping(), before);
            EXPECT_EQ(stored(), storedBefore);
        } else {
            // The panel step had ended; the meter step stores nothing of a walk cut short.
            EXPECT_EQ(stored().size(), storedBefore.size() + 3);
            EXPECT_EQ(bookkeeping().first, sim().memory().ring(kCell, ArchDaily).lastIndex());
        }
        ASSERT_TRUE(readOnDemand().isDone());
        EXPECT_EQ(stored(), everyRecord());
    }
}

TEST_F(MeterArchiveTest, ARequestWithoutAnswerEndsItsStepWithALinkError)
{
    struct Case {
        const char *what;
        std::function<bool(const QByteArray &frame)> lost;
    } cases[] = {
        {"the panel's pages",
         [](const QByteArray &f) { return f.size() == kPanelReadRequestSize && U32At(f, 2) >= kArchiveAreaOffset; }},
        {"the meter's records", [](const QByteArray &f) { return f.size() == kMeterRequestSize && U8At(f, 4) == MeterRecordNew; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        start(OneMeter());
        readPanel();
        sim().advanceArchives(3);
        const auto before = bookkeeping();
        const QList<double> storedBefore = stored();
        rig->pass = [&c](const QByteArray &f) { return !c.lost(f); };
        const OperationResult r = readOnDemand();
        rig->pass = nullptr;
        EXPECT_TRUE(r.isFailed());
        EXPECT_TRUE(r.message.startsWith(QStringLiteral("Ошибка связи"))) << r.message.toStdString();
        // Asked once (with the link's one try), not endlessly.
        EXPECT_EQ(int(std::count_if(rig->sent.cbegin(), rig->sent.cend(), c.lost)), 1);
        if (QByteArray(c.what).contains("panel")) {
            EXPECT_EQ(bookkeeping(), before);
            EXPECT_EQ(stored(), storedBefore);
        } else {
            // What the panel step stored stays, with its bookkeeping; nothing of the meter's.
            EXPECT_EQ(stored().size(), storedBefore.size() + 3);
            EXPECT_EQ(bookkeeping().first, sim().memory().ring(kCell, ArchDaily).lastIndex());
        }
    }
}

TEST_F(MeterArchiveTest, AMeterNeverReadFromThePanelIsNotAsked)
{
    const OperationResult r = readOnDemand();
    EXPECT_TRUE(r.isFailed());
    EXPECT_TRUE(rig->sent.isEmpty());
    EXPECT_TRUE(stored().isEmpty());
}
