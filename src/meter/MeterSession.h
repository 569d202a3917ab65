#pragma once
// The meter a meter screen is open on, with everything that belongs to it: the meter's entry
// of the panel's list (serial number, model, modification, family, the model code the meter
// reported) — the one place that says which meter it is —, the meter model with its values,
// the poller that schedules every exchange with the meter, the console, and the live readings
// that the console's monitoring and diagram modes poll (MeterLiveValues). Opening another
// meter clears the model's values and drops whatever was pending for the previous one;
// leaving the screens stops the poller.
//
// It also carries out the model's read and write requests (VD51ReadWrite): the operation of
// the request runs to its end, and the model's IO_Ok tells the outcome. Each item of an
// operation is one exchange (the link's PackPovt tries) in the window; zefctl asks more.

#include "link/Operation.h"
#include "link/PanelLink.h"
#include "meter/MeterOperations.h"
#include "panel/MeterTable.h"

#include <QObject>
#include <QPointer>

#include <functional>

namespace zef {

class MeterConsole;
class MeterLiveValues;
class MeterPoller;
class PanelLink;
class TVD5Y;

class MeterSession : public QObject {
    Q_OBJECT
public:
    static inline const QString kCancelledText = QStringLiteral("Операция прервана");

    // `meters`, when given, is the panel's list: the model code a meter reports is kept in
    // its entry there too.
    explicit MeterSession(PanelLink &link, MeterTable *meters = nullptr, QObject *parent = nullptr);
    ~MeterSession() override;

    // The meter screen opens on a meter of the panel's list: the model addresses it, the
    // cycle runs (console mode 0 until a view chooses another).
    void open(const TMeterEntry &entry);
    // A meter known only by its serial number (its model comes from its own answers).
    void open(quint32 serial);
    // Back to the main menu: the cycle stops, console mode 0, whatever was pending for the
    // meter is dropped and a running operation is cancelled.
    void leave();
    bool isOpen() const { return m_open; }

    const TMeterEntry &meter() const { return m_entry; }
    // The meter's serial number while the session is open on one, else 0.
    quint32 serial() const { return m_open ? m_entry.Serial : 0; }

    TVD5Y &model() { return *m_model; }
    MeterConsole &console() { return *m_console; }
    MeterPoller &poller() { return *m_poller; }
    MeterLiveValues &live() { return *m_live; }
    PanelLink &link() { return m_link; }

    // Exchanges per item of the operations (1: each item once, with the link's tries; 0:
    // until cancelled).
    void setItemTries(int tries) { m_itemTries = tries; }

    // VD51ReadWrite: performs the request the model holds (ReadIndex, else WriteIndex),
    // then sets IO_Ok and the console mode (2 after a complete value-table read, else 0).
    // Refused while another operation runs.
    OperationResult readWrite();
    // A read (1..4) or write (2..4) now, through the model's request.
    OperationResult read(int code);
    OperationResult write(int code);
    // Console modes 3 and 4: the read or write is done on the poller's next tick;
    // requestFinished tells how it ended (cancelled when the meter was left before it ran).
    void requestRead(int code);
    void requestWrite(int code);
    // Write code 2 for parameter `index` on the poller's next tick.
    void requestParameterWrite(int index);
    bool requestPending() const { return m_requestPending; }
    // FCancel: ends the running operation.
    void cancel();
    MeterOperation *operation() const { return m_operation; }
    // The running operation writes into the meter (else it reads).
    bool isWriting() const { return m_operation && m_writing; }

Q_SIGNALS:
    void meterOpened(quint32 serial);
    void meterLeft();
    // An operation begins (a progress panel attaches to it) and ends.
    void operationStarted(zef::Operation *operation);
    void operationFinished(const zef::OperationResult &result);
    // A request of requestRead, requestWrite or requestParameterWrite ended.
    void requestFinished(const zef::OperationResult &result);
    // The second panel of the status bar: a read or write under way and how it ended, and
    // the outcome of a time synchronisation or a start of counting.
    void statusText(const QString &text);

private:
    void onModelCode(quint32 serial, const QString &code);
    void queueRequest(int consoleMode, const QString &status, std::function<void()> request);

    PanelLink &m_link;
    MeterTable *m_meters;
    TMeterEntry m_entry;
    bool m_open = false;
    TVD5Y *m_model;
    MeterPoller *m_poller;
    MeterConsole *m_console;
    MeterLiveValues *m_live;
    int m_itemTries = 1;
    QPointer<MeterOperation> m_operation;
    bool m_writing = false;
    bool m_requestPending = false;
    OperationResult m_lastResult;
};

} // namespace zef
