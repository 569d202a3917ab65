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
// (LinkSettings::earlyAnswer), bytes are judged once PackWaitByte ms passed without more.
//
// Whose answer it is. One request is in flight at a time, and an answer is only ever taken
// for the try under way: bytes that do not make an answer its rule accepts (stray bytes, the
// late answer of an earlier request, a damaged answer) are noise. Noise is dropped and the try
// keeps listening until its PackTimer ends, as the real answer may still come behind it. A try
// that ends without its answer leaves the line unsettled: its answer may still be on the way.
// The next request, the retry included, then goes out only once the line has been quiet for
// the quiet time (at least PackTimer; every byte restarts it and is dropped), so an answer owed
// to an earlier request is never taken for a later one. An answer that an earlier try's rule
// would have taken, arriving after that try gave up, is a late answer: its delay is measured,
// the quiet time grows to cover it, and a failure can say that PackTimer is too short.
// An answer is certain (lastExchange().certain) when its try was sent on a quiet line while no
// answer of an earlier try was owed: a try that got no answer owes it until its late answer
// was seen, or until PackTimer and the quiet time have passed since it was sent. An uncertain
// answer may be another request's (its own may still come, so the line counts as unsettled);
// callers that keep values to write them back read such values again. An answer later than
// PackTimer and the quiet time, the first time such a delay occurs, is beyond what timing can
// tell: it may be taken for a later request of the same form, and the checks of the answer's
// content (an archive page's times) are the guard then; once such an answer is recognised
// (recent tries given up are kept for that), the quiet time covers its delay. Closing the
// link on purpose starts afresh.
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
#include <QHash>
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
    // rule refuses are noise and the try listens on; a try that gets no answer is made again
    // (after the quiet time). For the broker the envelope is added and removed here. False at
    // once, without sending, while another exchange is under way.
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
    // What the last exchange came to.
    struct ExchangeReport {
        int tries = 0;          // frames sent
        bool answered = false;  // an answer its rule accepts came
        bool noise = false;     // bytes came during its tries that were not its answer
        // Its try was sent when no earlier try's answer was owed: no answer of another
        // request could have been taken for it.
        bool certain = false;
        QByteArray noiseBytes;  // the last bytes that were not its answer
    };
    const ExchangeReport &lastExchange() const { return m_report; }
    // Answers that came after their try had given up, since the link was made, and the delay
    // of the latest of them from its request (ms).
    int lateAnswerCount() const { return m_lateCount; }
    int lateAnswerMs() const { return m_lateLastMs; }
    // The text that names late answers as the likely cause of a failure, when answers came
    // late since `lateCountBefore` was read from lateAnswerCount(); empty otherwise.
    QString lateAnswerHint(int lateCountBefore) const;
    // The silence a request waits for after a try that got no answer (ms).
    int quietTimeMs() const;
    // Timer1's interval (5000 ms); tests shorten it.
    void setIdleInterval(int ms) { m_idleTimer.setInterval(ms); }
    // Tests plug in their own transports.
    void setTransportFactory(TransportFactory factory) { m_factory = std::move(factory); }
    // Ends every wait at once (the application is quitting); later waits return immediately.
    void terminate();
    bool isTerminating() const { return m_terminating; }

    // Operations over this link announce their runs (Operation::exec does it), so that
    // whoever decides whether buttons may start an exchange counts every one of them.
    void operationBegins(const QObject *operation) { Q_EMIT operationRunning(operation, true); }
    void operationEnds(const QObject *operation) { Q_EMIT operationRunning(operation, false); }

Q_SIGNALS:
    // Texts of status panel 0: the state of the link.
    void linkStatus(const QString &text);
    // Why the link could not be opened or was lost, naming the far end and the system's reason
    // ("Ошибка открытия 127.0.0.1:5020: в соединении отказано"); sent just before the status
    // text of that failure, never instead of it.
    void linkProblem(const QString &text);
    // A frame as the caller built it, and an answer as the caller gets it (exchange log).
    void frameSent(const QByteArray &frame);
    void answerReceived(const QByteArray &answer);
    // Bytes that came and were not the answer of the try under way: noise, a damaged answer,
    // an answer that came late (exchange log).
    void noiseReceived(const QByteArray &bytes);
    // isBusy() changed: an exchange began or ended.
    void busyChanged(bool busy);
    // An operation over the link started or ended its run.
    void operationRunning(const QObject *operation, bool running);

private:
    struct Wait;
    // A frame sent, and what its answer must be.
    struct Try {
        QByteArray frame;
        AnswerRule rule;
        qint64 sentAt = 0;  // m_clock ms
        bool certain = false;  // sent when no earlier try's answer was owed
    };
    // Where an answer lies in the bytes received, and the frame in it (the broker's envelope
    // removed).
    struct Found {
        qsizetype at = 0;
        qsizetype length = 0;
        QByteArray frame;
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
    enum class TryEnd { Answered, Damaged, NoAnswer };
    TryEnd awaitAnswer();
    // Waits until no byte came for the quiet time. False when the exchange cannot go on.
    bool awaitQuietLine();
    void attachTransport(std::unique_ptr<Transport> transport);
    void dropTransport();
    void onReceived(const QByteArray &bytes);
    void onSilence();
    // Judges the bytes received: the answer of the try under way, its damaged answer, or
    // noise. `tryEnds`: the try is over, nothing is kept for more bytes to complete.
    void judgeReceived(bool tryEnds);
    // An answer `rule` accepts in `bytes`: whole answers of the rule's length anywhere in
    // them; once a silence ended them (`ended`), also the bytes as a whole and, for answers of
    // no fixed length, behind stray bytes or in front of them.
    std::optional<Found> findAnswer(QByteArrayView bytes, const AnswerRule &rule, bool ended) const;
    std::optional<Found> findInEnvelopes(QByteArrayView bytes, const AnswerRule &rule, bool ended) const;
    // The frame inside an answer as received: the broker's envelope removed (nothing when it is
    // too short or names another panel).
    std::optional<QByteArray> answerFrame(QByteArrayView unit) const;
    // The try under way got its answer.
    void accept(const Found &found);
    // The bytes received are the try's own whole answer, damaged: the try ends (or, the same
    // bytes having come before, they are taken). False when they are not.
    bool judgeDamaged();
    // The length at which the rule's answers complete: fixed, learned, or 0.
    int expectedLength(const AnswerRule &rule) const;
    // Bytes that are not the answer of the try under way; a late answer of the last try that
    // got none is measured.
    void dropNoise(const QByteArray &bytes, qint64 firstByteAt);
    void forgetReceived();
    // Tries that got no answer so long before `at` (m_clock ms) that their answers are no
    // longer expected.
    void forgetExpiredOwed(qint64 at);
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
    ExchangeReport m_report;  // of the exchange under way, then of the last one

    QByteArray m_rxBuffer;   // FRxBuffer: the last answer handed to a caller
    QByteArray m_incoming;   // bytes of the answer arriving now
    qint64 m_incomingSince = 0;  // m_clock ms of their first byte
    QTimer m_silence;        // PackWaitByte after the latest chunk
    QElapsedTimer m_clock;
    std::optional<Try> m_try;         // the try under way
    QList<Try> m_owed;                // tries that got no answer whose answers may still come
    QList<Try> m_givenUp;             // tries whose answers are no longer expected (recent ones)
    QByteArray m_keptAside;           // this exchange's damaged answer, kept to compare
    QHash<QByteArray, int> m_learnedLengths;  // by AnswerRule::learnKey
    bool m_unsettled = false;         // a try got no answer since the line was last quiet
    bool m_quietWait = false;  // a quiet wait is under way
    QTimer m_quiet;            // the quiet time after the latest byte
    int m_lateCount = 0;
    int m_lateLastMs = 0;
    int m_lateMaxMs = 0;  // the longest delay seen since the link was last closed on purpose
    QTimer m_idleTimer;      // Timer1
    QElapsedTimer m_lastSend;  // the idle deadline is the last send + PackTimer
    Wait *m_answer = nullptr;  // the try that waits for its answer
    QList<QPointer<QEventLoop>> m_loops;  // every running wait, innermost last
};

} // namespace zef
