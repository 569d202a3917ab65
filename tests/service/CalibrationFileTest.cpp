// The calibration file: the writer's bytes, a reader tolerant of other editors' changes, and
// what loading does to the meter model.
#include "service/CalibrationFile.h"

#include "meter/TVD5Y.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>

using namespace zef;

namespace {

// Holds the exact title bytes the writer must emit, compared whole; TitleAndHeaderLines pins their
// length at 41.
const QByteArray kTitle = QByteArray::fromHex("a3e0a0a4e3a8e0aea2aee7adeba520afa0e0eb20a4abef20afe0aee8a8a2aaa820a220afe0a8a1aee0");

// Assembles a file as title, header and records, each followed by end. This lets a case switch
// between CRLF and bare LF line endings.
QByteArray File(const QByteArray &header, const QList<QByteArray> &records, const QByteArray &end = "\r\n")
{
    QByteArray bytes = kTitle + end + header + end;
    for (const QByteArray &r : records)
        bytes += r + end;
    return bytes;
}

// Copies the float's bits so the round trip compares exact representations; float equality would
// treat 0.0 and -0.0 as the same.
quint32 Bits(float value)
{
    quint32 bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

} // namespace

TEST(CalibrationFile, TitleAndHeaderLines)
{
    EXPECT_EQ(CalibrationFileTitle(), kTitle);
    EXPECT_EQ(CalibrationFileTitle().size(), 41);
    // The header text is fixed for each column set. The reader tests use these same strings, and a
    // file under the longer one reads back with withShs set.
    EXPECT_EQ(CalibrationFileHeader(false), QByteArray(" N       Gi            Ge"));
    EXPECT_EQ(CalibrationFileHeader(true), QByteArray(" N       Gi            Ge            Shs"));
}

TEST(CalibrationFile, ValueAndLineTexts)
{
    const struct {
        double value;
        const char *text;
    } values[] = {
        {100.25, "1.002500e+02"},  {0.5, "5.000000e-01"},    {-0.25, "-2.500000e-01"},
        {0.0, "0.000000e+00"},     {1234.5, "1.234500e+03"}, {1.0e100, "1.000000E+100"},
        {1.0e-100, "1.000000E-100"}, {9.9999999, "1.000000e+01"},  // rounding carries into the exponent
    };
    // A value prints with six decimals, a lower-case e and a two-digit exponent. An exponent that
    // needs three digits keeps an upper-case E, as 1e100 shows. 9.9999999 rounds to 10.000000, so
    // the mantissa becomes 1.000000 and the exponent rises to 01.
    for (const auto &v : values)
        EXPECT_EQ(CalibrationValueText(v.value), QString::fromLatin1(v.text)) << v.value;

    // Whatever the user's locale, the point is a point.
    EXPECT_EQ(CalibrationPointLine(0, 1234.5f, 0.25f), QStringLiteral("  0   1.234500e+03    2.500000e-01"));
    // A line is two spaces and the point number, then three spaces before Gi and four before each
    // later value. The number is not padded to a width, as 12 shows.
    EXPECT_EQ(CalibrationPointLine(1, 2469.0f, 0.5f), QStringLiteral("  1   2.469000e+03    5.000000e-01"));
    EXPECT_EQ(CalibrationPointLine(12, -3.5f, 0.0f), QStringLiteral("  12   -3.500000e+00    0.000000e+00"));
    // Only the first two exponents of a line are shortened: the third keeps its long form.
    EXPECT_EQ(CalibrationPointLine(2, 150.0f, 1.5f, 2.0f),
              QStringLiteral("  2   1.500000e+02    1.500000e+00    2.000000E+000"));
    // At most two exponents of each sign are shortened per line. In the case above, e+02, e+00 and
    // a third positive exponent make three, so the third stays E+000. Here e+02, e-02 and e-01 are
    // one positive and two negative, so all three shrink.
    EXPECT_EQ(CalibrationPointLine(3, 150.0f, 0.015f, 0.25f),
              QStringLiteral("  3   1.500000e+02    1.500000e-02    2.500000e-01"))
        << "two exponents of each sign are shortened";
}

TEST(CalibrationFile, WriterBytes)
{
    // The row with no Gi is left out of the output, but numbering follows the row index, so the
    // written rows are numbered 0 and 2.
    const CalibrationRows rows = {
        {1234.5f, 0.25f, 7.0f},
        {std::nullopt, 0.3f, 0.0f},  // not written; the next row keeps its number
        {2469.0f, 0.5f, 0.125f},
    };
    EXPECT_EQ(CalibrationFileBytes(rows, false),
              kTitle + "\r\n N       Gi            Ge\r\n"
                       "  0   1.234500e+03    2.500000e-01\r\n"
                       "  2   2.469000e+03    5.000000e-01\r\n");
    EXPECT_EQ(CalibrationFileBytes(rows, true),
              kTitle + "\r\n N       Gi            Ge            Shs\r\n"
                       "  0   1.234500e+03    2.500000e-01    7.000000e+00\r\n"
                       "  2   2.469000e+03    5.000000e-01    1.250000e-01\r\n");
    // A row without Shs cannot go into a file with Shs.
    EXPECT_EQ(CalibrationFileBytes({{1.0f, 2.0f, std::nullopt}}, true).count('\n'), 2);

    // An empty table makes the write fail, fills the error text and creates no file.
    QString error;
    QTemporaryDir dir;
    EXPECT_FALSE(WriteCalibrationFile(dir.filePath(QStringLiteral("a.DAT")), {}, false, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("a.DAT")))) << "no file for an empty table";
}

TEST(CalibrationFile, ReaderTakesWhatOtherEditorsMake)
{
    const QByteArray two = " N       Gi            Ge";
    const QByteArray three = " N       Gi            Ge            Shs";
    // Each case must still be ok(): a bad record is counted in skipped and does not stop the read.
    // Points from a file without Shs carry Shs 0.
    const struct {
        const char *what;
        QByteArray bytes;
        QList<TVD5Y::Point> points;
        bool withShs;
        int skipped;
    } cases[] = {
        {"as written", File(two, {"  0   1.234500e+03    2.500000e-01", "  1   2.469000e+03    5.000000e-01"}),
         {{1234.5f, 0.25f, 0}, {2469.0f, 0.5f, 0}}, false, 0},
        {"long exponents", File(two, {"  0   1.234500E+003    2.500000E-001", "  1   2.469000E+003    5.000000E-001"}),
         {{1234.5f, 0.25f, 0}, {2469.0f, 0.5f, 0}}, false, 0},
        {"decimal commas", File(two, {"  0   1,234500e+03    2,500000e-01", "  1   2,469000e+03    5,000000e-01"}),
         {{1234.5f, 0.25f, 0}, {2469.0f, 0.5f, 0}}, false, 0},
        {"LF only, blank lines, tabs",
         File(two, {"", "0\t100\t1", "   ", "1 200 2", ""}, "\n"),
         {{100, 1, 0}, {200, 2, 0}}, false, 0},
        {"three columns", File(three, {"  0   1.0e+02    1.0e+00    5.0e-01", "  1   2.0e+02    2.0e+00    2.5E+000"}),
         {{100, 1, 0.5f}, {200, 2, 2.5f}}, true, 0},
        {"a genuine point (0, 0)", File(two, {"  0   0.000000e+00    0.000000e+00", "  1   1.0e+02    1.0e+00"}),
         {{0, 0, 0}, {100, 1, 0}}, false, 0},
        {"a broken record", File(two, {"  0   1.0e+02    1.0e+00", "  1   2.0e+0x    2.0e+00", "  2   3.0e+02    3.0e+00"}),
         {{100, 1, 0}, {300, 3, 0}}, false, 1},
        {"a record with too few or too many values",
         File(two, {"  0   1.0e+02", "  1   2.0e+02    2.0e+00    0.5", "  2   3.0e+02    3.0e+00"}),
         {{300, 3, 0}}, false, 2},
        {"two columns under a header with Shs", File(three, {"  0   1.0e+02    1.0e+00", "  1   2.0e+02    2.0e+00    0"}),
         {{200, 2, 0}}, true, 1},
        {"a value beyond a 32-bit float", File(two, {"  0   1.0e+100    1.0", "  1   2.0e+02    2.0e+00"}),
         {{200, 2, 0}}, false, 1},
        {"no point number", File(two, {"  x   1.0e+02    1.0e+00", "  1   2.0e+02    2.0e+00"}),
         {{200, 2, 0}}, false, 1},
    };
    // Decimal commas, long exponents, tabs, bare LF and blank lines all give the same values, and
    // blank lines count neither as points nor as skips. A record is skipped when a value is
    // malformed, or the value count after the number does not fit the header. That is one or three
    // under the Gi/Ge header and two under the Shs header. It is also skipped when 1e+100 exceeds
    // float range or the point number is not a number. The (0, 0) case shows that zeros still make
    // a real point.
    for (const auto &c : cases) {
        const CalibrationFileContent content = ParseCalibrationFile(c.bytes);
        EXPECT_TRUE(content.ok()) << c.what << ": " << qPrintable(content.problem);
        EXPECT_EQ(content.points, c.points) << c.what;
        EXPECT_EQ(content.withShs, c.withShs) << c.what;
        EXPECT_EQ(content.skipped, c.skipped) << c.what;
    }
}

TEST(CalibrationFile, ReaderRefusals)
{
    const QByteArray two = " N       Gi            Ge";
    // Sixteen records numbered 0 to 15, with Gi = 100 × i and Ge = i. The first fifteen parse, and
    // all sixteen are refused.
    QList<QByteArray> sixteen;
    for (int i = 0; i < 16; ++i)
        sixteen << QStringLiteral("  %1   %2    %3").arg(i).arg(i * 100).arg(i).toLatin1();
    const struct {
        const char *what;
        QByteArray bytes;
        const char *says;
    } cases[] = {
        {"16 points", File(two, sixteen), "16"},
        {"no point", File(two, {"", "  "}), "нет ни одной точки"},
        {"no header", QByteArray("  0   1.0e+02    1.0e+00\r\n  1   2.0e+02    2.0e+00\r\n"), "заголов"},
        {"empty", QByteArray(), "заголов"},
    };
    // A refusal returns no points at all, not a partial list, and the problem text carries the
    // expected fragment. An empty file fails the same way as one without a header.
    for (const auto &c : cases) {
        const CalibrationFileContent content = ParseCalibrationFile(c.bytes);
        EXPECT_FALSE(content.ok()) << c.what;
        EXPECT_TRUE(content.points.isEmpty()) << c.what;
        EXPECT_TRUE(content.problem.contains(QString::fromUtf8(c.says))) << c.what << ": " << qPrintable(content.problem);
    }
    EXPECT_TRUE(ParseCalibrationFile(File(two, sixteen.mid(0, 15))).ok());

    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("none.DAT"));
    // A missing file yields a problem text built around its full path.
    EXPECT_EQ(ReadCalibrationFile(missing).problem, QStringLiteral("Файл ") + missing + QStringLiteral("\r\nне найден"));
}

TEST(CalibrationFile, SavedAndLoadedPointsAreTheSameFloats)
{
    // The file keeps seven significant digits: a value of up to six digits, as calibration
    // values are typed, comes back as the very same float, however far from 1 it lies.
    const CalibrationRows rows = {
        {123.457f, 0.1f, 1.0e-7f},
        {-0.000123f, 3.4e38f, 7.77777f},
        {16777.2f, 1.17549e-38f, 0.0f},
    };
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("m.DAT"));
    QString error;
    ASSERT_TRUE(WriteCalibrationFile(path, rows, true, &error)) << qPrintable(error);
    const CalibrationFileContent content = ReadCalibrationFile(path);
    ASSERT_TRUE(content.ok()) << qPrintable(content.problem);
    ASSERT_EQ(content.points.size(), rows.size());
    EXPECT_TRUE(content.withShs);
    // Gi, Ge and Shs of every point must match bit for bit, including 3.4e38, 1.17549e-38, 1.0e-7
    // and the Shs of 0.0.
    for (int i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(Bits(content.points[i].gi), Bits(*rows[i].gi)) << i;
        EXPECT_EQ(Bits(content.points[i].ge), Bits(*rows[i].ge)) << i;
        EXPECT_EQ(Bits(content.points[i].shs), Bits(*rows[i].shs)) << i;
    }
}

TEST(CalibrationFile, LoadingLeavesTheMetersModeAlone)
{
    const QByteArray two = " N       Gi            Ge";
    const QByteArray three = " N       Gi            Ge            Shs";
    const QList<QByteArray> records = {"  0   1.0e+02    1.0e+00    0.5", "  1   2.0e+02    2.0e+00    0.5",
                                       "  2   3.0e+02    3.0e+00    0.5"};
    // Drops the Shs column. Cutting at the last space removes " 0.5", trimmed removes the leading
    // indent and any trailing gap, and prepend restores two spaces. So "  0   1.0e+02    1.0e+00
    // 0.5" becomes "  0   1.0e+02    1.0e+00".
    QList<QByteArray> twoColumns;
    for (const QByteArray &r : records)
        twoColumns << r.left(r.lastIndexOf(' ')).trimmed().prepend("  ");

    // A file without Shs for a meter with Shs: the table is held but cannot be written.
    TVD5Y shsMeter;
    // FLAG_P is set before the load and read back after it, so any change the load makes shows as
    // a mismatch. An empty returned string means the file was accepted.
    shsMeter.setFLAG_P(0x81);
    EXPECT_EQ(HoldCalibrationFile(shsMeter, ParseCalibrationFile(File(two, twoColumns))), QString());
    EXPECT_EQ(shsMeter.FLAG_P(), 0x81);
    // All three points reach the model even though the meter cannot write them yet.
    EXPECT_EQ(shsMeter.CountOfTable(), 3);
    EXPECT_EQ(shsMeter.point(2).gi, 300.0f);
    EXPECT_FALSE(shsMeter.calibrationHeld()) << "Shs is not known for these points";

    // A file with Shs for a meter without it: nothing switches Shs on.
    TVD5Y plainMeter;
    // Here the Shs values are kept in the points, yet SHS_Active stays off and FLAG_P keeps its
    // value.
    plainMeter.setFLAG_P(0x01);
    EXPECT_EQ(HoldCalibrationFile(plainMeter, ParseCalibrationFile(File(three, records))), QString());
    EXPECT_EQ(plainMeter.FLAG_P(), 0x01);
    EXPECT_FALSE(plainMeter.SHS_Active());
    EXPECT_TRUE(plainMeter.calibrationHeld());
    EXPECT_EQ(plainMeter.point(0).shs, 0.5f);

    // The same file for the meter with Shs is whole.
    EXPECT_EQ(HoldCalibrationFile(shsMeter, ParseCalibrationFile(File(three, records))), QString());
    // Loading a file with Shs over the earlier two-column table completes it, so the held flag
    // turns on.
    EXPECT_TRUE(shsMeter.calibrationHeld());

    // One point is less than the meter keeps: the model stays as it was.
    const QList<TVD5Y::Point> before = shsMeter.points();
    // A one-point file is refused with a message, and the points read before the call must match
    // those after it.
    EXPECT_FALSE(HoldCalibrationFile(shsMeter, ParseCalibrationFile(File(two, {"  0   5    5"}))).isEmpty());
    EXPECT_EQ(shsMeter.points(), before);
}
