/*
 * Runs the connect steps in order, each only while the previous ones succeeded and no cancel is
 * pending. The steps are: panel identity, panel state, meter list, the tiles signal, and then one
 * check for each listed meter. step() records progress in m_progress, so list blocks and probes
 * can each add one. Results are left in the shared PanelState, MeterTable and m_probed, and run()
 * turns the cancel flag and the success flag into the OperationResult.
 */
#include "panel/ConnectSequence.h"

#include "link/AnswerRule.h"
#include "link/Bytes.h"
#include "link/Frames.h"
#include "link/PanelLink.h"
#include "panel/KnownMeters.h"
#include "panel/MeterListReader.h"
#include "panel/MeterTable.h"
#include "panel/PanelState.h"

namespace zef {

namespace {
constexpr int kMeterIdentityCommand = 0;
constexpr int kMeterIdentityAnswer = 32;
constexpr int kProbePauseMs = 100;
} // namespace

ConnectSequence::ConnectSequence(PanelLink &link, PanelState &panel, MeterTable &meters, KnownMeters *known,
                                 QObject *parent)
    : Operation(&link, parent)
    , m_panel(panel)
    , m_meters(meters)
    , m_known(known)
{
}

void ConnectSequence::step(int value)
{
    m_progress = value;
    setProgress(value, kProgressMax);
}

void ConnectSequence::say(const QString &text, bool alsoStatus)
{
    Q_EMIT progressText(text);
    if (alsoStatus)
        Q_EMIT statusText(text);
}

bool ConnectSequence::readIdentity()
{
    PanelLink &l = *link();
    const quint8 slave = l.settings().addrModbus;
    if (!l.Transact(PanelReadRequest(slave, FnRead, 0, kIdentityReadLength),
                    PanelReadAnswer(slave, FnRead, kIdentityReadLength)))
        return false;
    // The panel serial is the 32-bit value at byte 4 of the received answer.
    m_panel.FPanelSerial = U32At(l.rxBuffer(), 4);
    return true;
}

void ConnectSequence::readState()
{
    step(1);
    say(QStringLiteral("Чтение состояния прибора..."), true);
    PanelLink &l = *link();
    const quint8 slave = l.settings().addrModbus;
    if (!l.Transact(PanelReadRequest(slave, FnReadInfo, 0, kStateReadLength),
                    PanelReadAnswer(slave, FnReadInfo, kStateReadLength)))
        return;  // the caption stays empty; the sequence goes on
    m_panel.applyInformation(ReadAnswerData(l.rxBuffer()));
    Q_EMIT stateRead();
}

bool ConnectSequence::readMeterList()
{
    Q_EMIT progressText(QStringLiteral("Чтение списка подключенных приборов..."));
    Q_EMIT statusText(QStringLiteral("Чтение списка подключенных теплосчетчиков и расходомеров..."));
    MeterListReadHooks hooks;
    // Each block of the list advances the progress by one.
    hooks.beforeBlock = [this] { step(m_progress + 1); };
    hooks.afterCell = [this](int cell) {
        const quint32 serial = m_meters[cell].Serial;
        // Serial 0 marks an empty cell. A serial is stored only when a store is given and it does
        // not already hold that serial.
        if (serial != 0 && m_known && !m_known->containsMeter(serial))
            m_known->addMeter(serial);
        Q_EMIT cellDecoded(cell);
    };
    hooks.cancelled = [this] { return stopRequested(); };
    if (ReadMeterListBlocks(*link(), m_meters, false, hooks))
        return true;
    // A failure caused by a cancel is not reported as a list error.
    if (!stopRequested())
        Q_EMIT listReadFailed();
    return false;
}

void ConnectSequence::probeMeters()
{
    step(m_progress + 1);
    say(QStringLiteral("Проверка связи..."), true);
    PanelLink &l = *link();
    int tile = 0;
    // Tiles count only occupied cells. For example, with cells 0 and 3 occupied, cell 3 is tile 1.
    for (int cell = 0; cell < kMeterCells && !stopRequested(); ++cell) {
        TMeterEntry &entry = m_meters[cell];
        if (entry.Serial == 0)
            continue;
        // A false result from pause ends the checks.
        if (!pause(kProbePauseMs))
            break;
        Q_EMIT meterProbeStarted(cell, tile);
        const bool answered = l.Transact(MeterRequest(entry.Serial, kMeterIdentityCommand),
                                         MeterAnswer(entry.Serial, kMeterIdentityCommand, kMeterIdentityAnswer, kMeterIdentityAnswer));
        if (answered)
            entry.Modification = U8At(l.rxBuffer(), 9) & 0x07;
        // A check that a cancel cut short tells nothing about the meter.
        if (!answered && stopRequested())
            break;
        // Cells that were never checked keep nullopt.
        m_probed[cell] = answered;
        Q_EMIT meterProbed(cell, tile, answered);
        ++tile;
    }
    if (!stopRequested())
        step(kProgressMax);
}

OperationResult ConnectSequence::run()
{
    // Cleared at the start of every run, so results never carry over from a previous run.
    m_probed.fill(std::nullopt);
    m_panel.stateKnown = false;
    step(0);
    say(QStringLiteral("Чтение данных с прибора..."), true);

    bool success = readIdentity();
    // A failed state read does not change success; only the identity and the list decide the
    // outcome.
    if (success && !stopRequested())
        readState();
    if (success && !stopRequested())
        success = readMeterList();
    if (success && !stopRequested()) {
        step(m_progress + 1);
        Q_EMIT progressText(QStringLiteral("Отображение на форме"));
        Q_EMIT tilesReady();
    }
    if (success && !stopRequested())
        probeMeters();

    // Cancel is checked before failure, so a cancelled run is never reported as failed.
    if (stopRequested()) {
        Q_EMIT statusText(QStringLiteral("Отмена чтения"));
        return OperationResult::cancelled();
    }
    if (!success) {
        const QString text = QStringLiteral("Ошибка чтения");
        Q_EMIT statusText(text);
        return OperationResult::failed(text);
    }
    Q_EMIT meterListRead();
    const QString text = QStringLiteral("Информация с прибора считана");
    Q_EMIT statusText(text);
    return OperationResult::done(text);
}

} // namespace zef
