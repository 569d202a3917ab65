// The connect sequence against the simulated panel.
#include "link/Bytes.h"
#include "link/Frames.h"
#include "link/PanelLink.h"
#include "panel/ConnectSequence.h"
#include "panel/KnownMeters.h"
#include "panel/MeterTable.h"
#include "panel/NameTables.h"
#include "panel/PanelState.h"
#include "sim/PanelSimulator.h"
#include "support/SimRig.h"

#include <gtest/gtest.h>

#include <QSet>

using namespace zef;

namespace {

// A KnownMeters that keeps its set in memory: known answers containsMeter, while added records
// each addMeter call in order, so a test can clear added between two runs and count only the
// entries the second run made.
class RecordingKnownMeters : public KnownMeters {
public:
    QSet<quint32> known;
    QList<quint32> added;
    bool containsMeter(quint32 serial) override { return known.contains(serial); }
    void addMeter(quint32 serial) override
    {
        known.insert(serial);
        added << serial;
    }
};

// Builds a meter in each of the 14 cells: serial 0x100000 plus the cell, model 2 on odd cells and
// 1 on even ones, modification cell % 3 and system 1 to 5. Cell 1 is model 2 with modification 1
// and cell 2 is model 1 with modification 2, the two labels the first test checks.
sim::Scenario FourteenMeters()
{
    sim::Scenario sc = sim::DefaultScenario(7);
    // The first test expects firmware 0x0113 to show as "01.13" with FFirmwareV113 set, and
    // modules 0x05 to give the caption "ЗЕФ-1-WF/LR", as PanelCaption(0, 5) does.
    sc.firmware = 0x0113;
    sc.modules = 0x05;
    sc.meters.clear();
    for (int cell = 0; cell < 14; ++cell) {
        sim::ScenarioMeter m;
        m.cell = cell;
        m.serial = 0x100000 + quint32(cell);
        m.model = cell % 2 ? 2 : 1;
        m.modification = quint8(cell % 3);
        m.system = quint8(1 + cell % 5);
        sc.meters << m;
    }
    // Cell 3 stays in the list but its meter gives no answer, so its probe result is false while
    // every other cell's is true.
    sc.meters[3].answers = false;
    return sc;
}

class ConnectTest : public ::testing::Test {
protected:
    test::SimRig rig{FourteenMeters(), 7};
    sim::PanelSimulator &simulator = *rig.simulator;
    PanelLink &link = rig.link;
    PanelState panel;
    MeterTable meters;
    RecordingKnownMeters known;
    // Members are built in declaration order, so link, panel, meters and known already exist when
    // sequence takes them in its constructor; declaring sequence above them would hand it unbuilt
    // objects.
    ConnectSequence sequence{link, panel, meters, &known};
    // Both are references into the rig, so assigning them inside a test changes how the rig treats
    // every later frame: a request for which pass returns false gets no answer, and alter returns
    // the answer that is delivered in place of the panel's.
    std::function<bool(const QByteArray &)> &pass = rig.pass;
    std::function<QByteArray(const QByteArray &, const QByteArray &)> &alter = rig.alter;
    QStringList statusTexts;

    void SetUp() override
    {
        // Every status text is kept, so a test can check the last one shown.
        QObject::connect(&sequence, &ConnectSequence::statusText, [this](const QString &t) { statusTexts << t; });
    }
};

// A list read is a 10-byte FnRead request whose start address, read from byte 2, is at or above
// kMeterListAddress. The identity read also uses FnRead but with a lower address, which is how the
// damage test tells the two apart.
bool IsMeterListRead(const QByteArray &frame)
{
    return frame.size() == 10 && U8At(frame, 1) == FnRead && U32At(frame, 2) >= kMeterListAddress;
}

} // namespace

TEST_F(ConnectTest, FourteenMetersAreIdentifiedListedAndChecked)
{
    QList<int> tiles, probed;
    bool tilesReady = false;
    QObject::connect(&sequence, &ConnectSequence::tilesReady, [&] { tilesReady = true; });
    QObject::connect(&sequence, &ConnectSequence::meterProbed, [&](int cell, int tile, bool) {
        probed << cell;
        tiles << tile;
    });
    int lastProgress = -1;
    QObject::connect(&sequence, &ConnectSequence::progress, [&](int v) { lastProgress = v; });
    bool listChanged = false;
    QObject::connect(&sequence, &ConnectSequence::meterListRead, [&] { listChanged = true; });

    // exec runs the whole sequence before it returns, so each signal handler above has already run
    // when the checks below are made.
    EXPECT_EQ(sequence.exec().outcome, OperationOutcome::Done);
    EXPECT_TRUE(tilesReady);
    EXPECT_EQ(lastProgress, ConnectSequence::kProgressMax);
    EXPECT_EQ(panel.caption(), QStringLiteral("ЗЕФ-1-WF/LR"));
    EXPECT_EQ(panel.firmwareText(), QStringLiteral("01.13"));
    EXPECT_TRUE(panel.FFirmwareV113);
    EXPECT_FALSE(panel.FFirmwareV2);
    EXPECT_EQ(panel.FPanelSerial, simulator.memory().serial());
    // With a meter in every cell, cell k gets tile k, and the probes arrive in the same order.
    EXPECT_EQ(tiles, (QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}));
    EXPECT_EQ(probed, tiles);
    // All 14 are entered, cell 3 included, although its meter never answered.
    EXPECT_EQ(known.added.size(), 14);
    EXPECT_EQ(statusTexts.last(), QStringLiteral("Информация с прибора считана"));
    EXPECT_TRUE(listChanged);  // the archive page rebuilds its list of meters

    for (int cell = 0; cell < 14; ++cell) {
        EXPECT_EQ(meters[cell].Serial, 0x100000u + quint32(cell));
        // Each cell's probe result is an optional. Comparing it with a bool holds only when a
        // value is present and equal, so cell 3 must hold false, not be empty.
        EXPECT_EQ(sequence.probeResults().at(cell), cell != 3) << cell;
    }
    EXPECT_EQ(MeterLabel(meters[1].Model, meters[1].Modification), QStringLiteral("DE-5-Б1"));
    EXPECT_EQ(MeterLabel(meters[2].Model, meters[2].Modification), QStringLiteral("RO-5-3"));

    // A second connect enters no meter twice.
    known.added.clear();
    // Every serial is now in known, so containsMeter answers true for each one and addMeter is
    // never called.
    EXPECT_EQ(sequence.exec().outcome, OperationOutcome::Done);
    EXPECT_TRUE(known.added.isEmpty());
}

TEST_F(ConnectTest, AnUnansweredStateReadStillDrawsTheTiles)
{
    // With FnReadInfo muted the state read goes unanswered, yet the sequence still finishes Done
    // and draws the tiles.
    simulator.setFunctionMuted(FnReadInfo, true);
    bool tilesReady = false, stateRead = false;
    QObject::connect(&sequence, &ConnectSequence::tilesReady, [&] { tilesReady = true; });
    QObject::connect(&sequence, &ConnectSequence::stateRead, [&] { stateRead = true; });
    EXPECT_EQ(sequence.exec().outcome, OperationOutcome::Done);
    EXPECT_FALSE(stateRead);
    EXPECT_FALSE(panel.stateKnown);
    EXPECT_TRUE(tilesReady);
}

TEST_F(ConnectTest, NoIdentityNoFurtherStep)
{
    // With FnRead muted the identity read gets no answer. pass returns true, so it drops nothing
    // and only counts the requests sent.
    simulator.setFunctionMuted(FnRead, true);
    int frames = 0;
    pass = [&](const QByteArray &) {
        ++frames;
        return true;
    };
    EXPECT_EQ(sequence.exec().outcome, OperationOutcome::Failed);
    EXPECT_EQ(frames, 2);  // the identity read's two tries, nothing after
    EXPECT_EQ(statusTexts.last(), QStringLiteral("Ошибка чтения"));
}

TEST_F(ConnectTest, ARefusedListBlockEndsWithoutTiles)
{
    // Every request is answered except the list block at 0x1400; cells 0..7 were already filled
    // from the blocks before it.
    pass = [](const QByteArray &f) { return !(IsMeterListRead(f) && U32At(f, 2) == 0x1400); };
    bool dialog = false, tilesReady = false;
    QObject::connect(&sequence, &ConnectSequence::listReadFailed, [&] { dialog = true; });
    QObject::connect(&sequence, &ConnectSequence::tilesReady, [&] { tilesReady = true; });
    EXPECT_EQ(sequence.exec().outcome, OperationOutcome::Failed);
    EXPECT_TRUE(dialog);
    EXPECT_FALSE(tilesReady);
    EXPECT_EQ(meters[7].Serial, 0x100007u);  // blocks read before stay
    EXPECT_EQ(statusTexts.last(), QStringLiteral("Ошибка чтения"));
}

TEST_F(ConnectTest, CancelStopsBeforeTheNextStep)
{
    // Cancelled while the state is read: the list is not read.
    bool listRead = false;
    pass = [&](const QByteArray &f) {
        listRead = listRead || IsMeterListRead(f);
        return true;
    };
    // cancel is called from inside the stateRead handler, so it lands between the state step and
    // the list step. pass records whether any list read is sent after that.
    QObject::connect(&sequence, &ConnectSequence::stateRead, [&] { sequence.cancel(); });
    EXPECT_EQ(sequence.exec().outcome, OperationOutcome::Cancelled);
    EXPECT_FALSE(listRead);
    EXPECT_EQ(statusTexts.last(), QStringLiteral("Отмена чтения"));
}

TEST_F(ConnectTest, CancelDuringTheCheckLeavesTheRestUnchecked)
{
    // Cancelling from the handler for cell 4 leaves that cell's result in place, while cell 5 is
    // never probed and its optional stays empty.
    QObject::connect(&sequence, &ConnectSequence::meterProbed, [&](int cell, int, bool) {
        if (cell == 4)
            sequence.cancel();
    });
    EXPECT_EQ(sequence.exec().outcome, OperationOutcome::Cancelled);
    EXPECT_TRUE(sequence.probeResults().at(4).has_value());
    EXPECT_FALSE(sequence.probeResults().at(5).has_value());
}

TEST_F(ConnectTest, DamagedAnswersFailTheirStepWithoutHarm)
{
    // Each step's answer cut short, one byte short, one byte long, or an exception answer in
    // place of the data: the identity and list steps fail with their texts, an unreadable
    // state still leaves the tiles, and nothing reads past an answer. An answer one byte long
    // holds the whole answer, with a good CRC, in front of a stray byte: it is taken.
    enum Step { Identity, State, ListBlock };
    // Picks the request whose answer gets damaged. Only the first list block counts as ListBlock,
    // so the blocks after it are answered as normal.
    const auto isStep = [](Step step, const QByteArray &f) {
        switch (step) {
        case Identity:
            return f.size() == 10 && U8At(f, 1) == FnRead && !IsMeterListRead(f);
        case State:
            return f.size() == 10 && U8At(f, 1) == FnReadInfo;
        case ListBlock:
            return IsMeterListRead(f) && U32At(f, 2) == kMeterListAddress;
        }
        return false;
    };
    // Indexed by d: 0 keeps three bytes, 1 drops the last byte, 2 appends one byte, and 3 changes
    // the function byte.
    const std::function<QByteArray(QByteArray)> damages[] = {
        [](QByteArray a) { return a.left(3); },
        [](QByteArray a) { return a.left(a.size() - 1); },
        [](QByteArray a) { return a + QByteArray(1, char(0x5A)); },
        [](QByteArray a) {
            a[1] = char(0x83);  // an exception answer of the same length
            return a;
        },
    };
    // The 2 × 3 × 4 = 24 runs share one fixture, so each run clears statusTexts and makes its own
    // signal connections and drops them again.
    for (const bool early : {false, true})
    for (Step step : {Identity, State, ListBlock}) {
        for (size_t d = 0; d < std::size(damages); ++d) {
            SCOPED_TRACE(testing::Message() << "step " << step << ", damage " << d << ", early " << early);
            link.mutableSettings().earlyAnswer = early;
            // The rig keeps alter after this line. It captures step and d by reference and reads
            // the current loop values when an answer arrives during exec.
            alter = [&](const QByteArray &f, const QByteArray &a) { return isStep(step, f) ? damages[d](a) : a; };
            statusTexts.clear();
            bool tilesReady = false, listFailed = false;
            const auto c1 = QObject::connect(&sequence, &ConnectSequence::tilesReady, [&] { tilesReady = true; });
            const auto c2 = QObject::connect(&sequence, &ConnectSequence::listReadFailed, [&] { listFailed = true; });
            const OperationOutcome outcome = sequence.exec().outcome;
            // The lambdas hold references to tilesReady and listFailed, which end with this
            // iteration; left connected, the next run's signals would write through those
            // references.
            QObject::disconnect(c1);
            QObject::disconnect(c2);
            if (d == 2) {
                // Complete at its length with a good CRC: the byte after it belongs to no answer.
                EXPECT_EQ(outcome, OperationOutcome::Done);
                EXPECT_TRUE(tilesReady);
                EXPECT_TRUE(panel.stateKnown);
                continue;
            }
            switch (step) {
            case Identity:
                EXPECT_EQ(outcome, OperationOutcome::Failed);
                EXPECT_FALSE(tilesReady);
                // value() is used instead of last(): on an empty list it gives an empty QString,
                // where last() must not be called, so a run that emitted no text fails this check
                // rather than crashing.
                EXPECT_EQ(statusTexts.value(statusTexts.size() - 1), QStringLiteral("Ошибка чтения"));
                break;
            case State:
                EXPECT_EQ(outcome, OperationOutcome::Done);
                EXPECT_FALSE(panel.stateKnown);
                EXPECT_TRUE(tilesReady);
                break;
            case ListBlock:
                EXPECT_EQ(outcome, OperationOutcome::Failed);
                EXPECT_TRUE(listFailed);
                EXPECT_FALSE(tilesReady);
                break;
            }
        }
    }
}
