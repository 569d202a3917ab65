// Reading Intel HEX files into the firmware image of either panel generation: accepted files,
// damaged ones, the edges of the image, and what a rejected file leaves behind.
#include "firmware/FirmwareImage.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

using namespace zef;

namespace {

// One record, complete with its checksum: ":LLAAAATT<data>CC", the data digits as given.
QByteArray Rec(quint8 type, quint16 offset, const QByteArray &hex)
{
    // The data digits are appended to the line exactly as given, so tests can pass lower-case or
    // invalid digits. Only the head and the checksum are upper-cased.
    const QByteArray data = QByteArray::fromHex(hex);
    QByteArray head;
    head.append(static_cast<char>(data.size()));
    head.append(static_cast<char>(offset >> 8));
    head.append(static_cast<char>(offset & 0xFF));
    head.append(static_cast<char>(type));
    unsigned sum = 0;
    for (char b : head + data)
        sum += static_cast<quint8>(b);
    // The two's complement of the byte sum, so that all bytes of the record add up to 0 mod 256.
    // For kEnd, the sum is 1 and the check is 255, FF; a sum of 0 gives 0, not 256.
    const QByteArray check(1, static_cast<char>((256 - sum % 256) % 256));
    return ':' + head.toHex().toUpper() + hex + check.toHex().toUpper();
}

QByteArray Data(quint16 offset, const QByteArray &hex) { return Rec(0x00, offset, hex); }
// An extended linear address record carrying the upper 16 address bits as four hex digits.
// QByteArray::number writes them in lower case, so 0x1D00 becomes "1d00".
QByteArray Linear(quint16 upper) { return Rec(0x04, 0, QByteArray::number(upper, 16).rightJustified(4, '0')); }
const QByteArray kEnd = ":00000001FF";
// Sits at image offset 0xFFEC - 0x2800 = 0xD7EC, since layout A data at 0x2800 land at offset 0.
const QByteArray kMark = Data(0xFFEC, "61250000");      // makes a layout A file acceptable
const QByteArray kVersionA = Data(0xFFF4, "0502");      // version 02.05 in layout A

QByteArray Lines(const QList<QByteArray> &lines) { return lines.join('\n') + '\n'; }

// fw lives for the whole test, so a later load sees whatever an earlier load in the same test
// accepted or refused.
class FirmwareImageTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    TFirmwareImage fw;
    int files = 0;

    // Writes the text to a new file and reads it.
    bool load(const QByteArray &text, bool layoutB)
    {
        // Each load writes a new numbered file; FirmwareFileName is also the name that shows up in
        // acceptedLines().
        fw.FirmwareFileName = dir.filePath(QStringLiteral("fw%1.hex").arg(++files));
        QFile file(fw.FirmwareFileName);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        file.close();
        return fw.LoadFirmwareFile(layoutB);
    }

    // Read as unsigned, because QByteArray::at returns a possibly signed char.
    quint8 at(qsizetype offset) const { return static_cast<quint8>(fw.FirmwareImage.at(offset)); }
};

} // namespace

TEST(FirmwareChecksum, KnownValues)
{
    // The complement of the usual CRC-32 (0xCBF43926 for "123456789").
    EXPECT_EQ(FirmwareChecksum("123456789"), 0x340BC6D9u);
    // The complement of the CRC-32 of no data, which is 0.
    EXPECT_EQ(FirmwareChecksum({}), 0xFFFFFFFFu);
}

TEST_F(FirmwareImageTest, LayoutAFile)
{
    // The type 05 record, a start address, leaves no bytes in the image.
    ASSERT_TRUE(load(Lines({Data(0x2800, "0102030004050600"), Rec(0x05, 0, "00002800"),
                            kMark, kVersionA, kEnd}),
                     false));
    // Layout A's image is 337922 bytes, and the reported length is two fewer.
    EXPECT_EQ(fw.FirmwareImage.size(), 337922);
    EXPECT_EQ(fw.FirmwareLength, 337920u);
    EXPECT_EQ(fw.FirmwareVersionText, QStringLiteral("0205"));
    EXPECT_EQ(at(0), 0x01);
    EXPECT_EQ(at(7), 0x00);
    EXPECT_EQ(at(0xD7EC), 0x61);   // the mark and the version are image bytes too
    EXPECT_EQ(at(0xD7F4), 0x05);
    EXPECT_EQ(at(0xD7F5), 0x02);
    // Of the eight data bytes, six are non-zero, plus two in the mark and two in the version;
    // every other byte of the image is zero.
    EXPECT_EQ(fw.FirmwareImage.count('\0'), 337922 - 6 - 2 - 2);
    EXPECT_FALSE(fw.layoutB());
    EXPECT_EQ(fw.acceptedLines(),
              (QStringList{QStringLiteral("Файл ПО: ") + fw.FirmwareFileName, QStringLiteral("Файл успешно считан"),
                           QStringLiteral("Версия ПО в файле: 02.05")}));
}

TEST_F(FirmwareImageTest, LayoutBFile)
{
    // Nine ASCII digits at the image's start; a segment record's data lie below the image.
    ASSERT_TRUE(load(Lines({Linear(0x1D00), Data(0x3000, "313233343536373839"), Rec(0x02, 0, "1000"),
                            Data(0x3000, "FFFF"), Linear(0x1D00), kEnd}),
                     true));
    // Layout B's image is 249857 bytes. FirmwareLength is one past the highest byte written, here
    // 9, and the CRC runs over those nine ASCII digits only.
    EXPECT_EQ(fw.FirmwareImage.size(), 249857);
    EXPECT_EQ(fw.FirmwareLength, 9u);
    EXPECT_EQ(fw.FirmwareCrc, 0x340BC6D9u);
    EXPECT_EQ(fw.FirmwareImage.count('\0'), 249857 - 9);
    EXPECT_TRUE(fw.FirmwareVersionText.isEmpty());
    EXPECT_EQ(fw.acceptedLines(),
              (QStringList{QStringLiteral("Файл ПО: ") + fw.FirmwareFileName, QStringLiteral("Файл успешно считан"),
                           QStringLiteral("Длина ПО: 9"), QStringLiteral("Контрольная сумма ПО: 340BC6D9")}));
}

TEST_F(FirmwareImageTest, LayoutBLengthAndVersion)
{
    struct Case {
        const char *name;
        QList<QByteArray> records;
        quint32 length;
        const char *version;
    };
    // Layout B data start at 0x1D003000. The version is the text of the bytes at 0xFFFE and
    // 0xFFFF, high byte first, with the digits as they appear in the file. Once both are written,
    // the length is 0x10000 - 0x3000 = 0xD000.
    const QList<Case> cases = {
        {"two ends in either order", {Data(0x30FF, "AA"), Data(0x307F, "BB")}, 0x100, ""},
        {"two ends reversed", {Data(0x307F, "BB"), Data(0x30FF, "AA")}, 0x100, ""},
        {"a zero-count record extends nothing", {Data(0x3010, "AA"), Data(0x3400, "")}, 0x11, ""},
        {"version in one record", {Data(0xFFFC, "00000502")}, 0xD000, "0205"},
        {"lower-case digits keep their case", {Data(0xFFFE, "0a0b")}, 0xD000, "0b0a"},
        {"version split over two records", {Data(0xFFFC, "0000ab"), Data(0xFFFF, "Cd")}, 0xD000, "Cdab"},
        {"half a version is none", {Data(0xFFFC, "0000AB")}, 0xCFFF, ""},
    };
    for (const Case &c : cases) {
        QList<QByteArray> lines{Linear(0x1D00)};
        lines << c.records << kEnd;
        ASSERT_TRUE(load(Lines(lines), true)) << c.name;
        EXPECT_EQ(fw.FirmwareLength, c.length) << c.name;
        EXPECT_EQ(fw.FirmwareVersionText, QString::fromLatin1(c.version)) << c.name;
        EXPECT_EQ(fw.FirmwareCrc, FirmwareChecksum(fw.FirmwareImage.first(c.length))) << c.name;
    }
}

TEST_F(FirmwareImageTest, LowerCaseDigitsAndLineEnds)
{
    // Lower-case digits, CRLF line ends and trailing blanks; nothing after the end record is read.
    ASSERT_TRUE(load(Data(0x2800, "ab").toLower() + "\r\n" + kMark.toLower() + "  \r\n" + Data(0xFFF4, "0a0b").toLower()
                         + "\r\n" + kEnd + "\r\nthis is not a record\n",
                     false));
    EXPECT_EQ(at(0), 0xAB);
    EXPECT_EQ(fw.FirmwareVersionText, QStringLiteral("0b0a"));
    // versionShown() puts a dot between the two bytes and keeps the digits' case.
    EXPECT_EQ(fw.versionShown(), QStringLiteral("0b.0a"));

    // The last line may lack its line end.
    ASSERT_TRUE(load(kMark + '\n' + kEnd, false));
}

TEST_F(FirmwareImageTest, SegmentAddressesPlaceDataWhereTheyBelong)
{
    // Segment 0x1000 is linear address 0x10000, image offset 0xD800; the version and the
    // mark count wherever their address comes from.
    ASSERT_TRUE(load(Lines({Rec(0x02, 0, "1000"), Data(0x0000, "77"), Rec(0x02, 0, "0FFE"), Data(0x0014, "0201"),
                            Data(0x000C, "61250000"), kEnd}),
                     false));
    // Linear address 0x10000 minus the base 0x2800 gives offset 0xD800.
    EXPECT_EQ(at(0xD800), 0x77);
    // Segment 0x0FFE is linear 0xFFE0, so offset 0x14 is the version address 0xFFF4 and offset
    // 0x0C is the mark address 0xFFEC.
    EXPECT_EQ(at(0xD7F4), 0x02);
    EXPECT_EQ(fw.FirmwareVersionText, QStringLiteral("0102"));
    // An extended linear address record ends the segment.
    ASSERT_TRUE(load(Lines({Rec(0x02, 0, "1000"), Linear(0), Data(0x2800, "55"), kMark, kEnd}), false));
    EXPECT_EQ(at(0), 0x55);
    EXPECT_EQ(at(0xD800), 0x00);
}

TEST_F(FirmwareImageTest, EdgesOfTheImage)
{
    // Layout A: the last start address inside is 0x54FFF; of four bytes only three fit.
    ASSERT_TRUE(load(Lines({Data(0x27FF, "11"), Linear(0x0005), Data(0x4FFF, "A1A2A3A4"), Data(0x5000, "B1"),
                            Linear(0), kMark, kEnd}),
                     false));
    // 0x54FFF - 0x2800 = 0x527FF. With an image of 0x52802 bytes, only offsets 0x527FF..0x52801
    // take data. The byte at 0x27FF lies below the image and the one at 0x55000 above it; both are
    // dropped.
    EXPECT_EQ(at(0x527FF), 0xA1);
    EXPECT_EQ(at(0x52800), 0xA2);
    EXPECT_EQ(at(0x52801), 0xA3);
    EXPECT_EQ(fw.FirmwareImage.size(), 337922);
    EXPECT_EQ(fw.FirmwareImage.count('\0'), 337922 - 2 - 3);   // the mark's two non-zero bytes and three above

    // Layout B: the last start address inside is 0x1D03FFFF; its record is cut at the image's end.
    ASSERT_TRUE(load(Lines({Linear(0x1D03), Data(0xFFFF, "C1C2C3C4"), Linear(0x1D04), Data(0x0000, "D1"),
                            Linear(0x1D00), Data(0x2FFF, "E1"), kEnd}),
                     true));
    // 0x1D03FFFF - 0x1D003000 = 0x3CFFF. Only two of the four bytes fit into the 0x3D001-byte
    // image, and D1 and E1 fall outside it.
    EXPECT_EQ(at(0x3CFFF), 0xC1);
    EXPECT_EQ(at(0x3D000), 0xC2);
    EXPECT_EQ(fw.FirmwareImage.size(), 249857);
    EXPECT_EQ(fw.FirmwareLength, 249857u);
    EXPECT_EQ(fw.FirmwareImage.count('\0'), 249857 - 2);
    EXPECT_EQ(fw.FirmwareCrc, FirmwareChecksum(fw.FirmwareImage));

    // A full 255-byte record, the longest line there is.
    ASSERT_TRUE(load(Lines({Linear(0x1D00), Data(0x3000, QByteArray(255, 'x').toHex()), kEnd}), true));
    EXPECT_EQ(fw.FirmwareLength, 255u);
}

TEST_F(FirmwareImageTest, DamagedFilesAreRejected)
{
    QByteArray badSum = Data(0x2800, "0102");
    // Changes the last checksum digit so the record's sum is off.
    badSum.back() = badSum.back() == '0' ? '1' : '0';
    QByteArray cut = Data(0x2800, "01020304");
    // Removes the two checksum digits and one data digit, so the line no longer matches its count.
    cut.chop(3);
    using F = FirmwareFileFault;
    struct Case {
        const char *name;
        bool layoutB;
        QByteArray text;
        F fault;
        int line;   // the line named, 0 for a fault of the whole file
    };
    const QList<Case> cases = {
        {"checksum one off", false, Lines({badSum, kMark, kEnd}), F::BadChecksum, 1},
        {"line without a colon", false, Lines({kMark, kMark.mid(1), kEnd}), F::NotARecord, 2},
        {"empty line", false, Lines({kMark, "", kEnd}), F::NotARecord, 2},
        {"no end-of-file record", false, Lines({kMark, kVersionA}), F::NoEndRecord, 0},
        {"empty file", false, "", F::Empty, 0},
        {"layout A without the mark", false, Lines({Data(0x2800, "01"), kVersionA, kEnd}), F::NoMark, 0},
        {"mark in the middle of a record", false, Lines({Data(0xFFE8, "0000000061250000"), kEnd}), F::NoMark, 0},
        {"mark under another upper address", false, Lines({Linear(1), kMark, kEnd}), F::NoMark, 0},
        {"wrong mark", false, Lines({Data(0xFFEC, "61250001"), kEnd}), F::NoMark, 0},
        {"short mark record", false, Lines({Data(0xFFEC, "6125"), kEnd}), F::NoMark, 0},
        {"layout B under 0x9D00", true, Lines({Linear(0x9D00), Data(0x3000, "0102"), kEnd}), F::NoData, 0},
        {"layout B without data", true, Lines({Linear(0x1D00), kEnd}), F::NoData, 0},
        {"layout B with a zero-count record only", true, Lines({Linear(0x1D00), Data(0x3000, ""), kEnd}), F::NoData, 0},
        {"layout B below the image", true, Lines({Linear(0x1D00), Data(0x2FFF, "01"), kEnd}), F::NoData, 0},
        {"layout B past the image", true, Lines({Linear(0x1D04), Data(0x0000, "01"), kEnd}), F::NoData, 0},
        {"layout B file read as layout A", false, Lines({Linear(0x1D00), Data(0x3000, "01"), kEnd}), F::NoMark, 0},
        {"layout A file read as layout B", true, Lines({kMark, kVersionA, kEnd}), F::NoData, 0},
        {"line cut short", false, Lines({kMark, cut, kEnd}), F::WrongLength, 2},
        {"file cut in a line", false, kMark + '\n' + cut, F::WrongLength, 2},
        {"record longer than its count", false, Lines({kMark + "00", kEnd}), F::WrongLength, 1},
        {"two records on one line", false, Lines({kMark + kVersionA, kEnd}), F::NotARecord, 1},
        {"not a hex digit", false, Lines({":0400000G00000000FC", kMark, kEnd}), F::NotARecord, 1},
        {"count byte only", false, Lines({":00", kMark, kEnd}), F::WrongLength, 1},
        {"address record of three bytes", true, Lines({Rec(0x04, 0, "001D00"), kEnd}), F::BadAddress, 1},
        {"address record without data", true, Lines({Rec(0x04, 0, {}), Data(0x3000, "01"), kEnd}), F::BadAddress, 1},
        {"endless line", false, QByteArray(100000, '0').prepend(':') + '\n' + kMark + '\n' + kEnd, F::LineTooLong, 1},
        {"binary", false, QByteArray("\x00\xff:\x01\n", 5) + kEnd, F::NotARecord, 1},
        {"leading byte-order mark", false, "\xEF\xBB\xBF" + Lines({kMark, kEnd}), F::NotARecord, 1},
        {"third line damaged", false, Lines({kMark, kVersionA, badSum, kEnd}), F::BadChecksum, 3},
    };
    for (const Case &c : cases) {
        EXPECT_FALSE(load(c.text, c.layoutB)) << c.name;
        EXPECT_EQ(fw.refusal().fault, c.fault) << c.name;
        EXPECT_EQ(fw.refusal().line, c.line) << c.name;
        EXPECT_FALSE(fw.refusal().text().isEmpty()) << c.name;
    }
    // No load in this test was accepted, so nothing is kept and acceptedLines() is empty.
    EXPECT_FALSE(fw.loaded());
    EXPECT_TRUE(fw.FirmwareImage.isEmpty());
    EXPECT_TRUE(fw.acceptedLines().isEmpty());

    fw.FirmwareFileName = dir.filePath(QStringLiteral("missing.hex"));
    EXPECT_FALSE(fw.LoadFirmwareFile(false));
    EXPECT_EQ(fw.refusal().fault, FirmwareFileFault::Unreadable);
    // A directory cannot be read as a file and counts as Unreadable, like a missing file.
    fw.FirmwareFileName = dir.path();
    EXPECT_FALSE(fw.LoadFirmwareFile(false));
    EXPECT_EQ(fw.refusal().fault, FirmwareFileFault::Unreadable);

    // An accepted file leaves no refusal behind.
    ASSERT_TRUE(load(Lines({kMark, kEnd}), false));
    EXPECT_EQ(fw.refusal().fault, FirmwareFileFault::None);
}

TEST(FirmwareFileRefusal, SaysWhichCaseAndWhere)
{
    using F = FirmwareFileFault;
    const struct {
        F fault;
        int line;
        const char16_t *text;
    } cases[] = {
        {F::BadChecksum, 12, u"Файл прошивки поврежден: неверная контрольная сумма в строке 12"},
        {F::NotARecord, 3, u"Файл прошивки поврежден: строка 3 не является записью HEX-файла"},
        {F::WrongLength, 7, u"Файл прошивки поврежден: длина строки 7 не соответствует числу байт в записи"},
        {F::NoEndRecord, 0, u"Файл прошивки неполный: нет записи конца файла"},
        {F::NoMark, 0, u"В файле прошивки нет признака годности ПО для приборов с ПО до 02.00"},
        {F::None, 0, u""},
    };
    for (const auto &c : cases)
        EXPECT_EQ((FirmwareFileRefusal{c.fault, c.line}).text(), QString::fromUtf16(c.text)) << int(c.fault);
}

TEST_F(FirmwareImageTest, EachReadStartsFromAnEmptyImage)
{
    ASSERT_TRUE(load(Lines({Linear(0x1D00), Data(0x3000, "0102030405"), Data(0xFFFE, "0302"), kEnd}), true));
    ASSERT_TRUE(load(Lines({Linear(0x1D00), Data(0x3000, "AA"), kEnd}), true));
    // Only the one byte of the second file is non-zero, and the length is 1, so nothing of the
    // first file's image or length survives.
    EXPECT_EQ(fw.FirmwareImage.count('\0'), 249857 - 1);
    EXPECT_EQ(fw.FirmwareLength, 1u);
    EXPECT_TRUE(fw.FirmwareVersionText.isEmpty());   // no version carried over from the first file
}

TEST_F(FirmwareImageTest, RejectedFileKeepsTheAcceptedImage)
{
    ASSERT_TRUE(load(Lines({Linear(0x1D00), Data(0x3000, "313233343536373839"), Data(0xFFFE, "0502"), kEnd}), true));
    const QString accepted = fw.FirmwareFileName;
    const QByteArray image = fw.FirmwareImage;
    const QStringList lines = fw.acceptedLines();

    // Good data first, then a bad line: nothing of it reaches the image.
    EXPECT_FALSE(load(Lines({Linear(0x1D00), Data(0x3000, "FFFFFFFF"), Data(0x4000, "01"), "garbage", kEnd}), true));
    EXPECT_EQ(fw.FirmwareImage, image);
    EXPECT_EQ(fw.FirmwareLength, 0xD000u);
    EXPECT_EQ(fw.FirmwareCrc, FirmwareChecksum(image.first(0xD000)));
    EXPECT_EQ(fw.FirmwareVersionText, QStringLiteral("0205"));
    EXPECT_TRUE(fw.layoutB());
    EXPECT_EQ(fw.acceptedLines(), lines);
    EXPECT_TRUE(fw.acceptedLines().first().endsWith(accepted));
}
