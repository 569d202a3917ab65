/*
 * Describes each panel setting and LoRaWAN identifier by its place in the settings block, and
 * converts between block bytes and the text entries the page handles. An entry is judged by
 * converting it to the bytes it stands for (EntryBytes). That one conversion decides validity
 * (CheckSetting), equality with the panel (SameAsPanel) and what a write puts into the block
 * (EncodeSetting). List entries are item indices as decimal text; EntryFromUserValue and
 * UserValueOf translate between indices and item names. The field tables are built once on first
 * use.
 */
#include "panel/SettingsFields.h"

#include "link/Bytes.h"
#include "link/Frames.h"
#include "link/LinkSettings.h"
#include "base/Cp1251.h"

#include <array>

namespace zef {

namespace {

// The activation and ADR settings share this flags byte as bits 1 and 2; the identifiers begin
// right after it, at 131.
constexpr int kLoraFlagsOffset = 130;

const QStringList kDataRates = {QStringLiteral("DR0 SF12"), QStringLiteral("DR1 SF11"), QStringLiteral("DR2 SF10"),
                                QStringLiteral("DR3 SF9"),  QStringLiteral("DR4 SF8"),  QStringLiteral("DR5 SF7")};

// FieldOf takes the entry at SettingIndex(setting), so each setting's position in this list must
// be the index SettingIndex gives it. The extended fields are appended last.
QList<SettingField> BuildFields()
{
    using F = SettingForm;
    const QStringList speeds = SpeedList();
    QList<SettingField> s;
    s.append({Setting::ModbusAddress, "modbus_address", QStringLiteral("Адрес в Modbus"), "Edit2", F::Byte, 4});
    s.append({Setting::Rs485Speed1, "rs485_speed_1", QStringLiteral("Скорость RS485 (1)"), "ComboBox1", F::List, 5, 1,
              speeds});
    s.append({Setting::Rs485Speed2, "rs485_speed_2", QStringLiteral("Скорость RS485 (2)"), "ComboBox2", F::List, 6, 1,
              speeds});
    s.append({Setting::Rs485Speed3, "rs485_speed_3", QStringLiteral("Скорость RS485 (3)"), "ComboBox3", F::List, 7, 1,
              speeds});
    s.append({Setting::Password, "password", QStringLiteral("Включение пароля"), "CheckBox1", F::Check, 8});
    s.append({Setting::ReadArchives, "read_archives", QStringLiteral("Чтение архивов с приборов"), "CheckBox2", F::Check,
              9});
    s.append({Setting::WifiMode, "wifi_mode", QStringLiteral("Тип подключения Wi-Fi"), "RadioGroup2", F::List, 10, 1,
              {QStringLiteral("Создание точки доступа"), QStringLiteral("Подключение к сети")}});
    s.append({Setting::AutoIp, "auto_ip", QStringLiteral("Автоматический IP адрес"), "CheckBox3", F::Check, 11});
    s.append({Setting::IpAddress, "ip_address", QStringLiteral("IP адрес"), "Edit3", F::Address, 12, 4});
    s.append({Setting::SubnetMask, "subnet_mask", QStringLiteral("Маска подсети"), "Edit5", F::Address, 16, 4});
    s.append({Setting::TcpPort, "tcp_port", QStringLiteral("Порт"), "Edit7", F::Port, 20, 2});
    // A text field keeps its bytes in a fixed span and its length in a separate byte. The name
    // spans 22..53 with its length at 54; the key spans 56..119 with its length at 120.
    s.append({Setting::WifiName, "wifi_name", QStringLiteral("Название сети"), "Edit8", F::Text, 22, 32, {}, 54});
    s.append({Setting::WifiSecurity, "wifi_security", QStringLiteral("Режим защиты"), "ComboBox4", F::List, 55, 1,
              {QStringLiteral("None"), QStringLiteral("WEP"), QStringLiteral("WPA2")}});
    SettingField key{Setting::WifiKey, "wifi_key", QStringLiteral("Ключ"), "Edit9", F::Text, 56, 64, {}, 120};
    key.secret = true;
    s.append(key);
    s.append({Setting::ReadPeriod, "read_period", QStringLiteral("Период чтения, мин"), "Edit12", F::Byte, 125});
    s.append({Setting::Gateway, "gateway", QStringLiteral("Шлюз"), "Edit21", F::Address, 126, 4});

    QList<SettingField> extended;
    extended.append({Setting::LoraActivation, "lora_activation", QStringLiteral("Способ активации в сети"),
                     "ComboBox10", F::LoraBit, kLoraFlagsOffset, 1, {QStringLiteral("OTAA"), QStringLiteral("ABP")},
                     -1, 1});
    extended.append({Setting::LoraAdr, "lora_adr", QStringLiteral("Автоматическое управление скоростью"), "ComboBox11",
                     F::LoraBit, kLoraFlagsOffset, 1, {QStringLiteral("Выкл"), QStringLiteral("Вкл")}, -1, 2});
    extended.append({Setting::LoraTxRate, "lora_tx_rate", QStringLiteral("Скорость передачи TX"), "ComboBox12", F::List,
                     199, 1, kDataRates});
    extended.append({Setting::LoraRx2Rate, "lora_rx2_rate", QStringLiteral("Скорость приема RX2 (второе окно)"),
                     "ComboBox13", F::List, 200, 1, kDataRates});
    extended.append({Setting::LoraPingPeriod, "lora_ping_period", QStringLiteral("Период пинга сервера, мин * 10"),
                     "SpinEdit1", F::Byte, 201});
    extended.append({Setting::LineByteWait, "rs485_byte_wait", QStringLiteral("Время ожидание посл. байта, мс"),
                     "Edit24", F::Byte, 202});
    extended.append({Setting::PacketWait, "rs485_packet_wait", QStringLiteral("Время ожидания пакета, мс * 100"),
                     "Edit30", F::Byte, 203});
    // They are flagged extended so that SettingInBlock demands the long block before they are
    // decoded or encoded.
    for (SettingField &e : extended) {
        e.extended = true;
        s.append(e);
    }
    return s;
}

// The three keys are flagged secret; SecretRanges hides them together with the Wi-Fi key.
QList<LoraIdentifierField> BuildIdentifiers()
{
    using L = LoraIdentifier;
    return {
        {L::DevEui, "dev_eui", QStringLiteral("Device EUI"), "Edit25", "DevEUI", 131, 8, false},
        {L::DevAddr, "dev_addr", QStringLiteral("Device address"), "Edit28", "DevAddr", 139, 4, false},
        {L::AppEui, "app_eui", QStringLiteral("Application EUI"), "Edit26", "AppEUI", 143, 8, false},
        {L::AppKey, "app_key", QStringLiteral("Application key"), "Edit27", "AppKey", 151, 16, true},
        {L::AppSKey, "app_skey", QStringLiteral("Application session key"), "Edit29", "AppSKey", 167, 16, true},
        {L::NwkSKey, "nwk_skey", QStringLiteral("Network session key"), "Edit23", "NwkSKey", 183, 16, true},
    };
}

// A decimal number without sign, blanks around it allowed.
std::optional<qint64> ParseNumber(const QString &text)
{
    const QString t = text.trimmed();
    // At most nine digits, so toLongLong cannot overflow and the largest value is 999999999. A
    // sign, a decimal point or a blank inside the digits is refused.
    if (t.isEmpty() || t.size() > 9)
        return std::nullopt;
    for (QChar c : t)
        if (c < u'0' || c > u'9')
            return std::nullopt;
    return t.toLongLong();
}

// Exactly four dotted numbers 0..255.
std::optional<std::array<quint8, 4>> ParseAddress(const QString &text)
{
    const QStringList parts = text.trimmed().split(u'.');
    if (parts.size() != 4)
        return std::nullopt;
    std::array<quint8, 4> bytes{};
    for (int i = 0; i < 4; ++i) {
        const auto v = ParseNumber(parts.at(i));
        // This comparison refuses blanks inside a part, such as "10. 0.0.1", which ParseNumber
        // alone would accept; blanks around the whole text were trimmed above.
        if (!v || *v > 255 || parts.at(i).trimmed() != parts.at(i))
            return std::nullopt;
        bytes[size_t(i)] = quint8(*v);
    }
    return bytes;
}

QString FieldMessage(const SettingField &field, const QString &why)
{
    return QStringLiteral("Поле «%1»: %2").arg(field.label, why);
}

// The bytes a checked entry stands for: the field's own bytes (texts without padding).
std::optional<QByteArray> EntryBytes(const SettingField &field, const QString &entry)
{
    switch (field.form) {
    case SettingForm::Byte:
    case SettingForm::List:
    case SettingForm::LoraBit: {
        const auto v = ParseNumber(entry);
        // List and LoraBit entries are item indices: with three items, the largest accepted entry
        // is 2.
        const qint64 max = field.form == SettingForm::Byte ? field.maxValue : field.items.size() - 1;
        if (!v || *v > max)
            return std::nullopt;
        return QByteArray(1, char(*v));
    }
    case SettingForm::Check:
        // Only the exact texts "0" and "1" count; no trimming is done.
        if (entry != u"0" && entry != u"1")
            return std::nullopt;
        return QByteArray(1, char(entry == u"1" ? 1 : 0));
    case SettingForm::Port: {
        const auto v = ParseNumber(entry);
        if (!v || *v > 65535)
            return std::nullopt;
        QByteArray out;
        AppendU16(out, quint16(*v));
        return out;
    }
    case SettingForm::Address: {
        const auto a = ParseAddress(entry);
        if (!a)
            return std::nullopt;
        return QByteArray(reinterpret_cast<const char *>(a->data()), 4);
    }
    case SettingForm::Text: {
        const QByteArray bytes = StringToCp1251(entry);
        // The round trip through Windows-1251 refuses characters that have no code in it. A NUL is
        // refused because decoding stops at the first zero byte. The size limit counts bytes, so a
        // 32-byte name takes at most 32 characters.
        if (Cp1251ToString(bytes) != entry || bytes.size() > field.size || bytes.contains('\0'))
            return std::nullopt;
        return bytes;
    }
    }
    return std::nullopt;
}

} // namespace

const QList<SettingField> &SettingFields()
{
    // The list is built on the first call and kept; every later call returns the same list.
    static const QList<SettingField> fields = BuildFields();
    return fields;
}

const SettingField &FieldOf(Setting setting)
{
    return SettingFields().at(SettingIndex(setting));
}

std::optional<Setting> SettingByName(QStringView name)
{
    for (const SettingField &s : SettingFields())
        if (name == QLatin1String(s.name))
            return s.setting;
    return std::nullopt;
}

bool SettingInBlock(Setting setting, int blockLength)
{
    const SettingField &field = FieldOf(setting);
    return field.extended ? blockLength >= kLongSettingsLength : blockLength >= kShortSettingsLength;
}

QString DecodeSetting(Setting setting, QByteArrayView block)
{
    const SettingField &field = FieldOf(setting);
    // A setting that the block's length does not reach decodes as an empty string.
    if (!SettingInBlock(setting, int(block.size())))
        return {};
    switch (field.form) {
    case SettingForm::Byte:
    case SettingForm::List:
        return QString::number(U8At(block, field.offset));
    case SettingForm::Check:
        // Only bit 0 counts, so a stored 3 shows as "1".
        return QString::number(U8At(block, field.offset) & 1);
    case SettingForm::LoraBit:
        // Example: flags 0x04 give ADR (bit 2) "1" and activation (bit 1) "0".
        return QString::number((U8At(block, field.offset) >> field.bit) & 1);
    case SettingForm::Port:
        return QString::number(U16At(block, field.offset));
    case SettingForm::Address:
        return QStringLiteral("%1.%2.%3.%4")
            .arg(U8At(block, field.offset))
            .arg(U8At(block, field.offset + 1))
            .arg(U8At(block, field.offset + 2))
            .arg(U8At(block, field.offset + 3));
    case SettingForm::Text: {
        // The text ends at the first zero byte, or fills the whole span when it has none; the
        // separate length byte is not read here.
        QByteArray bytes = block.sliced(field.offset, field.size).toByteArray();
        const qsizetype zero = bytes.indexOf('\0');
        if (zero >= 0)
            bytes.truncate(zero);
        return Cp1251ToString(bytes);
    }
    }
    return {};
}

QString CheckSetting(Setting setting, const QString &entry)
{
    const SettingField &field = FieldOf(setting);
    if (EntryBytes(field, entry))
        return {};
    switch (field.form) {
    case SettingForm::Byte:
        return FieldMessage(field, QStringLiteral("нужно целое число от 0 до %1").arg(field.maxValue));
    case SettingForm::Port:
        return FieldMessage(field, QStringLiteral("нужно целое число от 0 до 65535"));
    case SettingForm::Address:
        return FieldMessage(field, QStringLiteral("нужны четыре числа от 0 до 255 через точку"));
    case SettingForm::Text: {
        const QByteArray bytes = StringToCp1251(entry);
        // The round-trip test from EntryBytes picks the message: unstorable characters if it
        // fails, otherwise the text is too long.
        if (Cp1251ToString(bytes) != entry || bytes.contains('\0'))
            return FieldMessage(field, QStringLiteral("в тексте есть символы, которых прибор не хранит"));
        return FieldMessage(field, QStringLiteral("не больше %1 символов").arg(field.size));
    }
    case SettingForm::List:
    case SettingForm::LoraBit:
    case SettingForm::Check:
        return FieldMessage(field, QStringLiteral("значение не выбрано из списка"));
    }
    return FieldMessage(field, QStringLiteral("недопустимое значение"));
}

bool SameAsPanel(Setting setting, const QString &entry, QByteArrayView block)
{
    const SettingField &field = FieldOf(setting);
    const auto bytes = EntryBytes(field, entry);
    // An invalid entry never equals the panel's value, so setEntry marks it.
    if (!bytes)
        return false;
    if (field.form == SettingForm::Text)
        return entry == DecodeSetting(setting, block);
    // Non-text forms compare converted bytes, so " 7" equals a stored 7. A stored list value past
    // the items, such as 9 with three items, decodes to text that fails conversion, so no entry
    // ever equals it.
    return EntryBytes(field, DecodeSetting(setting, block)) == bytes;
}

bool EncodeSetting(Setting setting, const QString &entry, QByteArray &block)
{
    const SettingField &field = FieldOf(setting);
    const auto bytes = EntryBytes(field, entry);
    // Nothing is written when the entry is invalid or the block is too short for the setting; the
    // caller learns this from false.
    if (!bytes || !SettingInBlock(setting, int(block.size())))
        return false;
    switch (field.form) {
    case SettingForm::LoraBit: {
        // This is a read-modify-write of the shared flags byte: with flags 0x06 and ADR set to
        // "0", the mask is 0x04 and the byte becomes 0x02, so the activation bit is kept.
        quint8 flags = U8At(block, field.offset);
        const quint8 mask = quint8(1u << field.bit);
        flags = bytes->at(0) ? quint8(flags | mask) : quint8(flags & ~mask);
        PutU8(block, field.offset, flags);
        return true;
    }
    case SettingForm::Text:
        // The unused bytes of the span are zeroed before the length byte is set: "abc" as the
        // network name writes 22..24, zeros at 25..53 and 3 at 54.
        for (int i = 0; i < field.size; ++i)
            PutU8(block, field.offset + i, i < bytes->size() ? quint8(bytes->at(i)) : 0);
        PutU8(block, field.lengthOffset, quint8(bytes->size()));
        return true;
    default:
        // Other forms copy their converted bytes from the field's offset on: one byte for Byte,
        // List and Check, four for an address and two for a port.
        for (int i = 0; i < bytes->size(); ++i)
            PutU8(block, field.offset + i, quint8(bytes->at(i)));
        return true;
    }
}

std::optional<QString> EntryFromUserValue(Setting setting, const QString &value)
{
    const SettingField &field = FieldOf(setting);
    if (field.form != SettingForm::List && field.form != SettingForm::LoraBit)
        return value;
    // An item name is tried before a number. For the activation list, "abp" gives "1" and so does
    // the index "1"; "5" gives nullopt.
    for (int i = 0; i < field.items.size(); ++i)
        if (field.items.at(i).compare(value.trimmed(), Qt::CaseInsensitive) == 0)
            return QString::number(i);
    const auto index = ParseNumber(value);
    if (index && *index < field.items.size())
        return QString::number(*index);
    return std::nullopt;
}

QString UserValueOf(Setting setting, const QString &entry)
{
    const SettingField &field = FieldOf(setting);
    if (field.form != SettingForm::List && field.form != SettingForm::LoraBit)
        return entry;
    const auto index = ParseNumber(entry);
    // An index past the items, or text that is not a number, comes back unchanged.
    return index && *index < field.items.size() ? field.items.at(int(*index)) : entry;
}

const QList<LoraIdentifierField> &LoraIdentifierFields()
{
    static const QList<LoraIdentifierField> fields = BuildIdentifiers();
    return fields;
}

const LoraIdentifierField &FieldOf(LoraIdentifier id)
{
    return LoraIdentifierFields().at(int(id));
}

QString LoraIdentifierText(LoraIdentifier id, QByteArrayView block)
{
    const LoraIdentifierField &field = FieldOf(id);
    // Identifiers exist only in the long block, so a short block gives empty text even where the
    // bytes are present.
    if (!HasBytes(block, field.offset, field.size) || block.size() < kLongSettingsLength)
        return {};
    return BytesToHex(block.sliced(field.offset, field.size), field.size);
}

const QList<ByteRange> &SecretRanges()
{
    // Built once from the Wi-Fi key's span and each identifier flagged secret (AppKey, AppSKey and
    // NwkSKey), as offsets in the settings block.
    static const QList<ByteRange> ranges = [] {
        QList<ByteRange> r;
        const SettingField &key = FieldOf(Setting::WifiKey);
        r.append({key.offset, key.size});
        for (const LoraIdentifierField &id : LoraIdentifierFields())
            if (id.secret)
                r.append({id.offset, id.size});
        return r;
    }();
    return ranges;
}

quint32 BlockSerial(QByteArrayView block)
{
    // The serial is the block's first four bytes.
    return U32At(block, 0);
}

} // namespace zef
