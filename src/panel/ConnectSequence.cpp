#include "panel/ConnectSequence.h"

#include "link/AnswerRule.h"
#include "link/Bytes.h"
#include "link/Frames.h"
#include "link/PanelLink.h"
#include "panel/KnownMeters.h"
#include "panel/MeterListReader.h"
#include "panel/MeterTable.h"
#include "panel/PanelState.h"

#include <QScopeGuard>

namespace zef {

namespace {
constexpr int kMeterIdentityCommand = 0;
constexpr int kMeterIdentityAnswer = 32;
constexpr int kProbePauseMs = 100;
} // namespace

ConnectSequence::ConnectSequence(PanelLink &link, PanelState &panel, MeterTable &meters, KnownMeters *known,
                                 QObject *parent)
    : QObject(parent)
    , m_link(link)
    , m_panel(panel)
    , m_meters(meters)
    , m_known(known)
{
}

void ConnectSequence::cancel()
{
    m_panel.FArchiveCancel = true;
    if (m_running)
        m_link.cancelExchange();  // the exchange under way ends now, not after its time-outs
}

bool ConnectSequence::cancelled() const
{
    return m_panel.FArchiveCancel;
}

void ConnectSequence::setProgress(int value)
{
    m_progress = value;
    Q_EMIT progress(value);
}

bool ConnectSequence::readIdentity()
{
    const quint8 slave = m_link.settings().addrModbus;
    if (!m_link.Transact(PanelReadRequest(slave, FnRead, 0, kIdentityReadLength),
                         PanelReadAnswer(slave, FnRead, kIdentityReadLength)))
        return false;
    m_panel.FPanelSerial = U32At(m_link.rxBuffer(), 4);
    return true;
}

void ConnectSequence::readState()
{
    setProgress(1);
    const QString text = QStringLiteral("Чтение состояния прибора...");
    Q_EMIT progressText(text);
    Q_EMIT statusText(text);
    const quint8 slave = m_link.settings().addrModbus;
    if (!m_link.Transact(PanelReadRequest(slave, FnReadInfo, 0, kStateReadLength),
                         PanelReadAnswer(slave, FnReadInfo, kStateReadLength)))
        return;  // the caption stays empty; the sequence goes on
    m_panel.applyInformation(ReadAnswerData(m_link.rxBuffer()));
    Q_EMIT stateRead();
}

bool ConnectSequence::readMeterList()
{
    Q_EMIT progressText(QStringLiteral("Чтение списка подключенных приборов..."));
    Q_EMIT statusText(QStringLiteral("Чтение списка подключенных теплосчетчиков и расходомеров..."));
    MeterListReadHooks hooks;
    hooks.beforeBlock = [this] { setProgress(m_progress + 1); };
    hooks.cancelled = [this] { return cancelled(); };
    hooks.afterCell = [this](int cell) {
        const quint32 serial = m_meters[cell].Serial;
        if (serial != 0 && m_known && !m_known->containsMeter(serial))
            m_known->addMeter(serial);
        Q_EMIT cellDecoded(cell);
    };
    if (ReadMeterListBlocks(m_link, m_meters, false, hooks))
        return true;
    if (!cancelled())
        Q_EMIT listReadFailed();
    return false;
}

void ConnectSequence::probeMeters()
{
    setProgress(m_progress + 1);
    const QString text = QStringLiteral("Проверка связи...");
    Q_EMIT progressText(text);
    Q_EMIT statusText(text);
    int tile = 0;
    for (int cell = 0; cell < kMeterCells && !cancelled(); ++cell) {
        TMeterEntry &entry = m_meters[cell];
        if (entry.Serial == 0)
            continue;
        m_link.PumpWait(kProbePauseMs);
        Q_EMIT meterProbeStarted(cell, tile);
        const bool answered = m_link.Transact(MeterRequest(entry.Serial, kMeterIdentityCommand),
                                              MeterAnswer(entry.Serial, kMeterIdentityCommand, kMeterIdentityAnswer));
        if (!answered && cancelled())
            break;  // cut short: whether it answers is not known
        if (answered)
            entry.Modification = U8At(m_link.rxBuffer(), 9) & 0x07;
        m_probed[cell] = answered;
        Q_EMIT meterProbed(cell, tile, answered);
        ++tile;
    }
    setProgress(kProgressMax);
}

ConnectSequence::Outcome ConnectSequence::run()
{
    m_running = true;
    const auto ended = qScopeGuard([this] { m_running = false; });
    m_panel.FArchiveCancel = false;
    m_probed.fill(std::nullopt);
    m_panel.stateKnown = false;
    m_progress = 0;
    Q_EMIT started();
    setProgress(0);
    const QString reading = QStringLiteral("Чтение данных с прибора...");
    Q_EMIT progressText(reading);
    Q_EMIT statusText(reading);

    bool success = readIdentity();
    if (success && !cancelled())
        readState();
    if (success && !cancelled())
        success = readMeterList();
    if (success && !cancelled()) {
        setProgress(m_progress + 1);
        Q_EMIT progressText(QStringLiteral("Отображение на форме"));
        Q_EMIT tilesReady();
    }
    if (success && !cancelled())
        probeMeters();

    Outcome outcome;
    if (cancelled()) {
        outcome = Outcome::Cancelled;
        Q_EMIT statusText(QStringLiteral("Отмена чтения"));
    } else if (success) {
        outcome = Outcome::Success;
        m_meters.FMeterListChanged = true;
        Q_EMIT statusText(QStringLiteral("Информация с прибора считана"));
    } else {
        outcome = Outcome::Failure;
        Q_EMIT statusText(QStringLiteral("Ошибка чтения"));
    }
    Q_EMIT finished(outcome);
    return outcome;
}

} // namespace zef
