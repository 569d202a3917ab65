/*
 * Checks the number helpers behind THexEdit and the edit itself. The helpers turn a value into
 * text in a radix, parse text with saturation at 32 bits, clamp to a range, map Cyrillic letters
 * to the Latin letter on the same key and test text for digits of a radix. The fixture places the
 * edits in a shown, active window with a plain line edit to move the focus to, so focus-out
 * happens as it does for the user. The tests cover typing filters, clamping when focus leaves,
 * setValue while focused or read-only, and a radix change shared between edits.
 */
#include "controls/ui/THexEdit.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <QLineEdit>
#include <QVBoxLayout>

#include <memory>

using namespace zef;

TEST(NumberTextTest, ValueToTextInTheRadix)
{
    const struct {
        quint32 value;
        int radix;
        const char *text;
    } cases[] = {
        {0x00012345, 16, "12345"}, {0, 16, "0"},   {0, 2, "0"},
        {0xFFFFFFFF, 16, "FFFFFFFF"}, {0xABCDEF, 16, "ABCDEF"}, {4294967295u, 10, "4294967295"},
        {247, 10, "247"}, {8, 8, "10"}, {5, 2, "101"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(NumberText(c.value, c.radix), QString::fromLatin1(c.text));
    }
}

// Any value above 0xFFFFFFFF comes back as 0xFFFFFFFF instead of wrapping. For example,
// "100000000" in hex, 2^32, gives 0xFFFFFFFF, not 0.
TEST(NumberTextTest, ParsingSaturatesAtThirtyTwoBits)
{
    const struct {
        const char *text;
        int radix;
        quint32 value;
    } cases[] = {
        {"FFFFFFFFF", 16, 0xFFFFFFFF},
        {"100000000", 16, 0xFFFFFFFF},
        {"4294967295", 10, 0xFFFFFFFF},
        {"4294967296", 10, 0xFFFFFFFF},
        {"99999999999999999999999", 10, 0xFFFFFFFF},
        {"000000000000000001", 16, 1},  // leading zeros do not saturate
        {"12345", 16, 0x12345},
        {"abc", 16, 0xABC},
        {"777", 8, 511},
        {"101", 2, 5},
        {"", 16, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseNumber(QString::fromLatin1(c.text), c.radix), c.value);
    }
}

// A zero min or a zero max turns clamping off: 300 stays 300 with min 0, and 0 stays 0 with max 0.
// The last two rows only pass if values are compared as unsigned: 0x80000000 is above 0x7FFFFFFF.
TEST(NumberTextTest, ClampingAppliesOnlyWithBothEndsAndComparesUnsigned)
{
    const struct {
        quint32 value, min, max, kept;
    } cases[] = {
        {300, 1, 247, 247},
        {0, 1, 247, 1},
        {100, 1, 247, 100},
        {300, 0, 247, 300},
        {0, 1, 0, 0},
        {0x80000000, 1, 0x7FFFFFFF, 0x7FFFFFFF},
        {0xFFFFFFFF, 0x10, 0xFFFFFFFE, 0xFFFFFFFE},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " in " << c.min << ".." << c.max);
        EXPECT_EQ(ClampNumber(c.value, c.min, c.max), c.kept);
    }
}

TEST(NumberTextTest, CyrillicLettersGoToTheLatinLetterOnTheSameKey)
{
    // Each Cyrillic letter pairs with the Latin letter at the same index, in either case (А to F,
    // Ф to A, and so on). Б, digits and Latin letters come back unchanged.
    const QString cyrillic = QStringLiteral("АаВвИиСсУуФфБ1f");
    const QString latin = QStringLiteral("FFDDBBCCEEAAБ1f");
    for (qsizetype i = 0; i < cyrillic.size(); ++i) {
        SCOPED_TRACE(QString(cyrillic[i]).toStdString());
        EXPECT_EQ(LatinOnSameKey(cyrillic[i]), latin[i]);
    }
}

// The empty text counts as valid; a space or a digit outside the radix does not.
TEST(NumberTextTest, RadixTextHasOnlyDigitsOfTheRadix)
{
    const struct {
        const char *text;
        int radix;
        bool ok;
    } cases[] = {
        {"09AFaf", 16, true}, {"G", 16, false}, {"19", 10, true}, {"1A", 10, false},
        {"7", 8, true},       {"8", 8, false},  {"10", 2, true},  {"2", 2, false},
        {"", 16, true},       {"1 2", 10, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(IsRadixText(QString::fromLatin1(c.text), c.radix), c.ok);
    }
}

namespace {

// Types each character as a key of its own, Cyrillic ones too (QTest::keyClicks passes only
// Latin-1 text).
void Type(QWidget *widget, const QString &text)
{
    // Each character is sent as its own click. The key code is the upper-case code point, and the
    // text is the character itself.
    for (QChar c : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key(c.toUpper().unicode()), QString(c), Qt::NoModifier);
}

// Two edits in a shown window, so that typing and leaving an edit work as for the user; the
// focus starts on a plain line edit elsewhere.
class HexEditTest : public ::testing::Test {
protected:
    // The focus starts on the plain line edit, so the first focus(&edit) in a test is a real focus
    // change.
    void SetUp() override
    {
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(&elsewhere);
        layout->addWidget(&edit);
        layout->addWidget(&other);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        focus(&elsewhere);
    }
    void focus(QWidget *widget)
    {
        widget->setFocus();
        // Waits up to 5 s, because the window system delivers focus asynchronously.
        ASSERT_TRUE(QTest::qWaitFor([&] { return widget->hasFocus(); }, 5000));
    }

    QWidget window;
    QLineEdit elsewhere;
    THexEdit edit;
    THexEdit other;
};

} // namespace

// Each case turns off united base first, so changing this edit's radix does not also change
// `other`.
TEST_F(HexEditTest, TypingTakesOnlyDigitsOfTheRadix)
{
    const struct {
        EditBase base;
        QString typed;
        const char *text;
    } cases[] = {
        {EditBase::Hex, QStringLiteral("Ф"), "A"},
        {EditBase::Hex, QStringLiteral("фаВисУ"), "AFDBCE"},
        {EditBase::Hex, QStringLiteral("1g2f"), "12F"},
        {EditBase::Hex, QStringLiteral("1 -Б2"), "12"},
        {EditBase::Dec, QStringLiteral("1A2ф3"), "123"},
        {EditBase::Oct, QStringLiteral("1789"), "17"},
        {EditBase::Bin, QStringLiteral("1021"), "101"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        edit.setAllowUnitedBase(false);
        edit.setNumBase(c.base);
        focus(&edit);
        edit.clear();
        Type(&edit, c.typed);
        EXPECT_EQ(edit.text(), QString::fromLatin1(c.text));
    }
}

TEST_F(HexEditTest, AKeyThatWouldSpoilTheTextIsDropped)
{
    edit.setNumBase(EditBase::Dec);
    focus(&edit);
    edit.setText(QStringLiteral("123"));
    edit.setCursorPosition(1);
    // Backspace with the cursor after the first digit removes that digit.
    QTest::keyClick(&edit, Qt::Key_Backspace);
    EXPECT_EQ(edit.text(), QStringLiteral("23"));
    // Typed over a selection, a letter would replace it: dropped.
    edit.selectAll();
    // ф would replace the selected text with nothing valid, so the key is dropped and "23" is
    // kept.
    Type(&edit, QStringLiteral("ф"));
    EXPECT_EQ(edit.text(), QStringLiteral("23"));
    edit.selectAll();
    Type(&edit, QStringLiteral("9"));
    EXPECT_EQ(edit.text(), QStringLiteral("9"));
}

// The typed text stays as typed while focus is in the edit. Leaving writes back the clamped,
// parsed value without leading zeros, in the edit's radix.
TEST_F(HexEditTest, LeavingTheEditWritesTheClampedValue)
{
    const struct {
        EditBase base;
        quint32 min, max;
        const char *typed;
        const char *left;
        quint32 value;
    } cases[] = {
        {EditBase::Dec, 1, 247, "300", "247", 247},
        {EditBase::Dec, 0, 247, "300", "300", 300},
        {EditBase::Dec, 1, 247, "0", "1", 1},
        {EditBase::Dec, 1, 247, "007", "7", 7},
        {EditBase::Hex, 1, 247, "300", "F7", 247},
        {EditBase::Hex, 0, 0, "FFFFFFFFF", "FFFFFFFF", 0xFFFFFFFF},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        edit.setAllowUnitedBase(false);
        edit.setNumBase(c.base);
        edit.setMinValue(c.min);
        edit.setMaxValue(c.max);
        focus(&edit);
        edit.clear();
        Type(&edit, QString::fromLatin1(c.typed));
        EXPECT_EQ(edit.text(), QString::fromLatin1(c.typed));  // clamped only when left
        focus(&elsewhere);
        EXPECT_EQ(edit.text(), QString::fromLatin1(c.left));
        EXPECT_EQ(edit.value(), c.value);
    }
}

TEST_F(HexEditTest, SetValueClampsRewritesAndReports)
{
    // Counts the `written` signals emitted by setValue.
    QSignalSpy written(&edit, &THexEdit::written);
    edit.setMinValue(1);
    edit.setMaxValue(247);
    // The default radix is hex: 0x12 shows as "12", and 1000 is clamped to 247, "F7".
    edit.setValue(0x12);
    EXPECT_EQ(edit.text(), QStringLiteral("12"));
    edit.setValue(1000);
    EXPECT_EQ(edit.text(), QStringLiteral("F7"));
    EXPECT_EQ(written.count(), 2);

    // While the user types, only a clamped value is written over the text.
    focus(&edit);
    edit.setText(QStringLiteral("2"));
    // While the edit has focus, an in-range value is not written over the user's text. 0 is
    // clamped to 1, and that value is written. Both calls still emit `written`, which takes the
    // count from 2 to 4.
    edit.setValue(0x30);
    EXPECT_EQ(edit.text(), QStringLiteral("2"));
    edit.setValue(0);
    EXPECT_EQ(edit.text(), QStringLiteral("1"));
    EXPECT_EQ(written.count(), 4);

    // A read-only edit ignores setValue entirely: the text stays and no signal is emitted.
    edit.setReadOnly(true);
    edit.setValue(5);
    EXPECT_EQ(edit.text(), QStringLiteral("1"));
    EXPECT_EQ(written.count(), 4);
}

// Changing the radix of an edit with united base allowed carries the change to every other such
// edit alive at that moment and rewrites their text. An edit with united base turned off keeps its
// radix, and its own changes go to no one else.
TEST_F(HexEditTest, ARadixChangeReachesEveryEditThatAllowsIt)
{
    THexEdit aloof;
    aloof.setAllowUnitedBase(false);
    edit.setValue(255);
    other.setValue(16);
    aloof.setValue(10);
    {
        // A shared edit that is created and destroyed here must not be reached by the later
        // change.
        THexEdit gone;  // an edit destroyed before the change is not reached
    }
    edit.setNumBase(EditBase::Bin);
    EXPECT_EQ(edit.text(), QStringLiteral("11111111"));
    EXPECT_EQ(other.numBase(), EditBase::Bin);
    EXPECT_EQ(other.text(), QStringLiteral("10000"));
    EXPECT_EQ(aloof.numBase(), EditBase::Hex);
    EXPECT_EQ(aloof.text(), QStringLiteral("A"));

    aloof.setNumBase(EditBase::Dec);  // does not pass its change on
    EXPECT_EQ(aloof.text(), QStringLiteral("10"));
    EXPECT_EQ(edit.numBase(), EditBase::Bin);
}
