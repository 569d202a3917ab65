// The simulated panel's boot loader: its status block, the staging area, programming with the
// restart that follows, and the boot loader taking the panel over at the next reboot.
#include "firmware/FirmwareImage.h"
#include "link/Bytes.h"
#include "link/Frames.h"
#include "sim/PanelSimulator.h"

#include <gtest/gtest.h>

#include <optional>

using namespace zef;
using namespace zef::sim;

namespace {

// Addresses of the boot loader's status block (read as 14 bytes), its one-byte command register
// and the start of the staging area that image blocks are written to.
constexpr quint32 kStatus = 0x384000;
constexpr quint32 kCommand = 0x384001;
constexpr quint32 kStaging = 0x385000;

// Each test calls start() before anything else, and every call replaces sim, so one test can run
// several fresh panels in a loop.
class BootLoaderSim : public ::testing::Test {
protected:
    std::unique_ptr<PanelSimulator> sim;

    // Both silences are set to zero so the panel answers again at once after a program command or
    // a reboot; a test that needs the silent period raises it again, as the programming test does
    // with 60000 ms.
    void start(quint16 firmware)
    {
        Scenario scenario = DefaultScenario(2);
        scenario.firmware = firmware;
        sim = std::make_unique<PanelSimulator>(scenario, 2);
        sim->setProgramSilenceMs(0);
        sim->setRebootSilenceMs(0);
    }
    // Returns the panel's answer, or nullopt when handleFrame reports that the panel stays silent.
    std::optional<QByteArray> ask(const QByteArray &frame)
    {
        QByteArray answer;
        if (!sim->handleFrame(frame, answer))
            return std::nullopt;
        return answer;
    }
    bool write(quint32 address, const QByteArray &data) { return ask(PanelWriteRequest(0, address, data)).has_value(); }
    // The answer has 6 bytes around the 14 data bytes, hence 20. Byte 1 is the boot loader state,
    // bytes 4..5 the firmware version, bytes 6..9 the staged byte count and bytes 10..13 the
    // checksum of the staged bytes. An empty array comes back on silence.
    QByteArray status()
    {
        const std::optional<QByteArray> answer = ask(PanelReadRequest(0, FnRead, kStatus, 14));
        EXPECT_TRUE(answer && answer->size() == 20);
        return answer ? ReadAnswerData(*answer) : QByteArray();
    }
    // Sends the image in blocks of 240, as the tool does.
    void stage(const QByteArray &image)
    {
        // Offsets run 0, 240, 480 and so on, and mid() gives a shorter last block when the size is
        // not a multiple of 240. The first write, at offset 0, erases whatever was staged before.
        // ASSERT_TRUE returns only from this helper, so the caller must not assume the image is
        // complete after a failure.
        for (int offset = 0; offset < image.size(); offset += 240)
            ASSERT_TRUE(write(kStaging + quint32(offset), image.mid(offset, 240))) << offset;
    }
    // A read of the first meter cell at 0x1000. It is answered only while the firmware, not the
    // boot loader, runs the panel.
    bool answersMeterList() { return ask(PanelReadRequest(0, FnRead, 0x1000, 128)).has_value(); }
};

// A layout B program command: status bytes 2..9 as read, then the checksum.
QByteArray ProgramB(const QByteArray &status, quint32 crc)
{
    // The same 0x99 program byte that layout A sends alone, followed by 8 status bytes and 4
    // checksum bytes, 13 bytes in all. Because the status is read after staging, the copied bytes
    // include the new staged count.
    QByteArray data(1, char(0x99));
    data += status.mid(2, 8);
    AppendU32(data, crc);
    return data;
}

} // namespace

TEST_F(BootLoaderSim, StatusBlockAndStagingArea)
{
    start(0x0113);
    // With nothing staged, the count in bytes 6..9 is zero and bytes 4..5 hold 0x0113 low byte
    // first.
    EXPECT_EQ(status().toHex(' '), QByteArray("00 00 5a a5 13 01 00 00 00 00 ff ff ff ff"));

    const QByteArray first(240, 'a');
    ASSERT_TRUE(write(kStaging, first));
    ASSERT_TRUE(write(kStaging + 240, "0123456789"));
    // 240 + 10 = 250 bytes staged, and the checksum covers both writes in the order of their
    // offsets.
    EXPECT_EQ(U32At(status(), 6), 250u);
    EXPECT_EQ(U32At(status(), 10), FirmwareChecksum(first + "0123456789"));

    // A write at offset 0 begins a new image: what was staged is erased.
    ASSERT_TRUE(write(kStaging, "xyz"));
    EXPECT_EQ(sim->memory().bootLoader().stagedCount(), 3u);
    ASSERT_TRUE(write(kStaging + 248, "!"));
    // With 3 bytes staged, a write at 248 leaves bytes 3..247 at 0xFF, so the 9 bytes from 240 are
    // eight 0xFF and then "!".
    EXPECT_EQ(sim->memory().bootLoader().staged().sliced(240, 9), QByteArray(8, char(0xFF)) + "!");

    // Staging writes beyond the limit get no answer and are lost.
    sim->memory().bootLoader().setStagingAnswerLimit(sim->memory().bootLoader().stagingWrites() + 1);
    EXPECT_TRUE(write(kStaging + 500, "A"));
    EXPECT_FALSE(write(kStaging + 600, "B"));
    EXPECT_EQ(sim->memory().bootLoader().stagedCount(), 501u);
    EXPECT_TRUE(write(0x1000 + 5, QByteArray(1, '\1'))) << "other writes are still answered";
}

TEST_F(BootLoaderSim, ProgrammingChecksTheStagedImageAndRestarts)
{
    struct Case {
        quint16 firmware;
        int size;
        int versionOffset;
    };
    // versionOffset is where the image carries its version; firmware 0x0200 and above selects
    // layout B, which has a checksum in its command.
    for (const Case &c : {Case{0x0113, 0x52800, 0xD7F4}, Case{0x0200, 0xD000, 0xCFFE}}) {
        start(c.firmware);
        const bool layoutB = c.firmware >= 0x0200;
        QByteArray image(c.size, '\x5A');
        // Stored low byte first, these give version 0x0321, which the status and the state read
        // must report after programming.
        image[c.versionOffset] = 0x21;
        image[c.versionOffset + 1] = 0x03;

        // Wrong: layout A one block short, layout B a checksum that is not the staged one.
        stage(layoutB ? image : image.chopped(240));
        const QByteArray wrong = layoutB ? ProgramB(status(), FirmwareChecksum(image) ^ 1) : QByteArray(1, char(0x99));
        ASSERT_TRUE(write(kCommand, wrong)) << c.firmware;
        // A rejected program command still restarts the panel once, but the state byte stays 0x00
        // and the firmware stays as it was.
        EXPECT_EQ(sim->restartCount(), 1);
        EXPECT_EQ(quint8(status()[1]), 0x00) << c.firmware;
        EXPECT_EQ(sim->memory().firmware(), c.firmware);

        // Right.
        stage(image);
        const QByteArray right = layoutB ? ProgramB(status(), FirmwareChecksum(image)) : QByteArray(1, char(0x99));
        // The long silence keeps the panel quiet long enough that the next reads fall inside it;
        // restart(0) then ends it without waiting.
        sim->setProgramSilenceMs(60000);
        ASSERT_TRUE(write(kCommand, right)) << "answered before the restart";
        EXPECT_TRUE(sim->isSilent());
        EXPECT_FALSE(ask(PanelReadRequest(0, FnReadInfo, 0, 38)).has_value());
        sim->restart(0);
        EXPECT_EQ(quint8(status()[1]), 0x88) << c.firmware;
        EXPECT_EQ(U16At(status(), 4), 0x0321);
        const std::optional<QByteArray> info = ask(PanelReadRequest(0, FnReadInfo, 0, 38));
        ASSERT_TRUE(info);
        EXPECT_EQ(U16At(*info, 5), 0x0321) << "the panel runs the new version";
        // Two program commands per fresh panel: the rejected one and the accepted one.
        EXPECT_EQ(sim->memory().bootLoader().programCommands(), 2);
    }
}

TEST_F(BootLoaderSim, FirstBootloaderTakesOverAtTheNextReboot)
{
    start(0x0113);
    // Command 0x19 only shows in the state byte; the panel keeps running its firmware until it
    // reboots.
    ASSERT_TRUE(write(kCommand, QByteArray(1, char(0x19))));
    EXPECT_EQ(quint8(status()[1]), 0x19);
    EXPECT_TRUE(answersMeterList()) << "nothing changes before the reboot";

    // Writing 1 to 0x801 is the reboot command, and after it the boot loader holds the panel:
    // meter traffic and the meter list go unanswered, while the state read and the status block
    // are still answered.
    ASSERT_TRUE(write(0x801, QByteArray(1, '\1')));
    ASSERT_TRUE(sim->memory().bootLoader().isRunning());
    EXPECT_FALSE(answersMeterList());
    EXPECT_FALSE(ask(MeterRequest(sim->meters().first().serial(), 0)).has_value());
    EXPECT_TRUE(ask(PanelReadRequest(0, FnReadInfo, 0, 38)).has_value());
    EXPECT_FALSE(status().isEmpty());

    // A completed update hands the panel back to its firmware.
    QByteArray image(0x52800, '\x11');
    stage(image);
    ASSERT_TRUE(write(kCommand, QByteArray(1, char(0x99))));
    EXPECT_FALSE(sim->memory().bootLoader().isRunning());
    EXPECT_TRUE(answersMeterList());
}
