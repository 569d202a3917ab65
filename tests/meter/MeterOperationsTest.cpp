// The meter's read and write operations against the in-process simulated meters: what they
// take into the model, what they send, and what they refuse to send.
#include "MeterRig.h"
#include "link/Frames.h"
#include "meter/MeterOperations.h"
#include "meter/MeterProtocol.h"
#include "meter/TVD5Y.h"

#include <gtest/gtest.h>

using namespace zef;
using namespace zef::test;

namespace {

// Each test builds a fresh rig of simulated meters and an empty model. The meter starts as
// kHeatMeter, and a test may switch it before calling run.
struct Ops : ::testing::Test {
    MeterRig rig;
    TVD5Y model;
    quint32 meter = kHeatMeter;

    // Builds the operation over the rig's link, the shared model and the current meter, then runs
    // it to its end. itemTries is how many times one item (a parameter, a point, a state question)
    // is sent before the whole operation fails. The tests below count frames against it, e.g. 3
    // tries give three frames for the item that never answers.
    template <typename Op>
    OperationResult run(int itemTries = 3)
    {
        Op op(rig.link, model, meter);
        op.setItemTries(itemTries);
        return op.exec();
    }

    // The parameter indexes of the 0x0A / 0x0E frames sent, in order.
    QList<int> parameterIndexes(quint8 command) const
    {
        QList<int> out;
        // rig.frames(command) yields the frames sent with that command byte. In a request, byte 4
        // is the command and byte 5 the parameter index, as the protocol frame table lays out.
        for (const QByteArray &f : rig.frames(command))
            out << U8At(f, 5);
        return out;
    }
};

// The numbers a bulk read or write covers up to last: 0..6, then 26..last, never the 7..25 gap.
// BulkIndexes(117) gives 7 + 92 = 99 numbers, the size of the parameter table; BulkIndexes(116)
// gives 98.
QList<int> BulkIndexes(int last)
{
    QList<int> out;
    for (int n = 0; n <= last; ++n)
        if (n <= 6 || n >= 26)
            out << n;
    return out;
}

} // namespace

TEST_F(Ops, StateWordsAndModes)
{
    ASSERT_TRUE(run<ReadMeterState>().isDone());
    // Both mode values and both state words come from the one state answer of the simulated heat
    // meter.
    EXPECT_EQ(model.CalcMode(), 3);
    EXPECT_EQ(model.CurMode(), 5);
    EXPECT_EQ(model.StateWord1(), 0x10005u) << "bit 16 comes from byte 13";
    EXPECT_EQ(model.StateWord2(), 0x41u);
    // 0x41 has bit 0 set, the calibration lock, so the model reports the meter as locked.
    EXPECT_TRUE(model.Locked());
    EXPECT_EQ(model.Summation(), TVD5Y::ksReady);

    // An answer three bytes short is no answer: nothing changes.
    rig.meter(kHeatMeter).faults().shortAnswer = {MeterState};
    // A fresh model is used so that stateHeld could only turn true if the failed read had written
    // into it.
    TVD5Y other;
    ReadMeterState op(rig.link, other, kHeatMeter);
    EXPECT_TRUE(op.exec().isFailed());
    EXPECT_FALSE(other.stateHeld());
}

TEST_F(Ops, CalibrationIsReadAndSortedAsWholePoints)
{
    ASSERT_TRUE(run<ReadMeterCalibration>().isDone());
    ASSERT_EQ(model.CountOfTable(), 4);
    // The points come back with Gi ascending, and each Ge equals its position plus one. Ge staying
    // beside its own Gi shows whole points were ordered, not the Gi column alone.
    const float gi[] = {1000.25f, 2000.0625f, 3000.5f, 4000.125f};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(model.point(i).gi, gi[i]) << i;
        EXPECT_EQ(model.point(i).ge, float(i + 1)) << "Ge moved with its Gi";
    }
    // The mode byte first: it says whether the points' Shs values mean anything.
    EXPECT_EQ(rig.commands(kHeatMeter), (QList<quint8>{0x0E, 0x07, 0x2B, 0x2B, 0x2B, 0x2B}));
    // The mode byte asked first is parameter 28, and the model now holds the meter's own value for
    // it.
    EXPECT_EQ(model.parameter(28), rig.meter(kHeatMeter).parameter(28));
}

TEST_F(Ops, AnUnusablePointCountKeepsNothingStale)
{
    ASSERT_TRUE(run<ReadMeterCalibration>().isDone());
    ASSERT_TRUE(model.calibrationHeld());
    // Both 20 and 1 are counts the read refuses. The first pass starts from a held table, and the
    // second from the model the first pass left.
    for (int badCount : {20, 1}) {
        rig.meter(kHeatMeter).faults().pointCount = badCount;
        // Clearing the sent frames makes the command check below see only this read's frames.
        rig.sent.clear();
        const OperationResult result = run<ReadMeterCalibration>();
        EXPECT_TRUE(result.isFailed()) << badCount;
        // The failure message carries the refused count, so the user sees what the meter gave.
        EXPECT_TRUE(result.message.contains(QString::number(badCount))) << result.message.toStdString();
        EXPECT_FALSE(model.calibrationHeld()) << "the earlier points must not pass for the meter's table";
        EXPECT_EQ(rig.commands(kHeatMeter), (QList<quint8>{0x0E, 0x07})) << "no point asked with a count it did not give";
        // So a write afterwards has nothing to send.
        rig.sent.clear();
        EXPECT_TRUE(run<WriteMeterCalibration>().isFailed());
        EXPECT_TRUE(rig.sent.isEmpty());
    }
}

TEST_F(Ops, ParametersByTheirWidth)
{
    ASSERT_TRUE(run<ReadMeterParameters>().isDone());
    // The frame order must equal 0..6 then 26..117, each number asked once.
    EXPECT_EQ(parameterIndexes(MeterReadParameter), BulkIndexes(117)) << "7..25 are never asked";
    for (const QByteArray &f : rig.frames(MeterReadParameter))
        EXPECT_EQ(U8At(f, 6), U8At(f, 5) < 32 ? 1 : 4) << U8At(f, 5);
    EXPECT_EQ(model.parameter(31), 7.0) << "one byte";
    EXPECT_EQ(model.parameter(32), 1.5) << "a float";
    // The model keeps the float's own value widened to double, so 0.1 read back equals
    // double(0.1f), not the double 0.1.
    EXPECT_EQ(model.parameter(40), double(0.1f)) << "the float as the meter holds it";
    EXPECT_FALSE(model.parameter(117).has_value()) << "Shs is off on this meter: 117 is not held";
    // An unheld 117 still has text, "0", so views can show it.
    EXPECT_EQ(model.parameterText(117), QStringLiteral("0"));
    // Every bulk number except 117 matches the simulated meter after the read.
    for (int n : BulkIndexes(116))
        EXPECT_EQ(model.parameter(n), rig.meter(kHeatMeter).parameter(n)) << n;
}

TEST_F(Ops, CancelStopsAReadWhereItIs)
{
    ReadMeterParameters op(rig.link, model, meter);
    // progress reports how many items were asked. Cancelling at 20 stops the read before a 21st
    // frame goes: 0..6 and 26..38 are asked, so 31 is held and 50 is not.
    QObject::connect(&op, &Operation::progress, [&](int value, int) {
        if (value == 20)
            op.cancel();
    });
    EXPECT_TRUE(op.exec().isCancelled());
    const int asked = int(rig.frames(MeterReadParameter).size());
    EXPECT_EQ(asked, 20);
    EXPECT_TRUE(model.parameter(31).has_value()) << "what was read stays";
    EXPECT_FALSE(model.parameter(50).has_value());
}

TEST_F(Ops, AMeterFallingSilentEndsTheReadAfterItsTries)
{
    // Silent from its 41st command on: 0..6 and 26..58 are answered, 59 is not.
    rig.meter(kHeatMeter).faults().silentAfter = 40;
    // Three tries per item: 59 is sent three times and then the read fails, naming 59.
    const OperationResult result = run<ReadMeterParameters>(3);
    EXPECT_TRUE(result.isFailed());
    EXPECT_TRUE(result.message.contains(QStringLiteral("59"))) << result.message.toStdString();
    EXPECT_EQ(parameterIndexes(MeterReadParameter).count(59), 3);
    // What was read before the meter fell silent stays in the model.
    EXPECT_TRUE(model.parameter(58).has_value());
}

TEST_F(Ops, ValueTableAndLiveValues)
{
    ASSERT_TRUE(run<ReadMeterValueTable>().isDone());
    const TVD5Y::ValueRow row3 = model.valueRow(3);
    // Row 3's pair is {0, 89}, so its low side is kNoValue, not an empty optional.
    EXPECT_EQ(row3.low, TVD5Y::kNoValue) << "row 3 has only its second parameter";
    EXPECT_EQ(row3.high, rig.meter(kHeatMeter).parameter(89));
    // Row 7's pair is {0, 0}, so nothing is asked for it.
    EXPECT_FALSE(model.valueRow(7).high.has_value()) << "row 7 is skipped";
    EXPECT_EQ(model.valueRow(1).low, rig.meter(kHeatMeter).parameter(68));
    // Channel 18 carries state word 2 (0x41). Channel 17 carries the low 16 bits of state word 1,
    // 0x10005 & 0xFFFF = 0x0005.
    EXPECT_EQ(model.channel(18), 0x41);
    EXPECT_EQ(model.channel(17), 0x0005) << "the low 16 bits of state word 1";
    EXPECT_TRUE(model.channel(1).has_value());
    // Every value-table read asks 4 bytes, since every index in the pairs is 32 or above.
    for (const QByteArray &f : rig.frames(MeterReadParameter))
        EXPECT_EQ(U8At(f, 6), 4);
}

TEST_F(Ops, CalibrationWriteWithShsOffSendsNoShs)
{
    rig.meter(kHeatMeter).setStateWord2(0x40);  // its calibration lock off
    // Each point carries an Shs of 99 so that, with Shs off, the missing Shs frames show those
    // values were dropped rather than sent.
    model.setCalibration({{11, 0.5f, 99}, {22, 1.5f, 99}, {33, 2.5f, 99}});
    ASSERT_TRUE(run<WriteMeterCalibration>().isDone());
    // Three points, each written once with no retry needed.
    EXPECT_EQ(rig.frames(MeterWritePoint).size(), 3);
    EXPECT_TRUE(rig.frames(MeterWriteShs).isEmpty());
    const sim::MeterDevice &m = rig.meter(kHeatMeter);
    EXPECT_EQ(m.pointCount(), 3);
    for (int i = 0; i < 3; ++i) {
        // The meter ends with Gi 11, 22, 33 and Ge 0.5, 1.5, 2.5, the model's points in their
        // order.
        EXPECT_EQ(m.point(i).gi, float(11 * (i + 1)));
        EXPECT_EQ(m.point(i).ge, 0.5f + i);
    }
}

TEST_F(Ops, ShsWritesAreRepeatedLikePointWrites)
{
    meter = kFlowMeter;
    // Sets bit 7 of the mode byte. With it set, the write sends Shs frames, which the heat meter
    // case above never does.
    model.setFLAG_P(0x80);
    model.setCalibration({{10, 1, 7.5f}, {20, 2, 8.5f}, {30, 3, 9.5f}});
    int shsLost = 0;
    // rig.pass decides per frame whether it reaches the meter. It drops only the first Shs frame
    // whose byte 5 is 1; shsLost++ makes the condition false for every later frame.
    rig.pass = [&](const QByteArray &f) { return !(U8At(f, 4) == MeterWriteShs && U8At(f, 5) == 1 && shsLost++ == 0); };
    ASSERT_TRUE(run<WriteMeterCalibration>().isDone());
    // Three Shs frames plus one repeat of the lost one: 4.
    EXPECT_EQ(rig.frames(MeterWriteShs).size(), 4) << "point 2's Shs again after it was lost";
    // The second point's Shs, 8.5, arrived through the repeat.
    EXPECT_EQ(rig.meter(kFlowMeter).point(1).shs, 8.5f);
}

TEST_F(Ops, AFailedCountWriteStopsBeforeAnyPoint)
{
    rig.meter(kHeatMeter).setStateWord2(0x40);  // its calibration lock off
    model.setCalibration({{1, 1, 0}, {2, 2, 0}, {3, 3, 0}});
    // The meter stays silent to every point-count write. With 2 tries the count goes out twice and
    // the write fails there.
    rig.meter(kHeatMeter).faults().silentFor = {MeterSetPointCount};
    EXPECT_TRUE(run<WriteMeterCalibration>(2).isFailed());
    EXPECT_EQ(rig.frames(MeterSetPointCount).size(), 2);
    EXPECT_TRUE(rig.frames(MeterWritePoint).isEmpty());
    // The simulated meter's table keeps the 4 points it started with.
    EXPECT_EQ(rig.meter(kHeatMeter).pointCount(), 4) << "the meter's table is as it was";
}

TEST_F(Ops, NothingIsWrittenFromValuesNotHeld)
{
    // A fresh model holds no parameters and no points, so each write refuses before any frame
    // goes.
    EXPECT_TRUE(run<WriteMeterParameters>().isFailed()) << "an unread table";
    EXPECT_TRUE(run<WriteMeterCalibration>().isFailed());
    // EEPR_Index picks the one parameter WriteMeterParameter sends. Here 40 is not yet held.
    model.setEEPR_Index(40);
    EXPECT_TRUE(run<WriteMeterParameter>().isFailed());
    EXPECT_TRUE(rig.sent.isEmpty());

    // Held but not writable: a one-byte value above 255, a parameter outside the space.
    ASSERT_TRUE(run<ReadMeterParameters>().isDone());
    rig.sent.clear();
    // 31 is one byte wide, so 300 cannot be sent. The bulk write refuses as a whole rather than
    // skipping it.
    model.setParameter(31, 300);
    EXPECT_TRUE(run<WriteMeterParameters>().isFailed());
    model.setEEPR_Index(31);
    EXPECT_TRUE(run<WriteMeterParameter>().isFailed());
    // 12 lies in the 7..25 gap, which no write may address.
    model.setEEPR_Index(12);
    EXPECT_TRUE(run<WriteMeterParameter>().isFailed());
    // None of the refusals above put even a state question on the link.
    EXPECT_TRUE(rig.sent.isEmpty());
}

TEST_F(Ops, BulkWriteSendsEveryParameterButNever7To25Or117)
{
    ASSERT_TRUE(run<ReadMeterParameters>().isDone());
    // One float (45) and one one-byte number (3) are changed, so both widths go through the write.
    model.setParameter(45, 12.75);
    model.setParameter(3, 200);
    rig.sent.clear();
    ASSERT_TRUE(run<WriteMeterParameters>().isDone());
    EXPECT_EQ(parameterIndexes(MeterWriteParameter), BulkIndexes(116));
    // Each write is followed by a read of the same number, in the same order.
    EXPECT_EQ(parameterIndexes(MeterReadParameter), BulkIndexes(116)) << "each read back";
    EXPECT_EQ(rig.meter(kHeatMeter).parameter(45), 12.75);
    EXPECT_EQ(rig.meter(kHeatMeter).parameter(3), 200.0);
    // 117 keeps the simulated meter's 9.5, since the bulk write skips it.
    EXPECT_EQ(rig.meter(kHeatMeter).parameter(117), 9.5) << "117 untouched";
}

TEST_F(Ops, AWriteTheMeterDoesNotHoldIsAFailure)
{
    ASSERT_TRUE(run<ReadMeterParameters>().isDone());
    model.setParameter(50, 4.25);
    model.setEEPR_Index(50);
    // The meter answers the write but reads back another value.
    rig.alter = [](const QByteArray &frame, const QByteArray &answer) {
        if (U8At(frame, 4) != MeterReadParameter)
            return answer;
        QByteArray a = answer.first(answer.size() - 2);
        a[5] = char(a[5] ^ 0x01);
        return a + XorSumCheck(a);
    };
    // With 2 tries the write is sent twice, each time read back wrong, and then fails.
    const OperationResult result = run<WriteMeterParameter>(2);
    EXPECT_TRUE(result.isFailed());
    EXPECT_EQ(rig.frames(MeterWriteParameter).size(), 2);
    // Without alter the same write succeeds, so the failure came only from the read-back.
    rig.alter = nullptr;
    EXPECT_TRUE(run<WriteMeterParameter>().isDone());
}

// The adjustment locks of state word 2, each write against each state: bit 0 guards the
// calibration table, bit 1 the parameters. The state is asked first; a locked write sends
// nothing but that question.
TEST_F(Ops, EveryWriteAsksTheLocksFirst)
{
    // locks holds bits 0 and 1 of state word 2. calibration and parameters say whether each kind
    // of write should go through under those locks.
    struct Case {
        quint32 locks;
        bool calibration;
        bool parameters;
    };
    const Case cases[] = {{0, true, true}, {1, false, true}, {2, true, false}, {3, false, false}};
    const QList<quint8> writes = {MeterWriteParameter, MeterSetPointCount, MeterWritePoint, MeterWriteShs};
    // Counts the heat meter commands that are one of the four write commands; state and read
    // frames do not count.
    auto writesSent = [&] {
        int n = 0;
        for (const quint8 command : rig.commands(kHeatMeter))
            n += writes.contains(command);
        return n;
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.locks);
        // Bit 6 stays set, as in the meter's default 0x41; only the two lock bits vary per case.
        rig.meter(kHeatMeter).setStateWord2(0x40 | c.locks);
        // Parameters are read first so the writes below have held values to send.
        ASSERT_TRUE(run<ReadMeterParameters>().isDone());

        rig.sent.clear();
        model.setCalibration({{5, 0.5f, 0}, {6, 1.5f, 0}, {7, 2.5f, 0}});
        const OperationResult calibration = run<WriteMeterCalibration>();
        EXPECT_EQ(calibration.isDone(), c.calibration) << calibration.message.toStdString();
        // Whatever the locks, the first frame of the write is the state request.
        EXPECT_EQ(rig.commands(kHeatMeter).value(0), MeterState);
        EXPECT_EQ(writesSent() > 0, c.calibration);
        EXPECT_EQ(model.StateWord2(), 0x40 | c.locks) << "the state asked is kept";

        rig.sent.clear();
        // The value differs per case (2.5, 3.5, 4.5, 5.5), so the final check shows whether this
        // case's write reached the meter.
        model.setParameter(45, 2.5 + c.locks);
        model.setEEPR_Index(45);
        EXPECT_EQ(run<WriteMeterParameter>().isDone(), c.parameters);
        EXPECT_EQ(writesSent() > 0, c.parameters);
        rig.sent.clear();
        EXPECT_EQ(run<WriteMeterParameters>().isDone(), c.parameters);
        EXPECT_EQ(writesSent() > 0, c.parameters);
        EXPECT_EQ(rig.meter(kHeatMeter).parameter(45) == 2.5 + c.locks, c.parameters);
    }
}

TEST_F(Ops, AStateThatDoesNotComeRefusesTheWrite)
{
    ASSERT_TRUE(run<ReadMeterParameters>().isDone());
    model.setEEPR_Index(45);
    // Silent to every state question. With 2 tries the write gives up without knowing the locks.
    rig.meter(kHeatMeter).faults().silentFor = {MeterState};
    rig.sent.clear();
    EXPECT_TRUE(run<WriteMeterParameter>(2).isFailed());
    // No state answer means no write frame at all.
    EXPECT_TRUE(rig.frames(MeterWriteParameter).isEmpty());
}

// A meter locked after its state was asked answers the write and keeps its old values: the
// read-back tells.
TEST_F(Ops, ALockedMeterThatAnswersAWriteIsCaughtByTheReadBack)
{
    ASSERT_TRUE(run<ReadMeterParameters>().isDone());
    model.setParameter(45, 77.25);
    model.setEEPR_Index(45);
    rig.meter(kHeatMeter).setStateWord2(0x40);
    // Each time the meter answers a state question, alter puts lockAfterState into its state word
    // after that answer was built. The operation sees 0x40, both locks off, while the meter then
    // holds 0x42, bit 1 set, which locks the parameters.
    quint32 lockAfterState = 0x42;
    rig.alter = [&](const QByteArray &frame, const QByteArray &answer) {
        if (U8At(frame, 4) == MeterState)
            rig.meter(kHeatMeter).setStateWord2(lockAfterState);
        return answer;
    };
    EXPECT_TRUE(run<WriteMeterParameter>(2).isFailed());
    // Both tries send the write. The meter answers but keeps its value, and each read-back shows
    // it.
    EXPECT_EQ(rig.frames(MeterWriteParameter).size(), 2) << "sent, and not taken";
    EXPECT_NE(rig.meter(kHeatMeter).parameter(45), 77.25);

    rig.meter(kHeatMeter).setStateWord2(0x40);
    // 0x41 sets bit 0, locking the calibration table right after the state answer.
    lockAfterState = 0x41;
    model.setCalibration({{5, 0.5f, 0}, {6, 1.5f, 0}, {7, 2.5f, 0}});
    EXPECT_TRUE(run<WriteMeterCalibration>(2).isFailed());
    EXPECT_EQ(rig.meter(kHeatMeter).pointCount(), 4) << "the meter's table is as it was";
}

TEST_F(Ops, ACalibrationOfFewerThanThreePointsIsNotSent)
{
    // Two points, one short of the three a calibration write needs.
    model.setCalibration({{5, 0.5f, 0}, {6, 1.5f, 0}});
    EXPECT_TRUE(run<WriteMeterCalibration>().isFailed());
    EXPECT_TRUE(rig.sent.isEmpty());
}
