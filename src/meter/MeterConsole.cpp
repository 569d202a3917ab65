/*
 * Runs the meter console on top of MeterPoller. The chosen mode sets the poller's recurring job.
 * Key presses, time sync and the start of counting are queued as actions, which the poller serves
 * on its ticks with a serial that stillFor checks. An action returns true when it is finished and
 * false to be tried again on the next tick. After every exchange stillFor(serial) is checked, so
 * when the meter changes or the cycle stops mid-exchange the result is dropped, not shown for
 * another meter. Screens read the display text, identity texts and cursor mark on displayChanged
 * and identityChanged.
 */
#include "meter/MeterConsole.h"

#include "link/Bytes.h"
#include "link/PanelLink.h"
#include "meter/MeterAnswers.h"
#include "meter/MeterDisplay.h"
#include "meter/MeterExchange.h"
#include "meter/MeterIdentity.h"
#include "meter/MeterPoller.h"
#include "meter/MeterProtocol.h"
#include "meter/MeterTimeSync.h"
#include "meter/TVD5Y.h"

#include <QPointer>
#include <QScopeGuard>

namespace zef {

namespace {

constexpr quint32 kCountingBit = 1u << 17;  // state word 2: the meter is counting

} // namespace

MeterConsole::MeterConsole(PanelLink &link, TVD5Y &model, MeterPoller &poller, QObject *parent)
    : QObject(parent)
    , m_link(link)
    , m_model(model)
    , m_poller(poller)
    , m_clock([] { return QDateTime::currentDateTime(); })
{
    connect(&m_poller, &MeterPoller::pendingChanged, this, &MeterConsole::pendingChanged);
}

quint32 MeterConsole::meter() const
{
    return m_poller.meter();
}

void MeterConsole::meterChanged()
{
    // Queued actions and the pending key are dropped first, so nothing queued for the old meter is
    // sent to the new one.
    dropPending();
    clearIdentity();
    m_displayText.clear();
    Q_EMIT displayChanged();
}

void MeterConsole::start()
{
    m_poller.start();
}

void MeterConsole::stop()
{
    m_poller.stop();
}

bool MeterConsole::isRunning() const
{
    return m_poller.isRunning();
}

void MeterConsole::tick()
{
    m_poller.tick();
}

bool MeterConsole::isBusy() const
{
    return m_poller.isBusy();
}

bool MeterConsole::stillFor(quint32 serial) const
{
    return m_poller.stillFor(serial);
}

void MeterConsole::setMode(int mode)
{
    // Choosing the current mode again does nothing: the poll job is not replaced and modeChanged
    // is not emitted.
    if (mode == m_mode)
        return;
    m_mode = mode;
    MeterPoller::PollJob job;
    // Any other mode value installs a default-constructed PollJob, and modeChanged is still
    // emitted for it.
    switch (mode) {
    case DisplayMode:
        job = {DisplayMode, 1, [this](quint32 serial) { displayCycle(serial); }};
        break;
    case Monitoring:
        job = {Monitoring, 1, [this](quint32) { Q_EMIT monitoringDue(); }};
        break;
    case Diagram:
        job = {Diagram, 1, [this](quint32) { Q_EMIT diagramDue(); }};
        break;
    default:
        break;
    }
    m_poller.setPollJob(job);
    Q_EMIT modeChanged(mode);
}

void MeterConsole::clearIdentity()
{
    m_modelText.clear();
    m_numberText.clear();
    m_versionText.clear();
    m_cursorMark.clear();
    Q_EMIT identityChanged();
    Q_EMIT displayChanged();
}

void MeterConsole::pressKey(quint8 code)
{
    // With no meter or a zero code nothing is queued; zero is the value m_pendingKey uses for "no
    // key waiting".
    if (meter() == 0 || code == 0)
        return;
    // A press before the key goes out overwrites it, so only the latest code is sent.
    m_pendingKey = code;
    m_poller.queueAction({KeyAction, false, DisplayMode, [this](quint32 serial) { return sendKey(serial); }});
}

void MeterConsole::requestTimeSync()
{
    if (meter() == 0)
        return;
    m_poller.queueAction({TimeSyncAction, true, 0, [this](quint32 serial) { return serveTimeSync(serial); }});
}

bool MeterConsole::timeSyncPending() const
{
    return m_poller.hasAction(TimeSyncAction);
}

void MeterConsole::requestStartCounting()
{
    if (meter() == 0)
        return;
    // The count of unanswered tries starts again with each request.
    m_startCountingTicks = 0;
    m_poller.queueAction(
        {StartCountingAction, true, 0, [this](quint32 serial) { return serveStartCounting(serial); }});
}

bool MeterConsole::startCountingPending() const
{
    return m_poller.hasAction(StartCountingAction);
}

void MeterConsole::dropPending()
{
    m_pendingKey = 0;
    m_startCountingTicks = 0;
    m_poller.dropActions();
}

bool MeterConsole::sendKey(quint32 serial)
{
    const quint8 key = m_pendingKey;
    // A zero key means it was already sent or dropped, so the action ends without an exchange.
    if (key == 0)
        return true;
    if (!MeterTransact(m_link, serial, MeterKey, {double(key)}))
        return false;  // not taken: sent again on the next tick
    // The meter took the key: it is never sent twice, even when the cycle was stopped
    // meanwhile. A key pressed while this one travelled waits for the next tick.
    if (m_pendingKey != key)
        return false;
    m_pendingKey = 0;
    // keySent is emitted only while the cycle still serves this serial; the key is cleared either
    // way.
    if (stillFor(serial))
        Q_EMIT keySent(key);
    return true;
}

void MeterConsole::displayCycle(quint32 serial)
{
    // The display is read only once the identity is known; an unknown identity is asked for first,
    // in the same tick.
    if (!identityKnown()) {
        readIdentity(serial);
        // A changed meter or a terminating link leaves every text as it was and ends the tick.
        if (!stillFor(serial) || m_link.isTerminating())
            return;
        if (!identityKnown()) {
            // The meter left its identity unanswered: said plainly, and asked again next tick.
            m_displayText = kNoLinkText;
            m_cursorMark.clear();
            Q_EMIT displayChanged();
            return;
        }
    }
    const std::optional<QByteArray> answer = MeterTransact(m_link, serial, MeterDisplay);
    if (!stillFor(serial) || m_link.isTerminating())
        return;
    if (!answer) {
        // Said plainly instead of a display that stands still; the next answer replaces it.
        m_displayText = kNoLinkText;
        m_cursorMark.clear();
        Q_EMIT displayChanged();
        return;
    }
    const MeterDisplayAnswer display = DecodeMeterDisplay(*answer);
    // The cursor and cells go to the model first; the text shown is then read back from the model.
    m_model.setDisplayCursorPos(display.cursor);
    m_model.setDisplay(display.cells);
    m_displayText = m_model.Display();
    m_cursorMark = MeterCursorMark(display.cursor);
    Q_EMIT displayChanged();
}

void MeterConsole::readIdentity(quint32 serial)
{
    // "нет связи" stays while the meter is asked again; it goes with the first answer.
    if (m_displayText != kNoLinkText)
        m_displayText = kConnectingText;
    // Kind and modification restart at 0: a meter that answers the identity but not the version is
    // labelled with kind 0.
    m_kind = 0;
    m_modification = 0;
    Q_EMIT displayChanged();

    if (const std::optional<QByteArray> answer = MeterTransact(m_link, serial, MeterVersion)) {
        if (!stillFor(serial))
            return;
        const MeterVersionAnswer version = DecodeMeterVersion(*answer);
        m_modelCode = version.modelCode;
        m_model.setVersion(version.version);
        m_versionText = QStringLiteral("v") + version.version;
        m_kind = MeterKindOfModelCode(m_modelCode);
        Q_EMIT modelCodeRead(serial, m_modelCode);
    }
    if (!stillFor(serial))
        return;
    // The version and identity requests are kept kIdentityPauseMs apart, and stillFor is checked
    // again in case the meter changed during the pause.
    m_link.PumpWait(kIdentityPauseMs);
    if (!stillFor(serial))
        return;
    if (const std::optional<QByteArray> answer = MeterTransact(m_link, serial, MeterIdentity)) {
        if (!stillFor(serial))
            return;
        const MeterIdentityAnswer identity = DecodeMeterIdentity(*answer);
        m_numberText = MeterNumberPlate(identity.number);
        m_modification = identity.modification;
        m_modelText = MeterKindLabel(m_kind, m_modification);
    }
    // Emitted even when neither request was answered, so the screen refreshes whatever the texts
    // now hold.
    Q_EMIT identityChanged();
}

bool MeterConsole::serveStartCounting(quint32 serial)
{
    if (!MeterTransact(m_link, serial, MeterStartCounting)) {
        // Unanswered tries are counted only while this meter is still served and a limit is set.
        // With m_actionTries of 3, the third unanswered tick reports failure and ends the action;
        // with 0 it retries without end.
        if (stillFor(serial) && m_actionTries > 0 && ++m_startCountingTicks >= m_actionTries) {
            Q_EMIT startCountingFinished(false, QStringLiteral("Прибор не ответил на запуск счета"));
            return true;
        }
        return false;  // asked again on the next tick
    }
    // Answered: not sent again, even when the cycle was stopped meanwhile.
    if (!stillFor(serial))
        return true;
    // Whether the meter counts now: its state word 2.
    const std::optional<QByteArray> answer = MeterTransact(m_link, serial, MeterState);
    if (!stillFor(serial))
        return true;
    if (!answer) {
        Q_EMIT startCountingFinished(false, QStringLiteral("Прибор не подтвердил запуск счета"));
        return true;
    }
    const MeterStateAnswer state = DecodeMeterState(*answer);
    m_model.setState(state.calcMode, state.word1, state.setMode, state.word2);
    // Bit 17 of state word 2 tells whether the meter counts; the state just read is also stored in
    // the model.
    if (state.word2 & kCountingBit)
        Q_EMIT startCountingFinished(true, kCountingStartedText);
    else
        Q_EMIT startCountingFinished(false, QStringLiteral("Прибор не запустил счет"));
    return true;
}

bool MeterConsole::serveTimeSync(quint32 serial)
{
    const QDateTime now = m_clock();
    const std::optional<QByteArray> request = TimeSyncRequest(serial, now);
    // A computer time outside the years TimeSyncRequest accepts gives no request, and the meter's
    // clock is not touched.
    if (!request) {
        Q_EMIT timeSyncFinished(false, QStringLiteral("Время компьютера вне %1..%2 года: время на приборе не изменено")
                                           .arg(kTimeSyncFirstYear)
                                           .arg(kTimeSyncLastYear));
        return true;
    }
    // The request is built here, so it is sent through Transact with an answer rule made from the
    // request itself.
    const bool answered = m_link.Transact(*request, MeterAnswerRule(*request));
    if (!stillFor(serial))
        return true;
    if (!answered) {
        Q_EMIT timeSyncFinished(false, QStringLiteral("Прибор не ответил на установку времени"));
        return true;
    }
    // The meter's clock as it runs now.
    const std::optional<QByteArray> totals = MeterTransact(m_link, serial, MeterTotals);
    if (!stillFor(serial))
        return true;
    // If the totals read gets no answer, the time stays invalid and is reported the same way as an
    // undecodable clock.
    const QDateTime meterTime = totals ? DecodeMeterTotals(*totals).clock : QDateTime();
    const QDateTime pcTime = m_clock();
    // The local date and time are kept as read and labelled UTC, with no offset applied.
    const QDateTime pcWall(pcTime.date(), pcTime.time(), Qt::UTC);
    if (!meterTime.isValid()) {
        Q_EMIT timeSyncFinished(false, QStringLiteral("Прибор не подтвердил установку времени"));
        return true;
    }
    // Drift in either direction counts: a meter 10 s behind or 10 s ahead gives 10, which fails
    // only when it exceeds kClockToleranceSeconds.
    if (qAbs(pcWall.secsTo(meterTime)) > kClockToleranceSeconds) {
        Q_EMIT timeSyncFinished(false, QStringLiteral("Часы прибора показывают %1: время не синхронизировано")
                                           .arg(meterTime.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"))));
        return true;
    }
    Q_EMIT timeSyncFinished(true, kTimeSyncedText);
    return true;
}

} // namespace zef
