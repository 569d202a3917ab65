// Reading and writing the panel's settings and its service commands, against the simulated
// panel.
#include "link/Bytes.h"
#include "link/Frames.h"
#include "link/PanelLink.h"
#include "panel/PanelCommandOperation.h"
#include "panel/PanelSettings.h"
#include "panel/PanelState.h"
#include "panel/SettingsReadOperation.h"
#include "panel/SettingsWriteOperation.h"
#include "sim/PanelSimulator.h"
#include "support/SimRig.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>

#include <memory>

using namespace zef;

namespace {

sim::Scenario Panel(quint16 firmware, quint32 serial = 21050017)
{
    // Every test starts from the default scenario with this firmware and the flags and status
    // below. LongBlock uses the same loraFlags 0x85.
    sim::Scenario sc = sim::DefaultScenario(11);
    sc.firmware = firmware;
    sc.modules = 0x07;
    sc.serial = serial;
    // The state checks show the status layout. The top two bits give the LoRaWAN state, where 1
    // means connected and 2 means connecting; 0x61 >> 6 is 1. Bits 4..5 give the Wi-Fi/BT state.
    // Bit 0 is the FLASH fault.
    sc.status = 0x61;  // FLASH fault, Wi-Fi/BT connecting, LoRaWAN connected
    sc.loraSignal = -87;
    sc.loraModule = "RAK3172 v1.0.4";
    sc.settings.wifiName = "ZEF1";
    sc.settings.loraFlags = 0x85;
    return sc;
}

// Byte 1 of a frame is its function code.
bool IsWrite(const QByteArray &frame) { return U8At(frame, 1) == FnWrite; }
// A write whose 32-bit start address at frame byte 2 is 0, which means a write of the settings
// block from its first byte rather than a command write.
bool IsBlockWrite(const QByteArray &frame) { return IsWrite(frame) && U32At(frame, 2) == 0; }

class SettingsOpsTest : public ::testing::Test {
protected:
    // The rig feeds the link's frames to the simulated panel. The members below are references
    // into it, so a test that sets pass or alter changes how every later exchange behaves.
    test::SimRig rig{Panel(0x0113), 11, {.packTimer = 300}};
    const std::unique_ptr<sim::PanelSimulator> &simulator = rig.simulator;
    PanelLink &link = rig.link;
    PanelState panel;
    PanelSettings settings;
    // Every frame the link sends, including each retry. Tests clear it to count only the frames of
    // one operation.
    QList<QByteArray> &frames = rig.sent;  // every frame, each try
    // When set, a frame for which pass returns false is lost and never reaches the panel. An empty
    // function lets everything through.
    std::function<bool(const QByteArray &)> &pass = rig.pass;
    // When set, it replaces the panel's answer (second argument) to a frame (first argument).
    // Returning an empty array loses the answer.
    std::function<QByteArray(const QByteArray &, const QByteArray &)> &alter = rig.alter;

    OperationResult read()
    {
        SettingsReadOperation op(link, panel, settings);
        // exec() runs the whole read before returning, and fills both panel and settings.
        return op.exec();
    }

    // Read straight from the simulator's memory, not over the link, so it shows what the panel
    // really holds and adds no frame.
    QByteArray panelBlock() const { return simulator->memory().settingsBlock(); }

    // The panel's own block with bytes 121..124 set, which the tool never shows.
    void fillUnusedBytes()
    {
        QByteArray answer;
        // Going to the simulator directly leaves frames and the tool's settings untouched. The
        // panel then holds bytes the tool never edits, and any later write must carry them
        // through.
        ASSERT_TRUE(simulator->handleFrame(PanelWriteRequest(0, 121, QByteArray::fromHex("DEADBEEF")), answer));
    }
};

} // namespace

TEST_F(SettingsOpsTest, ReadTakesInformationBlockAndLoraModule)
{
    const OperationResult result = read();
    ASSERT_TRUE(result.isDone()) << qPrintable(result.message);
    EXPECT_EQ(result.message, QStringLiteral("Информация с прибора считана"));
    EXPECT_TRUE(panel.FFirmwareV113);
    EXPECT_EQ(panel.caption(), QStringLiteral("ЗЕФ-1-WF/BT/LR"));
    // The tool's block must equal the panel's memory byte for byte, including bytes it never
    // shows.
    EXPECT_EQ(settings.block(), panelBlock());
    EXPECT_TRUE(settings.isWritable());
    EXPECT_TRUE(settings.flashFault());
    EXPECT_EQ(settings.wifiBtState(), NetworkState::Connecting);
    EXPECT_EQ(settings.loraState(), NetworkState::Connected);
    EXPECT_EQ(settings.loraSignal(), qint16(-87));
    // The module text "RAK3172 v1.0.4" is split at the space into model and version.
    EXPECT_EQ(settings.loraModel(), QStringLiteral("RAK3172"));
    EXPECT_EQ(settings.loraVersion(), QStringLiteral("v1.0.4"));
    EXPECT_EQ(settings.entry(Setting::WifiName), QStringLiteral("ZEF1"));
    // Three exchanges: frame 0 is not checked here, then the 204-byte block read, then an
    // information read starting at 38. Frame 2 is the one the 01.12 test shows is skipped when the
    // panel has no LoRa part.
    EXPECT_EQ(frames.size(), 3);
    EXPECT_EQ(frames.at(1), PanelReadRequest(0, FnRead, 0, 204));
    EXPECT_EQ(frames.at(2), PanelReadRequest(0, FnReadInfo, 38, 60));
}

TEST_F(SettingsOpsTest, Firmware0112TakesTheShortBlockWithoutLoraWan)
{
    // The same address with older firmware. The read must then ask for the 130-byte block and skip
    // the LoRa information.
    rig.replacePanel(Panel(0x0112), 11);
    ASSERT_TRUE(read().isDone());
    EXPECT_FALSE(panel.FFirmwareV113);
    EXPECT_EQ(settings.block().size(), 130);
    EXPECT_EQ(frames.size(), 2) << "no LoRa information read";
    EXPECT_EQ(frames.at(1), PanelReadRequest(0, FnRead, 0, 130));
    EXPECT_TRUE(settings.isAvailable(Setting::Gateway));
    for (Setting s : {Setting::LoraActivation, Setting::LoraTxRate, Setting::LoraPingPeriod, Setting::LineByteWait,
                      Setting::PacketWait})
        EXPECT_FALSE(settings.isAvailable(s)) << FieldOf(s).name;

    // The panel is found to have newer firmware meanwhile: its old block is not written.
    panel.FFirmwareV113 = true;
    settings.setEntry(Setting::TcpPort, QStringLiteral("10002"));
    frames.clear();
    SettingsWriteOperation write(link, panel, settings);
    // The operation refuses before sending anything, because the 130-byte block does not match
    // what a 01.13 panel expects.
    EXPECT_EQ(write.exec().message, QStringLiteral("Нет данных для записи"));
    EXPECT_EQ(write.failure(), SettingsWriteOperation::Failure::NoBlock);
    EXPECT_TRUE(frames.isEmpty());
}

TEST_F(SettingsOpsTest, ReadSucceedsOnlyWithInformationAndBlock)
{
    const struct {
        const char *what;
        std::function<bool(const QByteArray &)> pass;
        std::function<QByteArray(const QByteArray &, const QByteArray &)> alter;
        bool informationRead;
    } cases[] = {
        {"information unanswered", [](const QByteArray &f) { return U8At(f, 1) != FnReadInfo; }, {}, false},
        {"information one byte short", {},
         [](const QByteArray &f, const QByteArray &a) { return U8At(f, 1) == FnReadInfo ? a.left(a.size() - 1) : a; },
         false},
        {"block unanswered", [](const QByteArray &f) { return U8At(f, 1) != FnRead; }, {}, true},
        {"block cut short", {},
         [](const QByteArray &f, const QByteArray &a) { return U8At(f, 1) == FnRead ? a.left(136) : a; }, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Dropping the block each time ensures that a block left over from an earlier row cannot
        // make hasBlock true.
        settings.dropBlock();
        pass = c.pass;
        alter = c.alter;
        SettingsReadOperation op(link, panel, settings);
        const OperationResult result = op.exec();
        EXPECT_TRUE(result.isFailed());
        EXPECT_EQ(result.message, QStringLiteral("Ошибка чтения"));
        EXPECT_EQ(op.informationRead(), c.informationRead);
        EXPECT_FALSE(op.blockRead());
        // A failed read leaves no block and nothing writable, even when the information was read.
        EXPECT_FALSE(settings.hasBlock());
        EXPECT_FALSE(settings.isWritable());
    }
}

TEST_F(SettingsOpsTest, OnlyMarkedValuesChangeInTheWrittenBlock)
{
    // The unused bytes are set before the read, so the tool's block and the panel's block both
    // hold them.
    fillUnusedBytes();
    ASSERT_TRUE(read().isDone());
    const QByteArray before = panelBlock();
    settings.setEntry(Setting::LoraActivation, QStringLiteral("1"));  // OTAA → ABP
    settings.setEntry(Setting::WifiName, QStringLiteral("Сеть5"));
    // An entry equal to the panel's value raises no mark, so this field is not part of the written
    // changes.
    settings.setEntry(Setting::TcpPort, QStringLiteral("10001"));     // the panel's own value: no mark

    SettingsWriteOperation write(link, panel, settings);
    const OperationResult result = write.exec();
    ASSERT_TRUE(result.isDone()) << qPrintable(result.message);
    EXPECT_EQ(result.message, QStringLiteral("Запись параметров выполнена"));

    // The expected block is the panel's block with only the two marked fields changed. The unused
    // bytes 121..124 must survive.
    QByteArray expected = before;
    PutU8(expected, 130, 0x87);  // bit 1 set, the others as they were
    // The new name's bytes in the panel's 8-bit encoding, padded with zeros to the 32-byte field,
    // followed by the length byte 5.
    expected.replace(22, 32, QByteArray::fromHex("D1E5F2FC35") + QByteArray(27, 0));
    PutU8(expected, 54, 5);
    EXPECT_EQ(write.sentBlock(), expected);
    EXPECT_EQ(panelBlock(), expected);
    EXPECT_EQ(panelBlock().mid(121, 4), QByteArray::fromHex("DEADBEEF"));
    // Written and confirmed: the panel's values follow, no marks, nothing left to write.
    EXPECT_FALSE(settings.hasMarks());
    EXPECT_EQ(settings.panelValue(Setting::WifiName), QStringLiteral("Сеть5"));
    // After a confirmed write there are no marks left, so the settings are no longer writable.
    EXPECT_FALSE(settings.isWritable());
    // The fresh read before, the write, the read back.
    ASSERT_GE(frames.size(), 3);
    // The write reads the block afresh, writes the whole block, then reads it back to confirm. The
    // last three frames must come in exactly that order.
    EXPECT_EQ(frames.at(frames.size() - 3), PanelReadRequest(0, FnRead, 0, 204));
    EXPECT_TRUE(IsBlockWrite(frames.at(frames.size() - 2)));
    EXPECT_EQ(frames.last(), PanelReadRequest(0, FnRead, 0, 204));
}

TEST_F(SettingsOpsTest, SettingsChangedAtThePanelMeanwhileAreKept)
{
    ASSERT_TRUE(read().isDone());
    QByteArray answer;
    // Offset 125 (the read period) changes at the panel after the tool's read, outside the link.
    ASSERT_TRUE(simulator->handleFrame(PanelWriteRequest(0, 125, QByteArray(1, char(15))), answer));  // at the keypad
    settings.setEntry(Setting::Rs485Speed3, QStringLiteral("6"));
    SettingsWriteOperation write(link, panel, settings);
    ASSERT_TRUE(write.exec().isDone());
    EXPECT_EQ(U8At(panelBlock(), 125), 15);
    // Rs485Speed3 lives at offset 7. The marked change is laid over the freshly read block, so the
    // keypad's 15 at 125 is kept rather than overwritten with the stale 60.
    EXPECT_EQ(U8At(panelBlock(), 7), 6);
    // Unmarked entries follow the freshly read block.
    EXPECT_EQ(settings.entry(Setting::ReadPeriod), QStringLiteral("15"));
}

TEST_F(SettingsOpsTest, BadFieldsSendNothing)
{
    ASSERT_TRUE(read().isDone());
    const struct {
        Setting setting;
        QString entry;
    } cases[] = {
        {Setting::ModbusAddress, QStringLiteral("300")},
        {Setting::IpAddress, QStringLiteral("192.168.1")},
        {Setting::Gateway, QStringLiteral("192.168.1.1.1")},
        {Setting::TcpPort, QStringLiteral("70000")},
        {Setting::WifiName, QString(33, u'n')},
        {Setting::WifiKey, QStringLiteral("ключ€✓")},
        {Setting::PacketWait, QStringLiteral("1000")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(FieldOf(c.setting).name);
        // Each row starts from the panel's current block, and a valid change sits beside the bad
        // one. The bad field must stop the whole write, not just its own field.
        settings.takeBlock(panelBlock());
        settings.setEntry(Setting::ReadPeriod, QStringLiteral("30"));  // a good change beside the bad one
        settings.setEntry(c.setting, c.entry);
        frames.clear();
        SettingsWriteOperation write(link, panel, settings);
        const OperationResult result = write.exec();
        // The failing field is named both by badSetting() and in the message.
        EXPECT_EQ(write.failure(), SettingsWriteOperation::Failure::BadField);
        EXPECT_EQ(write.badSetting(), c.setting);
        EXPECT_TRUE(result.message.contains(FieldOf(c.setting).label)) << qPrintable(result.message);
        EXPECT_TRUE(frames.isEmpty());
        // The bad entry stays marked so the user can correct it.
        EXPECT_TRUE(settings.isMarked(c.setting));
    }
    // The good read-period change from every row never reached the panel.
    EXPECT_EQ(U8At(panelBlock(), 125), 60);
}

TEST_F(SettingsOpsTest, AFailedWriteKeepsTheMarks)
{
    ASSERT_TRUE(read().isDone());
    settings.setEntry(Setting::TcpPort, QStringLiteral("10002"));
    // A write without an answer is read back all the same: the panel may have taken it.
    bool wrote = false;
    const struct {
        const char *what;
        std::function<bool(const QByteArray &)> pass;
        QString message;
    } cases[] = {
        {"the write lost on its way", [](const QByteArray &f) { return !IsWrite(f); },
         QStringLiteral("Ошибка записи параметров: панель не ответила на запись и не сохранила «%1»")
             .arg(FieldOf(Setting::TcpPort).label)},
        {"the write and the read back unanswered",
         [&wrote](const QByteArray &f) {
             wrote = wrote || IsWrite(f);
             return !wrote;
         },
         QStringLiteral("Ошибка записи параметров: панель не подтвердила запись, параметры могли быть записаны. "
                        "Считайте данные, чтобы проверить")},
        {"no fresh read", [](const QByteArray &f) { return U8At(f, 1) != FnRead; },
         QStringLiteral("Ошибка записи параметров")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        pass = c.pass;
        // Reset for each row, since the second row's lambda captures this flag by reference.
        wrote = false;
        SettingsWriteOperation write(link, panel, settings);
        const OperationResult result = write.exec();
        EXPECT_EQ(result.message, c.message);
        // All three rows give NoAnswer. The marks, the panel value 10001 and writability stay, so
        // the same change can go out again.
        EXPECT_EQ(write.failure(), SettingsWriteOperation::Failure::NoAnswer);
        EXPECT_TRUE(settings.isMarked(Setting::TcpPort));
        EXPECT_EQ(settings.panelValue(Setting::TcpPort), QStringLiteral("10001"));
        EXPECT_TRUE(settings.isWritable());
    }
    // The same changes go out at the next press.
    pass = {};
    alter = {};
    SettingsWriteOperation again(link, panel, settings);
    ASSERT_TRUE(again.exec().isDone());
    EXPECT_EQ(U16At(panelBlock(), 20), 10002);
}

TEST_F(SettingsOpsTest, AnEditWhileTheWriteRunsWaitsForTheNextPress)
{
    ASSERT_TRUE(read().isDone());
    settings.setEntry(Setting::TcpPort, QStringLiteral("10002"));
    // The user types a bad port while the panel's block is read afresh.
    pass = [this](const QByteArray &f) {
        if (U8At(f, 1) == FnRead && settings.entry(Setting::TcpPort) == u"10002")
            settings.setEntry(Setting::TcpPort, QStringLiteral("70000"));
        return true;
    };
    SettingsWriteOperation write(link, panel, settings);
    ASSERT_TRUE(write.exec().isDone());
    // The operation writes the entries it took when it started, so 10002 reaches the panel. The
    // later bad entry is not sent and does not fail the write.
    EXPECT_EQ(U16At(panelBlock(), 20), 10002);
    EXPECT_TRUE(settings.isMarked(Setting::TcpPort)) << "the bad value is still to be dealt with";
}

TEST_F(SettingsOpsTest, ABlockIsNeverWrittenToAnotherPanel)
{
    ASSERT_TRUE(read().isDone());
    settings.setEntry(Setting::TcpPort, QStringLiteral("10002"));
    // Another panel at the same address now (a broker number or a cable changed).
    link.CloseLink();
    // A panel with a different serial now answers in place of the first.
    rig.replacePanel(Panel(0x0113, 21050099), 12);
    SettingsWriteOperation write(link, panel, settings);
    const OperationResult result = write.exec();
    // The serial in the fresh read does not match the tool's block. No write frame goes out, the
    // block is dropped, and the message names the new serial.
    EXPECT_EQ(write.failure(), SettingsWriteOperation::Failure::OtherPanel);
    EXPECT_TRUE(result.message.contains(QStringLiteral("21050099"))) << qPrintable(result.message);
    EXPECT_FALSE(std::any_of(frames.begin(), frames.end(), IsWrite));
    EXPECT_FALSE(settings.hasBlock());
    EXPECT_FALSE(settings.isWritable());
    EXPECT_EQ(U16At(panelBlock(), 20), 10001);
}

TEST_F(SettingsOpsTest, DroppedBlockWritesNothing)
{
    ASSERT_TRUE(read().isDone());
    settings.setEntry(Setting::TcpPort, QStringLiteral("10002"));
    settings.dropBlock();  // connected again, or the connection settings were applied
    frames.clear();
    SettingsWriteOperation write(link, panel, settings);
    // Without a block, the write reports there is nothing to write and sends no frame.
    EXPECT_EQ(write.exec().message, QStringLiteral("Нет данных для записи"));
    EXPECT_TRUE(frames.isEmpty());
}

TEST_F(SettingsOpsTest, ANewModbusAddressTakesTheLinkAlong)
{
    ASSERT_TRUE(read().isDone());
    settings.setEntry(Setting::ModbusAddress, QStringLiteral("5"));
    SettingsWriteOperation write(link, panel, settings);
    const OperationResult result = write.exec();
    ASSERT_TRUE(result.isDone()) << qPrintable(result.message);
    // addressMoved() reports the new Modbus address. The link's address is switched to it, so the
    // read back already goes to 5.
    EXPECT_EQ(write.addressMoved(), quint8(5));
    EXPECT_EQ(link.settings().addrModbus, 5);
    EXPECT_EQ(simulator->memory().slaveAddress(), 5);
    EXPECT_EQ(U8At(frames.last(), 0), 5) << "read back at the new address";
    // The panel stays reachable.
    EXPECT_TRUE(read().isDone());

    // The write's answer lost on its way: the panel moved all the same, and the link finds it.
    settings.setEntry(Setting::ModbusAddress, QStringLiteral("9"));
    // The panel takes the write but its answer is lost. The operation still ends done, and the
    // link ends up at address 9 with the panel.
    alter = [](const QByteArray &f, const QByteArray &a) { return IsWrite(f) ? QByteArray() : a; };
    SettingsWriteOperation lost(link, panel, settings);
    EXPECT_TRUE(lost.exec().isDone());
    EXPECT_EQ(link.settings().addrModbus, 9);
    EXPECT_EQ(simulator->memory().slaveAddress(), 9);
}

TEST_F(SettingsOpsTest, AValueThePanelDoesNotKeepIsReported)
{
    ASSERT_TRUE(read().isDone());
    settings.setEntry(Setting::TcpPort, QStringLiteral("10002"));
    settings.setEntry(Setting::ReadPeriod, QStringLiteral("30"));
    // The panel takes the block but keeps its old port.
    alter = [this](const QByteArray &f, const QByteArray &a) {
        if (IsBlockWrite(f)) {
            QByteArray answer;
            simulator->handleFrame(PanelWriteRequest(0, 20, QByteArray::fromHex("1127")), answer);
        }
        return a;
    };
    SettingsWriteOperation write(link, panel, settings);
    const OperationResult result = write.exec();
    // Differs names only the field the panel did not keep. The confirmed ReadPeriod loses its mark
    // and becomes the panel's value.
    EXPECT_EQ(write.failure(), SettingsWriteOperation::Failure::Differs);
    EXPECT_TRUE(result.message.contains(QStringLiteral("«Порт»"))) << qPrintable(result.message);
    EXPECT_TRUE(settings.isMarked(Setting::TcpPort));
    EXPECT_FALSE(settings.isMarked(Setting::ReadPeriod));
    EXPECT_EQ(settings.panelValue(Setting::ReadPeriod), QStringLiteral("30"));
    EXPECT_TRUE(settings.isWritable());
}

TEST_F(SettingsOpsTest, RebootClosesTheLinkEvenWhenKeptOpen)
{
    // keepOpen normally keeps the link open between operations. A reboot must close it anyway.
    link.mutableSettings().keepOpen = true;
    simulator->setRebootSilenceMs(300);
    ASSERT_TRUE(read().isDone());
    ASSERT_TRUE(link.isLinkOpen());
    frames.clear();
    PanelCommandOperation reboot(link, settings, PanelCommand::Reboot);
    ASSERT_TRUE(reboot.exec().isDone());
    EXPECT_FALSE(link.isLinkOpen());
    // Exactly one frame is sent for the reboot: no retries and no read back.
    EXPECT_EQ(frames, QList<QByteArray>{QByteArray::fromHex("0010010800000100018A74")});
    EXPECT_EQ(simulator->memory().rebootCount(), 1);

    // The next exchanges open the link again and reach the panel once its silence is over.
    QDeadlineTimer deadline(20000);
    bool back = false;
    while (!back && !deadline.hasExpired())
        back = read().isDone();
    EXPECT_TRUE(back);
    // The reads after the reboot do not reboot the panel a second time.
    EXPECT_EQ(simulator->memory().rebootCount(), 1);
}

TEST_F(SettingsOpsTest, AnUnansweredRebootIsSentOnceAndReported)
{
    // Even with packPovt set to 3, an unanswered reboot is sent only once, and packPovt is left at
    // 3 afterwards.
    link.mutableSettings().packPovt = 3;
    pass = [](const QByteArray &f) { return !IsWrite(f); };
    PanelCommandOperation reboot(link, settings, PanelCommand::Reboot);
    const OperationResult result = reboot.exec();
    EXPECT_EQ(result.message, QStringLiteral("Нет ответа от прибора"));
    EXPECT_EQ(frames.size(), 1);
    EXPECT_EQ(link.settings().packPovt, 3);
}

TEST_F(SettingsOpsTest, CommandsAndTheirTexts)
{
    const struct {
        PanelCommand command;
        const char *done;
    } cases[] = {
        {PanelCommand::ClearBluetooth, "Очистка списка выполнена"},
        {PanelCommand::RestartLora, "Перезагрузка модуля выполнена"},
    };
    for (const auto &c : cases) {
        frames.clear();
        PanelCommandOperation op(link, settings, c.command);
        EXPECT_EQ(op.exec().message, QString::fromUtf8(c.done));
        ASSERT_EQ(frames.size(), 1);
        // Each command is a one-byte write of 1 at the address given by the command's own value.
        EXPECT_EQ(frames.first(), PanelWriteRequest(0, quint32(c.command), QByteArray(1, 1)));
    }
    // The simulator's status shows the LoRa state as 2 after RestartLora, the same value the
    // refresh test gives for connecting.
    EXPECT_EQ(simulator->memory().status() >> 6, 2) << "the LoRa module joins again";

    pass = [](const QByteArray &f) { return !IsWrite(f); };
    PanelCommandOperation unanswered(link, settings, PanelCommand::ClearBluetooth);
    EXPECT_EQ(unanswered.exec().message, QStringLiteral("Нет ответа от прибора"));
}

TEST_F(SettingsOpsTest, ACommandIsConfirmedOnlyByItsOwnEcho)
{
    // No silence after reboots, so each loop pass reaches the panel at once.
    simulator->setRebootSilenceMs(0);
    // The write's answer as the panel sends it, changed: another address, another length,
    // another slave, a scrap of noise. None of them confirms the command.
    const std::function<QByteArray(QByteArray)> foreign[] = {
        [](QByteArray a) { PutU32(a, 2, U32At(a, 2) + 1); return a; },
        [](QByteArray a) { PutU16(a, 6, 2); return a; },
        [](QByteArray a) { a[0] = char(7); return a; },
        [](QByteArray) { return QByteArray::fromHex("0010"); },
    };
    // The reboot last: the panel restarts whatever its answer says.
    for (PanelCommand command : {PanelCommand::ClearBluetooth, PanelCommand::RestartLora,
                                 PanelCommand::RefreshNetwork, PanelCommand::Reboot}) {
        for (const auto &change : foreign) {
            alter = [&change](const QByteArray &f, const QByteArray &a) {
                // Lost answers and non-write frames pass unchanged.
                if (!IsWrite(f) || a.isEmpty())
                    return a;
                // The CRC (last two bytes) is stripped before changing the answer and recomputed
                // afterwards. The two-byte noise scrap is passed on raw, without a CRC.
                QByteArray other = change(a.left(a.size() - 2));
                return other.size() > 2 ? other + Crc16(other) : other;
            };
            PanelCommandOperation op(link, settings, command);
            const OperationResult result = op.exec();
            // Every changed echo, even with a valid CRC, is treated as no answer. That includes
            // the reboot, whose restart itself would not confirm it.
            EXPECT_TRUE(result.isFailed()) << quint32(command);
            EXPECT_EQ(result.message, QStringLiteral("Нет ответа от прибора")) << quint32(command);
        }
    }
}

TEST_F(SettingsOpsTest, AForeignEchoIsNotTheWritesAnswerTheReadBackConfirmsIt)
{
    const std::function<QByteArray(QByteArray)> foreign[] = {
        [](QByteArray a) { PutU32(a, 2, 20); return a; },   // the echo of a write elsewhere
        [](QByteArray a) { PutU16(a, 6, 2); return a; },    // of another length
        [](QByteArray a) { a[0] = char(7); return a; },     // from a third slave
    };
    for (const auto &change : foreign) {
        // Each pass starts from a fresh read and a new mark, and alter is reset at the end of the
        // pass.
        ASSERT_TRUE(read().isDone());
        settings.setEntry(Setting::ReadPeriod, QStringLiteral("30"));
        alter = [&change](const QByteArray &f, const QByteArray &a) {
            // Only the block write's answer is changed. The fresh read and the read back are
            // answered normally.
            if (!IsBlockWrite(f) || a.isEmpty())
                return a;
            const QByteArray other = change(a.left(a.size() - 2));
            return other + Crc16(other);
        };
        frames.clear();
        SettingsWriteOperation write(link, panel, settings);
        // The foreign echo never answers the write, which is sent again; the panel took it,
        // and only the block read back confirms that.
        EXPECT_TRUE(write.exec().isDone());
        int writes = 0;
        for (const QByteArray &f : std::as_const(frames))
            writes += IsBlockWrite(f) ? 1 : 0;
        // Every try gets the foreign echo, so the block write goes out packPovt times in all. The
        // read back then finds the change and the operation ends done.
        EXPECT_EQ(writes, link.settings().packPovt);
        alter = nullptr;
    }
}

TEST_F(SettingsOpsTest, RefreshShowsTheNetworkOnlyFromAWholeAnswer)
{
    ASSERT_TRUE(read().isDone());
    // A second answer that is not function 4, or one byte short: nothing changes.
    const std::function<QByteArray(const QByteArray &, const QByteArray &)> damaged[] = {
        [](const QByteArray &f, const QByteArray &a) {
            if (U8At(f, 1) != FnReadInfo)
                return a;
            QByteArray other = a.left(a.size() - 2);
            // The function byte is changed to FnRead with a valid CRC, so the frame is well formed
            // but is not a FnReadInfo answer.
            other[1] = char(FnRead);
            return other + Crc16(other);
        },
        [](const QByteArray &f, const QByteArray &a) { return U8At(f, 1) == FnReadInfo ? a.left(a.size() - 1) : a; },
    };
    QByteArray answer;
    // The command write at 0x813 goes straight to the simulator, so its state changes without the
    // tool seeing it.
    ASSERT_TRUE(simulator->handleFrame(PanelWriteRequest(0, 0x813, QByteArray(1, 1)), answer));  // joining
    for (const auto &alterAnswer : damaged) {
        alter = alterAnswer;
        PanelCommandOperation refresh(link, settings, PanelCommand::RefreshNetwork);
        EXPECT_TRUE(refresh.exec().isFailed());
        // After a damaged answer, the state, status byte and signal from the earlier read all stay
        // as they were.
        EXPECT_EQ(settings.loraState(), NetworkState::Connected);
        EXPECT_EQ(settings.statusByte(), quint8(0x61));
        EXPECT_EQ(settings.loraSignal(), qint16(-87));
    }

    // A whole answer: its status byte and signal level are shown.
    alter = [](const QByteArray &f, const QByteArray &a) {
        if (U8At(f, 1) != FnReadInfo)
            return a;
        QByteArray network = a.left(a.size() - 2);
        // Status byte 0x91 goes at answer byte 4 and a 16-bit signal at byte 8, with the CRC
        // recomputed.
        network[4] = char(0x91);  // Wi-Fi/BT connected, LoRaWAN connecting
        PutU16(network, 8, quint16(qint16(-101)));
        return network + Crc16(network);
    };
    PanelCommandOperation refresh(link, settings, PanelCommand::RefreshNetwork);
    ASSERT_TRUE(refresh.exec().isDone());
    // The refresh reads 6 information bytes from offset 36. The status byte and the signal level
    // are taken from this answer.
    EXPECT_EQ(frames.last(), PanelReadRequest(0, FnReadInfo, 36, 6));
    EXPECT_EQ(settings.statusByte(), quint8(0x91));
    EXPECT_EQ(settings.loraState(), NetworkState::Connecting);
    EXPECT_EQ(settings.loraSignal(), qint16(-101));
}
