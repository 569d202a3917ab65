// Which blocks of an image go to the staging area, where, and the percentage after each.
#include "firmware/UploadPlan.h"

#include <gtest/gtest.h>

using namespace zef;

namespace {

constexpr int kLengthA = 0x52800;

QByteArray AllFF(int size) { return QByteArray(size, char(0xFF)); }

} // namespace

TEST(UploadPlan, LayoutABlankRule)
{
    // One 240-byte block at image offset 480 (a multiple of 4, as every block start is).
    struct Case {
        const char *name;
        QList<int> zeroAt;   // offsets inside the block set to 0x00
        bool blank;
    };
    const QList<Case> cases = {
        {"all 0xFF", {}, true},
        {"zeros only at the filler offsets", {3, 7, 119, 239}, true},
        {"a zero at offset 0 mod 4", {3, 8}, false},
        {"a zero at offset 1 mod 4", {1}, false},
        {"a zero at offset 2 mod 4", {238}, false},
    };
    for (const Case &c : cases) {
        QByteArray block = AllFF(240);
        for (int i : c.zeroAt)
            block[i] = 0;
        EXPECT_EQ(IsBlankBlockA(block, 480), c.blank) << c.name;
    }
    // The filler is found by the image offset, not by the place in the block.
    QByteArray shifted = AllFF(8);
    shifted[1] = 0;
    EXPECT_TRUE(IsBlankBlockA(shifted, 2));
    EXPECT_FALSE(IsBlankBlockA(shifted, 0));
}

TEST(UploadPlan, LayoutABlocksAddressesAndPercent)
{
    QByteArray image = AllFF(kLengthA + 2);   // the image array is two bytes longer
    image[10 * 240 + 5] = 0;                  // block 10 is not blank
    const QList<UploadBlock> blocks = PlanUploadA(image);

    ASSERT_EQ(blocks.size(), 1408);
    for (qsizetype k = 0; k < blocks.size(); ++k) {
        ASSERT_EQ(blocks[k].offset, quint32(240 * k)) << k;
        ASSERT_EQ(blocks[k].length, 240) << k;
    }
    QList<int> sent;
    for (qsizetype k = 0; k < blocks.size(); ++k)
        if (!blocks[k].blank)
            sent << int(k);
    EXPECT_EQ(sent, (QList<int>{10, 1407})) << "only the written block and the last one, blank as it is";

    // 120 words of 168,960 after the first block; 12.5 after block 176 and 37.5 after block
    // 528 round to the even neighbour.
    EXPECT_EQ(blocks.first().percent, 0);
    EXPECT_EQ(blocks[175].percent, 12);
    EXPECT_EQ(blocks[527].percent, 38);
    EXPECT_EQ(blocks.last().percent, 100);
}

TEST(UploadPlan, LayoutBSendsEveryByteUpToTheLength)
{
    const QByteArray image(0x3D001, '\0');
    const QList<UploadBlock> blocks = PlanUploadB(image, 1000);
    QList<QPair<quint32, int>> got;
    QList<int> percents;
    for (const UploadBlock &b : blocks) {
        got << qMakePair(b.offset, b.length);
        percents << b.percent;
        EXPECT_FALSE(b.blank);
    }
    EXPECT_EQ(got, (QList<QPair<quint32, int>>{{0, 240}, {240, 240}, {480, 240}, {720, 240}, {960, 40}}));
    EXPECT_EQ(percents, (QList<int>{24, 48, 72, 96, 100}));

    EXPECT_TRUE(PlanUploadB(image, 0).isEmpty());
    EXPECT_TRUE(PlanUploadB(image, 0x3D002).isEmpty()) << "a length beyond the image";
}
