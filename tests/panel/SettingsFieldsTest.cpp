// The settings block's fields, the change marks and the hiding of keys, without a link.
#include "link/Bytes.h"
#include "link/ExchangeLog.h"
#include "link/Frames.h"
#include "panel/PanelSettings.h"
#include "panel/SecretFilter.h"
#include "panel/SettingsFields.h"
#include "base/Cp1251.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

using namespace zef;

namespace {

// Consecutive byte values: nothing that could be taken for a real key.
QByteArray Ramp(int size, quint8 start)
{
    // The buffer starts zeroed at full size, so each index below only overwrites a byte that
    // already exists.
    QByteArray out(size, '\0');
    for (int i = 0; i < size; ++i)
        out[i] = char(quint8(start + i));
    return out;
}

// A 204-byte block as a panel keeps it, with something in every field and in the bytes the
// tool does not show.
QByteArray LongBlock()
{
    // Fields are put at fixed offsets in a zeroed block of the long length. Any byte not set here
    // stays zero, so a field that decodes as 0 proves nothing about its place.
    QByteArray b(kLongSettingsLength, '\0');
    // The 32-bit serial at offset 0 is the same number the simulated panel reports by default.
    PutU32(b, 0, 21050017);
    PutU8(b, 4, 7);                 // Modbus address
    PutU8(b, 5, 2);                 // 9600
    PutU8(b, 8, 1);                 // password on
    PutU8(b, 10, 1);                // joins a network
    b.replace(12, 4, QByteArray::fromHex("C0A80032"));
    b.replace(16, 4, QByteArray::fromHex("FFFFFF00"));
    PutU16(b, 20, 10001);
    // The network name starts at 22. Its length byte sits at 54, so the name field spans 32 bytes.
    b.replace(22, 4, "ZEF1");
    PutU8(b, 54, 4);
    PutU8(b, 55, 2);
    // The key starts at 56 and its length byte sits at 120, so the key field spans 64 bytes. These
    // offsets, 56..119, are the key bytes the log filter hides.
    b.replace(56, 12, "SIM-KEY-TEST");
    PutU8(b, 120, 12);
    b.replace(121, 4, QByteArray::fromHex("DEADBEEF"));  // not used by the tool
    PutU8(b, 125, 60);
    b.replace(126, 4, QByteArray::fromHex("C0A80001"));
    // The encode cases show where each flag lives. Setting activation to ABP turns 0x85 into 0x87,
    // so activation is bit 1, clear for OTAA. Turning ADR off gives 0x81, so ADR is bit 2. Bits 0
    // and 7 are the unknown ones that an edit must carry through.
    PutU8(b, 130, 0x85);  // ADR on, OTAA, and two bits the tool does not know
    // The LoRa identifiers fill offsets 131..198 with a ramp. DevEui is the first 8 bytes, and the
    // hex text of each identifier can be predicted from the ramp.
    b.replace(131, 68, Ramp(68, 0x10));
    // Offsets 199 and up exist only in the long block, which is why the short block has no LoRa
    // transmit rate.
    PutU8(b, 199, 5);
    PutU8(b, 201, 6);
    PutU8(b, 202, 20);
    PutU8(b, 203, 10);
    return b;
}

} // namespace

TEST(SettingsFields, EveryFieldDecodesFromItsPlace)
{
    // The table pairs each setting with the entry text DecodeSetting should produce from
    // LongBlock. FieldOf(...).name labels any failing row.
    const QByteArray b = LongBlock();
    const struct {
        Setting setting;
        const char *entry;
    } cases[] = {
        {Setting::ModbusAddress, "7"},       {Setting::Rs485Speed1, "2"},          {Setting::Password, "1"},
        {Setting::ReadArchives, "0"},        {Setting::WifiMode, "1"},             {Setting::IpAddress, "192.168.0.50"},
        {Setting::SubnetMask, "255.255.255.0"}, {Setting::TcpPort, "10001"},       {Setting::WifiName, "ZEF1"},
        {Setting::WifiSecurity, "2"},        {Setting::WifiKey, "SIM-KEY-TEST"},   {Setting::ReadPeriod, "60"},
        {Setting::Gateway, "192.168.0.1"},   {Setting::LoraActivation, "0"},       {Setting::LoraAdr, "1"},
        {Setting::LoraTxRate, "5"},          {Setting::LoraPingPeriod, "6"},       {Setting::LineByteWait, "20"},
        {Setting::PacketWait, "10"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DecodeSetting(c.setting, b), QString::fromUtf8(c.entry)) << FieldOf(c.setting).name;
    // DevEui is bytes 131..138, which Ramp(68, 0x10) set to 0x10..0x17. They are printed as
    // uppercase hex with no separators.
    EXPECT_EQ(LoraIdentifierText(LoraIdentifier::DevEui, b), QStringLiteral("1011121314151617"));
    // A 16-byte key becomes 32 hex characters. Only the length is checked, since the ramp bytes at
    // the key's offset are not given here.
    EXPECT_EQ(LoraIdentifierText(LoraIdentifier::NwkSKey, b).size(), 32);
    // The short block of firmware before 01.13 has no LoRaWAN part.
    EXPECT_FALSE(SettingInBlock(Setting::LoraTxRate, kShortSettingsLength));
    // The Gateway field at 126..129 still fits inside the 130-byte short block, while the rate at
    // 199 does not.
    EXPECT_TRUE(SettingInBlock(Setting::Gateway, kShortSettingsLength));
    // Identifiers from a block too short to hold them come back as empty text, not as partial hex.
    EXPECT_TRUE(LoraIdentifierText(LoraIdentifier::DevEui, b.left(kShortSettingsLength)).isEmpty());
}

TEST(SettingsFields, CheckedEntriesGoIntoTheBlockAndNothingElseMoves)
{
    // Each row records where the field starts (`at`) and the exact bytes expected there after
    // encoding. For name and key rows, those bytes include the trailing length byte.
    const QByteArray original = LongBlock();
    const struct {
        Setting setting;
        QString entry;
        QByteArray expected;  // the block's bytes from `at` on after the entry went in
        int at;
    } cases[] = {
        {Setting::ModbusAddress, QStringLiteral("007"), QByteArray(1, 7), 4},
        {Setting::ModbusAddress, QStringLiteral(" 255 "), QByteArray(1, char(255)), 4},
        {Setting::TcpPort, QStringLiteral("65535"), QByteArray::fromHex("FFFF"), 20},
        {Setting::IpAddress, QStringLiteral("10.0.0.254"), QByteArray::fromHex("0A0000FE"), 12},
        {Setting::Password, QStringLiteral("0"), QByteArray(1, 0), 8},
        // Five characters: those bytes, 27 zeros, and the length at 54.
        {Setting::WifiName, QStringLiteral("Котел"), StringToCp1251(u"Котел") + QByteArray(27, 0) + QByteArray(1, 5), 22},
        {Setting::WifiKey, QStringLiteral("k"), QByteArray("k") + QByteArray(63, 0) + QByteArray(1, 1), 56},
        // OTAA → ABP: bit 1 of byte 130, the other bits stay (0x85 | 0x02).
        {Setting::LoraActivation, QStringLiteral("1"), QByteArray(1, char(0x87)), 130},
        {Setting::LoraAdr, QStringLiteral("0"), QByteArray(1, char(0x81)), 130},
    };
    for (const auto &c : cases) {
        QByteArray b = original;
        // The block is a fresh copy for each row, so one row's write cannot leak into the next.
        ASSERT_TRUE(EncodeSetting(c.setting, c.entry, b)) << FieldOf(c.setting).name;
        EXPECT_EQ(b.mid(c.at, c.expected.size()), c.expected) << FieldOf(c.setting).name;
        // Everything outside the field (and its length byte) is as it was.
        QByteArray rest = b;
        // The expected span is pasted back from the original. If the whole block then equals the
        // original, nothing outside the field moved. For the name row, the span is 22 + 32 name
        // bytes + 1 length byte, ending at 54.
        rest.replace(c.at, c.expected.size(), original.mid(c.at, c.expected.size()));
        EXPECT_EQ(rest, original) << FieldOf(c.setting).name;
    }
}

TEST(SettingsFields, BadEntriesNameTheirFieldAndLeaveTheBlockAlone)
{
    const struct {
        Setting setting;
        QString entry;
    } cases[] = {
        {Setting::ModbusAddress, QStringLiteral("300")},  // never 44
        {Setting::ModbusAddress, QStringLiteral("-1")},
        {Setting::ModbusAddress, QStringLiteral("7a")},
        {Setting::ModbusAddress, QString()},
        {Setting::ReadPeriod, QStringLiteral("256")},
        {Setting::TcpPort, QStringLiteral("65536")},
        {Setting::IpAddress, QStringLiteral("192.168.0")},
        {Setting::IpAddress, QStringLiteral("192.168.0.1.5")},
        {Setting::IpAddress, QStringLiteral("192.168.0.256")},
        {Setting::SubnetMask, QStringLiteral("255.255..0")},
        {Setting::Gateway, QStringLiteral("a.b.c.d")},
        {Setting::WifiName, QString(33, u'x')},
        {Setting::WifiName, QStringLiteral("сеть-中")},  // not in the panel's 8-bit encoding
        {Setting::WifiKey, QString(65, u'k')},
        {Setting::Rs485Speed2, QStringLiteral("7")},
        {Setting::LoraActivation, QStringLiteral("2")},
        {Setting::Password, QStringLiteral("2")},
    };
    for (const auto &c : cases) {
        // CheckSetting returns an empty string for a good entry. Otherwise it returns a reason
        // that must contain the field's label in «» quotes, so the user sees which field failed.
        const QString why = CheckSetting(c.setting, c.entry);
        EXPECT_TRUE(why.contains(QStringLiteral("«%1»").arg(FieldOf(c.setting).label))) << qPrintable(why);
        QByteArray b = LongBlock();
        // EncodeSetting must refuse the same entries itself rather than rely on CheckSetting being
        // called first, and the block must come out byte-for-byte unchanged.
        EXPECT_FALSE(EncodeSetting(c.setting, c.entry, b)) << qPrintable(c.entry);
        EXPECT_EQ(b, LongBlock());
    }
    // The name limit is 32 bytes in the panel's 8-bit encoding, not 32 UTF-16 units. Cyrillic
    // letters take one byte each there, so 32 of them fit, while 33 ASCII letters do not.
    EXPECT_TRUE(CheckSetting(Setting::WifiName, QString(32, u'ж')).isEmpty()) << "32 Cyrillic letters fit";
}

TEST(SettingsFields, UserValuesOfLists)
{
    // List settings keep the list index as their entry. A user value like a baud rate maps to its
    // index, and an index given directly passes through unchanged.
    EXPECT_EQ(EntryFromUserValue(Setting::Rs485Speed1, QStringLiteral("115200")), QStringLiteral("6"));
    EXPECT_EQ(EntryFromUserValue(Setting::Rs485Speed1, QStringLiteral("2")), QStringLiteral("2"));
    // A lowercase name is matched, and a value not on the list gives an empty optional rather than
    // an index.
    EXPECT_EQ(EntryFromUserValue(Setting::LoraActivation, QStringLiteral("abp")), QStringLiteral("1"));
    EXPECT_EQ(EntryFromUserValue(Setting::LoraTxRate, QStringLiteral("DR3 SF9")), QStringLiteral("3"));
    EXPECT_FALSE(EntryFromUserValue(Setting::WifiSecurity, QStringLiteral("WPA3")));
    EXPECT_EQ(UserValueOf(Setting::WifiSecurity, QStringLiteral("2")), QStringLiteral("WPA2"));
    // SettingByName looks up settings by their key name. A key that is not a setting, such as the
    // serial, gives an empty result.
    EXPECT_EQ(SettingByName(u"lora_rx2_rate"), Setting::LoraRx2Rate);
    EXPECT_FALSE(SettingByName(u"serial"));
}

TEST(PanelSettingsMarks, TypingThePanelsValueBackClearsTheMark)
{
    PanelSettings settings;
    // The marks compare each entry with the value decoded from this block.
    settings.takeBlock(LongBlock());
    // The spy counts every markChanged. Each row toggles its mark on and off, so exactly two
    // signals per row are expected.
    QSignalSpy marks(&settings, &PanelSettings::markChanged);
    const struct {
        Setting setting;
        QString changed;
        QString back;
    } cases[] = {
        {Setting::ModbusAddress, QStringLiteral("8"), QStringLiteral("007")},
        {Setting::IpAddress, QStringLiteral("192.168.0.51"), QStringLiteral("192.168.000.50")},
        {Setting::WifiName, QStringLiteral("ZEF1 "), QStringLiteral("ZEF1")},  // trailing zeros do not count
        {Setting::Rs485Speed1, QStringLiteral("6"), QStringLiteral("2")},
        {Setting::LoraAdr, QStringLiteral("0"), QStringLiteral("1")},
        {Setting::TcpPort, QStringLiteral("порт"), QStringLiteral("10001")},  // not a number differs
    };
    for (const auto &c : cases) {
        settings.setEntry(c.setting, c.changed);
        EXPECT_TRUE(settings.isMarked(c.setting)) << FieldOf(c.setting).name;
        settings.setEntry(c.setting, c.back);
        EXPECT_FALSE(settings.isMarked(c.setting)) << FieldOf(c.setting).name;
    }
    EXPECT_EQ(marks.size(), 2 * int(std::size(cases)));
    EXPECT_FALSE(settings.hasMarks());
}

TEST(PanelSettingsMarks, DroppingTheBlockForgetsEverythingOfThatPanel)
{
    PanelSettings settings;
    settings.takeBlock(LongBlock());
    // 36 zero bytes followed by a byte at offset 36. The test later expects statusByte() to be set
    // from this and cleared by dropBlock.
    settings.takeInformation(QByteArray(36, 0) + QByteArray(1, char(0x51)));
    settings.setEntry(Setting::TcpPort, QStringLiteral("1"));
    // A block, the information and one marked change together leave the settings writable. The
    // drop below must undo all three.
    ASSERT_TRUE(settings.isWritable());
    QSignalSpy writable(&settings, &PanelSettings::writableChanged);

    settings.dropBlock();
    EXPECT_FALSE(settings.hasBlock());
    EXPECT_FALSE(settings.isWritable());
    EXPECT_FALSE(settings.isMarked(Setting::TcpPort));
    EXPECT_TRUE(settings.entry(Setting::TcpPort).isEmpty());
    EXPECT_FALSE(settings.statusByte());
    // writableChanged fires once on the drop, and no signal fires for the later edit.
    EXPECT_EQ(writable.size(), 1);
    // An edit without a block marks nothing.
    settings.setEntry(Setting::TcpPort, QStringLiteral("2"));
    // Without a block there is no panel value to differ from, so an edit cannot raise a mark.
    EXPECT_FALSE(settings.isMarked(Setting::TcpPort));
}

TEST(PanelSettingsMarks, LoraIdentifiersAsCopied)
{
    PanelSettings settings;
    QByteArray b = LongBlock();
    // A DevEui with letter digits shows that the copied text lowers the hex.
    b.replace(131, 8, QByteArray::fromHex("A0B1C2D3E4F50617"));
    settings.takeBlock(b);
    const QString text = settings.loraIdentifiersText();
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    // Six labelled lines joined by CRLF with no trailing newline, which gives exactly five CR
    // characters.
    ASSERT_EQ(lines.size(), 6);
    EXPECT_EQ(lines.at(0), QStringLiteral("deveui: a0b1c2d3e4f50617"));
    EXPECT_EQ(lines.at(1), QStringLiteral("appeui: ") + LoraIdentifierText(LoraIdentifier::AppEui, b).toLower());
    EXPECT_EQ(lines.at(2), QStringLiteral("appkey: ") + LoraIdentifierText(LoraIdentifier::AppKey, b).toLower());
    EXPECT_EQ(lines.at(3), QStringLiteral("devaddr: ") + LoraIdentifierText(LoraIdentifier::DevAddr, b).toLower());
    EXPECT_EQ(lines.at(4), QStringLiteral("appskey: ") + LoraIdentifierText(LoraIdentifier::AppSKey, b).toLower());
    EXPECT_EQ(lines.at(5), QStringLiteral("nwkskey: ") + LoraIdentifierText(LoraIdentifier::NwkSKey, b).toLower());
    EXPECT_FALSE(text.endsWith(u'\n'));
    EXPECT_EQ(text.count(u'\r'), 5);

    // With hiding on, DevEui stays readable while AppKey becomes 32 stars, one per hex character.
    const QStringList hidden = settings.loraIdentifiersText(true).split(QStringLiteral("\r\n"));
    EXPECT_EQ(hidden.at(0), lines.at(0));
    EXPECT_EQ(hidden.at(2), QStringLiteral("appkey: ") + QString(32, u'*'));

    // A panel without the LoRaWAN part: the labels with empty values.
    settings.takeBlock(b.left(kShortSettingsLength));
    EXPECT_EQ(settings.loraIdentifiersText(),
              QStringLiteral("deveui: \r\nappeui: \r\nappkey: \r\ndevaddr: \r\nappskey: \r\nnwkskey: "));
}

TEST(SecretFilter, KeysOfTheBlockArePrintedAsStars)
{
    const QByteArray block = LongBlock();
    const QTime t(10, 15);
    SecretFilter filter;

    // A write of the whole block: the data of 56..119 and 151..198 are hidden, nothing else.
    const QByteArray write = PanelWriteRequest(0, 0, block);
    // SafeLogLine prints a frame with the byte ranges reported by filter.request(write) masked. A
    // whole-block write exposes 64 key bytes at 56..119 and 48 at 151..198, each printed as "**".
    const QString sent = SafeLogLine(t, write, LogDirection::Sent, filter.request(write));
    EXPECT_EQ(sent.count(QStringLiteral("**")), 64 + 48);
    EXPECT_FALSE(sent.contains(QStringLiteral("53 49 4D 2D 4B 45 59")));  // "SIM-KEY"
    EXPECT_TRUE(sent.contains(QStringLiteral("5A 45 46 31")));           // the network name stays

    // The answer to a read of the block, and of a piece that cuts into the keys.
    const QByteArray read = PanelReadRequest(0, FnRead, 0, kLongSettingsLength);
    // A read request carries no data, so nothing is hidden in it. The same filter then sees the
    // answer that follows.
    EXPECT_TRUE(filter.request(read).isEmpty());
    // A hand-built read answer: a header, the whole block, then its CRC appended. The test expects
    // the same 112 hidden bytes as in the write.
    QByteArray answer = QByteArray::fromHex("0003CC00") + block;
    answer += Crc16(answer);
    const QString received = SafeLogLine(t, answer, LogDirection::Received, filter.answer(answer));
    EXPECT_EQ(received.count(QStringLiteral("**")), 64 + 48);
    // Stars take the same width as the hex they replace, so masking never changes the line length.
    EXPECT_EQ(FormatLogLine(t, answer, LogDirection::Received).size(), received.size());

    // Data covering block bytes 100..159 overlaps both key ranges. The first overlap, 100..119, is
    // 20 bytes. The second starts at block byte 151, which is 51 bytes into the data.
    EXPECT_EQ(SecretsInData(100, 60).size(), 2);
    EXPECT_EQ(SecretsInData(100, 60).at(0).size, 20);  // 100..119
    EXPECT_EQ(SecretsInData(100, 60).at(1).offset, 51);  // 151..159
    // A range starting at 0x1000 lies past the block, so no span overlaps it.
    EXPECT_TRUE(SecretsInData(0x1000, 512).isEmpty());
    // The information area holds no secrets.
    filter.request(PanelReadRequest(0, FnReadInfo, 0, 128));
    // After a request for the information area, its answer is reported as holding nothing to hide.
    EXPECT_TRUE(filter.answer(QByteArray(134, 0)).isEmpty());
}
