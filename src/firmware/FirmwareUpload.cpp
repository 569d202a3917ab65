/*
 * Sends the image to the panel's staging area. run refuses an image that does not fit and logs the
 * start. sendBlocks then writes each planned non-blank block through the boot loader while the
 * upload guard is set. After a settle pause, the outcome becomes one closing log line and an
 * OperationResult.
 */
#include "firmware/FirmwareUpload.h"

#include "firmware/UploadGuard.h"
#include "firmware/BootLoader.h"
#include "firmware/FirmwareImage.h"
#include "firmware/FirmwareLog.h"
#include "link/PanelLink.h"
#include "firmware/ImageFit.h"
#include "firmware/UploadPlan.h"

#include <QScopeGuard>

namespace zef {

namespace {

QString PercentLine(int percent)
{
    return QStringLiteral("Статус выполнения: ") + QString::number(percent) + u'%';
}

} // namespace

FirmwareUpload::FirmwareUpload(PanelLink &link, const PanelState &panel, UploadGuard &guard, FirmwareLog &log,
                               QObject *parent)
    : Operation(&link, parent)
    , m_panel(panel)
    , m_guard(guard)
    , m_log(log)
{
}

bool FirmwareUpload::abortRequested() const
{
    // An abort comes either from the operation's own stop or from the upload guard, set by the
    // page switch or FirmwareUpdate::cancel.
    return stopRequested() || m_guard.FUploadAbort;
}

OperationResult FirmwareUpload::run()
{
    m_blocksSent = 0;
    // With no image set, the refusal is the no-file text, so the run returns before *m_image is
    // used.
    const QString refusal = m_image ? ImageRefusal(*m_image, m_panel) : QString::fromUtf16(kNoFirmwareFileText);
    if (!refusal.isEmpty()) {
        m_log.addSeparator();
        m_log.addLine(refusal);
        Q_EMIT statusText(refusal);
        return OperationResult::failed(refusal);
    }

    m_log.addSeparator();
    m_log.addLine(QString::fromUtf16(kUploadRunningText));
    Q_EMIT statusText(QString::fromUtf16(kUploadRunningText));
    Q_EMIT progressText(QString::fromUtf16(kUploadRunningText));

    Outcome outcome = sendBlocks();
    // Every block is in the panel; it finishes writing before the update may start.
    if (outcome == Outcome::Sent && !pause(m_settleMs))
        outcome = Outcome::Aborted;

    QString closing;
    switch (outcome) {
    case Outcome::Aborted:
        closing = QString::fromUtf16(kUploadAbortedText);
        break;
    case Outcome::Failed:
        closing = QString::fromUtf16(kUploadFailedText);
        break;
    case Outcome::Sent:
        m_log.addLine(QString::fromUtf16(kUploadDoneText));
        break;
    }
    // After a success the closing line is empty: it parts the report from the next one.
    m_log.addLine(closing);
    Q_EMIT statusText(closing);
    switch (outcome) {
    case Outcome::Aborted:
        return OperationResult::cancelled();
    case Outcome::Failed:
        return OperationResult::failed(closing);
    case Outcome::Sent:
        break;
    }
    return OperationResult::done(QString::fromUtf16(kUploadDoneText));
}

FirmwareUpload::Outcome FirmwareUpload::sendBlocks()
{
    // begin clears any earlier guard abort; the scope guard calls end on every return path.
    m_guard.begin();
    const auto ended = qScopeGuard([this] { m_guard.end(); });

    const QList<UploadBlock> blocks = PlanUpload(*m_image);
    const QByteArrayView image(m_image->FirmwareImage);
    BootLoader loader(*link());
    int shown = 0;
    m_log.addLine(PercentLine(shown));
    setProgress(0, static_cast<int>(blocks.size()));
    for (qsizetype k = 0; k < blocks.size(); ++k) {
        if (abortRequested())
            return Outcome::Aborted;
        const UploadBlock &block = blocks.at(k);
        // Blank blocks are neither written nor counted in m_blocksSent, yet the progress still
        // advances past them.
        if (!block.blank) {
            if (!loader.writeBlock(block.offset, image.sliced(block.offset, block.length)))
                return abortRequested() ? Outcome::Aborted : Outcome::Failed;
            ++m_blocksSent;
        }
        // The percent line is rewritten in place only when the planned percent changes.
        if (block.percent != shown) {
            shown = block.percent;
            m_log.replaceLastLine(PercentLine(shown));
        }
        setProgress(static_cast<int>(k + 1), static_cast<int>(blocks.size()));
    }
    // An abort asked for while the last block went still counts: the user chose to stop.
    if (abortRequested())
        return Outcome::Aborted;
    // An empty plan, such as one for an image shorter than its layout needs, is reported as
    // Failed.
    return blocks.isEmpty() ? Outcome::Failed : Outcome::Sent;
}

} // namespace zef
