/*
 * Drives the simulator one frame at a time through handleFrame and handleBrokerEnvelope and checks
 * the answers byte by byte. It covers the identity and settings block at address 0, the
 * information area read with FnReadInfo, the meter list cells from 0x1000, the command bytes at
 * 0x800 and above, and the meters' own requests. It also covers the fault settings that drop,
 * damage, shorten or stop answers. The fixture holds one simulator built from gen1.json. Ask
 * checks each answer's CRC or meter check and turns silence into an empty array. DescriptorCount
 * and DescriptorTime read the 24-byte ring descriptors of a cell.
 */
#include "SimTestUtil.h"

#include "sim/PanelMemory.h"
#include "sim/PanelSimulator.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace zef;
using namespace zef::sim;
using namespace zef::sim::test;

namespace {

class FrameHandler : public ::testing::Test {
protected:
    FrameHandler() : sim(LoadShipped("gen1.json"), 1) {}

    // The answer, or an empty array when the panel stays silent.
    QByteArray Ask(const QByteArray &frame)
    {
        // Pre-filled so that a silent call is seen to clear the output rather than leave old
        // content in it.
        QByteArray answer("stale");
        if (!sim.handleFrame(frame, answer)) {
            EXPECT_TRUE(answer.isEmpty());
            return {};
        }
        // Every answer must carry either a good CRC or, for a meter, a good two-byte check at its
        // end.
        EXPECT_TRUE(CrcGood(answer) || IsMeterFrameAnswer(answer)) << answer.toHex().toStdString();
        return answer;
    }
    static bool IsMeterFrameAnswer(const QByteArray &a)
    {
        // The last two bytes must equal XorSumCheck over everything before them; the size test
        // keeps first() and last() in range.
        return a.size() >= 2 && XorSumCheck(a.first(a.size() - 2)) == a.last(2);
    }
    QByteArray Read(quint8 function, quint32 address, quint16 length)
    {
        const QByteArray answer = Ask(PanelReadRequest(0, function, address, length));
        // IsReadAnswer checks the function and the length; only the data part is returned.
        EXPECT_TRUE(IsReadAnswer(answer, function, length));
        return ReadAnswerData(answer);
    }
    // Cell n starts at 0x1000 + 128 n; cell 13, for example, is at 0x1680.
    QByteArray Cell(int cell) { return Read(FnRead, 0x1000 + 128 * cell, 128); }

    PanelSimulator sim;
};

// The descriptor's record count as the tool computes it.
int DescriptorCount(QByteArrayView d)
{
    // Bit 0x08 marks a valid descriptor, and without it the ring counts as empty whatever the
    // other fields hold.
    if (!(U8At(d, 0) & 0x08))
        return 0;
    const int first = U16At(d, 2), last = U16At(d, 4), capacity = U16At(d, 18);
    // A wrapped ring with first 3, last 2 and capacity 100 gives 100 + 2 - 3 + 1 = 100. An
    // unwrapped one from 0 to 40 gives 41.
    int count = last < first ? capacity + last - first + 1 : (last - first + 1) % capacity;
    // A ring that is exactly full without wrapping gives zero here: first 0, last 47 and capacity
    // 48 give 48 % 48 = 0, which stands for the whole capacity.
    return count == 0 ? capacity : count;
}

QString DescriptorTime(QByteArrayView d, int offset)
{
    // Six descriptor bytes become the seven-byte form BcdDateTimeText takes: three date bytes, a
    // zero byte, then three time bytes. Offset 6 holds the first record's time and offset 12 the
    // last.
    QByteArray seven = d.sliced(offset, 3).toByteArray();
    seven.append('\0');
    seven.append(d.sliced(offset + 3, 3).toByteArray());
    return BcdDateTimeText(seven);
}

} // namespace

TEST_F(FrameHandler, IdentityAndSettingsBlockFollowTheFirmware)
{
    const QByteArray identity = Ask(PanelReadRequest(0, FnRead, 0, 130));
    // 136 bytes are the 130 data bytes plus 6 bytes of framing. Bytes 2..3 echo the length, and
    // the data begins at byte 4 with the serial number.
    ASSERT_EQ(identity.size(), 136);
    EXPECT_EQ(U8At(identity, 0), 0);
    EXPECT_EQ(U8At(identity, 1), 3);
    EXPECT_EQ(U16At(identity, 2), 130);
    EXPECT_EQ(U32At(identity, 4), 21050017u);

    // 01.13 has the long block with the LoRaWAN part.
    EXPECT_EQ(sim.memory().settingsSize(), 204);
    const QByteArray block = Read(FnRead, 0, 204);
    EXPECT_EQ(block.mid(22, 14), QByteArray("ZEF1_KOTELNAYA"));
    EXPECT_EQ(U8At(block, 54), 14);
    EXPECT_EQ(U8At(block, 7), 3) << "third RS485 speed";
    EXPECT_EQ(U8At(block, 130), 0x04);

    // An older panel keeps only 130 bytes; reads beyond them are zero.
    PanelSimulator old(Parse(R"({"panel": {"firmware": "01.12", "settings": {"txRate": 5}}})"), 1);
    EXPECT_EQ(old.memory().settingsSize(), 130);
    QByteArray answer;
    ASSERT_TRUE(old.handleFrame(PanelReadRequest(0, FnRead, 0, 204), answer));
    EXPECT_EQ(ReadAnswerData(answer).mid(130), QByteArray(74, '\0'));
}

TEST_F(FrameHandler, InformationAreaCarriesStateAndLora)
{
    const QByteArray state = Read(FnReadInfo, 0, 38);
    EXPECT_EQ(U8At(state, 0), 0x05);
    EXPECT_EQ(U16At(state, 1), 0x0113);
    EXPECT_EQ(U8At(state, 36), 0x50);
    EXPECT_EQ(U8At(state, 37), 0);

    // The LoRa block starts at 38, so its bytes 2..3 are information bytes 40..41. The network
    // read from 36 sees the same -87 at its bytes 4..5 and the status byte 0x50 at its byte 0.
    const QByteArray lora = Read(FnReadInfo, 38, 60);
    EXPECT_EQ(qint16(U16At(lora, 2)), -87);
    EXPECT_EQ(lora.mid(40, 20), QByteArray("RAK3172 v1.0.4      "));

    const QByteArray network = Read(FnReadInfo, 36, 6);
    EXPECT_EQ(U8At(network, 0), 0x50);
    EXPECT_EQ(qint16(U16At(network, 4)), -87);
}

TEST_F(FrameHandler, MeterListCellsCarryMetersAndDescriptors)
{
    // The list in the tool's blocks: 3 × 512 and 256 bytes.
    QByteArray list;
    // The reads start at 0x1000, 0x1200, 0x1400 and 0x1600; the last is cut to 0x1700 - 0x1600 =
    // 256 bytes, so 1792 bytes cover 14 cells of 128.
    for (quint32 a = 0x1000; a < 0x1700; a += 512)
        list += Read(FnRead, a, quint16(qMin<quint32>(512, 0x1700 - a)));
    ASSERT_EQ(list.size(), 1792);
    EXPECT_EQ(list, sim.memory().meterList());

    const QByteArray c0 = list.first(128);
    EXPECT_EQ(U32At(c0, 0), 0x12345u);
    EXPECT_EQ(U8At(c0, 4), 2);
    EXPECT_EQ(U8At(c0, 5), 0x01 | 0x10 | (1 << 5)) << "system 1, status 1, model RO-5";
    EXPECT_EQ(U16At(c0, 6), 0x0103);
    const QByteArray c1 = list.mid(128, 128);
    EXPECT_EQ(U8At(c1, 5) >> 5, 2) << "DE-5";
    EXPECT_EQ(U16At(c1, 6), 0x0402) << "every cell has its own version";
    EXPECT_EQ(U32At(list, 4 * 128), 0u) << "cell 4 is empty";

    struct Case {
        int cell, kind, count, first, last, capacity;
        const char *firstTime, *lastTime;
    };
    const Case cases[] = {
        // Panel time 15.03.24 13:05: the newest hourly record closes 13:00.
        {0, Hourly, 41, 0, 40, 1464, "13.03.24 21:00:00", "15.03.24 13:00:00"},
        // Full and wrapped: oldest at 3, newest at 2; daily records end at 24:00 (23:59:59).
        {0, Daily, 100, 3, 2, 100, "06.12.23 23:59:59", "14.03.24 23:59:59"},
        {0, Monthly, 48, 0, 47, 48, "31.03.20 23:59:59", "29.02.24 23:59:59"},
        {0, Yearly, 2, 0, 1, 10, "31.12.22 23:59:59", "31.12.23 23:59:59"},
        {1, Yearly, 0, 0, 0, 10, "", ""},
        {1, Events, 0, 0, 0, 500, "", ""},
        {2, Hourly, 0, 0, 0, 1464, "", ""},
    };
    for (const Case &c : cases) {
        // Each cell holds its five 24-byte descriptors at bytes 8..127, one per kind numbered from
        // 1; the Events descriptor below is at 8 + 24 * 4 = 104.
        const QByteArrayView d = QByteArrayView(list).sliced(c.cell * 128 + 8 + 24 * (c.kind - 1), 24);
        SCOPED_TRACE(testing::Message() << "cell " << c.cell << " kind " << c.kind);
        EXPECT_EQ(DescriptorCount(d), c.count);
        EXPECT_EQ(U16At(d, 18), c.capacity);
        if (c.count == 0) {
            EXPECT_EQ(U8At(d, 0) & 0x08, 0) << "an empty ring has no valid descriptor";
            continue;
        }
        EXPECT_EQ(U16At(d, 2), c.first);
        EXPECT_EQ(U16At(d, 4), c.last);
        EXPECT_EQ(DescriptorTime(d, 6), QLatin1String(c.firstTime));
        EXPECT_EQ(DescriptorTime(d, 12), QLatin1String(c.lastTime));
    }
    // Events: ordered, the newest before the panel time.
    const QByteArrayView ev = QByteArrayView(list).sliced(8 + 24 * 4, 24);
    EXPECT_EQ(DescriptorCount(ev), 17);
    const QDateTime firstEvent = QDateTime::fromString(DescriptorTime(ev, 6), QStringLiteral("dd.MM.yy hh:mm:ss"));
    const QDateTime lastEvent = QDateTime::fromString(DescriptorTime(ev, 12), QStringLiteral("dd.MM.yy hh:mm:ss"));
    EXPECT_LT(firstEvent, lastEvent);
    EXPECT_LT(lastEvent, QDateTime::fromString(QStringLiteral("15.03.24 13:05:00"), QStringLiteral("dd.MM.yy hh:mm:ss")));
}

TEST_F(FrameHandler, SilentForFramesARealPanelWouldIgnore)
{
    QByteArray badCrc = PanelReadRequest(0, FnRead, 0, 130);
    // One flipped bit, so the CRC no longer matches.
    badCrc[9] = char(badCrc[9] ^ 0x01);
    QByteArray badMeterCheck = MeterRequest(0x12345, 0);
    badMeterCheck[15] = char(badMeterCheck[15] + 1);
    QByteArray lengthMismatch = PanelWriteRequest(0, 0x800, QByteArray(1, 0x10));
    // The CRC is recomputed over the lengthened frame, so the frame passes its CRC check and only
    // its length field disagrees with the data.
    lengthMismatch.insert(8, 'x');  // one data byte more than the length says
    lengthMismatch = lengthMismatch.first(lengthMismatch.size() - 2) + Crc16(lengthMismatch.first(lengthMismatch.size() - 2));
    QByteArray function5 = PanelReadRequest(0, 5, 0, 10);

    struct Case {
        const char *what;
        QByteArray frame;
    };
    const Case cases[] = {
        {"bad CRC", badCrc},
        {"another slave address", PanelReadRequest(1, FnRead, 0, 130)},
        {"unknown function", function5},
        {"write whose length field disagrees", lengthMismatch},
        {"truncated read", PanelReadRequest(0, FnRead, 0, 130).first(9)},
        {"empty", QByteArray()},
        {"meter not on the lines", MeterRequest(0x99999, 0)},
        {"meter frame with a bad check", badMeterCheck},
        {"command the meter does not know", MeterRequest(0x12345, 0x77)},
    };
    for (const Case &c : cases)
        EXPECT_TRUE(Ask(c.frame).isEmpty()) << c.what;
    EXPECT_EQ(sim.requestCount(), 0u) << "none of them counts as a request";

    // A muted function: the panel that answers the identity but not the state read.
    sim.setFunctionMuted(FnReadInfo, true);
    EXPECT_TRUE(Ask(PanelReadRequest(0, FnReadInfo, 0, 38)).isEmpty());
    EXPECT_FALSE(Ask(PanelReadRequest(0, FnRead, 0, 130)).isEmpty());
}

TEST_F(FrameHandler, SettingsWritesAreAppliedButNotTheSerial)
{
    QByteArray block = Read(FnRead, 0, 204);
    PutU32(block, 0, 1);       // an attempt to change the serial number
    PutU8(block, 5, 6);        // speed of line 1
    PutU8(block, 130, 0x06);   // ABP
    const QByteArray frame = PanelWriteRequest(0, 0, block);
    const QByteArray answer = Ask(frame);
    // A write answer has 10 bytes: the request's first 8 echoed, then the CRC.
    ASSERT_EQ(answer.size(), 10);
    EXPECT_TRUE(IsWriteAnswer(answer));
    EXPECT_EQ(answer.first(8), frame.first(8)) << "address and length echoed";

    const QByteArray after = Read(FnRead, 0, 204);
    // The serial stays 21050017, while the speed and the LoRaWAN byte take their new values.
    EXPECT_EQ(U32At(after, 0), 21050017u);
    EXPECT_EQ(U8At(after, 5), 6);
    EXPECT_EQ(U8At(after, 130), 0x06);
}

TEST_F(FrameHandler, NewModbusAddressTakesEffectAfterItsWrite)
{
    QSignalSpy written(&sim, &PanelSimulator::memoryWritten);
    // Offset 4 of the settings block holds the Modbus address. The memoryWritten signal reports
    // offset 4, and from then on the panel answers address 7 and ignores 0.
    const QByteArray answer = Ask(PanelWriteRequest(0, 4, QByteArray(1, char(7))));
    ASSERT_TRUE(IsWriteAnswer(answer));
    EXPECT_EQ(U8At(answer, 0), 0) << "the write itself is answered from the old address";
    ASSERT_EQ(written.size(), 1);
    EXPECT_EQ(written[0][0].toUInt(), 4u);
    EXPECT_TRUE(Ask(PanelReadRequest(0, FnRead, 0, 130)).isEmpty());
    EXPECT_EQ(U8At(Ask(PanelReadRequest(7, FnRead, 0, 130)), 0), 7);
}

TEST_F(FrameHandler, MeterListWritesChangeCells)
{
    // Same serial, other system: 6 bytes; the rest of the cell stays.
    QByteArray six;
    AppendU32(six, 0x12345);
    AppendU8(six, 0);
    AppendU8(six, 3);
    // Writing only the first 6 bytes changes byte 5 and keeps the descriptors, so cell 0 still
    // reports 41 hourly records.
    ASSERT_TRUE(IsWriteAnswer(Ask(PanelWriteRequest(0, 0x1000, six))));
    QByteArray c0 = Cell(0);
    EXPECT_EQ(U8At(c0, 5), 3);
    EXPECT_EQ(DescriptorCount(QByteArrayView(c0).sliced(8, 24)), 41);

    // New serial: 128 bytes with zeros clear the descriptors and the panel's rings.
    QByteArray full;
    AppendU32(full, 0xABCDEF);
    AppendU8(full, 0);
    AppendU8(full, 2);
    full.append(122, '\0');
    // A full 128-byte write with a new serial zeroes all five descriptors and empties that cell's
    // rings in the panel's memory.
    ASSERT_TRUE(IsWriteAnswer(Ask(PanelWriteRequest(0, 0x1000 + 128, full))));
    const QByteArray c1 = Cell(1);
    EXPECT_EQ(U32At(c1, 0), 0xABCDEFu);
    for (int kind = 1; kind <= 5; ++kind) {
        EXPECT_EQ(DescriptorCount(QByteArrayView(c1).sliced(8 + 24 * (kind - 1), 24)), 0);
        EXPECT_TRUE(sim.memory().ring(1, kind).isEmpty());
    }
    // A write into an empty cell.
    ASSERT_TRUE(IsWriteAnswer(Ask(PanelWriteRequest(0, 0x1000 + 128 * 13, full))));
    EXPECT_EQ(U32At(Cell(13), 0), 0xABCDEFu);
    EXPECT_FALSE(sim.memory().ring(0, Hourly).isEmpty()) << "other cells untouched";
}

TEST_F(FrameHandler, CommandBytesAct)
{
    QSignalSpy keys(&sim, &PanelSimulator::keyPressed);
    QSignalSpy commands(&sim, &PanelSimulator::commandReceived);
    // Without this, the panel would stay silent after the 0x801 reboot and the following writes
    // would get no answer.
    sim.setRebootSilenceMs(0);  // the panel is back at once after its reboot here

    ASSERT_TRUE(IsWriteAnswer(Ask(PanelWriteRequest(0, 0x800, QByteArray(1, 0x10)))));
    ASSERT_EQ(keys.size(), 1);
    EXPECT_EQ(keys[0][0].toUInt(), 0x10u);
    EXPECT_EQ(sim.memory().console().screen(), PanelConsole::Menu);

    ASSERT_TRUE(IsWriteAnswer(Ask(PanelWriteRequest(0, 0x801, QByteArray(1, 1)))));
    EXPECT_EQ(sim.memory().rebootCount(), 1);
    EXPECT_EQ(sim.memory().console().screen(), PanelConsole::Home);

    ASSERT_TRUE(IsWriteAnswer(Ask(PanelWriteRequest(0, 0x802, QByteArray(1, 1)))));
    ASSERT_TRUE(IsWriteAnswer(Ask(PanelWriteRequest(0, 0x813, QByteArray(1, 1)))));
    // The top two bits of the network status byte hold the LoRa state. The store value 0x50 gives
    // 0x50 >> 6 = 1 and 0x50 & 0x3F = 0x10.
    EXPECT_EQ(U8At(Read(FnReadInfo, 36, 1), 0) >> 6, 2) << "LoRa joining after its restart";
    ASSERT_TRUE(IsWriteAnswer(Ask(PanelWriteRequest(0, 0x814, QByteArray(1, 1)))));
    const QByteArray network = Read(FnReadInfo, 36, 6);
    EXPECT_EQ(U8At(network, 0) >> 6, 1) << "joined after the refresh";
    EXPECT_EQ(U8At(network, 0) & 0x3F, 0x10) << "other status bits kept";
    EXPECT_NEAR(qint16(U16At(network, 4)), -87, 3);

    // The four commands are 0x801, 0x802, 0x813 and 0x814; the key write to 0x800 is reported only
    // as a key.
    ASSERT_EQ(commands.size(), 4);
    EXPECT_EQ(commands[0][0].toUInt(), 0x801u);
    EXPECT_EQ(commands[3][0].toUInt(), 0x814u);
    EXPECT_EQ(keys.size(), 1) << "commands are not keys";

    // A value other than 1 is not a command; it is still answered.
    ASSERT_TRUE(IsWriteAnswer(Ask(PanelWriteRequest(0, 0x801, QByteArray(1, 2)))));
    EXPECT_EQ(sim.memory().rebootCount(), 1);
}

TEST_F(FrameHandler, MetersAnswerTheIdentityCommand)
{
    for (const ScenarioMeter &m : LoadShipped("gen1.json").meters) {
        const QByteArray answer = Ask(MeterRequest(m.serial, 0));
        // A meter's identity answer has 32 data bytes, with the serial at 0 and again at 5, and
        // the modification in the low three bits of byte 9.
        ASSERT_TRUE(IsMeterAnswer(answer, 0, 32)) << m.cell;
        EXPECT_EQ(U32At(answer, 0), m.serial);
        EXPECT_EQ(U32At(answer, 5), m.serial);
        EXPECT_EQ(U8At(answer, 9) & 0x07, m.modification);
        EXPECT_TRUE(IsMeterFrameAnswer(answer));
    }
    // A meter marked as not answering stays silent even though its serial is on the lines.
    PanelSimulator silent(Parse(R"({"meters": [{"cell": 0, "serial": "77", "answers": false}]})"));
    QByteArray answer;
    EXPECT_FALSE(silent.handleFrame(MeterRequest(0x77, 0), answer));
}

TEST_F(FrameHandler, BrokerEnvelopeBothWays)
{
    const QByteArray frame = PanelReadRequest(0, FnRead, 0, 130);
    QByteArray raw;
    ASSERT_TRUE(sim.handleFrame(frame, raw));

    QByteArray answer;
    ASSERT_TRUE(sim.handleBrokerEnvelope(BrokerEnvelope(1, 2, frame), answer));
    // 10 envelope bytes, the 136-byte panel answer, then 2 CRC bytes. Bytes 6..7 give the inner
    // length, and the first 6 bytes echo the request's.
    ASSERT_EQ(answer.size(), 10 + 136 + 2);
    EXPECT_EQ(answer.first(6), BrokerEnvelope(1, 2, frame).first(6));
    EXPECT_EQ(U16At(answer, 6), 136);
    EXPECT_EQ(U8At(answer, 9), 2) << "speed index echoed";
    EXPECT_EQ(answer.mid(10, 136), raw);
    EXPECT_TRUE(CrcGood(answer));

    // Meter frames travel the same way.
    ASSERT_TRUE(sim.handleBrokerEnvelope(BrokerEnvelope(1, 2, MeterRequest(0x12345, 0)), answer));
    EXPECT_EQ(U16At(answer, 6), 32);

    QByteArray badCrc = BrokerEnvelope(1, 2, frame);
    badCrc[badCrc.size() - 1] = char(badCrc[badCrc.size() - 1] ^ 0x40);
    EXPECT_FALSE(sim.handleBrokerEnvelope(BrokerEnvelope(2, 2, frame), answer)) << "another panel";
    EXPECT_FALSE(sim.handleBrokerEnvelope(badCrc, answer));
    EXPECT_FALSE(sim.handleBrokerEnvelope(BrokerEnvelope(1, 2, MeterRequest(0x99999, 0)), answer));
    // A refused envelope leaves the output empty.
    EXPECT_TRUE(answer.isEmpty());
    // Envelopes addressed to broker id 2 are taken only after the id is changed.
    sim.setBrokerId(2);
    EXPECT_TRUE(sim.handleBrokerEnvelope(BrokerEnvelope(2, 2, frame), answer));
}

TEST_F(FrameHandler, DropFaultLosesEveryNthRequestBeforeItActs)
{
    // Requests 3 and 6 are dropped before they act, so the key write sent as request 3 does not
    // move the console.
    sim.setFaults(Faults{3, 0, 0});
    QList<bool> answered;
    for (int i = 0; i < 6; ++i) {
        // Request 3 is a key write: dropped, so the console must not move.
        const QByteArray frame = i == 2 ? PanelWriteRequest(0, 0x800, QByteArray(1, 0x10))
                                        : PanelReadRequest(0, FnRead, 0, 130);
        answered.append(!Ask(frame).isEmpty());
    }
    EXPECT_EQ(answered, (QList<bool>{true, true, false, true, true, false}));
    EXPECT_EQ(sim.memory().console().screen(), PanelConsole::Home);
    // Frames that get no answer anyway do not advance the count.
    EXPECT_TRUE(Ask(PanelReadRequest(9, FnRead, 0, 130)).isEmpty());
    EXPECT_FALSE(Ask(PanelReadRequest(0, FnRead, 0, 130)).isEmpty());
}

TEST_F(FrameHandler, FlipFaultDamagesEveryNthAnswerSoItsCheckFails)
{
    Faults faults;
    faults.flipEvery = 3;
    sim.setFaults(faults);
    const QByteArray read = PanelReadRequest(0, FnRead, 0, 130);
    const QByteArray meter = MeterRequest(sim.meters().first().serial(), 0);
    QList<bool> intact;
    for (int i = 0; i < 6; ++i) {
        QByteArray answer;
        ASSERT_TRUE(sim.handleFrame(i % 2 ? meter : read, answer)) << i;
        // Panel and meter answers are counted together, so answers 3 and 6 fail their check,
        // whichever kind they are.
        intact << (i % 2 ? IsMeterFrameAnswer(answer) : CrcGood(answer));
    }
    EXPECT_EQ(intact, (QList<bool>{true, true, false, true, true, false}));
    EXPECT_EQ(sim.answerCount(), 6u);
    EXPECT_EQ(sim.damagedCount(), 2u);

    // In a broker envelope the damaged byte lies in the panel's frame.
    QByteArray answer;
    sim.setFaults(Faults{0, 0, 0, 1, 0});
    ASSERT_TRUE(sim.handleBrokerEnvelope(BrokerEnvelope(1, 2, read), answer));
    // With its CRC included, an intact inner frame would give a Crc16Value of zero; the damage
    // lies in bytes 10..145.
    EXPECT_NE(Crc16Value(answer.mid(10, 136)), 0);
}

TEST_F(FrameHandler, SameScenarioAndSeedGiveTheSameAnswers)
{
    PanelSimulator a(LoadShipped("gen2.json", 42), 42);
    PanelSimulator b(LoadShipped("gen2.json", 42), 42);
    // Both clocks are frozen so time-dependent bytes cannot differ between the two panels.
    a.memory().clock().setFrozen(true);
    b.memory().clock().setFrozen(true);
    QByteArray x, y;
    for (quint32 address : {0x0u, 0x1000u, 0x1200u, 0x1400u, 0x1600u}) {
        ASSERT_TRUE(a.handleFrame(PanelReadRequest(0, FnRead, address, 512), x));
        ASSERT_TRUE(b.handleFrame(PanelReadRequest(0, FnRead, address, 512), y));
        EXPECT_EQ(x, y) << address;
    }
}

TEST_F(FrameHandler, ShortPagesAndSilenceAfterSoManyAnswers)
{
    Faults f;
    f.shortPages = true;
    sim.setFaults(f);
    QByteArray answer;
    // Archive pages lose their last byte; other reads are whole.
    ASSERT_TRUE(sim.handleFrame(PanelReadRequest(0, FnRead, 0x2000, 512), answer));
    // 512 + 6 - 1 = 517, one byte short. The meter list read keeps its full 128 + 6 = 134 bytes
    // and a good CRC.
    EXPECT_EQ(answer.size(), 517);
    ASSERT_TRUE(sim.handleFrame(PanelReadRequest(0, FnRead, 0x1000, 128), answer));
    EXPECT_EQ(answer.size(), 134);
    EXPECT_TRUE(CrcGood(answer));

    // Three answers more, then none, whatever is asked.
    f = Faults{};
    // The limit counts answers already given, so exactly three more requests are answered,
    // whatever they ask.
    f.silentAfter = int(sim.answerCount()) + 3;
    sim.setFaults(f);
    QList<bool> answered;
    for (int i = 0; i < 5; ++i)
        answered << sim.handleFrame(i % 2 ? PanelReadRequest(0, FnRead, 0x1000, 128) : PanelReadRequest(0, FnReadInfo, 0, 38),
                                    answer);
    EXPECT_EQ(answered, (QList<bool>{true, true, true, false, false}));
}
