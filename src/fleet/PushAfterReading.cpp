/*
 * Starts an ArchivePush when a watched reading finishes well, fetching the address and data folder
 * through callbacks at that moment so the push always uses the current settings.
 */
#include "fleet/PushAfterReading.h"

namespace zef {

PushAfterReading::PushAfterReading(Operation *reading, std::function<QString()> address,
                                   std::function<QString()> dataFolder, QObject *parent)
    : QObject(parent), m_push(new ArchivePush(this)), m_address(std::move(address)), m_dataFolder(std::move(dataFolder))
{
    connect(reading, &Operation::finished, this, &PushAfterReading::readingFinished);
}

void PushAfterReading::readingFinished(const OperationResult &result)
{
    // A reading that finishes while a push is running is dropped, not queued.
    if (!result.isDone() || m_push->isRunning())
        return;
    const QString address = m_address();
    // An empty address means the settings name no database, so no push starts.
    if (address.isEmpty())
        return;
    ArchivePushOptions options;
    options.dataFolder = m_dataFolder();
    options.address = address;
    m_push->setOptions(options);
    m_push->start();
}

} // namespace zef
