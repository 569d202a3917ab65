// The boot loader's requests as they go on the wire.
#include "firmware/BootLoader.h"
#include "link/Frames.h"

#include <gtest/gtest.h>

#include <QList>

using namespace zef;

namespace {

// The request without its CRC, after checking that the CRC closes it.
QByteArray Body(const QByteArray &frame)
{
    // When a frame ends with its correct CRC, running the CRC over the whole frame gives 0.
    // Dropping the last two bytes then leaves the request itself.
    EXPECT_EQ(Crc16Value(frame), 0) << frame.toHex().constData();
    return frame.chopped(2);
}

} // namespace

TEST(BootLoaderFrames, Requests)
{
    // A ten-byte status with no CRC field. ProgramRequestB copies its bytes 2..9 into the request.
    BootStatus checked{QByteArray::fromHex("00995AA50102E8030000")};   // bytes 0..9 as a check reads them
    struct Case {
        const char *name;
        QByteArray frame;
        QByteArray body;
    };
    // Each frame is built with the request's own function and compared, byte by byte as spaced
    // hex, with the expected body.
    const QList<Case> cases = {
        {"status block", BootStatusRequest(0, 14), QByteArray::fromHex("00 03 00403800 0E00")},
        {"check", BootStatusRequest(0, 10), QByteArray::fromHex("00 03 00403800 0A00")},
        {"program, layout A", ProgramRequestA(0), QByteArray::fromHex("00 10 01403800 0100 99")},
        {"program, layout B: status bytes 2..9, then the checksum low byte first",
         ProgramRequestB(0, checked, 0x340BC6D9), QByteArray::fromHex("00 10 01403800 0D00 99 5AA50102E8030000 D9C60B34")},
        {"first boot loader", FirstBootloaderRequest(0), QByteArray::fromHex("00 10 01403800 0100 19")},
        {"block at offset 480, slave 5", StagingWriteRequest(5, 480, QByteArray::fromHex("AABB")),
         QByteArray::fromHex("05 10 E0513800 0200 AABB")},
        {"information area", PanelInformationRequest(0), QByteArray::fromHex("00 04 00000000 2600")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Body(c.frame).toHex(' '), c.body.toHex(' ')) << c.name;
}

TEST(BootLoaderFrames, StatusFields)
{
    // A fourteen-byte status: ten bytes as a check reads them, followed by a four-byte CRC.
    // Multi-byte fields are read low byte first: 01 02 gives version 0x0201, and 00 28 05 00 gives
    // 0x00052800 = 337920.
    const BootStatus status{QByteArray::fromHex("0088 5AA5 0102 00280500 D9C60B34")};
    EXPECT_EQ(status.state(), 0x88);
    EXPECT_EQ(status.flashVersion(), 0x0201);
    EXPECT_EQ(status.stagedCount(), 337920u);
    EXPECT_TRUE(status.hasCrc());
    EXPECT_EQ(status.stagedCrc(), 0x340BC6D9u);
    // The same status cut to its first ten bytes has no CRC field.
    EXPECT_FALSE(BootStatus{status.bytes.left(10)}.hasCrc());
}
