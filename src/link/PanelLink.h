#pragma once
// The one link to the panel and its synchronous exchange, Transact.
//
// Transact opens the link lazily, sends one frame and waits for the answer while the event
// loop keeps running (the window stays responsive and timers fire). An answer is complete
// once at least one byte arrived and PackWaitByte ms passed without more; a try fails when
// PackTimer ms pass first; PackPovt tries are made. The idle timer (Timer1) closes the link a
// while after the last exchange unless the user keeps it open.
//
// Waiting re-enters the event loop, so handlers may run inside Transact; the receive buffer
// is valid only until the next exchange. Everything runs on the thread that owns the link.

#include "link/AnswerRule.h"
#include "link/LinkSettings.h"
#include "link/Transport.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QList>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

class QEventLoop;

namespace zef {

class PanelLink : public QObject {
    Q_OBJECT
public:
    using TransportFactory = std::function<std::unique_ptr<Transport>(const LinkSettings &)>;

    explicit PanelLink(QObject *parent = nullptr);
    ~PanelLink() override;

    const LinkSettings &settings() const { return m_settings; }
    // New settings take effect at the next opening; an open link stays open while it still
    // leads to the far end they name, and is closed when they name another one.
    void setSettings(const LinkSettings &settings);
    LinkSettings &mutableSettings() { return m_settings; }

    // Sends one complete frame (with its check) and waits for the answer. True when an answer
    // arrived that the rule accepts (without a rule: any bytes); it is in rxBuffer(). Bytes the
    // rule refuses fail the try like silence, and the frame is sent again. For the broker the
    // envelope is added and removed here.
    bool Transact(const QByteArray &frame, const AnswerRule &rule = {});
    // An exchange is under way (its wait runs the event loop, so handlers see this): pollers
    // skip their tick and operations that would start another exchange are refused.
    bool isBusy() const { return m_exchanges > 0; }
    // Ends the exchange under way at once: its wait stops and Transact returns false without
    // further tries. Does nothing between exchanges.
    void cancelExchange();
    // Waits ms milliseconds with the event loop running; ends early when the application quits.
    void PumpWait(int ms);
    // Closes the current transport and reports it.
    void CloseLink();

    const QByteArray &rxBuffer() const { return m_rxBuffer; }
    bool isLinkOpen() const { return m_linkOpen; }
    bool isIdleTimerActive() const { return m_idleTimer.isActive(); }
    // Timer1's interval (5000 ms); tests shorten it.
    void setIdleInterval(int ms) { m_idleTimer.setInterval(ms); }
    // Tests plug in their own transports.
    void setTransportFactory(TransportFactory factory) { m_factory = std::move(factory); }
    // Ends every wait at once (the application is quitting); later waits return immediately.
    void terminate();

Q_SIGNALS:
    // Texts of status panel 0: the state of the link.
    void linkStatus(const QString &text);
    // Why the link could not be opened or was lost, as the system tells it (for example that
    // there is no Bluetooth adapter); shown beside the status text, never instead of it.
    void linkProblem(const QString &reason);
    // A frame as the caller built it, and an answer as the caller gets it (exchange log).
    void frameSent(const QByteArray &frame);
    void answerReceived(const QByteArray &answer);
    // isBusy() changed: an exchange began or the last one ended.
    void busyChanged(bool busy);

private:
    struct Wait;

    bool openIfClosed();
    void openSerial();
    void openSocket();
    void openBluetooth();
    // Runs the event loop until done() holds or timeoutMs pass; true when done() held.
    bool waitUntil(const std::function<bool()> &done, int timeoutMs);
    // One turn of a wait's loop: runs it until something quits it.
    void runOnce(QEventLoop &loop);
    // One try: waits for a complete answer after the frame was sent.
    bool awaitAnswer();
    void attachTransport(std::unique_ptr<Transport> transport);
    void dropTransport();
    void onReceived(const QByteArray &bytes);
    void onLost();
    void onIdleTimer();
    void wakeWaits();
    QString linkName() const;
    QString closedText() const;
    std::unique_ptr<Transport> makeTransport() const;

    LinkSettings m_settings;
    LinkType m_openType = LinkType::Serial;  // the type the current transport was made for
    QString m_openName;                      // port, address or device of the current transport
    std::unique_ptr<Transport> m_transport;
    TransportFactory m_factory;
    bool m_linkOpen = false;
    bool m_openFailed = false;
    bool m_terminating = false;
    int m_exchanges = 0;  // Transact calls running (nested ones count too)
    bool m_exchangeCancelled = false;  // cancelExchange() during the exchange under way

    QByteArray m_rxBuffer;   // FRxBuffer
    qint32 m_rxCount = 0;    // FRxCount
    QTimer m_idleTimer;      // Timer1
    QElapsedTimer m_lastSend;  // the idle deadline is the last send + PackTimer
    Wait *m_answer = nullptr;  // the try that receives arriving bytes
    QList<QPointer<QEventLoop>> m_loops;  // every running wait, innermost last
};

} // namespace zef
