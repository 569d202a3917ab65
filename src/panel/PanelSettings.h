#pragma once
// The connected panel's settings as the tool holds them: the settings block exactly as last
// read (or as read back after a write), the entry of every setting (what its control holds)
// with its change mark, and what the information area told about the panel's state and its
// LoRa module. The page shows this object and edits entries; the read, write and command
// operations fill it.
//
// A block belongs to the panel it was read from: dropBlock() forgets it (on every connect and
// when the connection settings are applied), and only a held block of the panel's current
// length can be written.

#include "panel/SettingsFields.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <array>
#include <optional>

namespace zef {

// The network states of the status byte (bits 4..5 Wi-Fi/Bluetooth, bits 6..7 LoRaWAN).
enum class NetworkState { NotConnected = 0, Connected = 1, Connecting = 2, Unknown = 3 };
// "не подключен", "подключен", "подключение..."; the value 3 has no name and is shown as a number.
QString NetworkStateText(NetworkState state);

class PanelSettings : public QObject {
    Q_OBJECT
public:
    explicit PanelSettings(QObject *parent = nullptr);

    // The settings block as last read, or as read back after the last write; empty when
    // none is held.
    const QByteArray &block() const { return m_block; }
    bool hasBlock() const { return !m_block.isEmpty(); }
    // "Записать данные" may be pressed: a block was read and not yet written.
    bool isWritable() const { return m_writable; }
    // The setting exists in the held block (the LoRaWAN part only in the 204-byte block).
    bool isAvailable(Setting setting) const;

    // What the setting's control holds, and the panel's value of it.
    QString entry(Setting setting) const { return m_entries[size_t(SettingIndex(setting))]; }
    QString panelValue(Setting setting) const;
    bool isMarked(Setting setting) const { return m_marks[size_t(SettingIndex(setting))]; }
    bool hasMarks() const;
    // The user changed a control: its entry is taken and its mark set when it differs from
    // the panel's value (an entry that is no valid value differs), cleared when it is equal.
    void setEntry(Setting setting, const QString &entry);

    // The read-only hex identifiers of the LoRaWAN part; empty without a long block.
    QString loraIdentifier(LoraIdentifier id) const { return LoraIdentifierText(id, m_block); }
    // The text "Скопировать в буфер обмена" puts on the clipboard: the six identifiers with
    // their labels, CR LF between lines and none after the last, all in lower case. With
    // hideSecrets the three keys are "*" characters instead.
    QString loraIdentifiersText(bool hideSecrets = false) const;

    // Information area: address 36, the status byte (FLASH fault, network states).
    std::optional<quint8> statusByte() const { return m_status; }
    bool flashFault() const { return m_status && (*m_status & 0x01); }
    NetworkState wifiBtState() const { return NetworkState(m_status ? (*m_status >> 4) & 3 : 0); }
    NetworkState loraState() const { return NetworkState(m_status ? (*m_status >> 6) & 3 : 0); }
    // LoRa module: signal level (dBm), model and firmware version text.
    std::optional<qint16> loraSignal() const { return m_signal; }
    QString loraModel() const { return m_loraModel; }
    QString loraVersion() const { return m_loraVersion; }

    // Forgets the block, the entries, the marks and what the information area said;
    // "Записать данные" is disabled. Called on every connect and when the connection
    // settings are applied, so that a block is never written to another panel.
    void dropBlock();

    // What the operations found (the data bytes of accepted answers).
    // The information area 0..37.
    void takeInformation(const QByteArray &data);
    // A freshly read block: entries become the panel's values, no marks, writable.
    void takeBlock(const QByteArray &block);
    // A settings read failed: the controls keep what they show, but nothing can be written
    // until a block is read again.
    void disableWrite() { setWritable(false); }
    // The LoRa information 38..97 (signal at 40, module text at 78..97).
    void takeLoraInformation(const QByteArray &data);
    // The network information 36..41 after a refresh (status byte, signal at 40).
    void takeNetworkInformation(const QByteArray &data);
    // The block as read back after a write the panel answered: it becomes the panel's
    // values; the entries of unmarked settings follow it, marks stay where the entry still
    // differs. With `written` the block is no longer writable until it is read again.
    void takeWrittenBlock(const QByteArray &block, bool written);

Q_SIGNALS:
    // The block was read, written, read back or dropped: every control shows its entry again.
    void blockChanged();
    void markChanged(zef::Setting setting, bool marked);
    void writableChanged(bool writable);
    // The status byte or the LoRa module's information changed.
    void informationChanged();

private:
    void setMark(Setting setting, bool marked);
    void setWritable(bool writable);

    QByteArray m_block;
    std::array<QString, kSettingCount> m_entries;
    std::array<bool, kSettingCount> m_marks{};
    bool m_writable = false;
    std::optional<quint8> m_status;
    std::optional<qint16> m_signal;
    QString m_loraModel;
    QString m_loraVersion;
};

} // namespace zef
