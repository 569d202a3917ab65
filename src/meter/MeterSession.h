#pragma once
// The meter a meter screen is open on, with everything that belongs to it: the meter's entry
// of the panel's list (serial number, model, modification, family, the model code the meter
// reported), the meter model with its values, and the console cycle with what is pending for
// the meter. Opening another meter clears the model's values and drops whatever was pending
// for the previous one; leaving the screens stops the cycle.
//
// It also carries out the model's read and write requests (VD51ReadWrite): the operation of
// the request runs to its end, and the model's IO_Ok tells the outcome.

#include "link/Operation.h"
#include "link/PanelLink.h"
#include "meter/MeterOperations.h"
#include "panel/MeterTable.h"

#include <QObject>
#include <QPointer>

namespace zef {

class MeterConsole;
class PanelLink;
class TVD5Y;

class MeterSession : public QObject {
    Q_OBJECT
public:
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
    quint32 serial() const { return m_entry.Serial; }

    TVD5Y &model() { return *m_model; }
    MeterConsole &console() { return *m_console; }
    PanelLink &link() { return m_link; }

    // Tries per item of the operations (0: until cancelled).
    void setItemTries(int tries) { m_itemTries = tries; }

    // VD51ReadWrite: performs the request the model holds (ReadIndex, else WriteIndex),
    // then sets IO_Ok and the console mode (2 after a complete value-table read, else 0).
    // Refused while another operation runs.
    OperationResult readWrite();
    // A read (1..4) or write (2..4) now, through the model's request.
    OperationResult read(int code);
    OperationResult write(int code);
    // Console modes 3 and 4: the read or write is done on the cycle's next tick.
    void requestRead(int code);
    void requestWrite(int code);
    // FCancel: ends the running operation.
    void cancel();
    MeterOperation *operation() const { return m_operation; }

Q_SIGNALS:
    void meterOpened(quint32 serial);
    void meterLeft();
    // An operation begins (a progress panel attaches to it) and ends.
    void operationStarted(zef::Operation *operation);
    void operationFinished(const zef::OperationResult &result);
    // The second panel of the status bar: a read or write under way and how it ended, and
    // the outcome of a time synchronisation or a start of counting.
    void statusText(const QString &text);

private:
    void onModelCode(quint32 serial, const QString &code);
    void onReadDue();
    void onWriteDue();

    PanelLink &m_link;
    MeterTable *m_meters;
    TMeterEntry m_entry;
    bool m_open = false;
    TVD5Y *m_model;
    MeterConsole *m_console;
    int m_itemTries = 0;
    QPointer<MeterOperation> m_operation;
    OperationResult m_lastResult;
    int m_queuedRead = 0;
    int m_queuedWrite = 0;
};

} // namespace zef
