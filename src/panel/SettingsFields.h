#pragma once
// The panel's settings block (function 3 to read it, 16 to write it, address 0): 130 bytes on
// firmware below 01.13, 204 bytes from 01.13 on. Each setting the tool edits has its place,
// its form and its checks here; the page, zefctl and the write operation all go through them.
//
// A setting's value travels as an entry: the text of its edit field, the index of its list
// ("0", "1", ...) or the state of its check box ("0" / "1"). An entry is compared with the
// panel's value by what it would put into the block, so "007" in the Modbus address equals 7.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace zef {

constexpr int kShortSettingsLength = 130;
constexpr int kLongSettingsLength = 204;

// The block length of a panel: 204 bytes from firmware 01.13 on.
inline int SettingsLength(bool firmwareV113) { return firmwareV113 ? kLongSettingsLength : kShortSettingsLength; }

// The settings the tool edits, numbered by the tags of their controls (2..24).
enum class Setting : int {
    ModbusAddress = 2,
    Rs485Speed1,
    Rs485Speed2,
    Rs485Speed3,
    Password,
    ReadArchives,
    WifiMode,
    AutoIp,
    IpAddress,
    SubnetMask,
    TcpPort,
    WifiName,
    WifiSecurity,
    WifiKey,
    ReadPeriod,
    Gateway,
    LoraActivation,
    LoraAdr,
    LoraTxRate,
    LoraRx2Rate,
    LoraPingPeriod,
    LineByteWait,
    PacketWait,
};
constexpr int kFirstSettingTag = 2;
constexpr int kLastSettingTag = 24;
constexpr int kSettingCount = kLastSettingTag - kFirstSettingTag + 1;

inline int SettingIndex(Setting s) { return int(s) - kFirstSettingTag; }
inline Setting SettingAt(int index) { return Setting(index + kFirstSettingTag); }

enum class SettingForm {
    Byte,     // one byte, 0..255, typed as a decimal number
    Port,     // two bytes, 0..65535
    List,     // one byte: the index into the item list
    Check,    // bit 0 of one byte, written as 0 or 1
    Address,  // four bytes, typed as four dotted numbers
    Text,     // zero-padded bytes in Windows-1251, its length in a byte of its own
    LoraBit,  // one bit of byte 130, the index into the two items
};

struct SettingField {
    Setting setting;
    const char *name;     // zefctl's name: stable, lower case
    QString label;        // the caption on the page, as the user knows the setting
    const char *control;  // object name of the page's control
    SettingForm form;
    int offset;
    int size = 1;             // Text: the field's bytes (32, 64)
    QStringList items = {};   // List, LoraBit
    int lengthOffset = -1;    // Text: where its length is written
    int bit = 0;              // LoraBit: the bit of byte 130
    int maxValue = 255;       // Byte: the largest value the control offers
    bool extended = false;    // only in the 204-byte block
    bool secret = false;      // shown in the clear only when asked for
};

// Every setting in tag order.
const QList<SettingField> &SettingFields();
const SettingField &FieldOf(Setting setting);
std::optional<Setting> SettingByName(QStringView name);

// Whether a block of `blockLength` bytes holds the setting.
bool SettingInBlock(Setting setting, int blockLength);

// The entry that shows the setting's value in `block`. Texts end at their first zero byte.
QString DecodeSetting(Setting setting, QByteArrayView block);

// Why the entry cannot go to the panel, naming the field; empty when it can.
QString CheckSetting(Setting setting, const QString &entry);

// The entry and the panel's value give the same bytes (an entry that does not check differs).
bool SameAsPanel(Setting setting, const QString &entry, QByteArrayView block);

// Puts a checked entry into `block` (its length byte too for texts). False, with the block
// untouched, when the entry does not check.
bool EncodeSetting(Setting setting, const QString &entry, QByteArray &block);

// The entry shown for a setting as a user names its value: a list item's text or its index,
// 0 or 1 for a check box, the text itself otherwise. Nothing for a list value it does not know.
std::optional<QString> EntryFromUserValue(Setting setting, const QString &value);
// The value as zefctl prints it: a list's item text, 0 / 1 for check boxes, the entry otherwise.
QString UserValueOf(Setting setting, const QString &entry);

// The LoRaWAN identifiers and keys (offsets 131..198 of the long block): read only, shown as
// upper-case hex, never written by the tool except as read.
enum class LoraIdentifier { DevEui, DevAddr, AppEui, AppKey, AppSKey, NwkSKey };
struct LoraIdentifierField {
    LoraIdentifier id;
    const char *name;     // zefctl's name
    QString label;        // the page's caption
    const char *control;  // object name of the page's field
    const char *copyLabel;  // label in the copied text
    int offset;
    int size;
    bool secret;
};
const QList<LoraIdentifierField> &LoraIdentifierFields();
const LoraIdentifierField &FieldOf(LoraIdentifier id);
// The hex text of an identifier; empty when the block does not hold it.
QString LoraIdentifierText(LoraIdentifier id, QByteArrayView block);

// Byte ranges of the block that hold secrets: the Wi-Fi key and the three LoRaWAN keys.
struct ByteRange {
    int offset;
    int size;
};
const QList<ByteRange> &SecretRanges();

// A secret as printed when it is not to be shown: one "*" per character.
inline QString Hidden(const QString &text) { return QString(text.size(), u'*'); }

// The serial number at offset 0.
quint32 BlockSerial(QByteArrayView block);

} // namespace zef
