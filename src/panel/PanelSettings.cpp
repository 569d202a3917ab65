/*
 * Holds the settings page's model: the last block read, an entry and a change mark for each
 * setting, and the status and LoRa details. The take methods refresh this state from operation
 * data. setEntry compares an edited entry with the block. Marks and writability change only
 * through setMark and setWritable, which emit only on a real change, so their signals report
 * transitions rather than calls.
 */
#include "panel/PanelSettings.h"

#include "link/Bytes.h"
#include "base/Cp1251.h"

namespace zef {

namespace {

// The status byte is at address 36, counted here from the start of the information area at address
// 0.
constexpr int kInfoStatus = 36;
// Offsets inside the LoRa information (address 38 on).
constexpr int kLoraSignalInLora = 2;  // address 40
constexpr int kLoraTextInLora = 40;   // address 78
constexpr int kLoraTextSize = 20;
// Offsets inside the network information (address 36 on).
constexpr int kLoraSignalInNetwork = 4;  // address 40

} // namespace

QString NetworkStateText(NetworkState state)
{
    switch (state) {
    case NetworkState::NotConnected:
        return QStringLiteral("не подключен");
    case NetworkState::Connected:
        return QStringLiteral("подключен");
    case NetworkState::Connecting:
        return QStringLiteral("подключение...");
    case NetworkState::Unknown:
        break;
    }
    return QString::number(int(state));
}

PanelSettings::PanelSettings(QObject *parent)
    : QObject(parent)
{
}

bool PanelSettings::isAvailable(Setting setting) const
{
    return hasBlock() && SettingInBlock(setting, int(m_block.size()));
}

QString PanelSettings::panelValue(Setting setting) const
{
    return isAvailable(setting) ? DecodeSetting(setting, m_block) : QString();
}

bool PanelSettings::hasMarks() const
{
    for (bool m : m_marks)
        if (m)
            return true;
    return false;
}

void PanelSettings::setEntry(Setting setting, const QString &entry)
{
    m_entries[size_t(SettingIndex(setting))] = entry;
    // The entry is stored even when the block lacks the setting, but its mark is touched only when
    // the setting is available, so such a setting never becomes marked.
    if (isAvailable(setting))
        setMark(setting, !SameAsPanel(setting, entry, m_block));
}

QString PanelSettings::loraIdentifiersText(bool hideSecrets) const
{
    using L = LoraIdentifier;
    QStringList lines;
    for (L id : {L::DevEui, L::AppEui, L::AppKey, L::DevAddr, L::AppSKey, L::NwkSKey}) {
        const LoraIdentifierField &field = FieldOf(id);
        const QString value = loraIdentifier(id);
        lines << QLatin1String(field.copyLabel) + QStringLiteral(": ") + (hideSecrets && field.secret ? Hidden(value) : value);
    }
    return lines.join(QStringLiteral("\r\n")).toLower();
}

void PanelSettings::dropBlock()
{
    // This is evaluated before anything is cleared, so the two signals fire only when there was
    // something to forget; a second call in a row emits nothing.
    const bool had = hasBlock() || m_status || m_signal || hasMarks();
    m_block.clear();
    for (QString &e : m_entries)
        e.clear();
    for (int i = 0; i < kSettingCount; ++i)
        setMark(SettingAt(i), false);
    setWritable(false);
    m_status.reset();
    m_signal.reset();
    m_loraModel.clear();
    m_loraVersion.clear();
    if (had) {
        Q_EMIT blockChanged();
        Q_EMIT informationChanged();
    }
}

void PanelSettings::takeInformation(const QByteArray &data)
{
    m_status = U8At(data, kInfoStatus);
    Q_EMIT informationChanged();
}

void PanelSettings::takeBlock(const QByteArray &block)
{
    m_block = block;
    for (int i = 0; i < kSettingCount; ++i) {
        const Setting s = SettingAt(i);
        // A setting the block lacks gets an empty entry, because panelValue returns an empty
        // string for it.
        m_entries[size_t(i)] = panelValue(s);
        setMark(s, false);
    }
    setWritable(true);
    Q_EMIT blockChanged();
}

void PanelSettings::takeLoraInformation(const QByteArray &data)
{
    m_signal = qint16(U16At(data, kLoraSignalInLora));
    // NUL padding becomes spaces so that trimming removes it. The first word is the model and the
    // rest is the version: "AB 1.2" gives model "AB" and version "1.2". Text without a space is
    // all model.
    QByteArray text = data.mid(kLoraTextInLora, kLoraTextSize);
    text.replace('\0', ' ');
    const QString trimmed = Cp1251ToString(text).trimmed();
    const qsizetype space = trimmed.indexOf(u' ');
    m_loraModel = space < 0 ? trimmed : trimmed.left(space);
    m_loraVersion = space < 0 ? QString() : trimmed.mid(space).trimmed();
    Q_EMIT informationChanged();
}

void PanelSettings::takeNetworkInformation(const QByteArray &data)
{
    // The network information starts at address 36, so the status byte is its first byte and the
    // signal at address 40 is at offset 4.
    m_status = U8At(data, 0);
    m_signal = qint16(U16At(data, kLoraSignalInNetwork));
    Q_EMIT informationChanged();
}

void PanelSettings::takeWrittenBlock(const QByteArray &block, bool written)
{
    m_block = block;
    for (int i = 0; i < kSettingCount; ++i) {
        const Setting s = SettingAt(i);
        // A marked entry is kept and checked against the read-back block. If the panel took the
        // value, the mark clears; if it still holds another value, the mark stays.
        if (!isMarked(s))
            m_entries[size_t(i)] = panelValue(s);
        else
            setMark(s, isAvailable(s) && !SameAsPanel(s, entry(s), m_block));
    }
    // Without written, the block is refreshed but can still be written again.
    if (written)
        setWritable(false);
    Q_EMIT blockChanged();
}

void PanelSettings::setMark(Setting setting, bool marked)
{
    bool &m = m_marks[size_t(SettingIndex(setting))];
    if (m == marked)
        return;
    m = marked;
    Q_EMIT markChanged(setting, marked);
}

void PanelSettings::setWritable(bool writable)
{
    if (m_writable == writable)
        return;
    m_writable = writable;
    Q_EMIT writableChanged(writable);
}

} // namespace zef
