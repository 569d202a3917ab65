#pragma once
// "Записать данные": the settings block goes back to the panel with the marked settings put
// in, and what the panel keeps is read back.
//
// Before anything is sent every marked setting is checked (a bad one names itself) and the
// held block must be the panel's current length. The panel's block is then read afresh: it
// must come from the same panel (serial number), and the new block is built in a copy of it,
// so that everything the user did not mark goes back exactly as the panel holds it now (the
// unused bytes 121..124, the other bits of byte 130, the LoRaWAN identifiers). The write
// counts only when confirmed by reading the block back; the panel's values and the marks
// change only then. The block is read back even when the write's own answer went missing (the
// panel may have taken the write); when it cannot be read then either, the failure says that
// the values may have been written and should be read to check. A write that moves the panel to another
// Modbus address takes the link along, so the panel stays reachable.

#include "link/Operation.h"
#include "panel/SettingsFields.h"

#include <QByteArray>
#include <QList>

#include <optional>

namespace zef {

class PanelSettings;
struct PanelState;

class SettingsWriteOperation : public Operation {
    Q_OBJECT
public:
    enum class Failure {
        None,
        NoBlock,       // no fresh block of the panel's length: "Нет данных для записи"
        BadField,      // a marked setting does not check; nothing was sent
        NoAnswer,      // the panel did not answer the fresh read or the write
        OtherPanel,    // another panel answers now; the held block was dropped
        NotConfirmed,  // the write was answered but the block could not be read back
        Differs,       // the block read back differs from what was written
    };

    SettingsWriteOperation(PanelLink &link, const PanelState &panel, PanelSettings &settings,
                           QObject *parent = nullptr);

    Failure failure() const { return m_failure; }
    // BadField: the setting that does not check.
    std::optional<Setting> badSetting() const { return m_badSetting; }
    // Differs: the settings the panel did not keep as written.
    const QList<Setting> &differing() const { return m_differing; }
    // The panel's new Modbus address when the write moved it; the link already uses it.
    std::optional<quint8> addressMoved() const { return m_addressMoved; }
    // The block that was sent (empty when nothing was).
    const QByteArray &sentBlock() const { return m_sent; }

protected:
    OperationResult run() override;

private:
    OperationResult fail(Failure failure, const QString &message);
    std::optional<QByteArray> readBlock(quint8 slave, int length);

    const PanelState &m_panel;
    PanelSettings &m_settings;
    Failure m_failure = Failure::None;
    std::optional<Setting> m_badSetting;
    QList<Setting> m_differing;
    std::optional<quint8> m_addressMoved;
    QByteArray m_sent;
};

inline const QString kNoDataToWriteText = QStringLiteral("Нет данных для записи");
inline const QString kWritingText = QStringLiteral("Происходит запись параметров в прибор...");
inline const QString kWrittenText = QStringLiteral("Запись параметров выполнена");
inline const QString kWriteErrorText = QStringLiteral("Ошибка записи параметров");

} // namespace zef
