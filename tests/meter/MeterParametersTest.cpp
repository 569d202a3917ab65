// The description of the meter's calculation parameters: which numbers exist, their table
// rows, names, factory values, widths and text forms, the value table's pairs, the flag
// bytes, and the check of a value before it is sent.
#include "meter/MeterNumberText.h"
#include "meter/MeterParameters.h"
#include "meter/TVD5Y.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <string>

using namespace zef;

namespace {

// Texts compared as UTF-8 so that a failure shows the letters.
std::string Utf8(QStringView text)
{
    return text.toString().toStdString();
}

} // namespace

TEST(MeterParameters, EveryNumberOnceInIndexOrderAndTheModelAgrees)
{
    // tableRows counts non-flag entries in index order to check each row number. flagBytes counts
    // the flag entries.
    int tableRows = 0;
    int flagBytes = 0;
    int previous = -1;
    for (const MeterParameter &p : MeterParameterTable()) {
        SCOPED_TRACE(p.index);
        // Strictly rising indexes mean every number appears once and the table is in index order.
        EXPECT_GT(p.index, previous);
        previous = p.index;
        // The lookup must return the table's own entry, not a copy.
        EXPECT_EQ(FindMeterParameter(p.index), &p);
        EXPECT_TRUE(TVD5Y::IsParameterIndex(p.index));
        // Numbers below 32 travel as one byte, the others as a float.
        EXPECT_EQ(p.width, p.index < 32 ? 1 : 4);
        EXPECT_EQ(TVD5Y::ParameterWidth(p.index), p.width);
        EXPECT_EQ(p.kind == MeterParameterKind::Float, p.width == 4);
        // whole holds exactly for one-byte numbers, and Float kind exactly for four-byte ones.
        EXPECT_EQ(p.whole, p.width == 1);
        EXPECT_EQ(TVD5Y::IsFlagByte(p.index), p.kind == MeterParameterKind::FlagByte);
        // 117 is the only number left out of bulk writes, and the only one that needs Shs.
        EXPECT_EQ(p.bulkWrite, p.index != 117);
        EXPECT_EQ(p.needsShs, p.index == 117);
        EXPECT_FALSE(p.group.isEmpty());
        // A "0" text form allows no decimals; every other form allows up to 5.
        EXPECT_EQ(p.maxDecimals, p.textForm == u"0" ? 0 : 5);
        if (p.kind == MeterParameterKind::FlagByte) {
            ++flagBytes;
            // Flag bytes take no table row and carry their name from the flag description.
            EXPECT_EQ(p.row, 0);
            ASSERT_NE(p.flag, nullptr);
            EXPECT_EQ(p.name, p.flag->name);
        } else {
            EXPECT_EQ(p.row, ++tableRows) << "table rows follow the index order";
            EXPECT_EQ(p.flag, nullptr);
            EXPECT_FALSE(p.name.isEmpty());
            EXPECT_FALSE(p.factory.isEmpty());
        }
        if (!p.code.isEmpty()) {
            // Where a short code exists, the name starts with that code and ", ", e.g. "dtmn,
            // ...".
            EXPECT_TRUE(p.name.startsWith(p.code.toString() + QStringLiteral(", "))) << p.name.toString().toStdString();
        }

        // The model shows a held value in the row's text form.
        TVD5Y model;
        // Shs is switched on so 117 is held and shown like the rest. Whole numbers get 7 and the
        // others -4.07886. A "0" form is expected as QString::number and other forms as
        // FixedUpTo5Text.
        model.setSHS_Active(true);
        const double value = p.whole ? 7 : -4.07886;
        model.setParameter(p.index, value);
        EXPECT_EQ(model.parameterText(p.index), p.textForm == u"0" ? QString::number(value) : FixedUpTo5Text(value));
    }
    // 91 rows plus 8 flag bytes make 99, the same count as 0..6 and 26..117.
    EXPECT_EQ(tableRows, 91);
    EXPECT_EQ(flagBytes, 8);
    EXPECT_EQ(MeterParameterTable().size(), 99u);

    // 7, 16 and 25 fall in the gap; -1, 118 and 255 lie outside the space. Each is unknown to
    // every lookup and has width 0.
    for (int absent : {-1, 7, 16, 25, 118, 255}) {
        EXPECT_EQ(FindMeterParameter(absent), nullptr) << absent;
        EXPECT_FALSE(IsMeterParameter(absent)) << absent;
        EXPECT_FALSE(TVD5Y::IsParameterIndex(absent)) << absent;
        EXPECT_FALSE(TVD5Y::IsFlagByte(absent)) << absent;
        EXPECT_EQ(MeterParameterWidth(absent), 0) << absent;
    }
}

TEST(MeterParameters, RowsAsTheTableShowsThem)
{
    // Letters that look alike are spelled out: "P1mх" ends in a Cyrillic х, the polynomial
    // coefficients use a Cyrillic а, and P2's coefficient names hold a double space.
    const struct {
        int index;
        int row;
        QString code;
        QString name;
        QString factory;
        int width;
        QString textForm;
    } cases[] = {
        {0, 1, {}, QStringLiteral("Номер модели устройства"), QStringLiteral("0"), 1, QStringLiteral("0")},
        {31, 5, {}, QStringLiteral("Номер подмодели модели RO-5-x"), QStringLiteral("6"), 1, QStringLiteral("0.0####")},
        {32, 6, QStringLiteral("dtmn"), QStringLiteral("dtmn, Нижний предел разности температур dt"),
         QStringLiteral("3.0"), 4, QStringLiteral("0.0####")},
        {33, 7, QStringLiteral("P1дн"), QStringLiteral("P1дн, Нижнее договорное значение давления P1, атм"),
         QStringLiteral("9.0"), 4, QStringLiteral("0.0####")},
        {36, 10, QStringLiteral("P1m\u0445"), QStringLiteral("P1m\u0445, Верхний предел давления P1, атм"),
         QStringLiteral("20.0"), 4, QStringLiteral("0.0####")},
        {39, 13, QStringLiteral("P1\u04300"), QStringLiteral("P1\u04300, Коэффициенты полинома P1 <a0>"),
         QStringLiteral("-4.07886"), 4, QStringLiteral("0.0####")},
        {44, 18, QStringLiteral("P2\u04302"), QStringLiteral("P2\u04302, Коэффициенты полинома P2  <a2>"),
         QStringLiteral("0.0"), 4, QStringLiteral("0.0####")},
        {102, 76, {}, QStringLiteral("Коэфф, преобр, величин  для токового выхода 2"), QStringLiteral("0.0"), 4,
         QStringLiteral("0.0####")},
        {115, 89, {}, QStringLiteral("Коэфф, температурного расширения  материала СУ"), QStringLiteral("0.000019"), 4,
         QStringLiteral("0.0####")},
        {117, 91, {}, QStringLiteral("Порог погрешности шунтирования,%"), QStringLiteral("10.0"), 4,
         QStringLiteral("0.0####")},
    };
    // Index 31 is one byte wide yet has the "0.0####" form, so text form is not decided by width.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.index);
        const MeterParameter *p = FindMeterParameter(c.index);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->row, c.row);
        EXPECT_EQ(Utf8(p->code), Utf8(c.code));
        EXPECT_EQ(Utf8(p->name), Utf8(c.name));
        EXPECT_EQ(Utf8(p->factory), Utf8(c.factory));
        EXPECT_EQ(p->width, c.width);
        EXPECT_EQ(Utf8(p->textForm), Utf8(c.textForm));
    }
    // Width flips between 31 and 32, the one-byte/float boundary.
    EXPECT_EQ(TVD5Y::ParameterWidth(31), 1);
    EXPECT_EQ(TVD5Y::ParameterWidth(32), 4);
}

TEST(MeterParameters, ValueTablePairs)
{
    // Each pair is {low, high} parameter indexes for rows 1..16. A 0 marks a missing side, so row
    // 3 has only 89, and {0, 0} marks a row with nothing to read (7 and 11..16).
    const std::pair<int, int> expected[16] = {
        {68, 70}, {73, 75}, {0, 89}, {56, 57}, {60, 61}, {64, 65}, {0, 0}, {35, 36},
        {42, 43}, {49, 50}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0},
    };
    for (int row = 1; row <= 16; ++row) {
        EXPECT_EQ(MeterValueRowIndexes(row), expected[row - 1]) << row;
        EXPECT_EQ(TVD5Y::ValueRowIndexes(row), expected[row - 1]) << row;
    }
    // Rows outside 1..16 give {0, 0} rather than failing.
    for (int outside : {0, 17, -1})
        EXPECT_EQ(MeterValueRowIndexes(outside), (std::pair<int, int>{0, 0})) << outside;
}

TEST(MeterParameters, FlagBytes)
{
    // valueBeforeRead is what the flag shows before any read. editing says when the user may
    // change it. hinted says whether its bits carry texts.
    const struct {
        int index;
        QString name;
        QString label;
        int valueBeforeRead;
        MeterFlagEditing editing;
        bool hinted;
    } cases[] = {
        {2, QStringLiteral("FE_ON1"), QStringLiteral("1"), 0, MeterFlagEditing::Never, true},
        {3, QStringLiteral("FE_ON2"), QStringLiteral("2"), 255, MeterFlagEditing::Never, false},
        {4, QStringLiteral("FE_ON3"), QStringLiteral("3"), 255, MeterFlagEditing::Never, false},
        {5, QStringLiteral("FE_ON4"), QStringLiteral("4"), 255, MeterFlagEditing::Never, false},
        {6, QStringLiteral("FE_ON5"), QStringLiteral("5"), 255, MeterFlagEditing::Never, false},
        {28, QStringLiteral("FLAGS_P"), QStringLiteral("<P>"), 0, MeterFlagEditing::WhileCalibrationUnlocked, true},
        {29, QStringLiteral("FLAGS_N"), QStringLiteral("<N>"), 0, MeterFlagEditing::WhileCalibrationUnlocked, true},
        {30, QStringLiteral("FLAGS_G"), QStringLiteral("<G>"), 30, MeterFlagEditing::WhileCalibrationUnlocked, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.index);
        ASSERT_TRUE(IsMeterFlagByte(c.index));
        const MeterFlagByte *flag = FindMeterParameter(c.index)->flag;
        ASSERT_NE(flag, nullptr);
        EXPECT_EQ(Utf8(flag->name), Utf8(c.name));
        EXPECT_EQ(Utf8(flag->label), Utf8(c.label));
        EXPECT_EQ(flag->valueBeforeRead, c.valueBeforeRead);
        EXPECT_EQ(flag->editing, c.editing);
        // A hinted flag has a text for every one of its 8 bits, each starting "Бит n ". An
        // unhinted flag has none at all.
        for (int bit = 0; bit < 8; ++bit) {
            const QStringView hint = flag->bitHints[size_t(bit)];
            EXPECT_EQ(hint.isEmpty(), !c.hinted) << bit;
            if (c.hinted) {
                EXPECT_TRUE(hint.startsWith(QStringLiteral("Бит %1 ").arg(bit))) << bit;
            }
        }
    }

    const MeterFlagByte &feOn1 = *FindMeterParameter(2)->flag;
    EXPECT_EQ(Utf8(feOn1.bitHints[0]), Utf8(QStringLiteral("Бит 0 = 0 - Регистрация события G1<min выключена")));
    EXPECT_EQ(Utf8(feOn1.bitHints[1]), Utf8(QStringLiteral("Бит 1       - Резерв")));
    const MeterFlagByte &flagsP = *FindMeterParameter(28)->flag;
    EXPECT_EQ(Utf8(flagsP.bitHints[4]), Utf8(QStringLiteral("Бит 4 = 1 - Pбар - измеряемое")));
    EXPECT_EQ(Utf8(flagsP.bitHints[5]), Utf8(QStringLiteral("Бит 5 = 1 - архивирование: \u0420бар")));
    EXPECT_EQ(Utf8(flagsP.bitHints[7]), Utf8(QStringLiteral("Бит 7 = 1 - контроль шунтирования")));
    EXPECT_EQ(Utf8(FindMeterParameter(29)->flag->bitHints[2]),
              Utf8(QStringLiteral("Бит 2 = 0 - режим измерения Тгвс в RO-5-5:измеряемая модулем ТИЛ ")));
}

TEST(MeterParameters, ValueCheckBeforeSending)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // `refusal` is a word the message must hold; empty where the value may be sent.
    const struct {
        // Float numbers must be finite and within single range: 1e39 exceeds FLT_MAX (about
        // 3.4e38), while ±FLT_MAX itself passes. One-byte numbers take only whole values 0..255,
        // so 256, 300, 2.5, 6.5 and -1 are refused.
        int index;
        double value;
        QString refusal;
    } cases[] = {
        {40, nan, QStringLiteral("конечным")},
        {40, inf, QStringLiteral("конечным")},
        {40, -inf, QStringLiteral("конечным")},
        {40, 1e39, QStringLiteral("32-битным")},
        {40, -1e39, QStringLiteral("32-битным")},
        {0, 300, QStringLiteral("целым")},
        {0, 2.5, QStringLiteral("целым")},
        {0, -1, QStringLiteral("целым")},
        {0, nan, QStringLiteral("конечным")},
        {28, 256, QStringLiteral("целым")},
        {31, 6.5, QStringLiteral("целым")},
        {0, 255, {}},
        {0, 0, {}},
        {28, 255, {}},
        {39, -4.07886, {}},
        {40, double(FLT_MAX), {}},
        {40, -double(FLT_MAX), {}},
        {117, 10, {}},
        {7, 1, QStringLiteral("нет")},
        {118, 1, QStringLiteral("нет")},
    };
    // An empty message is the only sign that a value may be sent.
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.index << " " << c.value);
        const QString message = MeterParameterValueProblem(c.index, c.value);
        if (c.refusal.isEmpty()) {
            EXPECT_TRUE(message.isEmpty()) << message.toStdString();
            continue;
        }
        EXPECT_TRUE(message.contains(c.refusal)) << message.toStdString();
        // A refusal names the index, and also the parameter's name when the number exists. 7 and
        // 118 have no entry, so only the index is checked for them.
        EXPECT_TRUE(message.contains(QString::number(c.index))) << message.toStdString();
        if (const MeterParameter *p = FindMeterParameter(c.index)) {
            EXPECT_TRUE(message.contains(p->name)) << message.toStdString();
        }
    }
}
