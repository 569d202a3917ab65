// Decoding the panel's meter list and the rules that turn cells into texts.
#include "link/Bytes.h"
#include "link/Frames.h"
#include "panel/MeterListOps.h"
#include "panel/MeterTable.h"
#include "panel/NameTables.h"
#include "panel/TileLayout.h"

#include <gtest/gtest.h>

using namespace zef;

namespace {

// A 128-byte cell; descriptors are added with addDescriptor.
struct CellBytes {
    // Layout of a cell: serial at 0, modification at 4, the kind byte at 5, a 16-bit version at 6,
    // and the archive descriptors from 8 on.
    QByteArray bytes = QByteArray(kCellSize, '\0');

    CellBytes(quint32 serial, quint8 modification, quint8 kindByte, quint16 version)
    {
        PutU32(bytes, 0, serial);
        PutU8(bytes, 4, modification);
        PutU8(bytes, 5, kindByte);
        PutU16(bytes, 6, version);
    }
    // The descriptor for archive kind k, counted from 1, starts at 8 + kDescriptorSize × (k − 1).
    // It holds flags at +0, the first and last indexes at +2 and +4, two 6-byte times at +6 and
    // +12, each given as 12 hex digits, and the capacity at +18.
    CellBytes &addDescriptor(int kind, quint8 flags, quint16 first, quint16 last, quint16 capacity,
                             const char *firstTime = "000000000000", const char *lastTime = "000000000000")
    {
        const int at = 8 + kDescriptorSize * (kind - 1);
        PutU8(bytes, at, flags);
        PutU16(bytes, at + 2, first);
        PutU16(bytes, at + 4, last);
        // fromHex turns "150324130509" into the six bytes 15 03 24 13 05 09, which the block test
        // expects to decode as 15 March 2024, 13:05:09.
        const QByteArray t1 = QByteArray::fromHex(firstTime), t2 = QByteArray::fromHex(lastTime);
        for (int i = 0; i < 6; ++i) {
            PutU8(bytes, at + 6 + i, quint8(t1[i]));
            PutU8(bytes, at + 12 + i, quint8(t2[i]));
        }
        PutU16(bytes, at + 18, capacity);
        return *this;
    }
};

// Builds an answer as address 0, FnRead, a 16-bit byte count, the cells, and a CRC16 over
// everything before it. byteCount lets a test claim a count that differs from the data it carries.
QByteArray ReadAnswer(const QList<QByteArray> &cells, int byteCount = -1)
{
    QByteArray data;
    for (const QByteArray &c : cells)
        data += c;
    QByteArray answer;
    AppendU8(answer, 0);
    AppendU8(answer, FnRead);
    AppendU16(answer, static_cast<quint16>(byteCount < 0 ? data.size() : byteCount));
    answer += data;
    answer += Crc16(answer);
    return answer;
}

} // namespace

TEST(MeterTable, RecordCountOfARing)
{
    const struct {
        quint16 first, last, capacity, count;
    } cases[] = {
        {10, 5, 100, 96},    // wrapped
        {1, 100, 100, 100},  // a full ring counts its capacity
        {5, 5, 100, 1},
        {0, 99, 100, 100},
        {0, 0, 0, 0},        // no room, no records
        {3, 2, 200, 200},    // wrapped all the way round
        {200, 5, 100, 0},    // a damaged descriptor whose first index lies past the ring
    };
    // Each expected count fits last − first + 1, with capacity added when last < first: 5 − 10 + 1
    // + 100 = 96, and 2 − 3 + 1 + 200 = 200. A capacity of 0, or a first index past the ring,
    // gives 0.
    for (const auto &c : cases)
        EXPECT_EQ(ArchiveRecordCount(c.first, c.last, c.capacity), c.count)
            << c.first << ".." << c.last << " of " << c.capacity;
}

TEST(MeterTable, DecodesCellsOfABlock)
{
    // heat meter, system 2 (ГВС), status 1, model 1; flow meter model 2, system 1, status 0
    CellBytes heat(0x00012345, 2, quint8((1 << 5) | (1 << 4) | 2), 0x0203);
    heat.addDescriptor(1, 0x08, 10, 5, 100, "150324130509", "160324000000")
        .addDescriptor(2, 0x00, 1, 50, 100)    // not valid: counts nothing
        .addDescriptor(5, 0x0B, 0, 0, 500, "1A0124100000", "310224100000");  // not a date: null
    CellBytes flow(0xABCDEF01, 1, quint8((2 << 5) | 1), 0x0110);
    CellBytes empty(0, 0, 0, 0);

    MeterTable table;
    table[2].System = 5;  // an empty cell keeps its other fields
    QList<int> seen;
    // Passing true decodes the archive times as well; the callback receives the index of each cell
    // decoded.
    const int n = table.decodeBlock(ReadAnswer({heat.bytes, flow.bytes, empty.bytes}), 0, true,
                                    [&](int cell) { seen << cell; });
    EXPECT_EQ(n, 3);
    EXPECT_EQ(seen, (QList<int>{0, 1, 2}));

    const TMeterEntry &h = table[0];
    EXPECT_EQ(h.Serial, 0x12345u);
    EXPECT_EQ(h.Modification, 2);
    EXPECT_EQ(h.System, 2);
    EXPECT_EQ(h.Status, 1);
    EXPECT_EQ(h.Model, 1);
    EXPECT_EQ(h.YkFamily, 0);
    // 0x0203 shows as "03.02": the low byte comes first, each byte as two hex digits. 0x0110 gives
    // "10.01" the same way.
    EXPECT_EQ(h.versionText(), QStringLiteral("03.02"));
    EXPECT_EQ(h.archive(1).Count, 96);
    EXPECT_EQ(h.archive(1).FirstTime, QDateTime(QDate(2024, 3, 15), QTime(13, 5, 9)));
    EXPECT_EQ(h.archive(1).LastTime, QDateTime(QDate(2024, 3, 16), QTime(0, 0)));
    EXPECT_EQ(h.archive(2).Count, 0);
    EXPECT_EQ(h.archive(5).Count, 1);
    EXPECT_TRUE(h.archive(5).FirstTime.isNull());
    EXPECT_TRUE(h.archive(5).LastTime.isNull());  // 31 February

    const TMeterEntry &f = table[1];
    EXPECT_EQ(f.Serial, 0xABCDEF01u);
    EXPECT_EQ(f.Model, 2);
    EXPECT_EQ(f.Status, 0);
    EXPECT_EQ(f.versionText(), QStringLiteral("10.01"));  // each cell has its own version

    EXPECT_EQ(table[2].Serial, 0u);
    EXPECT_EQ(table[2].System, 5);
}

TEST(MeterTable, ByteCountDecidesTheCellsAndTheAnswerBoundsThem)
{
    QList<QByteArray> four;
    for (int i = 0; i < 4; ++i)
        four << CellBytes(0x100 + i, 0, 0x20, 0).bytes;
    MeterTable table;
    // 384 = 3 × 128, so only three of the four cells are decoded. Starting at cell 4 they fill
    // cells 4..6, and serial 0x102, the third cell's, lands in cell 6.
    EXPECT_EQ(table.decodeBlock(ReadAnswer(four, 384), 4, false), 3);  // 384 bytes: three cells
    EXPECT_EQ(table[6].Serial, 0x102u);
    EXPECT_EQ(table[7].Serial, 0u);

    // A byte count larger than the answer never reads past its end.
    MeterTable other;
    // A count of 512 claims four cells, but the answer carries only one, so only one is decoded.
    EXPECT_EQ(other.decodeBlock(ReadAnswer({four[0]}, 512), 0, false), 1);
    // Cells past the last one of the table are ignored.
    EXPECT_EQ(other.decodeBlock(ReadAnswer(four), 12, false), 2);
}

TEST(MeterTable, ConnectReadLeavesArchiveTimesAlone)
{
    CellBytes heat(0x1, 0, 0x20, 0);
    heat.addDescriptor(1, 0x08, 1, 10, 100, "150324130509", "160324000000");
    MeterTable table;
    // With false, the record counts are decoded but both times stay null.
    table.decodeBlock(ReadAnswer({heat.bytes}), 0, false);
    EXPECT_EQ(table[0].archive(1).Count, 10);
    EXPECT_TRUE(table[0].archive(1).FirstTime.isNull());
}

TEST(MeterTable, CellWriteRule)
{
    TMeterEntry current;
    current.Serial = 0x12345;
    current.System = 1;
    // An unchanged serial and system give no data, so nothing is written, as in the page test's
    // "same serial and system" case.
    EXPECT_TRUE(MeterListOps::CellWriteData(current, 0x12345, 1).isEmpty());
    // A change of system alone gives 6 bytes, the count the page test sees written. A new serial
    // gives the whole 128-byte cell: its first six bytes followed by zeros, which clear the
    // version and the descriptors.
    EXPECT_EQ(MeterListOps::CellWriteData(current, 0x12345, 3), QByteArray::fromHex("452301000003"));
    const QByteArray whole = MeterListOps::CellWriteData(current, 0x54321, 1);
    ASSERT_EQ(whole.size(), kCellSize);
    EXPECT_EQ(whole.first(6), QByteArray::fromHex("214305000001"));
    EXPECT_EQ(whole.mid(6), QByteArray(kCellSize - 6, '\0'));
}

TEST(NameTables, LabelsOfMetersAndPanels)
{
    EXPECT_EQ(MeterLabel(2, 1), QStringLiteral("DE-5-Б1"));
    EXPECT_EQ(MeterLabel(1, 2), QStringLiteral("RO-5-3"));
    EXPECT_EQ(MeterLabel(0, 3), QStringLiteral("NULL"));
    EXPECT_EQ(MeterLabel(5, 5), QStringLiteral("ZO-Z-ПГ"));
    EXPECT_EQ(MeterLabel(4, 0), QStringLiteral("ZI-D-1"));
    EXPECT_EQ(MeterLabel(2, 9), QStringLiteral("DE-5-"));  // no such modification: empty name
    // Models without a name (3, 6, 7) show nothing on the tile, as in the list.
    EXPECT_EQ(MeterLabel(3, 1), QString());
    EXPECT_EQ(MeterLabel(7, 0), QString());
    EXPECT_EQ(MeterListModelText(6, 2), QString());
    EXPECT_EQ(MeterListModelText(1, 7), QStringLiteral("RO-5-0"));  // wraps at 8 in the list
    EXPECT_EQ(MeterListModelText(0, 7), QStringLiteral("NULL"));

    // PanelCaption(0, 5) is the caption the connect test expects for modules 0x05.
    EXPECT_EQ(PanelCaption(0, 5), QStringLiteral("ЗЕФ-1-WF/LR"));
    EXPECT_EQ(PanelCaption(1, 0), QStringLiteral("ЮК-ДУ"));
    EXPECT_EQ(PanelCaption(0, 9), QStringLiteral("ЗЕФ-1"));  // modules without a name
    EXPECT_EQ(SystemName(4), QStringLiteral("ОТП и ХВ"));
    EXPECT_EQ(SystemName(12), QString());
    EXPECT_EQ(ModelName(3), QString());
}

TEST(TileLayout, FourteenTilesInTwoRows)
{
    // Tile 0's line1 is the tallest of the top row, running from 288 down to 400, and tile 0 has
    // no line2.
    const TilePlacement first = PlaceTile(0);
    EXPECT_EQ(first.image, QPoint(25, 400));
    EXPECT_EQ(first.line1, QRect(53, 288, 4, 112));
    EXPECT_FALSE(first.line2Visible);

    // Tiles 1..6 step 176 px along x at y 400. Line1 runs from 344 down to 400, where the image
    // starts, and line2 starts at the previous tile's x.
    for (int k = 1; k < 7; ++k) {
        const TilePlacement p = PlaceTile(k);
        EXPECT_EQ(p.image, QPoint(25 + 176 * k, 400)) << k;
        EXPECT_EQ(p.line1, QRect(53 + 176 * k, 344, 4, 56)) << k;
        EXPECT_EQ(p.line2, QRect(53 + 176 * (k - 1), 344, 180, 4)) << k;
        EXPECT_EQ(p.text3, QPoint(7 + 176 * k, 576)) << k;
        EXPECT_EQ(p.state, QPoint(65 + 176 * k, 375)) << k;
    }
    // The bottom row is shifted 88 px, half a step, with images at y 480 and line1 running from
    // 344 for 136 px to reach them. For k = 9, dx = 176 × 2 + 88 = 440, so the image sits at (465,
    // 480), while line2 always starts at x 53.
    for (int k = 7; k < 14; ++k) {
        const TilePlacement p = PlaceTile(k);
        const int dx = 176 * (k - 7) + 88;
        EXPECT_EQ(p.image, QPoint(25 + dx, 480)) << k;
        EXPECT_EQ(p.line1, QRect(53 + dx, 344, 4, 136)) << k;
        EXPECT_EQ(p.line2, QRect(53, 344, 180, 4)) << k;
        EXPECT_EQ(p.text1, QPoint(7 + dx, 608)) << k;
        EXPECT_EQ(p.state, QPoint(65 + dx, 455)) << k;
    }
}
