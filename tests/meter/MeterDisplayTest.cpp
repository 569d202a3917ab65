// The meter's display: its character set, how display bytes become cells, the cursor mark,
// and what the identity answers make of the model and number plates.
#include "meter/MeterDisplay.h"
#include "meter/MeterIdentity.h"

#include <gtest/gtest.h>

using namespace zef;

// Each row gives a first code and the characters of consecutive codes from it. The check runs both
// ways: from code to character with MeterDisplayChar, and from character to code with
// MeterDisplayCode.
TEST(MeterDisplay, CharacterSetByCodeClass)
{
    const struct {
        const char *what;
        quint8 first;
        const char16_t *chars;  // the characters of first, first + 1, ...
    } classes[] = {
        {"digits", 0x00, u"0123456789"},
        {"space", 0x0A, u" "},
        {"capitals without Ё", 0x0B, u"АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ"},
        {"signs and Latin capitals", 0x2B, u"DF!%{)*+,-./:;<=>?NS«GIJLRUVWYZQ"},
        {"small а..е", 0x4B, u"абвгде"},
        {"small ё", 0x51, u"ё"},
        {"small ж..я", 0x52, u"жзийклмнопрстуфхцчшщъыьэюя"},
        {"Latin small letters", 0x6C, u"bdfghijklmnqrstuvwz"},
    };
    // The rows hold 127 characters in all, covering codes 0x00..0x7E. Code 0x7F is shown as a
    // space.
    int codes = 0;
    for (const auto &c : classes) {
        const QString chars = QString::fromUtf16(c.chars);
        for (int i = 0; i < chars.size(); ++i) {
            EXPECT_EQ(MeterDisplayChar(quint8(c.first + i)), chars[i]) << c.what << " code " << c.first + i;
            EXPECT_EQ(MeterDisplayCode(chars[i]), quint8(c.first + i)) << c.what;
            ++codes;
        }
    }
    EXPECT_EQ(codes, 0x7F) << "every code 0x00..0x7E belongs to a class";
    EXPECT_EQ(MeterDisplayChar(0x7F), QChar(u' '));

    // Latin look-alikes are shown with the Cyrillic letter; the display has no Ё.
    EXPECT_EQ(MeterDisplayCode(u'A'), MeterDisplayCode(u'А'));
    // P maps to code 0x0B + 16, the seventeenth capital in the capitals row, which is Р.
    // Characters outside the set, such as '(' and '°', have no code.
    EXPECT_EQ(MeterDisplayCode(u'P'), quint8(0x0B + 16));
    EXPECT_EQ(MeterDisplayCode(u'o'), MeterDisplayCode(u'о'));
    EXPECT_EQ(MeterDisplayCode(u'Ё'), MeterDisplayCode(u'Е'));
    EXPECT_FALSE(MeterDisplayCode(u'(').has_value());
    EXPECT_FALSE(MeterDisplayCode(u'°').has_value());
}

TEST(MeterDisplay, CellsFromTheDisplayBytes)
{
    // Ten bytes fill cells 1..10; 11..16 are spaces; a byte 0x7F or above shows a space.
    QByteArray bytes;
    // The ten bytes fill cells 1..10. Bytes 0x7F and 0xFF become spaces, and cell 4 holds
    // kMeterEmptyCell.
    for (quint8 b : {0x1B, 0x1A, 0x2C, 0x7F, 0x00, 0x01, 0x35, 0x05, 0xFF, 0x7E})
        bytes.append(char(b));
    const QByteArray cells = MeterDisplayCells(bytes);
    ASSERT_EQ(cells.size(), 16);
    EXPECT_EQ(MeterDisplayText(cells), QStringLiteral("РПF 01.5 z      "));
    EXPECT_EQ(quint8(cells[3]), kMeterEmptyCell);
    // Twenty bytes still give sixteen cells, so any bytes beyond the display are dropped.
    EXPECT_EQ(MeterDisplayText(MeterDisplayCells(QByteArray(20, '\x07'))), QString(16, u'7'));
}

// Position 0 gives seventeen spaces. Positions 1..16 put an underscore at that index after the
// leading space. Positions beyond 16 give a single space.
TEST(MeterDisplay, CursorMark)
{
    const struct {
        int position;
        QString mark;
    } cases[] = {
        {0, QString(17, u' ')},                                    // no underscore
        {1, QStringLiteral(" _") + QString(15, u' ')},             // under the first character
        {16, QStringLiteral(" ") + QString(15, u' ') + u'_'},      // under the sixteenth
        {17, QStringLiteral(" ")},                                 // none
        {255, QStringLiteral(" ")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MeterCursorMark(c.position), c.mark) << c.position;
}

// The code is matched on all four characters. "VD2" of length three and unknown third characters,
// such as "VD3 " or "YKX ", give kind 0. For YKT, any fourth character gives 4.
TEST(MeterIdentity, KindFromTheModelCode)
{
    const struct {
        const char *code;
        int kind;
    } cases[] = {
        {"VD2 ", 1}, {"VD  ", 1}, {"VD3 ", 0}, {"VD2", 0}, {"HN2 ", 2}, {"HN  ", 2}, {"HN9 ", 0},
        {"YKT ", 4}, {"YKT7", 4}, {"YKR ", 5}, {"YKP1", 5}, {"YKX ", 0}, {"", 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MeterKindOfModelCode(QLatin1String(c.code)), c.kind) << c.code;
}

TEST(MeterIdentity, ModelAndNumberPlates)
{
    // The label depends on both the kind and the second value. An out-of-range second value such
    // as 6 gives just the base "DE-5", and kind 0 gives "NULL".
    EXPECT_EQ(MeterKindLabel(1, 2), QStringLiteral("RO-5-3"));
    EXPECT_EQ(MeterKindLabel(2, 1), QStringLiteral("DE-5-Б1"));
    EXPECT_EQ(MeterKindLabel(5, 5), QStringLiteral("ZO-Z-ПГ"));
    EXPECT_EQ(MeterKindLabel(4, 0), QStringLiteral("ZI-D-1"));
    EXPECT_EQ(MeterKindLabel(2, 6), QStringLiteral("DE-5"));
    EXPECT_EQ(MeterKindLabel(0, 3), QStringLiteral("NULL"));
    // The number is written in upper-case hexadecimal with at least six digits, so 0x12345 gets a
    // leading zero.
    EXPECT_EQ(MeterNumberPlate(0x12345), QStringLiteral("№012345"));
    EXPECT_EQ(MeterNumberPlate(0xABCDEF12), QStringLiteral("№ABCDEF12"));
}
