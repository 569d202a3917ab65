// The live readings: answers taken only in their fixed form, one list line per measurement,
// the monitoring line's form by meter, the converter codes as microvolts, and stale values
// marked once the meter stops answering.
#include "MeterRig.h"
#include "meter/MeterConsole.h"
#include "meter/MeterLiveValues.h"
#include "meter/MeterProtocol.h"
#include "meter/MeterSession.h"
#include "panel/MeterTable.h"

#include <QLocale>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cstring>

using namespace zef;
using namespace zef::test;

namespace {

// A 72-byte answer of `command` from `serial` with zeros for its data; the check bytes are
// left zero (the link judged them before an answer reaches the readings).
QByteArray Answer(quint8 command, quint32 serial = kHeatMeter)
{
    // The serial number goes in bytes 0..3 and the command echo in byte 4. Everything else stays
    // zero.
    QByteArray a(72, '\0');
    PutU32(a, 0, serial);
    a[4] = char(command);
    return a;
}

// Stores the float's raw bit pattern, so the meter side sees the IEEE bits unchanged.
void PutFloat(QByteArray &a, int at, float value)
{
    quint32 raw;
    std::memcpy(&raw, &value, sizeof raw);
    PutU32(a, at, raw);
}

// Channel 1 holds g1 and every other channel k holds k + 0.25, four bytes each from
// kCurrentValues. The sequence byte marks which measurement the answer belongs to.
QByteArray Values(quint8 sequence, float g1 = 4.5f)
{
    QByteArray a = Answer(MeterCurrentValues);
    for (int k = 1; k <= 16; ++k)
        PutFloat(a, meteranswer::kCurrentValues + 4 * (k - 1), k == 1 ? g1 : float(k) + 0.25f);
    a[meteranswer::kSequence] = char(sequence);
    return a;
}

// Twelve 24-bit codes, each stored high byte first. Code 1 is given; code q + 1 is q × 0x100000,
// so the twelfth is 0xB00000. The flag byte is 0x80 when the flag is set.
QByteArray AdcAnswer(quint8 sequence, quint32 code1, bool flag = false)
{
    QByteArray a = Answer(MeterAdcCodes);
    for (int q = 0; q < 12; ++q) {
        const quint32 code = q == 0 ? code1 : 0x100000u * quint32(q);
        a[meteranswer::kAdcCodes + 3 * q] = char(code >> 16);
        a[meteranswer::kAdcCodes + 3 * q + 1] = char(code >> 8);
        a[meteranswer::kAdcCodes + 3 * q + 2] = char(code);
    }
    a[meteranswer::kAdcFlag] = char(flag ? 0x80 : 0x00);
    a[meteranswer::kSequence] = char(sequence);
    return a;
}

// The fixture opens the heat meter as model 1, modification 2, and stops the console. Each test
// then feeds answers directly or calls tick itself.
struct Live : ::testing::Test {
    MeterRig rig;
    MeterTable table;
    MeterSession session{rig.link, &table};
    MeterLiveValues &live = session.live();

    void SetUp() override
    {
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        table[0].Serial = kHeatMeter;
        table[0].Model = 1;
        table[0].Modification = 2;
        table[1].Serial = kFlowMeter;
        table[1].Model = 2;
        table[1].Modification = 1;
        session.open(table[0]);
        session.console().stop();  // the test drives the ticks itself
    }
    void TearDown() override { QLocale::setDefault(QLocale::c()); }
};

} // namespace

// Six answers with sequences 7, 7, 8, 8, 8 and 9 are three measurements. They give three monitor
// lines and three history entries, yet six sampleChanged signals.
TEST_F(Live, OneMonitoringLinePerMeasurement)
{
    int lines = 0;
    QObject::connect(&live, &MeterLiveValues::monitorLineAdded, [&] { ++lines; });
    QSignalSpy samples(&live, &MeterLiveValues::sampleChanged);
    for (quint8 sequence : {7, 7, 8, 8, 8, 9})
        ASSERT_TRUE(live.takeCurrentValues(Values(sequence), true));
    EXPECT_EQ(lines, 3);
    EXPECT_EQ(samples.count(), 6) << "every answer is the current sample";
    ASSERT_EQ(live.monitorLines().size(), 3);
    EXPECT_EQ(live.monitorLines().at(1).sequence, 8);
    EXPECT_EQ(live.history().size(), 3) << "the history holds each measurement once";

    // Polled without lines (the value table, the diagram): no line, the sample all the same.
    ASSERT_TRUE(live.takeCurrentValues(Values(10, 6.5f), false));
    EXPECT_EQ(lines, 3);
    EXPECT_FLOAT_EQ(live.current()->channel(1), 6.5f);

    // Another meter: its first measurement is new even with the number last seen.
    session.open(table[1]);
    EXPECT_FALSE(live.current());
    EXPECT_TRUE(live.monitorLines().isEmpty());
    ASSERT_TRUE(live.takeCurrentValues(Values(9), true));
    EXPECT_EQ(lines, 4);
}

TEST_F(Live, MonitoringLineFieldsByModelAndModification)
{
    struct Case {
        int model, modification, fields;
        QString first;
    } cases[] = {
        {2, 1, 4, QStringLiteral("       4,500      4,25      8,25     14,25")},  // flow meter: G1 t1 P1 tпр
        {1, 0, 7, QStringLiteral("       4,500      4,25      5,25")},           // G1 t1 t2 ...
        {1, 2, 9, QStringLiteral("       4,500       2,250      4,25")},         // G1 G2 t1 ...
        {4, 3, 9, QStringLiteral("       4,500       2,250")},
    };
    std::array<float, 16> values{};
    for (int k = 1; k <= 16; ++k)
        values[size_t(k - 1)] = k == 1 ? 4.5f : float(k) + 0.25f;
    for (const Case &c : cases) {
        const QString text = MonitorFieldsText(c.model, c.modification, values);
        EXPECT_EQ(text.split(u' ', Qt::SkipEmptyParts).size(), c.fields) << c.model << '/' << c.modification;
        EXPECT_TRUE(text.startsWith(c.first)) << qPrintable(text);
        // The header names as many columns after date and time.
        EXPECT_EQ(MonitorHeader(c.model, c.modification).split(u' ', Qt::SkipEmptyParts).size(), c.fields + 2);
    }
    // W has four decimals in fourteen places.
    EXPECT_TRUE(MonitorFieldsText(1, 0, values).endsWith(QStringLiteral("       11,2500     14,25")));

    // The line as listed: date and time in front.
    const MonitorLine line{QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9)), 1, QStringLiteral("  x")};
    // The date is written day/month/two-digit year and is followed by three spaces and the time.
    // The fields text is then appended as it stands.
    EXPECT_EQ(line.text(), QStringLiteral("05/03/24   07:08:09  x"));
}

TEST_F(Live, ConverterCodesAsMicrovolts)
{
    // The code is a 24-bit two's-complement value scaled to 2500 over AdcGain(q). 0x800000 is the
    // negative full scale: -2500/0.8704 for channel 1 and -2500/4 = -625 for channel 2. 0x400000
    // is half of the positive scale, 312.5 for channel 2. 0xFFFFFF is -1 step, -2500/4/8388608.
    struct Case {
        quint32 code;
        int q;
        double expected;
    } cases[] = {
        {0x800000, 1, -2500 / 0.8704}, {0x800000, 2, -625.0}, {0x000000, 5, 0.0},
        {0x400000, 2, 312.5},          {0xFFFFFF, 2, -2500.0 / 4 / 8388608},
    };
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(AdcMicrovolts(c.code, c.q), c.expected) << std::hex << c.code;
    // The largest positive code stays just below 2500 / gain, within a thousandth of a microvolt.
    for (int q : {1, 2, 11, 12}) {
        const double top = AdcMicrovolts(0x7FFFFF, q);
        EXPECT_LT(top, 2500 / AdcGain(q));
        EXPECT_GT(top, 2500 / AdcGain(q) - 0.001);
    }
}

TEST_F(Live, AdcLinesOnePerMeasurementWithTheAlternatingDifference)
{
    int readings = 0;
    QObject::connect(&live, &MeterLiveValues::adcReadingAdded, [&] { ++readings; });
    // Two answers with sequence 3 make one reading and sequence 4 makes the second, two in all.
    // The repeat's different code is not taken.
    ASSERT_TRUE(live.takeAdc(AdcAnswer(3, 0x400000, true)));
    ASSERT_TRUE(live.takeAdc(AdcAnswer(3, 0x7FFFFF)));  // the same measurement again
    ASSERT_TRUE(live.takeAdc(AdcAnswer(4, 0x200000)));
    ASSERT_EQ(readings, 2);
    const AdcReading &first = live.adcReadings().at(0);
    const AdcReading &second = live.adcReadings().at(1);
    const double v1 = AdcMicrovolts(0x400000, 1);
    // From 0 before the first; odd sequence numbers keep the sign, even ones turn it.
    EXPECT_DOUBLE_EQ(first.values[15], v1 / 2);
    EXPECT_DOUBLE_EQ(second.values[15], -(AdcMicrovolts(0x200000, 1) - v1) / 2);
    // Value 13 holds the flag from the first answer. Value 14 is twice channel 2's microvolts,
    // taken from its code 0x100000.
    EXPECT_EQ(first.values[13], 1);
    EXPECT_DOUBLE_EQ(first.values[14], 2 * AdcMicrovolts(0x100000, 2));

    // The codes form: code 1 in upper-case hexadecimal, twelve places.
    const QString codes = first.text(false);
    EXPECT_EQ(codes.mid(16, 12), QStringLiteral("      400000"));
    EXPECT_TRUE(codes.startsWith(QStringLiteral("   3")));
    EXPECT_EQ(codes.mid(47, 10), QStringLiteral("    B00000")) << qPrintable(codes);
    EXPECT_EQ(first.text(true).split(u' ', Qt::SkipEmptyParts).size(), 13);
}

TEST_F(Live, AnswersNotInTheirFixedFormChangeNothing)
{
    // A valid totals answer with a clock and Q1 = 123.5 is taken first and sets the clock text.
    QByteArray totals = Answer(MeterTotals);
    const char clock[] = {0x15, 0x03, 0x24, 0x00, 0x13, 0x05, 0x00};
    std::memcpy(totals.data() + meteranswer::kTotalsClock, clock, 7);
    PutFloat(totals, meteranswer::kTotalsQ1, 123.5f);
    ASSERT_TRUE(live.takeTotals(totals));
    EXPECT_EQ(live.totals()->clockText, QStringLiteral("15.03.24 13:05:00"));

    QSignalSpy changed(&live, &MeterLiveValues::totalsChanged);
    QByteArray other = totals;
    PutFloat(other, meteranswer::kTotalsQ1, 999.0f);
    QByteArray wrongEcho = other;
    wrongEcho[4] = char(MeterCurrentValues);
    // An answer one byte short, one byte long, or with another command echoed in byte 4 is
    // refused. No totalsChanged follows and Q1 keeps 123.5.
    for (const QByteArray &bad : {other.left(71), other + '\0', wrongEcho})
        EXPECT_FALSE(live.takeTotals(bad)) << bad.size();
    EXPECT_EQ(changed.count(), 0);
    EXPECT_FLOAT_EQ(live.totals()->q1, 123.5f);
    // Short answers for the current values and the converter codes are refused too, and they add
    // no lines.
    EXPECT_FALSE(live.takeCurrentValues(Values(1).left(71), true));
    EXPECT_FALSE(live.takeAdc(AdcAnswer(1, 0).left(71)));
    EXPECT_TRUE(live.monitorLines().isEmpty());
    EXPECT_TRUE(live.adcReadings().isEmpty());
}

TEST_F(Live, ListsKeepTheirLimit)
{
    // kListLimit + 2 answers, each with a sequence differing from the one before, even where
    // quint8 wraps at 256. The list ends with kListLimit + 1 lines, and only the very first line,
    // sequence 0, is dropped.
    for (int i = 0; i <= MeterLiveValues::kListLimit + 1; ++i)
        ASSERT_TRUE(live.takeCurrentValues(Values(quint8(i)), true));
    // 1026 lines came: the first went when the 1026th was added.
    EXPECT_EQ(live.monitorLines().size(), MeterLiveValues::kListLimit + 1);
    EXPECT_EQ(live.monitorLines().first().sequence, 1);
}

TEST_F(Live, StaleAfterSilentPollsLiveAgainWithTheNextAnswer)
{
    // One Diagram tick asks for the totals and then the current values. Both answers are taken and
    // the values are live.
    session.console().setMode(MeterConsole::Diagram);
    session.console().tick();
    ASSERT_TRUE(live.current());
    ASSERT_TRUE(live.totals());
    EXPECT_EQ(rig.commands(kHeatMeter), (QList<quint8>{MeterTotals, MeterCurrentValues}));
    EXPECT_FALSE(live.isStale());

    QSignalSpy stale(&live, &MeterLiveValues::staleChanged);
    QSignalSpy status(&session, &MeterSession::statusText);
    rig.meter(kHeatMeter).faults().silentFor = {MeterTotals, MeterCurrentValues};
    // kStalePolls - 1 silent ticks leave the values live. The kStalePolls-th tick marks them
    // stale, emits staleChanged once and posts kNoLinkText through the session.
    for (int i = 1; i < MeterLiveValues::kStalePolls; ++i)
        session.console().tick();
    EXPECT_FALSE(live.isStale()) << "a few lost answers are no lost meter";
    session.console().tick();
    EXPECT_TRUE(live.isStale());
    ASSERT_EQ(stale.count(), 1);
    ASSERT_GE(status.count(), 1);
    EXPECT_EQ(status.last().at(0).toString(), MeterLiveValues::kNoLinkText);
    ASSERT_TRUE(live.current()) << "the last values stay, marked stale";
    // A further silent tick emits nothing more, so the change is signalled once.
    session.console().tick();
    EXPECT_EQ(stale.count(), 1) << "said once";

    // One answer is enough to be live again.
    rig.meter(kHeatMeter).faults().silentFor = {MeterTotals};
    session.console().tick();
    EXPECT_FALSE(live.isStale());
    ASSERT_EQ(stale.count(), 2);
    EXPECT_FALSE(stale.last().at(0).toBool());
    EXPECT_TRUE(status.last().at(0).toString().isEmpty());

    // Turned stale, then another meter: live, nothing kept.
    rig.meter(kHeatMeter).faults().silentFor = {MeterTotals, MeterCurrentValues};
    for (int i = 0; i < MeterLiveValues::kStalePolls; ++i)
        session.console().tick();
    ASSERT_TRUE(live.isStale());
    // Opening the flow meter while stale resets the stale state and drops the totals.
    session.open(table[1]);
    EXPECT_FALSE(live.isStale());
    EXPECT_FALSE(live.totals());
}

TEST_F(Live, MonitoringModePollsTheChosenParts)
{
    // By default Monitoring polls only the current values, and each answer gives a monitoring
    // line.
    session.console().setMode(MeterConsole::Monitoring);
    session.console().tick();
    EXPECT_EQ(rig.commands(kHeatMeter), QList<quint8>{MeterCurrentValues});
    EXPECT_EQ(live.monitorLines().size(), 1);

    rig.sent.clear();
    // With State and Adc chosen, one tick asks for the state and then the converter codes. The
    // state's word 2 and one converter reading come from those answers.
    live.setMonitoringParts(MeterLiveValues::State | MeterLiveValues::Adc);
    session.console().tick();
    EXPECT_EQ(rig.commands(kHeatMeter), (QList<quint8>{MeterState, MeterAdcCodes}));
    ASSERT_TRUE(live.state());
    EXPECT_EQ(live.state()->word2, rig.meter(kHeatMeter).stateWord2());
    EXPECT_EQ(live.adcReadings().size(), 1);
}
