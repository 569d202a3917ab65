/*
 * Tests two check-box controls. TBitMask shows the low bits of a value as boxes 15 pixels apart,
 * the most significant on the left. A value set by the program changes the boxes without asking
 * and without emitting changed. A click on a box goes through the shell's question, and
 * RecordingShell records each question and gives the answer the test sets. TMyCheckList maps its
 * items' check states to the bits of a 32-bit mask, and has a caption and checked state for one
 * item counted from one.
 */
#include "controls/ui/TBitMask.h"
#include "controls/ui/TMyCheckList.h"
#include "support/RecordingShell.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>

using namespace zef;

namespace {

// The boxes as they stand from the left, "1" for a ticked one.
QString BoxesFromLeft(const TBitMask &mask)
{
    // findChildren gives no layout order, so the boxes are sorted by x to read them as the user
    // sees them.
    QList<QCheckBox *> boxes = mask.findChildren<QCheckBox *>();
    std::sort(boxes.begin(), boxes.end(), [](QCheckBox *a, QCheckBox *b) { return a->x() < b->x(); });
    QString shown;
    for (QCheckBox *box : boxes)
        shown += box->isChecked() ? u'1' : u'0';
    return shown;
}

} // namespace

// Each case makes a fresh mask and shell, so no question or signal carries over from the one
// before.
TEST(BitMaskTest, TheProgramSetsTheBoxesMostSignificantOnTheLeftWithoutAsking)
{
    const struct {
        int size;
        quint32 value;
        const char *boxes;
    } cases[] = {
        {8, 0x81, "10000001"},
        {8, 0x40, "01000000"},
        {4, 0x81, "0001"},  // bits beyond the boxes are not shown
        {1, 1, "1"},
        {32, 0x80000001, "10000000000000000000000000000001"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.boxes);
        test::RecordingShell shell;
        TBitMask mask;
        mask.setShell(&shell);
        QSignalSpy changed(&mask, &TBitMask::changed);
        mask.setSize(c.size);
        mask.setValue(qint32(c.value));
        EXPECT_EQ(BoxesFromLeft(mask), QString::fromLatin1(c.boxes));
        EXPECT_EQ(mask.size(), c.size);
        // One box is 15 pixels wide plus one pixel of margin: eight boxes give 121, and thirty-two
        // give 481.
        EXPECT_EQ(mask.width(), 15 * c.size + 1);
        EXPECT_EQ(mask.confirmedValue(), qint32(c.value));
        EXPECT_TRUE(shell.questions.isEmpty());
        EXPECT_EQ(changed.count(), 0);
    }
}

TEST(BitMaskTest, AClickedBoxIsKeptOnlyWhenTheUserConfirms)
{
    const struct {
        bool yes;
        qint32 value;
        int changes;
    } cases[] = {
        {false, 0x81, 0},
        {true, 0x83, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.yes ? "Yes" : "No");
        test::RecordingShell shell;
        shell.answer = c.yes;
        TBitMask mask;
        mask.setShell(&shell);
        mask.setValue(0x81);
        mask.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&mask));
        QSignalSpy changed(&mask, &TBitMask::changed);

        // box(1) is bit 1, so a confirmed click gives 0x81 | 0x02 = 0x83; a refusal leaves 0x81
        // and emits nothing.
        QTest::mouseClick(mask.box(1), Qt::LeftButton);

        // Exactly one question per click, whatever the answer.
        EXPECT_EQ(shell.questions, QStringList{QStringLiteral("Вы хотите изменить значение параметра?")});
        EXPECT_EQ(mask.value(), c.value);
        EXPECT_EQ(mask.confirmedValue(), c.value);
        EXPECT_EQ(changed.count(), c.changes);
    }
}

TEST(BitMaskTest, ADisabledMaskTakesNoClick)
{
    test::RecordingShell shell;
    shell.answer = true;
    TBitMask mask;
    mask.setShell(&shell);
    mask.setValue(0x81);
    mask.setEnabled(false);
    mask.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&mask));
    // A disabled mask neither asks nor changes its value.
    QTest::mouseClick(mask.box(1), Qt::LeftButton);
    EXPECT_EQ(mask.value(), 0x81);
    EXPECT_TRUE(shell.questions.isEmpty());
}

TEST(BitMaskTest, EachBoxShowsTheHintLineOfItsBit)
{
    TBitMask mask;
    // The hint's lines may end in \r\n or in a lone \r, and both split lines; box 3 has no line
    // and gets an empty tooltip.
    mask.setHint(QStringLiteral("Бит 0\r\nБит 1\rБит 2"));
    EXPECT_EQ(mask.box(0)->toolTip(), QStringLiteral("Бит 0"));
    EXPECT_EQ(mask.box(1)->toolTip(), QStringLiteral("Бит 1"));
    EXPECT_EQ(mask.box(2)->toolTip(), QStringLiteral("Бит 2"));
    EXPECT_EQ(mask.box(3)->toolTip(), QString());
    // The leftmost box is bit 7.
    EXPECT_EQ(mask.box(2)->x(), 15 * 5 + 1);
    mask.setSize(3);
    EXPECT_EQ(mask.box(2)->toolTip(), QStringLiteral("Бит 2"));
    EXPECT_EQ(mask.box(2)->x(), 1);
}

// Each case sets a mask on a list of the given length and reads back both the check states and
// longMask.
TEST(CheckListTest, LongMaskChecksItemKForBitK)
{
    const struct {
        int items;
        quint32 mask;
        quint64 checkedItems;  // bit k: item k is checked
        quint32 readBack;
    } cases[] = {
        {17, 0x10001, 0x10001, 0x10001},
        {32, 0x80000000, 0x80000000, 0x80000000},
        {17, 0xFFFF0000, 0x10000, 0x10000},           // bits without an item are lost
        {33, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF},     // item 32 has no bit and stays unchecked
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.items);
        TMyCheckList list;
        QStringList texts;
        for (int k = 0; k < c.items; ++k)
            texts << QStringLiteral("Бит %1").arg(k);
        list.setItemTexts(texts);
        // The last item is ticked before the mask is set, so the cases show that setLongMask
        // overwrites earlier states: in the 33-item case item 32 ends unchecked.
        list.item(c.items - 1)->setCheckState(Qt::Checked);
        list.setLongMask(qint32(c.mask));
        quint64 checked = 0;
        for (int k = 0; k < list.count(); ++k)
            if (list.item(k)->checkState() == Qt::Checked)
                checked |= quint64(1) << k;
        EXPECT_EQ(checked, c.checkedItems);
        EXPECT_EQ(quint32(list.longMask()), c.readBack);
    }
}

TEST(CheckListTest, APartlyCheckedItemCountsAsSetAndItemsBeyondBit31DoNot)
{
    TMyCheckList list;
    QStringList texts;
    for (int k = 0; k < 34; ++k)
        texts << QString::number(k);
    list.setItemTexts(texts);
    EXPECT_EQ(list.longMask(), 0);
    list.item(3)->setCheckState(Qt::PartiallyChecked);
    list.item(32)->setCheckState(Qt::Checked);
    list.item(33)->setCheckState(Qt::PartiallyChecked);
    // Item 3, partly checked, gives 0x8; items 32 and 33 add nothing whatever their state.
    EXPECT_EQ(list.longMask(), 0x8);
}

TEST(CheckListTest, CaptionAndCheckedAddressTheItemCountedFromOne)
{
    TMyCheckList list;
    list.setItemTexts({QStringLiteral("Авария"), QStringLiteral("Останов")});
    // A fresh list addresses item 1, which is the first item.
    EXPECT_EQ(list.indexOfItem(), 1);
    EXPECT_EQ(list.caption(), QStringLiteral("Авария"));
    list.setIndexOfItem(2);
    list.setChecked(true);
    EXPECT_EQ(list.item(1)->checkState(), Qt::Checked);
    EXPECT_TRUE(list.checked());
    list.setCaption(QStringLiteral("Пуск"));
    EXPECT_EQ(list.item(1)->text(), QStringLiteral("Пуск"));

    // An index beyond the item count is refused and the old index 2 is kept.
    list.setIndexOfItem(3);  // beyond the items: ignored
    EXPECT_EQ(list.indexOfItem(), 2);
    // Index 0 is stored but addresses no item: caption reads empty, checked reads false, and both
    // setters change nothing, so the mask stays 0x2 from item 2 ticked earlier.
    list.setIndexOfItem(0);  // taken, but addresses nothing
    list.setCaption(QStringLiteral("x"));
    list.setChecked(true);
    EXPECT_EQ(list.caption(), QString());
    EXPECT_FALSE(list.checked());
    EXPECT_EQ(list.item(0)->text(), QStringLiteral("Авария"));
    EXPECT_EQ(list.longMask(), 0x2);
}
