// The meter command table: every request byte for byte, what an answer must be, and the
// time-synchronisation moment.
#include "link/Bytes.h"
#include "link/Frames.h"
#include "meter/MeterProtocol.h"
#include "meter/MeterTimeSync.h"

#include <gtest/gtest.h>

using namespace zef;

namespace {

QByteArray Hex(const char *hex)
{
    return QByteArray::fromHex(hex);
}

// On the wire this serial is 45 23 01 00, least significant byte first.
constexpr quint32 kSerial = 0x00012345;

} // namespace

TEST(MeterProtocol, EveryCommandFrameByteForByte)
{
    // Expected bytes computed independently of the table (serial 0x00012345, least
    // significant byte first, XOR then sum of bytes 0..13 at the end).
    const struct {
        const char *what;
        quint8 command;
        // values follow the command's field order, e.g. index, width, value for a parameter write.
        // A float goes out as a little-endian single: 1.5 becomes 00 00 C0 3F, and 1000.0 becomes
        // 00 00 7A 44.
        std::initializer_list<double> values;
        // Each frame is 16 bytes. Identity's bytes 0..13 are 45 23 01 00 and zeros, so XOR
        // 45^23^01 = 67 and sum 45+23+01 = 69 give 67 69. Display's 04 turns them into 63 6D.
        const char *frame;
    } cases[] = {
        {"identity", MeterIdentity, {}, "45 23 01 00 00 00 00 00 00 00 00 00 00 00 67 69"},
        {"display", MeterDisplay, {}, "45 23 01 00 04 00 00 00 00 00 00 00 00 00 63 6D"},
        {"key Enter", MeterKey, {12}, "45 23 01 00 05 0C 00 00 00 00 00 00 00 00 6E 7A"},
        {"point count 7", MeterSetPointCount, {7}, "45 23 01 00 06 07 00 00 00 00 00 00 00 00 66 76"},
        {"read point count", MeterPointCount, {}, "45 23 01 00 07 00 00 00 00 00 00 00 00 00 60 70"},
        {"state", MeterState, {}, "45 23 01 00 08 00 00 00 00 00 00 00 00 00 6F 71"},
        {"version", MeterVersion, {}, "45 23 01 00 09 00 00 00 00 00 00 00 00 00 6E 72"},
        {"parameter 31 is one byte", MeterWriteParameter, {31, 1, 200}, "45 23 01 00 0A 1F 01 C8 00 00 00 00 00 00 BB 5B"},
        {"parameter 32 is a float", MeterWriteParameter, {32, 4, 1.5}, "45 23 01 00 0A 20 04 00 00 C0 3F 00 00 00 B6 96"},
        {"read parameter 31", MeterReadParameter, {31, 1}, "45 23 01 00 0E 1F 01 00 00 00 00 00 00 00 77 97"},
        {"read parameter 32", MeterReadParameter, {32, 4}, "45 23 01 00 0E 20 04 00 00 00 00 00 00 00 4D 9B"},
        {"Shs of point 3", MeterWriteShs, {3, 2.5}, "45 23 01 00 16 03 00 00 20 40 00 00 00 00 12 E2"},
        {"time 15.03.2024 13:05:09", MeterSetTime, {15, 3, 24, 13, 5, 9}, "45 23 01 00 26 00 00 15 03 24 13 05 09 00 6C EC"},
        {"start counting", MeterStartCounting, {}, "45 23 01 00 29 00 00 00 00 00 00 00 00 00 4E 92"},
        {"point 2", MeterWritePoint, {2, 1000.0, 1.25}, "45 23 01 00 2A 02 00 00 7A 44 00 00 A0 3F EE 32"},
        {"read point 4", MeterReadPoint, {4}, "45 23 01 00 2B 04 00 00 00 00 00 00 00 00 48 98"},
        {"archive header, daily", MeterArchiveHeaderNewer, {1}, "45 23 01 00 3B 01 00 00 00 00 00 00 00 00 5D A5"},
        {"archive record 0x0102", MeterArchiveRecordNewer, {0, 0x0102}, "45 23 01 00 44 00 02 01 00 00 00 00 00 00 20 B0"},
        {"older archive header", MeterArchiveHeaderOlder, {4}, "45 23 01 00 33 04 00 00 00 00 00 00 00 00 50 A0"},
        {"older archive record", MeterArchiveRecordOlder, {4, 0x10}, "45 23 01 00 41 04 10 00 00 00 00 00 00 00 32 BE"},
        {"totals and clock", MeterTotals, {}, "45 23 01 00 5F 00 00 00 00 00 00 00 00 00 38 C8"},
        {"ADC codes", MeterAdcCodes, {}, "45 23 01 00 67 00 00 00 00 00 00 00 00 00 00 D0"},
        {"current values", MeterCurrentValues, {}, "45 23 01 00 7B 00 00 00 00 00 00 00 00 00 1C E4"},
    };
    // Collects every command built here, so the loop below can show each table row has a case.
    QList<quint8> covered;
    for (const auto &c : cases) {
        const std::optional<QByteArray> frame = BuildMeterRequest(kSerial, c.command, c.values);
        ASSERT_TRUE(frame.has_value()) << c.what;
        // Compared as hex strings so that a failure prints readable bytes.
        EXPECT_EQ(frame->toHex(), QByteArray::fromHex(QByteArray(c.frame).replace(' ', "")).toHex()) << c.what;
        covered << c.command;
    }
    // Adding a command to the table without a frame case here fails this test.
    for (const MeterCommandRow &row : MeterCommandTable())
        EXPECT_TRUE(covered.contains(row.code)) << "no frame case for command " << int(row.code);
}

TEST(MeterProtocol, ValuesThatDoNotFitAreNeverCutDown)
{
    // Each case is a value or list the builder must refuse, returning no frame rather than a
    // truncated or clamped one.
    const struct {
        const char *what;
        quint8 command;
        std::initializer_list<double> values;
    } refused[] = {
        {"a one-byte value above 255", MeterWriteParameter, {31, 1, 256}},
        {"a negative one-byte value", MeterWriteParameter, {31, 1, -1}},
        {"a one-byte value that is not whole", MeterWriteParameter, {31, 1, 2.5}},
        {"a width other than 1 or 4", MeterWriteParameter, {31, 2, 1}},
        {"a float beyond the single range", MeterWriteParameter, {40, 4, 1e39}},
        {"a float that is not a number", MeterWritePoint, {1, std::nan(""), 1}},
        {"an index above 255", MeterReadPoint, {300}},
        {"a BCD field above 99", MeterSetTime, {15, 3, 100, 0, 0, 0}},
        {"too few values", MeterWritePoint, {1, 2}},
        {"values for a command without fields", MeterState, {1}},
        {"a command the table does not know", 0x77, {}},
    };
    for (const auto &c : refused)
        EXPECT_FALSE(BuildMeterRequest(kSerial, c.command, c.values).has_value()) << c.what;
}

TEST(MeterProtocol, RequestFieldsReadBack)
{
    // MeterRequestValue reads a field of a built request back by its role. A role the command has
    // no field for gives an empty optional.
    const QByteArray write = *BuildMeterRequest(kSerial, MeterWriteParameter, {40, 4, 0.125});
    EXPECT_EQ(MeterRequestValue(write, MeterFieldRole::Index), 40);
    EXPECT_EQ(MeterRequestValue(write, MeterFieldRole::Value), 0.125);
    const QByteArray byte = *BuildMeterRequest(kSerial, MeterWriteParameter, {30, 1, 77});
    // A one-byte value comes back as the whole number sent.
    EXPECT_EQ(MeterRequestValue(byte, MeterFieldRole::Value), 77);
    const QByteArray time = *BuildMeterRequest(kSerial, MeterSetTime, {31, 12, 59, 23, 59, 58});
    // Time fields go out as BCD and read back as plain numbers: year 59, second 58.
    EXPECT_EQ(MeterRequestValue(time, MeterFieldRole::Year), 59);
    EXPECT_EQ(MeterRequestValue(time, MeterFieldRole::Second), 58);
    EXPECT_FALSE(MeterRequestValue(time, MeterFieldRole::Index).has_value());
}

// What an answer must be, command by command: this meter's serial and the command's echo, the
// fixed length where the command set fixes one (identity 32; 0x5F, 0x67, 0x7B 72), else at
// least the bytes read from it (longer answers are taken), and a good check. One that fails
// only its check resembles the answer (taken when the same bytes come twice).
TEST(MeterProtocol, AnswersByTheirEchoTheirLengthAndTheirCheck)
{
    // Builds an answer of exactly length bytes: serial, command echo, 0x11 filler, then the two
    // check bytes. With goodCheck false, the low bit of the first check byte is flipped.
    auto answer = [](quint32 serial, quint8 command, int length, bool goodCheck = true) {
        QByteArray a;
        AppendU32(a, serial);
        AppendU8(a, command);
        // length includes the two check bytes, and a already holds 5, so 7 leaves no filler: the
        // shortest ack.
        a.append(length - 2 - a.size(), '\x11');
        QByteArray check = XorSumCheck(a);
        if (!goodCheck)
            check[0] = char(check[0] ^ 0x01);
        return a + check;
    };
    const QByteArray ack = *BuildMeterRequest(kSerial, MeterKey, {1});
    const QByteArray point = *BuildMeterRequest(kSerial, MeterReadPoint, {4});
    const QByteArray byteParameter = *BuildMeterRequest(kSerial, MeterReadParameter, {31, 1});
    const QByteArray floatParameter = *BuildMeterRequest(kSerial, MeterReadParameter, {32, 4});
    const QByteArray display = *BuildMeterRequest(kSerial, MeterDisplay);
    const QByteArray identity = *BuildMeterRequest(kSerial, MeterIdentity);
    const QByteArray values = *BuildMeterRequest(kSerial, MeterCurrentValues);
    const QByteArray events = *BuildMeterRequest(kSerial, MeterArchiveRecordNewer, {4, 7});
    const QByteArray daily = *BuildMeterRequest(kSerial, MeterArchiveRecordNewer, {1, 7});
    // accepted is whether the rule takes the answer. resembles is whether it counts as a near
    // miss, taken only when the same bytes come twice.
    const struct {
        const char *what;
        QByteArray request;
        QByteArray answer;
        bool accepted;
        bool resembles;
    } cases[] = {
        {"ack, shortest", ack, answer(kSerial, MeterKey, 7), true, false},
        {"ack as a 16-byte frame", ack, answer(kSerial, MeterKey, 16), true, false},
        {"ack of another meter", ack, answer(0x54321, MeterKey, 7), false, false},
        {"ack with another echo", ack, answer(kSerial, MeterDisplay, 7), false, false},
        {"ack whose check fails: the meter took the key all the same", ack, answer(kSerial, MeterKey, 7, false), true,
         false},
        {"point, its read length", point, answer(kSerial, MeterReadPoint, 20), true, false},
        {"point with trailing bytes", point, answer(kSerial, MeterReadPoint, 26), true, false},
        {"point one byte short of Shs", point, answer(kSerial, MeterReadPoint, 19), false, false},
        {"one-byte parameter, 8 bytes", byteParameter, answer(kSerial, MeterReadParameter, 8), true, false},
        {"float parameter, 8 bytes", floatParameter, answer(kSerial, MeterReadParameter, 8), false, false},
        {"float parameter, 11 bytes", floatParameter, answer(kSerial, MeterReadParameter, 11), true, false},
        {"display of 32 bytes", display, answer(kSerial, MeterDisplay, 32), true, false},
        {"display without the cursor", display, answer(kSerial, MeterDisplay, 24), false, false},
        {"identity, 32", identity, answer(kSerial, MeterIdentity, 32), true, false},
        {"identity, 33", identity, answer(kSerial, MeterIdentity, 33), false, false},
        {"current values, 72", values, answer(kSerial, MeterCurrentValues, 72), true, false},
        {"current values, 71", values, answer(kSerial, MeterCurrentValues, 71), false, false},
        {"current values, 72, bad check", values, answer(kSerial, MeterCurrentValues, 72, false), false, true},
        {"event record, 15 bytes", events, answer(kSerial, MeterArchiveRecordNewer, 15), true, false},
        {"daily record, 15 bytes", daily, answer(kSerial, MeterArchiveRecordNewer, 15), false, false},
        {"daily record, 71 bytes", daily, answer(kSerial, MeterArchiveRecordNewer, 71), true, false},
    };
    // The rule depends on the request, so the same 15 bytes pass for an event record (type 4) and
    // fail for a daily one (type 1), which needs 71.
    for (const auto &c : cases) {
        const AnswerRule rule = MeterAnswerRule(c.request);
        EXPECT_EQ(rule.accept(c.answer), c.accepted) << c.what;
        EXPECT_EQ(rule.resembles(c.answer), c.resembles) << c.what;
        // Every meter request's rule takes an answer that arrives the same way twice.
        EXPECT_TRUE(rule.sameTwiceTakes) << c.what;
    }
    // Only the fixed lengths complete an answer at once; the others are learned per meter.
    EXPECT_EQ(MeterAnswerRule(identity).length, 32);
    EXPECT_EQ(MeterAnswerRule(values).length, 72);
    EXPECT_EQ(MeterAnswerRule(point).length, 0);
    EXPECT_FALSE(MeterAnswerRule(point).learnKey.isEmpty());
    EXPECT_NE(MeterAnswerRule(point).learnKey, MeterAnswerRule(display).learnKey);
}

TEST(MeterProtocol, TheExchangeLogNamesMeterFrames)
{
    // The serial 0x12345 is printed as its hex digits, 12345. A parameter read shows its index and
    // width.
    EXPECT_EQ(DescribeMeterFrame(*BuildMeterRequest(kSerial, MeterReadParameter, {32, 4}), false),
              QStringLiteral("прибор 12345: чтение параметра, индекс 32, ширина 4"));
    EXPECT_EQ(DescribeMeterFrame(*BuildMeterRequest(kSerial, MeterSetTime, {1, 2, 25, 0, 0, 7}), false),
              QStringLiteral("прибор 12345: установка времени, 01.02.25 00:00:07"));
    // A panel request is not a meter frame, so it gets no text.
    EXPECT_EQ(DescribeMeterFrame(PanelReadRequest(0, 3, 0, 130), false), QString());
}

TEST(MeterTimeSync, OneSecondAheadWithTheCarryDoneRight)
{
    const struct {
        const char *now;
        const char *sent;  // bytes 4..13 of the frame
    } cases[] = {
        {"2024-03-15T13:05:09", "26000015032413051000"},
        {"2024-03-15T13:05:59", "26000015032413060000"},
        {"2024-03-15T13:59:59", "26000015032414000000"},
        {"2024-12-31T23:59:59", "26000001012500000000"},
        {"2024-02-28T23:59:59", "26000029022400000000"},
        {"1999-12-31T23:59:59", "26000001010000000000"},
    };
    // The frame carries the moment one second after now. 13:05:59 becomes 13:06:00, 31.12.2024
    // 23:59:59 becomes 01.01.25 00:00:00, the leap year turns 28 February into the 29th, and
    // 1999's last second becomes year 00.
    for (const auto &c : cases) {
        const QDateTime now = QDateTime::fromString(QLatin1String(c.now), Qt::ISODate);
        const std::optional<QByteArray> frame = TimeSyncRequest(kSerial, now);
        ASSERT_TRUE(frame.has_value()) << c.now;
        // The first four bytes are the meter's serial, least significant first.
        EXPECT_EQ(frame->first(4), Hex("45230100")) << "addressed to the meter itself";
        EXPECT_EQ(frame->mid(4, 10).toHex(), QByteArray(c.sent)) << c.now;
        // The check covers bytes 0..13, as for every other request.
        EXPECT_EQ(frame->last(2), XorSumCheck(frame->first(14)));
    }
    // After the added second, years 2060 and 2075 are refused, and 1999-12-31T23:59:58 stays in
    // 1999, so it is refused too.
    for (const char *outside : {"2059-12-31T23:59:59", "2075-06-01T10:00:00", "1999-12-31T23:59:58"})
        EXPECT_FALSE(TimeSyncRequest(kSerial, QDateTime::fromString(QLatin1String(outside), Qt::ISODate)))
            << outside;
}

TEST(MeterTimeSync, TheClockOfATotalsAnswer)
{
    // 72 bytes, the totals answer's length, with zeros everywhere except the clock.
    QByteArray answer(72, '\0');
    const QByteArray clock = Hex("31122459235958");
    // The clock sits at bytes 6..12 in BCD.
    answer.replace(6, 7, clock);
    // Day 31, month 12 and year 24 come from the first three clock bytes, and 23:59:58 from the
    // last three. The result is read as UTC.
    EXPECT_EQ(MeterClockOf(answer), QDateTime(QDate(2024, 12, 31), QTime(23, 59, 58), Qt::UTC));
    // 0x1A has an A digit, which is no BCD value, so no clock is read.
    answer[6] = char(0x1A);  // not a BCD day
    EXPECT_FALSE(MeterClockOf(answer).isValid());
    // An answer of 10 bytes is too short to hold bytes 6..12 and gives no clock.
    EXPECT_FALSE(MeterClockOf(QByteArray(10, '\0')).isValid());
}
