#pragma once
// The panel's one-shot service commands: a one-byte write of 1 to the command's address
// (function 16).
//
// - Reboot (0x801): whatever answer comes, the link is closed (even when the user keeps it
//   open): the panel drops its connections while it restarts, and the next exchange opens
//   the link again.
// - Clearing the list of paired Bluetooth devices (0x802).
// - Restart of the LoRa module (0x813).
// - Refresh of the network state (0x814), then the network information is read (function 4,
//   address 36, 6 bytes: the status byte and the LoRa signal level).
//
// The two restarts are sent once: a panel that restarted before its answer came must not
// restart a second time. A command without its answer is reported as failed.

#include "link/Operation.h"

namespace zef {

class PanelSettings;

enum class PanelCommand : quint32 {
    Reboot = 0x801,
    ClearBluetooth = 0x802,
    RestartLora = 0x813,
    RefreshNetwork = 0x814,
};

class PanelCommandOperation : public Operation {
    Q_OBJECT
public:
    PanelCommandOperation(PanelLink &link, PanelSettings &settings, PanelCommand command, QObject *parent = nullptr);

    PanelCommand command() const { return m_command; }

protected:
    OperationResult run() override;

private:
    PanelSettings &m_settings;
    PanelCommand m_command;
};

inline const QString kNoAnswerText = QStringLiteral("Нет ответа от прибора");
inline const QString kBluetoothClearedText = QStringLiteral("Очистка списка выполнена");
inline const QString kModuleRestartedText = QStringLiteral("Перезагрузка модуля выполнена");
// The panel took the reboot: the link is closed, and the next exchange opens it afresh once the
// panel is back.
inline const QString kPanelRestartsText =
    QStringLiteral("Панель перезагружается: следующий обмен подключится к ней заново");

} // namespace zef
