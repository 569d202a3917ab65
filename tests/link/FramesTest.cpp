/*
 * Checks the panel and meter frame builders, the checksums, the BCD date and hex helpers, the
 * answer checks, the bounds-checked field readers, serial-number parsing and serial-port defaults.
 * Each test compares results with literal bytes or values, and the Hex helper turns spaced hex
 * text into bytes so that expected frames read like a dump of the line.
 */
#include "link/Bytes.h"
#include "link/Frames.h"
#include "link/SerialPortList.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

using namespace zef;

namespace {

QByteArray Hex(const char *text)
{
    // Spaces are stripped first, so "00 10" gives the two bytes 0x00 and 0x10.
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

} // namespace

TEST(Frames, PanelRequestsMatchKnownBytes)
{
    struct Case {
        const char *what;
        QByteArray frame;
        const char *expected;
    };
    const Case cases[] = {
        {"identity read, slave 0", PanelReadRequest(0, FnRead, 0, 130), "00 03 00 00 00 00 82 00 13 AB"},
        {"identity read, slave 1", PanelReadRequest(1, FnRead, 0, 130), "01 03 00 00 00 00 82 00 D2 67"},
        {"state read, slave 0", PanelReadRequest(0, FnReadInfo, 0, 38), "00 04 00 00 00 00 26 00 1F AB"},
        {"reboot command", PanelWriteRequest(0, 0x801, Hex("01")), "00 10 01 08 00 00 01 00 01 8A 74"},
    };
    // Both sides are compared as spaced hex text, so a failing case prints two readable byte dumps
    // next to its label.
    for (const Case &c : cases)
        EXPECT_EQ(c.frame.toHex(' '), Hex(c.expected).toHex(' ')) << c.what;
}

TEST(Frames, ChecksumsOfKnownInputs)
{
    EXPECT_EQ(Crc16({}), Hex("FF FF"));
    EXPECT_EQ(XorSumCheck("abc"), Hex("60 26"));
}

TEST(Frames, MeterRequestIsSixteenBytesAddressedBySerial)
{
    const QByteArray frame = MeterRequest(0x00012345, 0);
    ASSERT_EQ(frame.size(), kMeterRequestSize);
    // The serial goes low byte first: 0x00012345 becomes 45 23 01 00.
    EXPECT_EQ(frame.first(5), Hex("45 23 01 00 00"));
    EXPECT_EQ(frame.mid(5, 9), QByteArray(9, '\0'));
    // The tail from byte 14 on must equal XorSumCheck of the first 14 bytes.
    EXPECT_EQ(frame.mid(14), XorSumCheck(frame.first(14)));
    EXPECT_EQ(SerialText(0x00012345), QStringLiteral("12345"));

    // Parameters beyond nine are ignored, missing ones are zero.
    const QByteArray withParams = MeterRequest(1, 7, Hex("01 02 03 04 05 06 07 08 09 0A 0B"));
    // Eleven parameters are passed and only the first nine land in bytes 5 to 13.
    EXPECT_EQ(withParams.mid(5, 9), Hex("01 02 03 04 05 06 07 08 09"));
}

TEST(Frames, BcdDateTimeText)
{
    // Each field is checked against raw byte limits. A failing field, or input shorter than seven
    // bytes, yields the all-zero text instead of a partly filled date.
    const struct {
        const char *bytes;
        const char *text;
    } cases[] = {
        {"15 03 24 00 13 05 09", "15.03.24 13:05:09"},
        {"01 01 00 00 24 00 00", "01.01.00 23:59:59"},  // end of the day
        {"00 01 20 00 10 00 00", "00.00.00 00:00:00"},  // day 0
        {"01 13 20 00 10 00 00", "00.00.00 00:00:00"},  // month 0x13
        {"1A 01 20 00 10 00 00", "1A.01.20 10:00:00"},  // raw byte limits, not digit checks
        {"01 01 9A 00 10 00 00", "00.00.00 00:00:00"},  // year 0x9A
        {"01 01 20 00 25 00 00", "00.00.00 00:00:00"},  // hour 0x25
        {"01 01 20 00 10 60 00", "00.00.00 00:00:00"},  // minute 0x60
        {"01 01 20 77 10 00 59", "01.01.20 10:00:59"},  // byte 3 is never looked at
        {"15 03 24 00 13 05", "00.00.00 00:00:00"},     // short input
    };
    for (const auto &c : cases)
        EXPECT_EQ(BcdDateTimeText(Hex(c.bytes)), QString::fromLatin1(c.text)) << c.bytes;
}

TEST(Frames, HexTextAndBcdHelpers)
{
    EXPECT_EQ(HexTextToInt(u"1a2B"), 0x1A2Bu);
    // A non-hex character counts as a zero digit: 1, 2, G, 4 gives 0x1204.
    EXPECT_EQ(HexTextToInt(u"12G4"), 0x1204u);
    EXPECT_EQ(HexTextToInt(u""), 0u);
    EXPECT_EQ(HexTextToInt(u"FFFFFFFF"), 0xFFFFFFFFu);
    // Earlier digits are shifted out past 32 bits, so only the last eight survive.
    EXPECT_EQ(HexTextToInt(u"AB12345678"), 0x12345678u);  // ten characters keep the last eight

    EXPECT_EQ(ToBcd(0), 0x00);
    EXPECT_EQ(ToBcd(24), 0x24);
    EXPECT_EQ(ToBcd(99), 0x99);
    EXPECT_EQ(FromBcd(0x59), 59);

    EXPECT_EQ(BytesToHex(Hex("00 1a ff 10 20"), 3), QStringLiteral("001AFF"));
    // The count is capped at the input length: one byte gives "01", not an error.
    EXPECT_EQ(BytesToHex(Hex("01"), 8), QStringLiteral("01"));  // never past the end
}

TEST(Frames, AnswerValidationRejectsWrongLengthAndEcho)
{
    // A 512-byte read answer must be exactly 518 bytes long with the function code at index 1. One
    // byte short, one byte long or another function code fails.
    QByteArray answer(518, '\0');
    answer[1] = char(FnRead);
    EXPECT_TRUE(IsReadAnswer(answer, FnRead, 512));
    EXPECT_FALSE(IsReadAnswer(answer.first(517), FnRead, 512));
    EXPECT_FALSE(IsReadAnswer(answer + QByteArray(1, '\0'), FnRead, 512));
    EXPECT_FALSE(IsReadAnswer(answer, FnReadInfo, 512));
    EXPECT_FALSE(IsReadAnswer(QByteArray(), FnRead, 0));

    EXPECT_TRUE(IsWriteAnswer(Hex("00 10")));
    EXPECT_FALSE(IsWriteAnswer(Hex("10")));
    EXPECT_FALSE(IsWriteAnswer(Hex("00 90 02")));

    QByteArray meter(32, '\0');
    EXPECT_TRUE(IsMeterAnswer(meter, 0, 32));
    EXPECT_FALSE(IsMeterAnswer(meter.first(31), 0, 32));
    meter[4] = 1;
    // With byte 4 set to 1, the answer no longer passes when 0 is given.
    EXPECT_FALSE(IsMeterAnswer(meter, 0, 32));
}

TEST(Frames, FieldReadersNeverReadPastTheEnd)
{
    const QByteArray bytes = Hex("01 02 03");
    // Fields are little-endian: bytes 02 03 give 0x0302. A field that runs past the end reads as
    // 0, not as a partial value.
    EXPECT_EQ(U16At(bytes, 1), 0x0302);
    EXPECT_EQ(U16At(bytes, 2), 0);
    EXPECT_EQ(U32At(bytes, 0), 0u);
    EXPECT_EQ(U8At(bytes, -1), 0);
    EXPECT_EQ(U8At(bytes, 3), 0);

    // The byte count of an answer is trusted only as far as the answer reaches.
    EXPECT_EQ(ReadAnswerData(Hex("00 03 10 00 AA BB")), Hex("AA BB"));
    EXPECT_EQ(ReadAnswerData(Hex("00 03")), QByteArray());
}

// A serial typed by hand must name exactly one meter: anything else would put a different
// meter into the panel than the one typed.
TEST(Frames, SerialTextsTypedByHand)
{
    struct Case {
        QString text;
        std::optional<quint32> value;
    };
    // Surrounding spaces and leading zeros are accepted. More than 32 bits, empty text, inner
    // spaces and non-hex letters give no value.
    const Case cases[] = {
        {"0", 0u},          {"1b", 0x1Bu},       {" ABCDEF01 ", 0xABCDEF01u}, {"0000ABCDEF", 0xABCDEFu},
        {"FFFFFFFF", 0xFFFFFFFFu}, {"100000000", std::nullopt}, {"", std::nullopt}, {"12 34", std::nullopt},
        {"Ж1", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ParseSerialText(c.text), c.value) << c.text.toStdString();
}

TEST(SerialPorts, AFirstStartChoosesAPortOfThisSystem)
{
    const QString port = DefaultSerialPort();
    EXPECT_TRUE(port.startsWith(QStringLiteral("/dev/"))) << qPrintable(port);
    EXPECT_FALSE(port.startsWith(QStringLiteral("COM")));
    // A device the user may use needs no word about rights; one that does not exist neither.
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("ttyFAKE")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // An empty string means no rights problem is reported, both for an ordinary writable file and
    // for a path that does not exist.
    EXPECT_EQ(SerialPortRightsProblem(file.fileName()), QString());
    EXPECT_EQ(SerialPortRightsProblem(dir.filePath(QStringLiteral("nothing"))), QString());
}
