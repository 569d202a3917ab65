#pragma once
// The one link to the panel and its synchronous exchange, Transact.
//
// Transact opens the link lazily, sends one frame and waits for its answer while the event
// loop keeps running (the window stays responsive and timers fire); PackPovt tries are made,
// each waiting at most PackTimer ms. The idle timer (Timer1) closes the link a while after the
// last exchange unless the user keeps it open.
//
// Where an answer ends. An answer whose length the request fixes (its AnswerRule; for the
// broker, the envelope's length field) is complete as soon as that many bytes have arrived
// and they check. Otherwise, when they do not check, or when early completion is switched off
// (LinkSettings::earlyAnswer), it is complete once at least one byte arrived and PackWaitByte
// ms passed without more.
//
// Whose answer it is. Bytes that arrived before a try began and bytes after a completed answer
// belong to no answer and are dropped (with early completion, so are stray bytes that arrive
// just in front of a whole answer that checks). An answer is checked against the request's rule (and,
// for the broker, the panel number in its envelope); a damaged, short or foreign one fails the
// try and the frame is sent again. A try that timed out may still be answered late: the link
// keeps the requests whose answers are owed (until twice PackTimer after they were sent) and
// gives arriving answers to them in the order they were sent, so a late answer is never taken
// for a later request's; but an answer the try under way's own rule accepts is that try's even
// when an earlier request, whose answer could not be mistaken for it, has a looser rule that
// accepts it too. A request whose answer could be mistaken for an owed one (AnswersMay-
// BeConfused: two archive pages, say) is sent only once that answer came or is no longer
// expected; the late answer to the same read (IsSameRead) is as good as its own.
//
// One exchange at a time. While an exchange is under way (isBusy()) its wait runs the event
// loop: a Transact called from a handler meanwhile is refused at once (it returns false and
// sends nothing), pollers skip their tick and operations refuse to start. cancelExchange()
// ends the exchange under way at once. Closing the link during an exchange takes effect when
// the exchange ends. Everything runs on the thread that owns the link.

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
    // envelope is added and removed here. False at once, without sending, while another
    // exchange is under way.
    bool Transact(const QByteArray &frame, const AnswerRule &rule = {});
    // An exchange is under way (its wait runs the event loop, so handlers see this): pollers
    // skip their tick and operations that would start another exchange are refused.
    bool isBusy() const { return m_exchanges > 0; }
    // Ends the exchange under way at once: its wait stops and Transact returns false without
    // further tries. Does nothing between exchanges.
    void cancelExchange();
    // Waits ms milliseconds with the event loop running; ends early when the application quits.
    void PumpWait(int ms);
    // Closes the current transport and reports it; during an exchange, once that has ended.
    void CloseLink();

    const QByteArray &rxBuffer() const { return m_rxBuffer; }
    bool isLinkOpen() const { return m_linkOpen; }
    bool isIdleTimerActive() const { return m_idleTimer.isActive(); }
    // Requests sent whose answers have not come and are still expected.
    int owedAnswers() const { return int(m_owed.size()); }
    // Timer1's interval (5000 ms); tests shorten it.
    void setIdleInterval(int ms) { m_idleTimer.setInterval(ms); }
    // Tests plug in their own transports.
    void setTransportFactory(TransportFactory factory) { m_factory = std::move(factory); }
    // Ends every wait at once (the application is quitting); later waits return immediately.
    void terminate();
    bool isTerminating() const { return m_terminating; }

Q_SIGNALS:
    // Texts of status panel 0: the state of the link.
    void linkStatus(const QString &text);
    // Why the link could not be opened or was lost, naming the far end and the system's reason
    // ("Ошибка открытия 127.0.0.1:5020: в соединении отказано"); sent just before the status
    // text of that failure, never instead of it.
    void linkProblem(const QString &text);
    // A frame as the caller built it, and an answer as the caller gets it (exchange log); an
    // answer that fails its check is logged too.
    void frameSent(const QByteArray &frame);
    void answerReceived(const QByteArray &answer);
    // isBusy() changed: an exchange began or ended.
    void busyChanged(bool busy);

private:
    struct Wait;
    // A request sent whose answer has not come yet.
    struct Sent {
        QByteArray request;
        AnswerRule rule;
        qint64 expires = 0;   // m_clock ms after which its answer is no longer expected
        quint64 exchange = 0;
    };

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
    // Before a request goes out: waits for the owed answers it could be mistaken for.
    void awaitOwedAnswers(const QByteArray &frame);
    void attachTransport(std::unique_ptr<Transport> transport);
    void dropTransport();
    void onReceived(const QByteArray &bytes);
    void onSilence();
    // Where a complete answer that checks lies in the bytes received (early completion): at
    // their start, or behind stray bytes; length 0 when there is none yet.
    struct Span {
        qsizetype at = 0;
        qsizetype length = 0;
    };
    Span completeAnswer() const;
    // A complete answer arrived: it goes to the request it answers. True when it ended the try
    // under way (accepted or refused).
    bool takeAnswer(const QByteArray &unit);
    // The frame inside an answer as received: the broker's envelope removed (nothing when it is
    // too short or names another panel).
    std::optional<QByteArray> answerFrame(QByteArrayView unit) const;
    bool isCurrent(const Sent &sent) const { return m_exchanges > 0 && sent.exchange == m_exchangeId; }
    void forgetExpired();
    void forgetOwed();
    void onLost(const QString &reason);
    void onIdleTimer();
    void wakeWaits();
    QString linkName() const;
    QString farEnd() const;
    QString closedText() const;
    std::unique_ptr<Transport> makeTransport() const;

    LinkSettings m_settings;
    LinkType m_openType = LinkType::Serial;  // the type the current transport was made for
    QString m_openName;                      // port, address or device of the current transport
    QString m_openFarEnd;                    // the same with the port number or device address
    std::unique_ptr<Transport> m_transport;
    TransportFactory m_factory;
    bool m_linkOpen = false;
    bool m_openFailed = false;
    bool m_terminating = false;
    int m_exchanges = 0;               // 1 while Transact runs
    bool m_exchangeCancelled = false;  // cancelExchange() during the exchange under way
    bool m_closeWhenIdle = false;      // CloseLink() came during an exchange
    quint64 m_exchangeId = 0;
    QByteArray m_request;  // the frame of the exchange under way

    QByteArray m_rxBuffer;   // FRxBuffer: the last answer handed to a caller
    qint32 m_rxCount = 0;    // FRxCount: bytes of the answer arriving now
    QByteArray m_incoming;   // bytes of the answer arriving now
    QTimer m_silence;        // PackWaitByte after the latest chunk
    QList<Sent> m_owed;      // oldest first
    QElapsedTimer m_clock;
    QTimer m_idleTimer;      // Timer1
    QElapsedTimer m_lastSend;  // the idle deadline is the last send + PackTimer
    Wait *m_answer = nullptr;  // the try that waits for its answer
    QList<QPointer<QEventLoop>> m_loops;  // every running wait, innermost last
};

} // namespace zef
