#pragma once
// "First bootloader": the panel's boot loader takes over at the panel's next restart. An
// answered command adds "Обновление ПО будет выполнено после перезагрузки " and the model
// name to the log; a command without a proper answer leaves the log as it is and fails with
// "Ошибка записи" for the status bar.

#include "link/Operation.h"

namespace zef {

class FirmwareLog;
struct PanelState;

inline constexpr char16_t kFirstBootloaderText[] = u"Обновление ПО будет выполнено после перезагрузки ";
inline constexpr char16_t kCommandNotWrittenText[] = u"Ошибка записи";

class FirstBootloaderCommand : public Operation {
    Q_OBJECT
public:
    FirstBootloaderCommand(PanelLink &link, const PanelState &panel, FirmwareLog &log, QObject *parent = nullptr);

protected:
    OperationResult run() override;

private:
    const PanelState &m_panel;
    FirmwareLog &m_log;
};

} // namespace zef
