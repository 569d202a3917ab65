#include "meter/MeterConsole.h"

#include "link/Bytes.h"
#include "link/PanelLink.h"
#include "meter/MeterDisplay.h"
#include "meter/MeterExchange.h"
#include "meter/MeterIdentity.h"
#include "meter/MeterProtocol.h"
#include "meter/MeterTimeSync.h"
#include "meter/TVD5Y.h"

#include <QPointer>
#include <QScopeGuard>

namespace zef {

namespace {

constexpr quint32 kCountingBit = 1u << 17;  // state word 2: the meter is counting

QString Latin1At(const QByteArray &bytes, int at, int length)
{
    return QString::fromLatin1(bytes.mid(at, length));
}

} // namespace

MeterConsole::MeterConsole(PanelLink &link, TVD5Y &model, QObject *parent)
    : QObject(parent)
    , m_link(link)
    , m_model(model)
    , m_clock([] { return QDateTime::currentDateTime(); })
{
    m_timer.setInterval(kTickInterval);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &MeterConsole::tick);
}

void MeterConsole::setMeter(quint32 serial)
{
    if (serial == m_serial)
        return;
    m_serial = serial;
    ++m_run;
    dropPending();
    clearIdentity();
    m_displayText.clear();
    Q_EMIT displayChanged();
}

void MeterConsole::start()
{
    m_timer.start();
}

void MeterConsole::stop()
{
    m_timer.stop();
    ++m_run;
}

void MeterConsole::setMode(int mode)
{
    if (mode == m_mode)
        return;
    m_mode = mode;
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
    if (m_serial == 0 || code == 0)
        return;
    m_pendingKey = code;
    Q_EMIT pendingChanged();
}

void MeterConsole::requestTimeSync()
{
    if (m_serial == 0)
        return;
    m_timeSyncFor = m_serial;
    Q_EMIT pendingChanged();
}

void MeterConsole::requestStartCounting()
{
    if (m_serial == 0)
        return;
    m_startCountingFor = m_serial;
    m_startCountingTicks = 0;
    Q_EMIT pendingChanged();
}

void MeterConsole::dropPending()
{
    const bool any = m_pendingKey || m_timeSyncFor || m_startCountingFor;
    m_pendingKey = 0;
    m_timeSyncFor = 0;
    m_startCountingFor = 0;
    m_startCountingTicks = 0;
    if (any)
        Q_EMIT pendingChanged();
}

void MeterConsole::tick()
{
    // The previous tick may still wait inside an exchange (waiting runs the event loop), or
    // another poller's exchange may be under way: either way this tick is left out.
    if (m_busy || m_link.isBusy() || m_serial == 0)
        return;
    m_busy = true;
    m_tickRun = m_run;
    QPointer<MeterConsole> self(this);
    const auto done = qScopeGuard([self] {
        if (self)
            self->m_busy = false;
    });
    const quint32 serial = m_serial;

    if (m_startCountingFor == serial) {
        serveStartCounting(serial);
        return;
    }
    if (m_timeSyncFor == serial) {
        serveTimeSync(serial);
        return;
    }
    switch (m_mode) {
    case DisplayMode:
        displayCycle(serial);
        break;
    case Monitoring:
        Q_EMIT monitoringDue();
        break;
    case ReadRequest:
        Q_EMIT statusText(kReadingText);
        Q_EMIT readDue();
        break;
    case WriteRequest:
        Q_EMIT statusText(kWritingText);
        Q_EMIT writeDue();
        break;
    case Diagram:
        Q_EMIT diagramDue();
        break;
    default:
        break;
    }
}

void MeterConsole::displayCycle(quint32 serial)
{
    if (!identityKnown()) {
        readIdentity(serial);
        if (!stillFor(serial))
            return;
    }

    if (const quint8 key = m_pendingKey) {
        if (MeterTransact(m_link, serial, MeterKey, {double(key)})) {
            // The meter took the key: it is never sent twice, even when the cycle was stopped
            // meanwhile. A key pressed while this one travelled waits for the next tick.
            if (m_serial == serial && m_pendingKey == key) {
                m_pendingKey = 0;
                Q_EMIT pendingChanged();
            }
            if (!stillFor(serial))
                return;
            Q_EMIT keySent(key);
        }
        if (!stillFor(serial))
            return;
    }

    const std::optional<QByteArray> answer = MeterTransact(m_link, serial, MeterDisplay);
    if (!answer || !stillFor(serial))
        return;
    const int cursor = U8At(*answer, meteranswer::kDisplayCursor);
    m_model.setDisplayCursorPos(cursor);
    m_model.setDisplay(QByteArrayView(*answer).sliced(meteranswer::kDisplayCells, kMeterDisplayCells));
    m_displayText = m_model.Display();
    m_cursorMark = MeterCursorMark(cursor);
    Q_EMIT displayChanged();
}

void MeterConsole::readIdentity(quint32 serial)
{
    m_displayText = kConnectingText;
    m_kind = 0;
    m_modification = 0;
    Q_EMIT displayChanged();

    if (const std::optional<QByteArray> answer = MeterTransact(m_link, serial, MeterVersion)) {
        if (!stillFor(serial))
            return;
        using namespace meteranswer;
        m_modelCode = Latin1At(*answer, kModelCode, kModelCodeLength);
        const QString version = Latin1At(*answer, kVersionText, kVersionTextLength);
        m_model.setVersion(version);
        m_versionText = QStringLiteral("v") + version;
        m_kind = MeterKindOfModelCode(m_modelCode);
        Q_EMIT modelCodeRead(serial, m_modelCode);
    }
    if (!stillFor(serial))
        return;
    m_link.PumpWait(kIdentityPauseMs);
    if (!stillFor(serial))
        return;
    if (const std::optional<QByteArray> answer = MeterTransact(m_link, serial, MeterIdentity)) {
        if (!stillFor(serial))
            return;
        m_numberText = MeterNumberPlate(U32At(*answer, meteranswer::kIdentityNumber));
        m_modification = U8At(*answer, meteranswer::kIdentityModification) & 0x07;
        m_modelText = MeterKindLabel(m_kind, m_modification);
    }
    Q_EMIT identityChanged();
}

void MeterConsole::serveStartCounting(quint32 serial)
{
    if (!MeterTransact(m_link, serial, MeterStartCounting)) {
        if (stillFor(serial) && m_actionTries > 0 && ++m_startCountingTicks >= m_actionTries) {
            m_startCountingFor = 0;
            Q_EMIT pendingChanged();
            Q_EMIT startCountingFinished(false, QStringLiteral("Прибор не ответил на запуск счета"));
        }
        return;
    }
    // Answered: not sent again, even when the cycle was stopped meanwhile.
    if (m_startCountingFor == serial) {
        m_startCountingFor = 0;
        Q_EMIT pendingChanged();
    }
    if (!stillFor(serial))
        return;
    // Whether the meter counts now: its state word 2.
    const std::optional<QByteArray> state = MeterTransact(m_link, serial, MeterState);
    if (!stillFor(serial))
        return;
    if (!state) {
        Q_EMIT startCountingFinished(false, QStringLiteral("Прибор не подтвердил запуск счета"));
        return;
    }
    using namespace meteranswer;
    const quint32 word2 = U32At(*state, kStateWord2);
    m_model.setState(U8At(*state, kStateCalcMode),
                     U16At(*state, kStateWord1) | (quint32(U8At(*state, kStateWord1High) & 0x01) << 16),
                     U8At(*state, kStateSetMode), word2);
    if (word2 & kCountingBit)
        Q_EMIT startCountingFinished(true, kCountingStartedText);
    else
        Q_EMIT startCountingFinished(false, QStringLiteral("Прибор не запустил счет"));
}

void MeterConsole::serveTimeSync(quint32 serial)
{
    m_timeSyncFor = 0;
    Q_EMIT pendingChanged();
    const QDateTime now = m_clock();
    const std::optional<QByteArray> request = TimeSyncRequest(serial, now);
    if (!request) {
        Q_EMIT timeSyncFinished(false, QStringLiteral("Время компьютера вне %1..%2 года: время на приборе не изменено")
                                           .arg(kTimeSyncFirstYear)
                                           .arg(kTimeSyncLastYear));
        return;
    }
    const bool answered = m_link.Transact(*request, MeterAnswerRule(*request));
    if (!stillFor(serial))
        return;
    if (!answered) {
        Q_EMIT timeSyncFinished(false, QStringLiteral("Прибор не ответил на установку времени"));
        return;
    }
    // The meter's clock as it runs now.
    const std::optional<QByteArray> totals = MeterTransact(m_link, serial, MeterTotals);
    if (!stillFor(serial))
        return;
    const QDateTime meterTime = totals ? MeterClockOf(*totals) : QDateTime();
    const QDateTime pcTime = m_clock();
    const QDateTime pcWall(pcTime.date(), pcTime.time(), Qt::UTC);
    if (!meterTime.isValid()) {
        Q_EMIT timeSyncFinished(false, QStringLiteral("Прибор не подтвердил установку времени"));
        return;
    }
    if (qAbs(pcWall.secsTo(meterTime)) > kClockToleranceSeconds) {
        Q_EMIT timeSyncFinished(false, QStringLiteral("Часы прибора показывают %1: время не синхронизировано")
                                           .arg(meterTime.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"))));
        return;
    }
    Q_EMIT timeSyncFinished(true, kTimeSyncedText);
}

} // namespace zef
