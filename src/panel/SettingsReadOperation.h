#pragma once
// "Считать данные": the information area (function 4, address 0, 38 bytes), the settings
// block (function 3, address 0, 130 or 204 bytes by the firmware just read) and, from
// firmware 01.13 on, the LoRa module's information (function 4, address 38, 60 bytes).
//
// Only complete, checked answers are used. The read succeeds when both the information and
// the settings block were accepted; a failed information read leaves everything as it was,
// a failed settings read leaves no block to write. The LoRa information is shown when it
// comes and does not decide the outcome.

#include "link/Operation.h"

namespace zef {

class PanelSettings;
struct PanelState;

class SettingsReadOperation : public Operation {
    Q_OBJECT
public:
    SettingsReadOperation(PanelLink &link, PanelState &panel, PanelSettings &settings, QObject *parent = nullptr);

    // Which parts were accepted in the last run.
    bool informationRead() const { return m_informationRead; }
    bool blockRead() const { return m_blockRead; }
    bool loraRead() const { return m_loraRead; }

protected:
    OperationResult run() override;

private:
    PanelState &m_panel;
    PanelSettings &m_settings;
    bool m_informationRead = false;
    bool m_blockRead = false;
    bool m_loraRead = false;
};

// Status texts of the read.
inline const QString kReadingInformationText = QStringLiteral("Чтение информации с прибора...");
inline const QString kInformationReadText = QStringLiteral("Информация с прибора считана");
inline const QString kReadErrorText = QStringLiteral("Ошибка чтения");

} // namespace zef
