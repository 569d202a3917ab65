// The rows of the parameter value table: a channel against its limits, and the flag rows
// taken from the two state words.
#include "service/ValueTableRows.h"

#include <gtest/gtest.h>

using namespace zef;

// Checks how the value table turns a channel reading and its optional limits into a row of value,
// state text and colour. It also checks how limit cells are printed, and how rows 17 to 33 are
// read from a 16-bit and a 32-bit state word. Each table of cases runs under SCOPED_TRACE, so a
// failure names its value or row.
TEST(ValueTableRows, AChannelAgainstItsLimits)
{
    struct Case {
        double value;
        std::optional<double> low, high;
        const char16_t *state;
        ValueRowState colour;
    };
    const Case cases[] = {
        {5.0, 0.1, 60, u"Норма", ValueRowState::Normal},
        {70, 0.1, 60, u"> макс", ValueRowState::AboveHigh},
        {0.05, 0.1, 60, u"< мин", ValueRowState::BelowLow},
        {70, 0, 0, u"Норма", ValueRowState::Normal},             // equal limits: no check
        {-5, kNoLowLimit, 60, u"Норма", ValueRowState::Normal},  // no low limit: never "< мин"
        {90, kNoLowLimit, 60, u"> макс", ValueRowState::AboveHigh},
        {60.0000001, 0.1, 60, u"Норма", ValueRowState::Normal},  // the same 32-bit float as the limit
        {5, std::nullopt, std::nullopt, u"Норма", ValueRowState::Normal},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        const ValueRowText row = ChannelRowText(c.value, c.low, c.high);
        EXPECT_EQ(row.state, QString::fromUtf16(c.state));
        EXPECT_EQ(row.colour, c.colour);
        // The value cell always prints the reading eight wide with four decimals, whatever the
        // state, so 5.0 gives "  5.0000".
        EXPECT_EQ(row.value, QString::asprintf("%8.4f", c.value));
    }
    // A missing low limit and no limit at all both leave the cell empty, while 0.1 prints seven
    // wide with two decimals.
    EXPECT_EQ(ValueTableLimitText(kNoLowLimit), QString());
    EXPECT_EQ(ValueTableLimitText(0.1), QStringLiteral("   0.10"));
    EXPECT_EQ(ValueTableLimitText(std::nullopt), QString());
}

TEST(ValueTableRows, FlagRowsFromTheStateWords)
{
    struct Case {
        quint16 word1;
        quint32 word2;
        int row;  // 17..33
        const char16_t *text;
        ValueRowState colour;
    };
    const Case cases[] = {
        {0, 0x1, 27, u"Off", ValueRowState::Normal},  // the internal lock set: its switch is off
        {0, 0x1, 28, u"On", ValueRowState::FlagSet},
        {0, 0x3000, 30, u"Ош.чтения", ValueRowState::FlagSet},  // both bits: the first wins
        {0, 0x2000, 30, u"Ош.записи", ValueRowState::FlagSet},
        {0, 0, 30, u"Исправн.", ValueRowState::Normal},
        {0x8000, 0, 26, u"Неиспр", ValueRowState::FlagSet},
        {0x0200, 0, 21, u"I > допуст", ValueRowState::FlagSet},
        {0x0004, 0, 19, u"Пустая", ValueRowState::FlagSet},
        {0, 0x800000, 33, u"Ошибка", ValueRowState::FlagSet},
        {0, 0x4, 17, u"Да", ValueRowState::FlagSet},
        {0, 0, 17, u"Нет", ValueRowState::Normal},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.row);
        // FlagRowTexts returns the flag rows from row 17 on, so row 27 is element 10 and row 33 is
        // element 16.
        const ValueRowText row = FlagRowTexts(c.word1, c.word2)[size_t(c.row - 17)];
        EXPECT_EQ(row.state, QString::fromUtf16(c.text));
        // In a flag row the value cell repeats the state text.
        EXPECT_EQ(row.value, row.state);
        EXPECT_EQ(row.colour, c.colour);
    }
    EXPECT_EQ(ValueTableRowName(1), QStringLiteral("G1 т/ч"));
    EXPECT_EQ(ValueTableRowName(33), QStringLiteral("ПЗУ"));
    // Row 34 lies past the last row, 33, and gets an empty name.
    EXPECT_EQ(ValueTableRowName(34), QString());
}
