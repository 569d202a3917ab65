#include "firmware/FirmwareProgramming.h"

#include "firmware/BootLoader.h"
#include "firmware/FirmwareImage.h"
#include "firmware/FirmwareLog.h"
#include "firmware/ImageFit.h"
#include "firmware/FirmwareVersionRead.h"
#include "link/PanelLink.h"
#include "panel/PanelState.h"

namespace zef {

int RestartSecondsLeft(const ProgrammingTimes &times, int step)
{
    const qint64 leftMs = qint64(qMax(times.restartSteps - step, 0)) * qMax(times.restartStepMs, 0);
    return int((leftMs + 999) / 1000);
}

QString RestartWaitText(int secondsLeft)
{
    return QStringLiteral("Перезапуск прибора: осталось %1 с").arg(secondsLeft);
}

QString UpdateCheckText(int check, int checks)
{
    return QStringLiteral("Проверка версии ПО: %1 из %2").arg(check).arg(checks);
}

FirmwareProgramming::FirmwareProgramming(PanelLink &link, PanelState &panel, FirmwareLog &log, QObject *parent)
    : Operation(&link, parent)
    , m_panel(panel)
    , m_log(log)
{
}

OperationResult FirmwareProgramming::run()
{
    m_commandSent = false;
    m_checkedNotApplied = false;
    const QString refusal = m_image ? ImageRefusal(*m_image, m_panel) : QString::fromUtf16(kNoFirmwareFileText);
    if (!refusal.isEmpty()) {
        m_log.addLine(refusal);
        Q_EMIT statusText(refusal);
        return OperationResult::failed(refusal);
    }

    const Update update = StartFirmwareUpdate(m_image->layoutB());
    if (stopRequested()) {
        // Cancelled while the panel restarts: nothing more is sent, and whether the update
        // took is not known.
        const QString line = QString::fromUtf16(m_commandSent ? kProgrammingLeftToPanelText : kProgrammingCancelledText);
        m_log.addLine(line);
        Q_EMIT statusText(line);
        return OperationResult::cancelled();
    }
    QString line;
    switch (update) {
    case Update::Done:
        line = QString::fromUtf16(kProgrammingDoneText);
        break;
    case Update::NotDone:
        line = QString::fromUtf16(kProgrammingNotDoneText);
        break;
    case Update::Unconfirmed:
        line = QString::fromUtf16(kProgrammingUnconfirmedText);
        break;
    case Update::WrongLength:
        line = QString::fromUtf16(kStagedFormatText);
        break;
    }
    m_log.addLine(line);
    Q_EMIT statusText(line);
    if (m_commandSent)
        identifyAgain();
    return update == Update::Done ? OperationResult::done(line) : OperationResult::failed(line);
}

FirmwareProgramming::Update FirmwareProgramming::StartFirmwareUpdate(bool layoutB)
{
    BootLoader loader(*link());
    const int steps = qMax(m_times.restartSteps, 0) + qMax(m_times.polls, 0);
    setProgress(0, steps);

    const std::optional<BootStatus> checked = loader.readStatus(kBootCheckLength);
    if (!checked || stopRequested())
        return Update::NotDone;
    const quint32 length = layoutB ? m_image->FirmwareLength : kFirmwareLengthA;
    if (checked->stagedCount() != length)
        return Update::WrongLength;

    // The command goes once. A missing answer does not say the panel refused it (the answer
    // may be lost, or the panel restarted at once): it may have been applied, so the restart
    // wait and the checks follow either way, and only they tell the outcome.
    m_commandSent = true;
    loader.requestProgram(layoutB, *checked, m_image->FirmwareCrc);
    if (stopRequested())
        return Update::NotDone;

    // The panel restarts into its boot loader: the link is closed now (unless the panel
    // already dropped it) and opened again by the first check.
    if (link()->isLinkOpen())
        link()->CloseLink();
    // The wait line takes the place of the empty line that closes an upload's report, or
    // comes below whatever the log shows; it never covers a result.
    if (!m_log.isEmpty() && m_log.lines().last().isEmpty())
        m_log.replaceLastLine(QString::fromUtf16(kProgrammingWaitText));
    else
        m_log.addLine(QString::fromUtf16(kProgrammingWaitText));
    Q_EMIT progressText(QString::fromUtf16(kProgrammingWaitText));
    for (int step = 0; step < m_times.restartSteps; ++step) {
        setProgress(step, steps);
        Q_EMIT progressText(RestartWaitText(RestartSecondsLeft(m_times, step)));
        if (!pause(m_times.restartStepMs))
            return Update::NotDone;
    }
    bool answered = false;  // a check was answered: the panel told its state
    for (int poll = 0; poll < m_times.polls; ++poll) {
        setProgress(m_times.restartSteps + poll, steps);
        Q_EMIT progressText(UpdateCheckText(poll + 1, m_times.polls));
        const std::optional<BootStatus> status = loader.readStatus(kBootCheckLength);
        if (stopRequested())
            return Update::NotDone;
        answered = answered || status.has_value();
        if (status && status->state() == kBootUpdated) {
            setProgress(steps, steps);
            return Update::Done;
        }
        // No pause after the last check: nothing follows it.
        if (poll + 1 < m_times.polls && !pause(m_times.pollGapMs))
            return Update::NotDone;
    }
    setProgress(steps, steps);
    // Silence is no answer: the panel may still be programming, or be running the new image
    // on another link setting. Only answered checks say the update was not applied.
    if (!answered && m_times.polls > 0)
        return Update::Unconfirmed;
    m_checkedNotApplied = m_times.polls > 0;
    return Update::NotDone;
}

void FirmwareProgramming::identifyAgain()
{
    BootLoader loader(*link());
    const std::optional<QByteArray> information = loader.readInformation();
    if (!information)
        return;
    m_panel.applyInformation(*information);
    m_log.addLine(PanelVersionLine(m_panel));
}

} // namespace zef
