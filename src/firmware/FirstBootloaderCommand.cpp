/*
 * Sends the first-bootloader request; on an answer it logs the restart notice with the model name
 * and returns that line as the result.
 */
#include "firmware/FirstBootloaderCommand.h"

#include "firmware/BootLoader.h"
#include "firmware/FirmwareLog.h"
#include "link/PanelLink.h"
#include "panel/NameTables.h"
#include "panel/PanelState.h"

namespace zef {

FirstBootloaderCommand::FirstBootloaderCommand(PanelLink &link, const PanelState &panel, FirmwareLog &log,
                                               QObject *parent)
    : Operation(&link, parent)
    , m_panel(panel)
    , m_log(log)
{
}

OperationResult FirstBootloaderCommand::run()
{
    BootLoader loader(*link());
    if (!loader.requestFirstBootloader()) {
        // A request that failed during a stop is reported as cancelled, not as a write error, and
        // the log stays untouched.
        if (stopRequested())
            return OperationResult::cancelled();
        Q_EMIT statusText(QString::fromUtf16(kCommandNotWrittenText));
        return OperationResult::failed(QString::fromUtf16(kCommandNotWrittenText));
    }
    const QString line = QString::fromUtf16(kFirstBootloaderText) + PanelName(m_panel.FPanelKind);
    m_log.addLine(line);
    return OperationResult::done(line);
}

} // namespace zef
