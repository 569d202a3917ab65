// The simulated meters: every command of the tool's table answered at its length, the display
// menu the keys drive, the settings and clock the commands change, and the meter faults.
#include "SimTestUtil.h"

#include "meter/MeterDisplay.h"
#include "meter/MeterProtocol.h"
#include "sim/MeterDevice.h"
#include "sim/PanelSimulator.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>

using namespace zef;
using namespace zef::sim;
using namespace zef::sim::test;

namespace {

// Four meters in cells 0 to 3, their serials given in hex. The first gives its state words, two
// parameters and three calibration points out of Gi order. The second has its own clock, while the
// others follow the panel's, as the clock test shows.
const char kMeters[] = R"({
  "panel": { "clock": "2024-03-15T13:05:00" },
  "meters": [
    { "cell": 0, "serial": "12345", "model": "RO-5", "modification": 2, "version": "03.01",
      "state": { "word1": "0x10005", "word2": "0x41", "calcMode": 3, "setMode": 5 },
      "shs": false, "parameters": { "31": 7, "32": 1.5 },
      "points": [[300, 3], [100, 1, 0.5], [200, 2]] },
    { "cell": 1, "serial": "2A0B17", "model": "DE-5", "modification": 1, "modelCode": "HN  ",
      "clock": "2030-01-02T03:04:05" },
    { "cell": 2, "serial": "3C0001", "model": "ZI-D" },
    { "cell": 3, "serial": "4D0F22", "model": "ZO-Z" }
  ]
})";

struct Meters : ::testing::Test {
    // The second argument seeds whatever the scenario leaves out: the parameter test shows seed 5
    // repeats itself and seed 6 differs.
    PanelSimulator sim{Parse(kMeters), 5};

    // The answer to a command built by the table, or nothing when the meter stays silent.
    QByteArray Ask(quint32 serial, quint8 command, std::initializer_list<double> values = {})
    {
        QByteArray answer;
        const std::optional<QByteArray> request = BuildMeterRequest(serial, command, values);
        EXPECT_TRUE(request.has_value());
        // An empty result means either the table could not build the request, which the EXPECT
        // above flags, or the meter gave no answer; callers cannot tell these apart.
        if (!request || !sim.handleFrame(*request, answer))
            return {};
        // Every answer that comes back is checked against the rule derived from its own request,
        // so each test also checks the answer's shape.
        EXPECT_TRUE(MeterAnswerRule(*request).accept(answer)) << int(command) << " " << answer.toHex().toStdString();
        return answer;
    }
    QString Display(quint32 serial)
    {
        // The 16 display characters sit at bytes 5 to 20 of the answer; the cursor position is
        // read separately at byte 22.
        return MeterDisplayText(Ask(serial, MeterDisplay).mid(5, 16));
    }
    // This ASSERT returns only from Press, so a press that goes unanswered records a failure but
    // the calling test runs on.
    void Press(quint32 serial, quint8 key) { ASSERT_FALSE(Ask(serial, MeterKey, {double(key)}).isEmpty()); }
};

} // namespace

TEST_F(Meters, EveryCommandOfTheTableIsAnsweredAtItsLength)
{
    // Commands that take arguments get values inside their ranges; every other command is built
    // with none.
    auto request = [](quint8 code) {
        const quint32 m = 0x12345;
        switch (code) {
        case MeterKey: return BuildMeterRequest(m, code, {2});
        case MeterSetPointCount: return BuildMeterRequest(m, code, {5});
        case MeterWriteParameter: return BuildMeterRequest(m, code, {40, 4, 1.25});
        case MeterReadParameter: return BuildMeterRequest(m, code, {40, 4});
        case MeterWriteShs: return BuildMeterRequest(m, code, {3, 1.5});
        case MeterSetTime: return BuildMeterRequest(m, code, {10, 1, 24, 10, 10, 10});
        case MeterWritePoint: return BuildMeterRequest(m, code, {3, 1, 2});
        case MeterReadPoint: return BuildMeterRequest(m, code, {3});
        case MeterArchiveHeaderNewer: return BuildMeterRequest(m, code, {1});
        case MeterArchiveRecordNewer: return BuildMeterRequest(m, code, {1, 0});
        default: return BuildMeterRequest(m, code);
        }
    };
    for (const MeterCommandRow &row : MeterCommandTable()) {
        if (row.code == MeterArchiveHeaderOlder || row.code == MeterArchiveRecordOlder)
            continue;  // a meter of the newer command set
        const std::optional<QByteArray> built = request(row.code);
        ASSERT_TRUE(built) << row.name;
        QByteArray answer;
        ASSERT_TRUE(sim.handleFrame(*built, answer)) << row.name;
        // The answer must be exactly the table's readLength for that command, not merely accepted
        // by the rule.
        EXPECT_EQ(answer.size(), row.readLength) << row.name;
        EXPECT_TRUE(MeterAnswerRule(*built).accept(answer)) << row.name;
    }
}

TEST_F(Meters, VersionAndModelCodePerModel)
{
    const struct {
        quint32 serial;
        const char *code;
    } cases[] = {{0x12345, "VD2 "}, {0x2A0B17, "HN  "}, {0x3C0001, "YKT "}, {0x4D0F22, "YKR "}};
    for (const auto &c : cases) {
        const QByteArray a = Ask(c.serial, MeterVersion);
        EXPECT_EQ(a.mid(11, 4), QByteArray(c.code)) << c.code;
    }
    // The version string from the scenario comes back at bytes 5 to 9.
    EXPECT_EQ(Ask(0x12345, MeterVersion).mid(5, 5), QByteArray("03.01"));
}

TEST_F(Meters, KeysDriveTheDisplayMenu)
{
    const quint32 m = 0x12345;
    EXPECT_TRUE(Display(m).startsWith(QStringLiteral("Q1")));
    Press(m, 2);  // Down: the next value screen
    EXPECT_TRUE(Display(m).startsWith(QString::fromUtf16(u"\u041C1"))) << Display(m).toStdString();
    // One press of Down moved to the second screen and four more return to Q1, so the value
    // screens number five.
    for (int i = 0; i < 4; ++i)
        Press(m, 2);
    EXPECT_TRUE(Display(m).startsWith(QStringLiteral("Q1"))) << "the value screens go round";

    Press(m, 10);  // Sys: the menu
    EXPECT_EQ(Display(m), QStringLiteral("МЕНЮ: ДАТА      "));
    EXPECT_EQ(U8At(Ask(m, MeterDisplay), 22), 0xFF) << "no cursor in the menu";
    Press(m, 2);
    EXPECT_EQ(Display(m), QStringLiteral("МЕНЮ: ВРЕМЯ     "));
    Press(m, 12);  // Enter: the item with its cursor
    EXPECT_TRUE(Display(m).startsWith(QStringLiteral("ВРЕМЯ   13:0"))) << Display(m).toStdString();
    // The cursor byte is 0xFF in the menu; after Enter it sits at 8, under the first digit of
    // "13:0".
    EXPECT_EQ(U8At(Ask(m, MeterDisplay), 22), 8) << "under the first digit, counted from 0";
    Press(m, 4);
    Press(m, 4);
    Press(m, 1);
    EXPECT_EQ(U8At(Ask(m, MeterDisplay), 22), 9);
    for (int i = 0; i < 10; ++i)
        Press(m, 4);
    // Ten more presses of key 4 stop at 15, the last of the 16 display characters.
    EXPECT_EQ(U8At(Ask(m, MeterDisplay), 22), 15) << "stops at the last character";
    Press(m, 9);  // Esc: back to the menu, then to the values
    EXPECT_EQ(sim.meter(m)->menu().screen(), MeterMenu::Menu);
    Press(m, 9);
    EXPECT_EQ(sim.meter(m)->menu().screen(), MeterMenu::Values);
}

TEST_F(Meters, StateWordsAndModesFromTheScenario)
{
    const QByteArray a = Ask(0x12345, MeterState);
    // Layout: byte 5 is calcMode (3); bytes 6 and 7 are the low half of word1 0x10005, which is
    // 0x0005; byte 8 is setMode (5); bytes 9 to 12 are word2 (0x41).
    EXPECT_EQ(U8At(a, 5), 3);
    EXPECT_EQ(U16At(a, 6), 0x0005);
    EXPECT_EQ(U8At(a, 8), 5);
    EXPECT_EQ(U32At(a, 9), 0x41u);
    // 0x10005 has bit 16 set, so byte 13 reads 1.
    EXPECT_EQ(U8At(a, 13), 1) << "state word 1 bit 16";
}

TEST_F(Meters, ParametersTheirWidthAndWrites)
{
    const quint32 m = 0x12345;
    // Parameter 31 is read one byte wide as the integer 7, and 32 four bytes wide as the float
    // 1.5. Asking for the other width gets no answer.
    EXPECT_EQ(U8At(Ask(m, MeterReadParameter, {31, 1}), 5), 7);
    EXPECT_EQ(F32At(Ask(m, MeterReadParameter, {32, 4}), 5), 1.5f);
    EXPECT_TRUE(Ask(m, MeterReadParameter, {31, 4}).isEmpty()) << "width that does not fit the index";
    EXPECT_TRUE(Ask(m, MeterReadParameter, {32, 1}).isEmpty());
    EXPECT_TRUE(Ask(m, MeterReadParameter, {12, 1}).isEmpty()) << "7..25 are no parameters";
    // 118 lies past the seeded range 26 to 117 that the loop below walks.
    EXPECT_TRUE(Ask(m, MeterReadParameter, {118, 4}).isEmpty());
    EXPECT_FALSE(Ask(m, MeterWriteParameter, {60, 4, 2.75}).isEmpty());
    EXPECT_EQ(F32At(Ask(m, MeterReadParameter, {60, 4}), 5), 2.75f);
    EXPECT_EQ(sim.meter(m)->parameter(60), 2.75);
    // The parameter lock (state word 2 bit 1): the write is answered and not taken.
    sim.meter(m)->setStateWord2(0x42);
    EXPECT_FALSE(Ask(m, MeterWriteParameter, {60, 4, 9.5}).isEmpty());
    EXPECT_EQ(sim.meter(m)->parameter(60), 2.75);
    sim.meter(m)->setStateWord2(0x41);

    // What the scenario leaves out comes from the seed, the same each time.
    PanelSimulator again(Parse(kMeters), 5);
    PanelSimulator other(Parse(kMeters), 6);
    int differs = 0;
    for (int n = 26; n <= 117; ++n) {
        if (n == 31 || n == 32 || n == 60)
            continue;
        EXPECT_EQ(again.meter(m)->parameter(n), sim.meter(m)->parameter(n)) << n;
        differs += other.meter(m)->parameter(n) != sim.meter(m)->parameter(n);
    }
    // The loop compares 89 indexes (92 in 26 to 117, less the three from the scenario). More than
    // 50 must differ under seed 6, while seed 5 repeats every one.
    EXPECT_GT(differs, 50);
}

TEST_F(Meters, CalibrationPointsAreKeptAsWritten)
{
    const quint32 m = 0x12345;
    EXPECT_EQ(U8At(Ask(m, MeterPointCount), 5), 3);
    const QByteArray p1 = Ask(m, MeterReadPoint, {1});
    EXPECT_EQ(U8At(p1, 5), 1);
    // Index 1 is the second point listed, [100, 1, 0.5]. Gi is at byte 6, the second value at 10
    // and the third at 14.
    EXPECT_EQ(F32At(p1, 6), 100.0f) << "stored as given, not sorted";
    EXPECT_EQ(F32At(p1, 14), 0.5f);

    // The calibration lock (state word 2 bit 0): writes are answered and not taken.
    EXPECT_FALSE(Ask(m, MeterSetPointCount, {5}).isEmpty());
    EXPECT_FALSE(Ask(m, MeterWritePoint, {1, 7.5, 7.5}).isEmpty());
    // The scenario's word2 0x41 has bit 0 set, so the count stays 3 and point 1 keeps Gi 100.
    EXPECT_EQ(U8At(Ask(m, MeterPointCount), 5), 3);
    EXPECT_EQ(F32At(Ask(m, MeterReadPoint, {1}), 6), 100.0f);
    // 0x40 clears the calibration lock but keeps bit 6, which the counting test needs.
    sim.meter(m)->setStateWord2(0x40);

    EXPECT_FALSE(Ask(m, MeterSetPointCount, {5}).isEmpty());
    EXPECT_TRUE(Ask(m, MeterSetPointCount, {16}).isEmpty()) << "only 2..15";
    EXPECT_TRUE(Ask(m, MeterSetPointCount, {1}).isEmpty());
    // Count 5 makes indexes 0 to 4 valid, so point 4 below is the last one.
    EXPECT_EQ(U8At(Ask(m, MeterPointCount), 5), 5);
    EXPECT_FALSE(Ask(m, MeterWritePoint, {4, 12.5, 0.125}).isEmpty());
    EXPECT_FALSE(Ask(m, MeterWriteShs, {4, 3.25}).isEmpty());
    const QByteArray p4 = Ask(m, MeterReadPoint, {4});
    EXPECT_EQ(F32At(p4, 6), 12.5f);
    EXPECT_EQ(F32At(p4, 10), 0.125f);
    EXPECT_EQ(F32At(p4, 14), 3.25f);

    // Seeded tables: 2..15 points, not in order of Gi.
    PanelSimulator seeded(Parse(R"({"meters": [{"cell": 5, "serial": "55"}]})"), 9);
    const MeterDevice &s = *seeded.meter(0x55);
    ASSERT_GE(s.pointCount(), 2);
    ASSERT_LE(s.pointCount(), 15);
    QList<float> gi;
    for (int i = 0; i < s.pointCount(); ++i)
        gi << s.point(i).gi;
    EXPECT_FALSE(std::is_sorted(gi.begin(), gi.end()));
}

TEST_F(Meters, ClockAndStartOfCounting)
{
    const quint32 m = 0x12345;
    const QByteArray totals = Ask(m, MeterTotals);
    // Bytes 6 to 8 hold the date as BCD, day-month-year: 2024-03-15 from the panel clock reads 15
    // 03 24, and the second meter's 2030-01-02 reads 02 01 30.
    EXPECT_EQ(totals.mid(6, 3), QByteArray::fromHex("150324"));
    EXPECT_EQ(Ask(0x2A0B17, MeterTotals).mid(6, 3), QByteArray::fromHex("020130")) << "its own clock";

    EXPECT_FALSE(Ask(m, MeterSetTime, {31, 12, 25, 23, 59, 58}).isEmpty());
    EXPECT_EQ(Ask(m, MeterTotals).mid(6, 7).left(3), QByteArray::fromHex("311225"));
    // The clock runs on between setting and reading, so it is allowed to be up to one second past
    // the time set.
    EXPECT_LE(qAbs(sim.meter(m)->clock().secsTo(QDateTime(QDate(2025, 12, 31), QTime(23, 59, 58), Qt::UTC))), 1);
    EXPECT_TRUE(Ask(m, MeterSetTime, {31, 2, 25, 10, 0, 0}).isEmpty()) << "no 31 February";

    EXPECT_FALSE(sim.meter(m)->counting());
    EXPECT_FALSE(Ask(m, MeterStartCounting).isEmpty());
    EXPECT_TRUE(sim.meter(m)->counting());
    // Starting the count sets bit 17 of the word at bytes 9 to 12.
    EXPECT_EQ(U32At(Ask(m, MeterState), 9) & (1u << 17), 1u << 17);

    // Without bit 6 the meter answers but does not count.
    PanelSimulator locked(Parse(R"({"meters": [{"cell": 0, "serial": "77", "state": {"word2": 0}}]})"));
    QByteArray answer;
    ASSERT_TRUE(locked.handleFrame(*BuildMeterRequest(0x77, MeterStartCounting), answer));
    EXPECT_FALSE(locked.meter(0x77)->counting());
}

TEST_F(Meters, Faults)
{
    const quint32 m = 0x12345;
    // A reference to the live meter's faults, so each change takes effect on the next request;
    // each fault is cleared again before the next one is tried.
    MeterFaults &faults = sim.meter(m)->faults();
    faults.pointCount = 20;
    EXPECT_EQ(U8At(Ask(m, MeterPointCount), 5), 20);
    faults.pointCount = 0;

    faults.silentFor = {MeterDisplay};
    EXPECT_TRUE(Ask(m, MeterDisplay).isEmpty());
    EXPECT_FALSE(Ask(m, MeterState).isEmpty());
    faults.silentFor.clear();

    faults.shortAnswer = {MeterState};
    QByteArray answer;
    // handleFrame is called directly because Ask's rule check would reject the short answer.
    ASSERT_TRUE(sim.handleFrame(*BuildMeterRequest(m, MeterState), answer));
    EXPECT_EQ(answer.size(), 13);
    // 13 bytes, where the command table's length is longer; the XOR check over the first 11 bytes
    // still matches.
    EXPECT_EQ(answer.last(2), XorSumCheck(answer.first(11))) << "a good check: only the length tells";
    faults.shortAnswer.clear();

    const int received = sim.meter(m)->commandsReceived();
    // commandsReceived counts what this meter has heard so far; two more requests are answered,
    // and everything after that, identity too, goes unanswered.
    faults.silentAfter = received + 2;
    EXPECT_FALSE(Ask(m, MeterState).isEmpty());
    EXPECT_FALSE(Ask(m, MeterState).isEmpty());
    EXPECT_TRUE(Ask(m, MeterState).isEmpty());
    EXPECT_TRUE(Ask(m, MeterIdentity).isEmpty());
    EXPECT_FALSE(Ask(0x2A0B17, MeterState).isEmpty()) << "the other meters go on";

    // The same from the scenario file.
    PanelSimulator fromFile(Parse(R"({"meters": [{"cell": 0, "serial": "77",
        "faults": {"silentAfter": 1, "silentFor": [8], "shortAnswer": ["0x09"], "pointCount": 1}}]})"));
    const MeterFaults &f = fromFile.meter(0x77)->description().faults;
    EXPECT_EQ(f.silentAfter, 1);
    EXPECT_EQ(f.silentFor, QList<quint8>{8});
    EXPECT_EQ(f.shortAnswer, QList<quint8>{9});
    EXPECT_EQ(f.pointCount, 1);
}

TEST_F(Meters, EveryMeterFrameIsTold)
{
    QSignalSpy told(&sim, &PanelSimulator::meterCommandReceived);
    Ask(0x12345, MeterKey, {2});
    QByteArray answer;
    // An unknown serial emits no signal, so exactly one is recorded, carrying the serial and the
    // command.
    sim.handleFrame(MeterRequest(0x99999, 0), answer);  // no such meter: nobody hears it
    ASSERT_EQ(told.count(), 1);
    EXPECT_EQ(told.first().at(0).toUInt(), 0x12345u);
    EXPECT_EQ(told.first().at(1).toUInt(), uint(MeterKey));
}

TEST(MeterArchives, TheMetersOwnRingsHoldThePanelsRecordsAndThoseAheadAtTheirOwnIndexes)
{
    PanelSimulator sim{Parse(R"({
      "panel": { "clock": "2024-03-15T13:05:00" },
      "meters": [ { "cell": 0, "serial": "12345", "archiveAhead": 2, "meterRings": { "capacity": 10, "last": 3 },
                    "archives": { "daily": { "capacity": 100, "count": 40 }, "hourly": "empty", "monthly": "empty",
                                  "yearly": "empty", "events": "empty" },
                    "faults": { "headerEcho": "0x33" } } ]
    })"), 5};
    const ArchiveRing &panel = sim.memory().ring(0, Daily);
    // The meter's ring of 10 is full (count 10) with its newest record at index 3.
    const ArchiveRing &meter = sim.meter(0x12345)->archive(Daily);
    EXPECT_EQ(meter.capacity(), 10);
    EXPECT_EQ(meter.count(), 10);
    EXPECT_EQ(meter.lastIndex(), 3);
    // The meter's newest records are the panel's newest and the two it has not copied.
    char a[64];
    char b[64];
    for (int age = 0; age < 8; ++age) {
        // Each meter age is offset by archiveAhead, 2: meter age 2 matches panel age 0, so the
        // meter's two newest records are ones the panel lacks.
        meter.writeRecord(meter.indexOfAge(age + 2), a);
        panel.writeRecord(panel.indexOfAge(age), b);
        EXPECT_EQ(QByteArray(a, 64), QByteArray(b, 64)) << age;
    }
    // The header gives the meter's own ring, with the echo the fault sets.
    QByteArray answer;
    // Period arguments go to the meter one lower than the ring enum (Daily - 1).
    ASSERT_TRUE(sim.handleFrame(*BuildMeterRequest(0x12345, MeterArchiveHeaderNewer, {Daily - 1}), answer));
    EXPECT_EQ(quint8(answer[4]), 0x33);
    // The ring is full, so the oldest is the slot after the newest: 3 + 1 = 4.
    EXPECT_EQ(U16At(answer, 6), 4);   // oldest
    EXPECT_EQ(U16At(answer, 16), 3);  // newest
    EXPECT_EQ(U16At(answer, 26), 10);
    // A period later both move on; the meter's ring wraps at its own size.
    sim.advanceArchives(1);
    // The meter goes from 3 to 4, and the panel's ring of 100 reaches 40.
    EXPECT_EQ(meter.lastIndex(), 4);
    EXPECT_EQ(panel.lastIndex(), 40);
}
