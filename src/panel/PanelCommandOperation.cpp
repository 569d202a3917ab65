/*
 * Sends one of four service commands as a one-byte write and accepts only the panel's echo of it,
 * with rules set per command. The two restarts go through SingleTry for a single attempt, and the
 * reboot closes the link afterwards. The network refresh follows its echo with a read whose data
 * go into PanelSettings. Each outcome is reported both as a status text and as an OperationResult.
 */
#include "panel/PanelCommandOperation.h"

#include "link/AnswerRule.h"
#include "link/Frames.h"
#include "link/PanelLink.h"
#include "panel/PanelSettings.h"

namespace zef {

namespace {

constexpr quint32 kNetworkInfoAddress = 36;
constexpr int kNetworkInfoLength = 6;

// Sends the command once, whatever the link's number of tries.
class SingleTry {
public:
    explicit SingleTry(PanelLink &link)
        : m_link(link)
        , m_tries(link.settings().packPovt)
    {
        // qMin keeps a count of 0 at 0 rather than raising it to 1.
        m_link.mutableSettings().packPovt = qMin(m_tries, 1);
    }
    // Restoring in the destructor brings the count back on every path out of the scope.
    ~SingleTry() { m_link.mutableSettings().packPovt = m_tries; }
    SingleTry(const SingleTry &) = delete;
    SingleTry &operator=(const SingleTry &) = delete;

private:
    PanelLink &m_link;
    int m_tries;
};

} // namespace

PanelCommandOperation::PanelCommandOperation(PanelLink &link, PanelSettings &settings, PanelCommand command,
                                             QObject *parent)
    : Operation(&link, parent)
    , m_settings(settings)
    , m_command(command)
{
}

OperationResult PanelCommandOperation::run()
{
    PanelLink &link = *this->link();
    const quint8 slave = link.settings().addrModbus;
    const QByteArray frame = PanelWriteRequest(slave, quint32(m_command), QByteArray(1, char(1)));
    // Only the panel's echo of this very command confirms it: an answer to an earlier write
    // (late, or from another address) or a scrap of noise does not.
    const AnswerRule echo = PanelWriteAnswer(slave, quint32(m_command), 1);
    auto noAnswer = [this] {
        Q_EMIT statusText(kNoAnswerText);
        return OperationResult::failed(kNoAnswerText);
    };

    switch (m_command) {
    case PanelCommand::Reboot: {
        bool answered = false;
        {
            const SingleTry once(link);
            // The echo says the panel took the command and is about to restart.
            answered = link.Transact(frame, echo);
        }
        if (!answered)
            return noAnswer();
        link.CloseLink();
        Q_EMIT statusText(kPanelRestartsText);
        return OperationResult::done(kPanelRestartsText);
    }
    case PanelCommand::ClearBluetooth:
        // The status is cleared before the exchange, and this command uses the link's normal
        // number of tries.
        Q_EMIT statusText(QString());
        if (!link.Transact(frame, echo))
            return noAnswer();
        Q_EMIT statusText(kBluetoothClearedText);
        return OperationResult::done(kBluetoothClearedText);
    case PanelCommand::RestartLora: {
        Q_EMIT statusText(QString());
        bool answered = false;
        {
            const SingleTry once(link);
            answered = link.Transact(frame, echo);
        }
        if (!answered)
            return noAnswer();
        Q_EMIT statusText(kModuleRestartedText);
        return OperationResult::done(kModuleRestartedText);
    }
    case PanelCommand::RefreshNetwork: {
        if (!link.Transact(frame, echo))
            return noAnswer();
        // Stop is checked only between the two exchanges; a stop requested during the read still
        // ends as done.
        if (stopRequested())
            return OperationResult::cancelled();
        if (!link.Transact(PanelReadRequest(slave, FnReadInfo, kNetworkInfoAddress, kNetworkInfoLength),
                           PanelReadAnswer(slave, FnReadInfo, kNetworkInfoLength))) {
            Q_EMIT statusText(QStringLiteral("Ошибка чтения"));
            return OperationResult::failed(QStringLiteral("Ошибка чтения"));
        }
        // The settings take the answered data; no status text is emitted when this command
        // succeeds.
        m_settings.takeNetworkInformation(ReadAnswerData(link.rxBuffer()));
        return OperationResult::done();
    }
    }
    // Reached only by a command value outside the four named ones.
    return OperationResult::failed(kNoAnswerText);
}

} // namespace zef
