/*
 * Binds one meter to its model, poller, console and live values, and carries out the model's read
 * and write requests. The constructor wires the console's timer signals to live polls. It also
 * funnels the status texts of the console, the live values and the model into one statusText
 * signal. The model's OnReadWrite signal runs readWrite, which stores its outcome in m_lastResult;
 * read and write return that field after asking the model. Requests from views are queued on the
 * poller and run on its tick, and switching or leaving a meter cancels what is running and drops
 * what is queued.
 */
#include "meter/MeterSession.h"

#include "link/PanelLink.h"
#include "meter/MeterConsole.h"
#include "meter/MeterLiveValues.h"
#include "meter/MeterOperations.h"
#include "meter/MeterPoller.h"
#include "meter/TVD5Y.h"

#include <utility>

namespace zef {

// The members are built in declaration order (model, poller, console, live), so each one gets
// parts that already exist. The poller reads serial() through the lambda on every call, so it sees
// 0 once the session closes.
MeterSession::MeterSession(PanelLink &link, MeterTable *meters, QObject *parent)
    : QObject(parent)
    , m_link(link)
    , m_meters(meters)
    , m_model(new TVD5Y(this))
    , m_poller(new MeterPoller(link, [this] { return serial(); }, this))
    , m_console(new MeterConsole(link, *m_model, *m_poller, this))
    , m_live(new MeterLiveValues(link, *m_poller, this))
{
    // The live views' poll jobs: the diagram shows the totals and the values, the monitoring
    // pages choose their parts.
    connect(m_console, &MeterConsole::diagramDue, this,
            [this] { m_live->poll(MeterLiveValues::Totals | MeterLiveValues::Values); });
    // monitoringParts() is evaluated at each tick, so a change of the chosen parts takes effect on
    // the next poll.
    connect(m_console, &MeterConsole::monitoringDue, this, [this] { m_live->poll(m_live->monitoringParts()); });
    connect(m_live, &MeterLiveValues::statusText, this, &MeterSession::statusText);
    connect(m_model, &TVD5Y::OnReadWrite, this, [this] { readWrite(); });
    connect(m_console, &MeterConsole::modelCodeRead, this, &MeterSession::onModelCode);
    // A meter opened by its number alone has no model in its entry: the live lines take their
    // form from what the meter says it is.
    connect(m_console, &MeterConsole::identityChanged, this, [this] {
        // This applies only to an open meter whose entry has no model, and only once the console
        // knows a positive kind.
        if (m_open && m_entry.Model == 0 && m_console->kind() > 0)
            m_live->setMeterForm(m_console->kind(), m_console->modification());
    });
    connect(m_console, &MeterConsole::statusText, this, &MeterSession::statusText);
    connect(m_model, &TVD5Y::statusText, this, &MeterSession::statusText);
    // The success flag is ignored; only the text reaches the status bar.
    auto outcome = [this](bool, const QString &text) { Q_EMIT statusText(text); };
    connect(m_console, &MeterConsole::timeSyncFinished, this, outcome);
    connect(m_console, &MeterConsole::startCountingFinished, this, outcome);
}

MeterSession::~MeterSession()
{
    cancel();
}

void MeterSession::open(const TMeterEntry &entry)
{
    // The serial is compared with the last entry even when the session is closed. Reopening the
    // same serial keeps the model's values and only updates the live form.
    const bool another = entry.Serial != m_entry.Serial;
    if (m_open && another)
        cancel();
    m_entry = entry;
    // Serial 0 leaves the session closed and the console not started, yet meterOpened is still
    // emitted, with 0.
    m_open = entry.Serial != 0;
    m_poller->dropOperation();
    if (another) {
        // Nothing of the previous meter is kept or sent to this one.
        m_model->clearValues();
        m_poller->meterChanged();
        m_console->meterChanged();
        m_live->meterChanged(entry.Model, entry.Modification);
    } else {
        m_live->setMeterForm(entry.Model, entry.Modification);
    }
    // The console mode is reset to Idle before start(), whichever meter this is.
    m_console->setMode(MeterConsole::Idle);
    if (m_open)
        m_console->start();
    Q_EMIT meterOpened(entry.Serial);
}

void MeterSession::open(quint32 serial)
{
    TMeterEntry entry;
    entry.Serial = serial;
    open(entry);
}

void MeterSession::leave()
{
    cancel();
    m_poller->dropOperation();
    // A queued request that never ran is answered here as cancelled, so its caller still gets
    // requestFinished.
    if (m_requestPending) {
        m_requestPending = false;
        Q_EMIT requestFinished(OperationResult::cancelled());
    }
    m_console->stop();
    m_console->setMode(MeterConsole::Idle);
    m_console->dropPending();
    m_open = false;
    Q_EMIT meterLeft();
}

OperationResult MeterSession::readWrite()
{
    // A nested call, such as OnReadWrite firing during exec, gets a busy result. It leaves IO_Ok
    // and the console mode untouched.
    if (m_operation) {
        // The model's codes belong to the running operation: leave them to it.
        m_lastResult = OperationResult::failed(kLinkBusyText);
        return m_lastResult;
    }
    std::unique_ptr<MeterOperation> op =
        m_open ? MakeMeterOperation(m_link, *m_model, serial(), m_model->ReadIndex(), m_model->WriteIndex()) : nullptr;
    if (!op) {
        m_lastResult = OperationResult::failed(QStringLiteral("Нет запроса к прибору"));
        m_model->setIO_Ok(false);
        return m_lastResult;
    }
    const bool valueTable = m_model->ReadIndex() == TVD5Y::kReadValueTable;
    op->setItemTries(m_itemTries);
    m_operation = op.get();
    // The operation counts as a write only when no read code is set.
    m_writing = m_model->ReadIndex() <= 0 && m_model->WriteIndex() > 0;
    Q_EMIT operationStarted(op.get());
    // exec runs to its end before returning. m_operation is a QPointer, so it turns null if the
    // operation object is destroyed.
    m_lastResult = op->exec();
    m_operation = nullptr;
    m_model->setIO_Ok(m_lastResult.isDone());
    // A cancelled operation did not fail the line, and did not finish either.
    if (m_lastResult.isCancelled())
        Q_EMIT statusText(kCancelledText);
    // Monitoring starts only after a complete value-table read; every other outcome returns the
    // console to Idle.
    m_console->setMode(valueTable && m_lastResult.isDone() ? MeterConsole::Monitoring : MeterConsole::Idle);
    Q_EMIT operationFinished(m_lastResult);
    return m_lastResult;
}

OperationResult MeterSession::read(int code)
{
    // Codes 1..4 map to the model's request indexes 0..3.
    m_model->DoReadRequest(code - 1);
    return m_lastResult;
}

OperationResult MeterSession::write(int code)
{
    m_model->DoWriteRequest(code - 1);
    return m_lastResult;
}

void MeterSession::requestRead(int code)
{
    queueRequest(MeterConsole::ReadRequest, MeterConsole::kReadingText, [this, code] { read(code); });
}

void MeterSession::requestWrite(int code)
{
    queueRequest(MeterConsole::WriteRequest, MeterConsole::kWritingText, [this, code] { write(code); });
}

void MeterSession::requestParameterWrite(int index)
{
    queueRequest(MeterConsole::WriteRequest, MeterConsole::kWritingText, [this, index] {
        m_model->DoParameterWrite(index);
    });
}

void MeterSession::queueRequest(int consoleMode, const QString &status, std::function<void()> request)
{
    m_console->setMode(consoleMode);
    m_requestPending = true;
    // The lambda keeps its own copy of the status and takes over the request. The pending flag
    // clears as soon as the queued call starts, so a later leave() no longer reports it as
    // cancelled.
    m_poller->queueOperation([this, status, request = std::move(request)] {
        m_requestPending = false;
        Q_EMIT statusText(status);
        request();
        Q_EMIT requestFinished(m_lastResult);
    });
}

void MeterSession::cancel()
{
    if (m_operation)
        m_operation->cancel();
}

void MeterSession::onModelCode(quint32 serial, const QString &code)
{
    // The open entry is updated only for its own serial. In the panel's list, every cell with that
    // serial gets the code.
    if (serial == m_entry.Serial)
        m_entry.ModelCode = code;
    if (!m_meters)
        return;
    for (int cell = 0; cell < kMeterCells; ++cell)
        if ((*m_meters)[cell].Serial == serial)
            (*m_meters)[cell].ModelCode = code;
}

} // namespace zef
