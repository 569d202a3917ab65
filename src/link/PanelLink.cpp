#include "link/PanelLink.h"

#include "link/BluetoothTransport.h"
#include "link/BrokerEnvelope.h"
#include "link/Bytes.h"
#include "link/SerialTransport.h"
#include "link/TcpTransport.h"

#include <QBluetoothAddress>
#include <QCoreApplication>
#include <QEventLoop>
#include <QScopeGuard>

namespace zef {

namespace {
constexpr int kIdleInterval = 5000;        // Timer1
constexpr int kSerialSettleMs = 100;       // after opening a serial port
constexpr int kBluetoothPortSettleMs = 1000;  // more for a Bluetooth virtual COM port
constexpr int kOpenTimeoutMs = 500;        // serial port and socket report themselves open
constexpr int kSocketSettleMs = 50;
constexpr int kBluetoothConnectMs = 1000;
constexpr int kBluetoothSettleMs = 800;
} // namespace

// The state of one try: the loop that waits and what ended it.
struct PanelLink::Wait {
    enum class Result { None, Accepted, Refused };
    QEventLoop loop;
    QTimer deadline;  // PackTimer
    Result result = Result::None;
};

namespace {
// An answer later than this many PackTimers after its request is not expected any more.
constexpr int kOwedPackTimers = 2;
// Owed answers kept at most (a silent panel polled for long).
constexpr int kMaxOwed = 64;
} // namespace

PanelLink::PanelLink(QObject *parent)
    : QObject(parent)
{
    m_clock.start();
    m_idleTimer.setInterval(kIdleInterval);
    connect(&m_idleTimer, &QTimer::timeout, this, &PanelLink::onIdleTimer);
    m_silence.setSingleShot(true);
    m_silence.setTimerType(Qt::PreciseTimer);
    connect(&m_silence, &QTimer::timeout, this, &PanelLink::onSilence);
    if (QCoreApplication::instance())
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, &PanelLink::terminate);
}

PanelLink::~PanelLink()
{
    terminate();
    dropTransport();
}

namespace {

// Whether two settings reach the same far end the same way: an open link made for the one
// serves the other.
bool SameEndpoint(const LinkSettings &a, const LinkSettings &b)
{
    if (a.linkType != b.linkType)
        return false;
    switch (a.linkType) {
    case LinkType::Serial:
        return a.serialPort == b.serialPort && a.baudRate == b.baudRate;
    case LinkType::Tcp:
        return a.tcpAddress == b.tcpAddress && a.tcpPort == b.tcpPort;
    case LinkType::Broker:
        return a.broker.Address == b.broker.Address && a.broker.TcpPort == b.broker.TcpPort;
    case LinkType::Bluetooth:
        return a.bluetoothAddress.compare(b.bluetoothAddress, Qt::CaseInsensitive) == 0;
    }
    return true;
}

} // namespace

void PanelLink::setSettings(const LinkSettings &settings)
{
    // An open link to the old far end would carry the next exchanges there: it is closed and
    // the next exchange opens the link with the new values.
    const bool reopen = m_linkOpen && !SameEndpoint(m_settings, settings);
    m_settings = settings;
    if (reopen)
        CloseLink();
}

void PanelLink::terminate()
{
    m_terminating = true;
    for (const QPointer<QEventLoop> &loop : std::as_const(m_loops))
        if (loop)
            loop->quit();
}

QString PanelLink::linkName() const
{
    switch (m_settings.linkType) {
    case LinkType::Serial:
        return m_settings.serialPort;
    case LinkType::Tcp:
        return m_settings.tcpAddress;
    case LinkType::Broker:
        return m_settings.broker.Address;
    case LinkType::Bluetooth:
        // A device chosen before the name was kept is named by its address.
        return m_settings.bluetoothName.isEmpty() ? m_settings.bluetoothAddress : m_settings.bluetoothName;
    }
    return {};
}

QString PanelLink::farEnd() const
{
    switch (m_settings.linkType) {
    case LinkType::Serial:
        return m_settings.serialPort;
    case LinkType::Tcp:
        return QStringLiteral("%1:%2").arg(m_settings.tcpAddress).arg(m_settings.tcpPort);
    case LinkType::Broker:
        return QStringLiteral("%1:%2 (ОМТЛ-5 № %3)")
            .arg(m_settings.broker.Address)
            .arg(m_settings.broker.TcpPort)
            .arg(m_settings.broker.PanelId);
    case LinkType::Bluetooth:
        if (m_settings.bluetoothName.isEmpty() || m_settings.bluetoothName == m_settings.bluetoothAddress)
            return m_settings.bluetoothAddress;
        return QStringLiteral("%1 (%2)").arg(m_settings.bluetoothName, m_settings.bluetoothAddress);
    }
    return {};
}

QString PanelLink::closedText() const
{
    const QString &name = m_transport ? m_openName : linkName();
    switch (m_transport ? m_openType : m_settings.linkType) {
    case LinkType::Serial:
        return name + QStringLiteral(" закрыт");
    case LinkType::Tcp:
    case LinkType::Broker:
        return QStringLiteral("Соединение ") + name + QStringLiteral(" закрыто");
    case LinkType::Bluetooth:
        return QStringLiteral("Устройство ") + name + QStringLiteral(" отключено");
    }
    return {};
}

std::unique_ptr<Transport> PanelLink::makeTransport() const
{
    if (m_factory)
        return m_factory(m_settings);
    switch (m_settings.linkType) {
    case LinkType::Serial:
        return std::make_unique<SerialTransport>(m_settings.serialPort, m_settings.baudRate.toInt());
    case LinkType::Tcp:
        return std::make_unique<TcpTransport>(m_settings.tcpAddress, static_cast<quint16>(m_settings.tcpPort));
    case LinkType::Broker:
        return std::make_unique<TcpTransport>(m_settings.broker.Address,
                                              static_cast<quint16>(m_settings.broker.TcpPort));
    case LinkType::Bluetooth:
        return std::make_unique<BluetoothTransport>(QBluetoothAddress(m_settings.bluetoothAddress));
    }
    return nullptr;
}

void PanelLink::attachTransport(std::unique_ptr<Transport> transport)
{
    dropTransport();
    m_transport = std::move(transport);
    m_openType = m_settings.linkType;
    m_openName = linkName();
    m_openFarEnd = farEnd();
    m_openFailed = false;
    if (!m_transport)
        return;
    Transport *t = m_transport.get();
    connect(t, &Transport::received, this, &PanelLink::onReceived);
    connect(t, &Transport::opened, this, [this] {
        if (m_openType == LinkType::Bluetooth) {
            // The device reports the connection itself.
            Q_EMIT linkStatus(QStringLiteral("Устройство ") + m_openName + QStringLiteral(" подключено"));
            m_linkOpen = true;
        }
        wakeWaits();
    });
    connect(t, &Transport::openFailed, this, [this](const QString &reason) {
        m_openFailed = true;
        const QString what = m_openType == LinkType::Bluetooth ? QStringLiteral("Ошибка подключения к ")
                                                                : QStringLiteral("Ошибка открытия ");
        Q_EMIT linkProblem(what + m_openFarEnd + QStringLiteral(": ") + reason);
        wakeWaits();
    });
    connect(t, &Transport::lost, this, &PanelLink::onLost);
}

void PanelLink::dropTransport()
{
    forgetOwed();
    if (!m_transport)
        return;
    m_transport->disconnect(this);
    m_transport->close();
    // A transport may still be inside one of its own signal handlers further up the stack.
    m_transport.release()->deleteLater();
}

void PanelLink::wakeWaits()
{
    if (!m_loops.isEmpty() && m_loops.last())
        m_loops.last()->quit();
}

void PanelLink::runOnce(QEventLoop &loop)
{
    // Once the application is quitting (the main window was closed, or the program was told
    // to stop) no event loop runs any more: exec() returns at once and no timer would ever end
    // the wait. Every wait ends then, and so does every later one.
    if (loop.exec() < 0)
        terminate();
}

bool PanelLink::waitUntil(const std::function<bool()> &done, int timeoutMs)
{
    if (done())
        return true;
    if (m_terminating || timeoutMs <= 0)
        return false;
    QEventLoop loop;
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setSingleShot(true);
    bool timedOut = false;
    connect(&timer, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        loop.quit();
    });
    timer.start(timeoutMs);
    m_loops.append(&loop);
    while (!done() && !timedOut && !m_terminating && !m_exchangeCancelled)
        runOnce(loop);
    m_loops.removeAll(&loop);
    return done();
}

void PanelLink::PumpWait(int ms)
{
    waitUntil([] { return false; }, ms);
}

void PanelLink::openSerial()
{
    Q_EMIT linkStatus(QStringLiteral("Открытие ") + m_settings.serialPort + QStringLiteral("..."));
    attachTransport(makeTransport());
    if (m_transport)
        m_transport->open();
    if (!m_transport || m_openFailed) {
        Q_EMIT linkStatus(QStringLiteral("Ошибка открытия ") + m_openName);
        return;
    }
    PumpWait(kSerialSettleMs);
    if (m_settings.bluetoothPortFlag == 1)
        PumpWait(kBluetoothPortSettleMs);
    if (waitUntil([this] { return m_transport && (m_transport->isOpen() || m_openFailed); }, kOpenTimeoutMs)
        && m_transport->isOpen()) {
        Q_EMIT linkStatus(m_openName + QStringLiteral(" открыт"));
        m_linkOpen = true;
        return;
    }
    if (!m_openFailed && !m_exchangeCancelled && !m_terminating)
        Q_EMIT linkProblem(QStringLiteral("Ошибка открытия %1: порт не открылся за %2 мс")
                               .arg(m_openFarEnd)
                               .arg(kOpenTimeoutMs));
    Q_EMIT linkStatus(QStringLiteral("Ошибка открытия ") + m_openName);
}

void PanelLink::openSocket()
{
    const int port = m_settings.linkType == LinkType::Broker ? m_settings.broker.TcpPort : m_settings.tcpPort;
    if (!LinkRules::TcpPort.allows(port)) {
        // Never wrapped into another port.
        m_openName = linkName();
        m_openFarEnd = farEnd();
        Q_EMIT linkProblem(QStringLiteral("Ошибка открытия %1: номер порта вне диапазона %2..%3")
                               .arg(m_openFarEnd)
                               .arg(LinkRules::TcpPort.min)
                               .arg(LinkRules::TcpPort.max));
        Q_EMIT linkStatus(QStringLiteral("Ошибка открытия ") + m_openName);
        return;
    }
    attachTransport(makeTransport());
    if (m_transport)
        m_transport->open();
    if (m_transport && !m_openFailed) {
        PumpWait(kSocketSettleMs);
        waitUntil([this] { return m_transport && (m_transport->isOpen() || m_openFailed); }, kOpenTimeoutMs);
    }
    if (m_transport && m_transport->isOpen()) {
        Q_EMIT linkStatus(QStringLiteral("Соединение ") + m_openName + QStringLiteral(" открыто"));
        m_linkOpen = true;
    } else {
        if (!m_openFailed && !m_exchangeCancelled && !m_terminating)
            Q_EMIT linkProblem(QStringLiteral("Ошибка открытия %1: соединение не установлено за %2 мс")
                                   .arg(m_openFarEnd)
                                   .arg(kSocketSettleMs + kOpenTimeoutMs));
        Q_EMIT linkStatus(QStringLiteral("Ошибка открытия ") + m_openName);
        // A connection still being made is abandoned; the next exchange starts afresh.
        dropTransport();
    }
}

void PanelLink::openBluetooth()
{
    Q_EMIT linkStatus(QStringLiteral("Подключение к ") + linkName());
    attachTransport(makeTransport());
    if (m_transport)
        m_transport->open();
    if (!m_transport || m_openFailed) {
        Q_EMIT linkStatus(QStringLiteral("Ошибка подключения к ") + m_openName);
        dropTransport();
        return;
    }
    if (waitUntil([this] { return m_linkOpen || m_openFailed; }, kBluetoothConnectMs) && m_linkOpen) {
        PumpWait(kBluetoothSettleMs);
        return;
    }
    if (!m_openFailed && !m_exchangeCancelled && !m_terminating)
        Q_EMIT linkProblem(QStringLiteral("Ошибка подключения к %1: устройство не ответило за %2 мс")
                               .arg(m_openFarEnd)
                               .arg(kBluetoothConnectMs));
    Q_EMIT linkStatus(QStringLiteral("Ошибка подключения к ") + m_openName);
    dropTransport();
}

bool PanelLink::openIfClosed()
{
    // A transport made for another link type (the user switched types) is put away first.
    if (m_transport && m_openType != m_settings.linkType) {
        dropTransport();
        m_linkOpen = false;
    }
    if (m_linkOpen && m_transport && m_transport->isOpen())
        return true;
    m_linkOpen = false;
    // The link is closed (lost, or closed by the user), so the idle timer has nothing left to
    // close: a tick while the link opens would drop the new connection or, if opening fails,
    // replace the error text by a "closed" one. It is started again once the link is open.
    m_idleTimer.stop();
    switch (m_settings.linkType) {
    case LinkType::Serial:
        openSerial();
        break;
    case LinkType::Tcp:
    case LinkType::Broker:
        openSocket();
        break;
    case LinkType::Bluetooth:
        openBluetooth();
        break;
    }
    return m_linkOpen;
}

// ---- Receiving ----

void PanelLink::onReceived(const QByteArray &bytes)
{
    m_incoming.append(bytes);
    m_rxCount = static_cast<qint32>(m_incoming.size());
    while (m_settings.earlyAnswer && !m_incoming.isEmpty()) {
        const Span answer = completeAnswer();
        if (answer.length <= 0)
            break;
        const QByteArray unit = m_incoming.mid(answer.at, answer.length);
        m_incoming.remove(0, answer.at + answer.length);
        if (takeAnswer(unit)) {
            // What came after the answer that ended the try belongs to no answer.
            m_incoming.clear();
            break;
        }
    }
    m_rxCount = static_cast<qint32>(m_incoming.size());
    if (m_incoming.isEmpty()) {
        m_silence.stop();
        return;
    }
    // A negative silence (a hand-edited zef.ini) ends the answer at once rather than never.
    m_silence.start(qMax(m_settings.packWaitByte, 0));
}

void PanelLink::onSilence()
{
    if (m_incoming.isEmpty())
        return;
    const QByteArray unit = m_incoming;
    m_incoming.clear();
    m_rxCount = 0;
    takeAnswer(unit);
}

PanelLink::Span PanelLink::completeAnswer() const
{
    const QByteArrayView bytes(m_incoming);
    // A frame at `at` that some owed request's rule accepts, `frameLength` bytes long inside
    // `total` bytes (the broker's envelope around it).
    auto fits = [this, bytes](qsizetype at, qsizetype total, int frameLength) {
        const std::optional<QByteArray> frame = answerFrame(bytes.sliced(at, total));
        if (!frame)
            return false;
        for (const Sent &sent : m_owed)
            if ((sent.rule.length == 0 || sent.rule.length == frameLength) && sent.rule.accept(*frame))
                return true;
        return false;
    };
    // Normally the answer starts the bytes received. Stray bytes in front of it (the tail of an
    // earlier answer, noise on the line) are passed over: a whole answer that checks is looked
    // for further on, and what lies before it is dropped.
    for (qsizetype at = 0; at < bytes.size(); ++at) {
        const qsizetype left = bytes.size() - at;
        if (m_openType == LinkType::Broker) {
            // The envelope says how long it is: header, frame, the broker's two check bytes.
            if (left < 8)
                break;
            if (at > 0 && (U8At(bytes, at) != 0x01 || U8At(bytes, at + 1) != 0x41))
                continue;
            const int frameLength = U16At(bytes, at + 6);
            const qsizetype total = kBrokerHeaderSize + frameLength + 2;
            if (left >= total && fits(at, total, frameLength))
                return {at, total};
            continue;
        }
        for (const Sent &sent : m_owed) {
            const int length = sent.rule.length;
            if (length > 0 && left >= length && fits(at, length, length))
                return {at, length};
        }
    }
    return {};
}

std::optional<QByteArray> PanelLink::answerFrame(QByteArrayView unit) const
{
    if (m_openType != LinkType::Broker)
        return unit.toByteArray();
    std::optional<QByteArray> frame = UnwrapBrokerAnswer(unit.toByteArray());
    // An answer of another panel behind the same broker is not ours.
    if (frame && U32At(unit, 2) != static_cast<quint32>(m_settings.broker.PanelId))
        return std::nullopt;
    return frame;
}

bool PanelLink::takeAnswer(const QByteArray &unit)
{
    forgetExpired();
    const std::optional<QByteArray> frame = answerFrame(unit);
    // Answers come in the order of the requests: the oldest request this answer fits is the
    // one it answers, and those before it were lost. But an earlier request whose answer could
    // not be mistaken for the try under way's (another write length, say) and whose rule is
    // looser (one that checks only the slave) must not take the answer the try's own rule
    // accepts, or a command sent once would count as unanswered although the panel took it.
    qsizetype answered = -1;
    if (frame) {
        for (qsizetype i = 0; i < m_owed.size(); ++i) {
            if (m_owed.at(i).rule.accept(*frame)) {
                answered = i;
                break;
            }
        }
    }
    if (answered >= 0 && m_answer && !isCurrent(m_owed.at(answered))
        && !AnswersMayBeConfused(m_owed.at(answered).request, m_request)) {
        for (qsizetype i = answered + 1; i < m_owed.size(); ++i) {
            if (isCurrent(m_owed.at(i)) && m_owed.at(i).rule.accept(*frame)) {
                answered = i;
                break;
            }
        }
    }
    if (answered >= 0) {
        // An earlier request that was the same read as this try's is answered as well by it.
        const bool current = isCurrent(m_owed.at(answered))
            || (m_answer && IsSameRead(m_owed.at(answered).request, m_request));
        m_owed.remove(0, answered + 1);
        if (current && m_answer) {
            m_rxBuffer = *frame;
            Q_EMIT answerReceived(m_rxBuffer);
            m_answer->result = Wait::Result::Accepted;
            m_answer->loop.quit();
            return true;
        }
        wakeWaits();  // a late answer: a request waiting for it may go now
        return false;
    }
    // No request of ours has this answer: damaged, cut short, or not ours. While a try waits it
    // is taken for that try's answer, which fails.
    if (m_answer) {
        for (qsizetype i = 0; i < m_owed.size(); ++i) {
            if (isCurrent(m_owed.at(i))) {
                m_owed.removeAt(i);
                break;
            }
        }
        m_rxBuffer = frame.value_or(QByteArray());
        if (frame)
            Q_EMIT answerReceived(m_rxBuffer);  // never the broker's envelope
        m_answer->result = Wait::Result::Refused;
        m_answer->loop.quit();
        return true;
    }
    // Otherwise it is the damaged late answer of the oldest request still owed.
    if (!m_owed.isEmpty())
        m_owed.removeFirst();
    wakeWaits();
    return false;
}

void PanelLink::forgetExpired()
{
    const qint64 now = m_clock.elapsed();
    for (qsizetype i = 0; i < m_owed.size();) {
        if (!isCurrent(m_owed.at(i)) && now >= m_owed.at(i).expires)
            m_owed.removeAt(i);
        else
            ++i;
    }
    while (m_owed.size() > kMaxOwed)
        m_owed.removeFirst();
}

void PanelLink::forgetOwed()
{
    // A closed or lost link answers nothing more: no answer is owed and none is half-received.
    m_owed.clear();
    m_incoming.clear();
    m_rxCount = 0;
    m_silence.stop();
}

void PanelLink::onLost(const QString &reason)
{
    // The far side closed the link after it answered (some relays do so after every answer):
    // no more bytes can come, so those that came are the answer.
    if (!m_incoming.isEmpty()) {
        const QByteArray unit = m_incoming;
        m_incoming.clear();
        takeAnswer(unit);
    }
    if (!reason.isEmpty()) {
        QString text;
        switch (m_openType) {
        case LinkType::Serial:
            text = QStringLiteral("Порт %1 закрыт: %2");
            break;
        case LinkType::Tcp:
        case LinkType::Broker:
            text = QStringLiteral("Соединение %1 разорвано: %2");
            break;
        case LinkType::Bluetooth:
            text = QStringLiteral("Устройство %1 отключено: %2");
            break;
        }
        Q_EMIT linkProblem(text.arg(m_openFarEnd, reason));
    }
    const QString status = closedText();
    dropTransport();
    m_linkOpen = false;
    Q_EMIT linkStatus(status);
    wakeWaits();
}

// ---- The exchange ----

void PanelLink::awaitOwedAnswers(const QByteArray &frame)
{
    qint64 until = 0;
    auto blocked = [&] {
        forgetExpired();
        until = 0;
        for (const Sent &sent : std::as_const(m_owed)) {
            if (!isCurrent(sent) && AnswersMayBeConfused(sent.request, frame) && !IsSameRead(sent.request, frame))
                until = until == 0 ? sent.expires : qMin(until, sent.expires);
        }
        return until != 0;
    };
    while (blocked() && m_linkOpen && !m_terminating && !m_exchangeCancelled) {
        const qint64 left = until - m_clock.elapsed();
        waitUntil([&] { return !blocked(); }, int(qBound(qint64(1), left + 1, qint64(1000000000))));
    }
}

bool PanelLink::awaitAnswer()
{
    Wait wait;
    wait.deadline.setTimerType(Qt::PreciseTimer);
    wait.deadline.setSingleShot(true);
    bool timedOut = false;
    connect(&wait.deadline, &QTimer::timeout, &wait.loop, [&] {
        timedOut = true;
        wait.loop.quit();
    });
    m_answer = &wait;
    m_loops.append(&wait.loop);
    wait.deadline.start(qMax(m_settings.packTimer, 0));
    while (wait.result == Wait::Result::None && !timedOut && !m_terminating && !m_exchangeCancelled && m_linkOpen)
        runOnce(wait.loop);
    m_loops.removeAll(&wait.loop);
    m_answer = nullptr;
    return wait.result == Wait::Result::Accepted;
}

void PanelLink::cancelExchange()
{
    if (m_exchanges == 0)
        return;
    m_exchangeCancelled = true;
    for (const QPointer<QEventLoop> &loop : std::as_const(m_loops))
        if (loop)
            loop->quit();
}

bool PanelLink::Transact(const QByteArray &frame, const AnswerRule &rule)
{
    // One exchange at a time: a second one started from a handler inside this one's wait would
    // take over its answer.
    if (m_terminating || m_exchanges > 0)
        return false;
    m_exchanges = 1;
    m_exchangeCancelled = false;
    Q_EMIT busyChanged(true);
    const auto exchangeDone = qScopeGuard([this] {
        m_exchanges = 0;
        m_exchangeCancelled = false;
        if (m_closeWhenIdle)
            CloseLink();
        Q_EMIT busyChanged(false);
    });
    if (!openIfClosed() || m_exchangeCancelled)
        return false;
    m_settings.configured = 1;
    ++m_exchangeId;
    m_request = frame;
    if (m_settings.packPovt > 0)
        awaitOwedAnswers(frame);

    bool success = false;
    for (int attempt = 0; attempt < m_settings.packPovt && !success && m_linkOpen && !m_terminating
         && !m_exchangeCancelled;
         ++attempt) {
        // Whatever arrived before this try is no part of its answer.
        m_transport->discardInput();
        if (!m_transport || !m_linkOpen)
            break;
        m_incoming.clear();
        m_silence.stop();
        m_rxBuffer.clear();
        m_rxCount = 0;
        Q_EMIT frameSent(frame);
        if (!m_transport || !m_linkOpen)
            break;
        const qint64 now = m_clock.elapsed();
        m_owed.append({frame, rule, now + qint64(kOwedPackTimers) * qMax(m_settings.packTimer, 0), m_exchangeId});
        if (m_openType == LinkType::Broker) {
            m_settings.broker.Packet = WrapBrokerEnvelope(m_settings.broker, frame);
            m_transport->write(m_settings.broker.Packet);
        } else {
            m_transport->write(frame);  // a failed write simply times out
        }
        m_lastSend.start();
        success = awaitAnswer();
    }
    if (!m_lastSend.isValid())
        m_lastSend.start();
    m_idleTimer.start();
    return success;
}

void PanelLink::onIdleTimer()
{
    // The events of a running exchange are delivered while it waits: a tick then must not pull
    // the link from under it (the exchange starts the timer again when it ends).
    if (m_settings.keepOpen || m_exchanges > 0)
        return;
    if (!m_lastSend.isValid() || m_lastSend.elapsed() > m_settings.packTimer) {
        m_idleTimer.stop();
        CloseLink();
    }
}

void PanelLink::CloseLink()
{
    // Closing under a running exchange would leave it waiting for an answer that cannot come.
    if (m_exchanges > 0) {
        m_closeWhenIdle = true;
        return;
    }
    m_closeWhenIdle = false;
    const QString text = closedText();
    dropTransport();
    m_linkOpen = false;
    Q_EMIT linkStatus(text);
}

} // namespace zef
