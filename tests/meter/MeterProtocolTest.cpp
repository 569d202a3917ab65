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

constexpr quint32 kSerial = 0x00012345;

} // namespace

TEST(MeterProtocol, EveryCommandFrameByteForByte)
{
    // Expected bytes computed independently of the table (serial 0x00012345, least
    // significant byte first, XOR then sum of bytes 0..13 at the end).
    const struct {
        const char *what;
        quint8 command;
        std::initializer_list<double> values;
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
    QList<quint8> covered;
    for (const auto &c : cases) {
        const std::optional<QByteArray> frame = BuildMeterRequest(kSerial, c.command, c.values);
        ASSERT_TRUE(frame.has_value()) << c.what;
        EXPECT_EQ(frame->toHex(), QByteArray::fromHex(QByteArray(c.frame).replace(' ', "")).toHex()) << c.what;
        covered << c.command;
    }
    for (const MeterCommandRow &row : MeterCommandTable())
        EXPECT_TRUE(covered.contains(row.code)) << "no frame case for command " << int(row.code);
}

TEST(MeterProtocol, ValuesThatDoNotFitAreNeverCutDown)
{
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
    const QByteArray write = *BuildMeterRequest(kSerial, MeterWriteParameter, {40, 4, 0.125});
    EXPECT_EQ(MeterRequestValue(write, MeterFieldRole::Index), 40);
    EXPECT_EQ(MeterRequestValue(write, MeterFieldRole::Value), 0.125);
    const QByteArray byte = *BuildMeterRequest(kSerial, MeterWriteParameter, {30, 1, 77});
    EXPECT_EQ(MeterRequestValue(byte, MeterFieldRole::Value), 77);
    const QByteArray time = *BuildMeterRequest(kSerial, MeterSetTime, {31, 12, 59, 23, 59, 58});
    EXPECT_EQ(MeterRequestValue(time, MeterFieldRole::Year), 59);
    EXPECT_EQ(MeterRequestValue(time, MeterFieldRole::Second), 58);
    EXPECT_FALSE(MeterRequestValue(time, MeterFieldRole::Index).has_value());
}

TEST(MeterProtocol, AnAnswerMustBeThisMetersFullAnswerToThisRequest)
{
    const QByteArray request = *BuildMeterRequest(kSerial, MeterReadPoint, {4});
    const AnswerRule rule = MeterAnswerRule(request);
    EXPECT_EQ(rule.length, 20);
    auto answer = [](quint32 serial, quint8 command, quint8 index, int length) {
        QByteArray a;
        AppendU32(a, serial);
        AppendU8(a, command);
        AppendU8(a, index);
        a.append(length - 2 - a.size(), '\x11');
        a += XorSumCheck(a);
        return a;
    };
    EXPECT_TRUE(rule.accept(answer(kSerial, MeterReadPoint, 4, 20)));
    EXPECT_FALSE(rule.accept(answer(kSerial, MeterReadPoint, 4, 17))) << "short";
    EXPECT_FALSE(rule.accept(answer(kSerial, MeterReadPoint, 4, 21))) << "long";
    EXPECT_FALSE(rule.accept(answer(kSerial, MeterReadPoint, 3, 20))) << "another point";
    EXPECT_FALSE(rule.accept(answer(kSerial, MeterReadParameter, 4, 20))) << "another command";
    EXPECT_FALSE(rule.accept(answer(0x54321, MeterReadPoint, 4, 20))) << "another meter";
    QByteArray damaged = answer(kSerial, MeterReadPoint, 4, 20);
    damaged[9] = char(damaged[9] ^ 0x01);
    EXPECT_FALSE(rule.accept(damaged)) << "damaged";

    // A command that answers nothing is answered by serial, echo and check.
    const AnswerRule ack = MeterAnswerRule(*BuildMeterRequest(kSerial, MeterKey, {1}));
    QByteArray a;
    AppendU32(a, kSerial);
    AppendU8(a, MeterKey);
    a += XorSumCheck(a);
    EXPECT_TRUE(ack.accept(a));
}

TEST(MeterProtocol, TheExchangeLogNamesMeterFrames)
{
    EXPECT_EQ(DescribeMeterFrame(*BuildMeterRequest(kSerial, MeterReadParameter, {32, 4}), false),
              QStringLiteral("прибор 12345: чтение параметра, индекс 32, ширина 4"));
    EXPECT_EQ(DescribeMeterFrame(*BuildMeterRequest(kSerial, MeterSetTime, {1, 2, 25, 0, 0, 7}), false),
              QStringLiteral("прибор 12345: установка времени, 01.02.25 00:00:07"));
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
    for (const auto &c : cases) {
        const QDateTime now = QDateTime::fromString(QLatin1String(c.now), Qt::ISODate);
        const std::optional<QByteArray> frame = TimeSyncRequest(kSerial, now);
        ASSERT_TRUE(frame.has_value()) << c.now;
        EXPECT_EQ(frame->first(4), Hex("45230100")) << "addressed to the meter itself";
        EXPECT_EQ(frame->mid(4, 10).toHex(), QByteArray(c.sent)) << c.now;
        EXPECT_EQ(frame->last(2), XorSumCheck(frame->first(14)));
    }
    for (const char *outside : {"2059-12-31T23:59:59", "2075-06-01T10:00:00", "1999-12-31T23:59:58"})
        EXPECT_FALSE(TimeSyncRequest(kSerial, QDateTime::fromString(QLatin1String(outside), Qt::ISODate)))
            << outside;
}

TEST(MeterTimeSync, TheClockOfATotalsAnswer)
{
    QByteArray answer(72, '\0');
    const QByteArray clock = Hex("31122459235958");
    answer.replace(6, 7, clock);
    EXPECT_EQ(MeterClockOf(answer), QDateTime(QDate(2024, 12, 31), QTime(23, 59, 58), Qt::UTC));
    answer[6] = char(0x1A);  // not a BCD day
    EXPECT_FALSE(MeterClockOf(answer).isValid());
    EXPECT_FALSE(MeterClockOf(QByteArray(10, '\0')).isValid());
}
