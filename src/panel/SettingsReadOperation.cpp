/*
 * Runs the panel read as up to three Modbus transactions in a fixed order: the information area,
 * then the settings block, then the LoRa information on 01.13 firmware. Each answer goes to
 * PanelState or PanelSettings as soon as it is accepted, and three flags record which parts were
 * taken. A stop request is checked after every transaction and ends the run as cancelled, with
 * whatever was already applied left in place.
 */
#include "panel/SettingsReadOperation.h"

#include "link/AnswerRule.h"
#include "link/Frames.h"
#include "link/PanelLink.h"
#include "panel/PanelSettings.h"
#include "panel/PanelState.h"

namespace zef {

namespace {
constexpr quint32 kLoraInfoAddress = 38;
constexpr int kLoraInfoLength = 60;
} // namespace

SettingsReadOperation::SettingsReadOperation(PanelLink &link, PanelState &panel, PanelSettings &settings,
                                             QObject *parent)
    : Operation(&link, parent)
    , m_panel(panel)
    , m_settings(settings)
{
}

OperationResult SettingsReadOperation::run()
{
    // Cleared first, so a run that fails or is cancelled early never reports parts taken by the
    // previous run.
    m_informationRead = m_blockRead = m_loraRead = false;
    PanelLink &link = *this->link();
    Q_EMIT statusText(kReadingInformationText);
    Q_EMIT progressText(kReadingInformationText);

    // Each read: the answer's data when the whole answer came and checked.
    auto read = [&](quint8 function, quint32 address, int length) -> std::optional<QByteArray> {
        const quint8 slave = link.settings().addrModbus;
        if (!link.Transact(PanelReadRequest(slave, function, address, quint16(length)),
                           PanelReadAnswer(slave, function, length)))
            return std::nullopt;
        return ReadAnswerData(link.rxBuffer());
    };
    auto failed = [this] {
        Q_EMIT statusText(kReadErrorText);
        return OperationResult::failed(kReadErrorText);
    };

    setProgress(0, 3);
    // The information must come first, because applyInformation sets FFirmwareV113, and that flag
    // picks the block length below.
    const auto information = read(FnReadInfo, 0, kStateReadLength);
    if (stopRequested())
        return OperationResult::cancelled();
    if (!information)
        return failed();
    m_informationRead = true;
    m_panel.applyInformation(*information);
    m_settings.takeInformation(*information);

    setProgress(1, 3);
    // With FFirmwareV113 false this is 130 bytes; with it true it is 204.
    const int length = SettingsLength(m_panel.FFirmwareV113);
    const auto block = read(FnRead, 0, length);
    if (stopRequested())
        return OperationResult::cancelled();
    if (block) {
        m_blockRead = true;
        m_settings.takeBlock(*block);
    } else {
        // Without a fresh block the held settings must not go to the panel. The run still goes on
        // to the LoRa read before it reports failure.
        m_settings.disableWrite();
    }

    setProgress(2, 3);
    if (m_panel.FFirmwareV113) {
        const auto lora = read(FnReadInfo, kLoraInfoAddress, kLoraInfoLength);
        if (stopRequested())
            return OperationResult::cancelled();
        // A missing LoRa answer only leaves m_loraRead false; it never changes the outcome.
        if (lora) {
            m_loraRead = true;
            m_settings.takeLoraInformation(*lora);
        }
    }
    setProgress(3, 3);
    // Only the block decides success here, since a failed information read has already returned
    // above.
    if (!m_blockRead)
        return failed();
    Q_EMIT statusText(kInformationReadText);
    return OperationResult::done(kInformationReadText);
}

} // namespace zef
