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
// A line that never falls quiet is waited for at most this many quiet times; the request then
// goes out, and its answer's checks decide.
constexpr int kMaxQuietTimes = 4;
// Bytes kept while a try looks for its answer in them.
constexpr qsizetype kMaxIncoming = 64 * 1024;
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
    m_quiet.setSingleShot(true);
    m_quiet.setTimerType(Qt::PreciseTimer);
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
    // Delays learned against another PackTimer say nothing about this one.
    if (settings.packTimer != m_settings.packTimer)
        m_lateMaxMs = 0;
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
    forgetReceived();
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
    if (m_incoming.isEmpty())
        m_incomingSince = m_clock.elapsed();
    m_incoming.append(bytes);
    if (m_incoming.size() > kMaxIncoming)
        m_incoming.remove(0, m_incoming.size() - kMaxIncoming);
    if (m_quietWait)
        m_quiet.start(quietTimeMs());  // the line is not quiet yet
    if (m_try && m_answer && m_settings.earlyAnswer) {
        if (const std::optional<Found> found = findAnswer(m_incoming, m_try->rule, false)) {
            if (found->at > 0)
                dropNoise(m_incoming.first(found->at), m_incomingSince);
            accept(*found);
            return;
        }
        // All the bytes its answer has, and they do not check: judged now, not after the silence.
        const int length = expectedLength(m_try->rule);
        if (length > 0 && m_incoming.size() == length && judgeDamaged())
            return;
    }
    // A negative silence (a hand-edited zef.ini) ends the answer at once rather than never.
    m_silence.start(qMax(m_settings.packWaitByte, 0));
}

void PanelLink::onSilence()
{
    judgeReceived(false);
}

void PanelLink::judgeReceived(bool tryEnds)
{
    if (m_incoming.isEmpty())
        return;
    if (m_try && m_answer) {
        if (const std::optional<Found> found = findAnswer(m_incoming, m_try->rule, true)) {
            if (found->at > 0)
                dropNoise(m_incoming.first(found->at), m_incomingSince);
            accept(*found);
            return;
        }
        if (!tryEnds && judgeDamaged())
            return;
        // Not this try's answer. More bytes may still complete an answer of known length (one
        // cut by a pause, or behind stray bytes): they are kept while the try listens on.
        if (!tryEnds && m_settings.earlyAnswer && expectedLength(m_try->rule) > 0 && m_openType != LinkType::Broker)
            return;
    }
    const QByteArray unit = m_incoming;
    const qint64 since = m_incomingSince;
    forgetReceived();
    dropNoise(unit, since);
}

bool PanelLink::judgeDamaged()
{
    // This try's whole answer, damaged, on a line that owed no other answer: the device has
    // answered and will send nothing more, so the try ends now and the frame is sent again at
    // once. Where the rule allows, the same bytes twice in a row are the answer: a device that
    // sends no valid check is served, damage on the line does not repeat.
    if (!m_try->rule.resembles || !m_try->certain)
        return false;
    const std::optional<QByteArray> frame = answerFrame(m_incoming);
    if (!frame || !m_try->rule.resembles(*frame))
        return false;
    if (m_try->rule.sameTwiceTakes && !m_keptAside.isEmpty() && *frame == m_keptAside) {
        accept(Found{0, m_incoming.size(), *frame});
        return true;
    }
    const QByteArray unit = m_incoming;
    const qint64 since = m_incomingSince;
    forgetReceived();
    dropNoise(unit, since);
    m_keptAside = *frame;
    m_answer->result = Wait::Result::Refused;
    m_answer->loop.quit();
    return true;
}

int PanelLink::expectedLength(const AnswerRule &rule) const
{
    if (rule.length > 0)
        return rule.length;
    return rule.learnKey.isEmpty() ? 0 : m_learnedLengths.value(rule.learnKey, 0);
}

std::optional<PanelLink::Found> PanelLink::findAnswer(QByteArrayView bytes, const AnswerRule &rule, bool ended) const
{
    if (bytes.isEmpty())
        return std::nullopt;
    if (m_openType == LinkType::Broker)
        return findInEnvelopes(bytes, rule, ended);
    if (!rule.accepts)
        return ended ? std::optional<Found>(Found{0, bytes.size(), bytes.toByteArray()}) : std::nullopt;
    const qsizetype length = expectedLength(rule);
    if (length > 0) {
        // Whole answers of its length wherever they lie: stray bytes before or after them are
        // not part of them.
        for (qsizetype at = 0; at + length <= bytes.size(); ++at) {
            const QByteArrayView window = bytes.sliced(at, length);
            if (rule.accept(window))
                return Found{at, length, window.toByteArray()};
        }
    }
    if (!ended)
        return std::nullopt;
    if (rule.accept(bytes))
        return Found{0, bytes.size(), bytes.toByteArray()};
    if (rule.length > 0)
        return std::nullopt;
    // An answer of no fixed length behind stray bytes, or followed by them.
    for (qsizetype at = 1; at < bytes.size(); ++at) {
        if (rule.accept(bytes.sliced(at)))
            return Found{at, bytes.size() - at, bytes.sliced(at).toByteArray()};
    }
    for (qsizetype size = bytes.size() - 1; size > 0; --size) {
        if (rule.accept(bytes.first(size)))
            return Found{0, size, bytes.first(size).toByteArray()};
    }
    return std::nullopt;
}

std::optional<PanelLink::Found> PanelLink::findInEnvelopes(QByteArrayView bytes, const AnswerRule &rule,
                                                           bool ended) const
{
    // The envelope says how long it is: header, frame, the broker's two check bytes. Without
    // the silence an envelope is whole only with its check bytes; after it, the frame is
    // enough (the check bytes are not examined, a broker may leave them out).
    for (qsizetype at = 0; at + kBrokerMinAnswerSize <= bytes.size(); ++at) {
        if (at > 0 && (U8At(bytes, at) != 0x01 || U8At(bytes, at + 1) != 0x41))
            continue;
        const qsizetype frameLength = U16At(bytes, at + 6);
        const qsizetype total = kBrokerHeaderSize + frameLength + 2;
        const qsizetype left = bytes.size() - at;
        if (left < total && !(ended && left >= kBrokerHeaderSize + frameLength))
            continue;
        const qsizetype unit = qMin(total, left);
        const std::optional<QByteArray> frame = answerFrame(bytes.sliced(at, unit));
        if (!frame || (rule.length > 0 && rule.length != frame->size()) || !rule.accept(*frame))
            continue;
        return Found{at, unit, *frame};
    }
    return std::nullopt;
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

void PanelLink::accept(const Found &found)
{
    // What came after the answer belongs to no answer.
    forgetReceived();
    // The device's length for such answers, expected next time.
    if (m_try && m_try->rule.length == 0 && !m_try->rule.learnKey.isEmpty())
        m_learnedLengths.insert(m_try->rule.learnKey, int(found.frame.size()));
    m_rxBuffer = found.frame;
    m_report.answered = true;
    Q_EMIT answerReceived(m_rxBuffer);
    if (m_answer) {
        m_answer->result = Wait::Result::Accepted;
        m_answer->loop.quit();
    }
}

void PanelLink::dropNoise(const QByteArray &bytes, qint64 firstByteAt)
{
    if (bytes.isEmpty())
        return;
    if (m_try) {
        m_report.noise = true;
        m_report.noiseBytes = bytes;
    }
    // The answer of a try that got none, come after that try gave up: the line is slower than
    // PackTimer. That answer is owed no more.
    forgetExpiredOwed(firstByteAt);
    // Answers come in the order of their requests: the oldest try still owed that the answer
    // fits is the one it answers (the delay is then never understated).
    // A try no longer waited for whose answer comes after all shows a longer delay than the
    // quiet time covered: it is learned, so that the quiet time covers it from now on.
    for (QList<Try> *tries : {&m_owed, &m_givenUp}) {
        bool matched = false;
        for (qsizetype i = 0; i < tries->size(); ++i) {
            if (tries->at(i).sentAt > firstByteAt || !findAnswer(bytes, tries->at(i).rule, true))
                continue;
            const int delay = int(qMax<qint64>(firstByteAt - tries->at(i).sentAt, 0));
            ++m_lateCount;
            m_lateLastMs = delay;
            m_lateMaxMs = qMax(m_lateMaxMs, delay);
            tries->removeAt(i);
            matched = true;
            break;
        }
        if (matched)
            break;
    }
    Q_EMIT noiseReceived(bytes);
}

void PanelLink::forgetReceived()
{
    m_incoming.clear();
    m_silence.stop();
}

void PanelLink::forgetExpiredOwed(qint64 at)
{
    // An answer later than PackTimer + the quiet time would have come during the quiet wait
    // that follows its try; one that did not come by then is taken as lost.
    const qint64 window = qint64(qMax(m_settings.packTimer, 1)) + quietTimeMs();
    while (!m_owed.isEmpty() && at - m_owed.constFirst().sentAt >= window)
        m_givenUp.append(m_owed.takeFirst());
    // Given-up tries are kept a while longer only to learn delays from answers that come after
    // all.
    constexpr int kGivenUpKept = 16;
    constexpr int kGivenUpPackTimers = 10;
    const qint64 kept = kGivenUpPackTimers * qint64(qMax(m_settings.packTimer, 1));
    while (!m_givenUp.isEmpty() && (m_givenUp.size() > kGivenUpKept || at - m_givenUp.constFirst().sentAt > kept))
        m_givenUp.removeFirst();
}

int PanelLink::quietTimeMs() const
{
    // An answer that comes D ms after its request arrives within the quiet time that follows
    // the try's PackTimer when the quiet time is longer than D - PackTimer.
    const int packTimer = qMax(m_settings.packTimer, 1);
    return qMax(packTimer, m_lateMaxMs - packTimer / 2);
}

QString PanelLink::lateAnswerHint(int lateCountBefore) const
{
    if (m_lateCount <= lateCountBefore || m_lateLastMs <= 0)
        return {};
    const int rounded = m_lateLastMs >= 1000 ? (m_lateLastMs + 50) / 100 * 100 : (m_lateLastMs + 5) / 10 * 10;
    return QStringLiteral("Ответы приходят позже времени ожидания (около %1 мс): увеличьте PackTimer").arg(rounded);
}

void PanelLink::onLost(const QString &reason)
{
    // The far side closed the link after it answered (some relays do so after every answer):
    // no more bytes can come, so those that came are judged now.
    judgeReceived(true);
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

bool PanelLink::awaitQuietLine()
{
    // Whatever came before is part of nothing we wait for now.
    m_transport->discardInput();
    forgetReceived();
    m_quietWait = true;
    m_quiet.start(quietTimeMs());
    QEventLoop loop;
    const QMetaObject::Connection quietEnds = connect(&m_quiet, &QTimer::timeout, &loop, &QEventLoop::quit);
    QTimer limit;
    limit.setSingleShot(true);
    limit.setTimerType(Qt::PreciseTimer);
    bool gaveUp = false;
    connect(&limit, &QTimer::timeout, &loop, [&] {
        gaveUp = true;
        loop.quit();
    });
    limit.start(kMaxQuietTimes * quietTimeMs());
    m_loops.append(&loop);
    while (m_quiet.isActive() && !gaveUp && !m_terminating && !m_exchangeCancelled && m_linkOpen)
        runOnce(loop);
    m_loops.removeAll(&loop);
    disconnect(quietEnds);
    m_quietWait = false;
    const bool quiet = !m_quiet.isActive();
    m_quiet.stop();
    // Bytes still being judged are judged now: a late answer among them is measured.
    judgeReceived(true);
    if (quiet)
        m_unsettled = false;
    return (quiet || gaveUp) && !m_terminating && !m_exchangeCancelled && m_linkOpen;
}

PanelLink::TryEnd PanelLink::awaitAnswer()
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
    // Bytes that came just before the end are judged: the answer may be among them.
    if (wait.result == Wait::Result::None && !m_exchangeCancelled && !m_terminating)
        judgeReceived(true);
    m_loops.removeAll(&wait.loop);
    m_answer = nullptr;
    switch (wait.result) {
    case Wait::Result::Accepted:
        return TryEnd::Answered;
    case Wait::Result::Refused:
        return TryEnd::Damaged;
    case Wait::Result::None:
        break;
    }
    return TryEnd::NoAnswer;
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
    m_report = {};
    m_keptAside.clear();
    Q_EMIT busyChanged(true);
    const auto exchangeDone = qScopeGuard([this] {
        m_exchanges = 0;
        m_exchangeCancelled = false;
        m_try.reset();
        if (m_closeWhenIdle)
            CloseLink();
        Q_EMIT busyChanged(false);
    });
    if (!openIfClosed() || m_exchangeCancelled)
        return false;
    m_settings.configured = 1;

    bool success = false;
    for (int attempt = 0; attempt < m_settings.packPovt && !success && m_linkOpen && !m_terminating
         && !m_exchangeCancelled;
         ++attempt) {
        // An answer owed to an earlier try may still come: the line must fall quiet first.
        if (m_unsettled && !awaitQuietLine())
            break;
        if (!m_transport || !m_linkOpen)
            break;
        // Whatever arrived before this try is no part of its answer.
        m_transport->discardInput();
        forgetReceived();
        m_rxBuffer.clear();
        Q_EMIT frameSent(frame);
        if (!m_transport || !m_linkOpen)
            break;
        forgetExpiredOwed(m_clock.elapsed());
        // Nothing owed and a quiet line: an answer that comes can only be this try's.
        m_try = Try{frame, rule, m_clock.elapsed(), m_owed.isEmpty() && !m_unsettled};
        ++m_report.tries;
        if (m_openType == LinkType::Broker) {
            m_settings.broker.Packet = WrapBrokerEnvelope(m_settings.broker, frame);
            m_transport->write(m_settings.broker.Packet);
        } else {
            m_transport->write(frame);  // a failed write simply times out
        }
        m_lastSend.start();
        const TryEnd end = awaitAnswer();
        success = end == TryEnd::Answered;
        if (success) {
            m_report.certain = m_try->certain;
        } else if (end == TryEnd::NoAnswer) {
            // Its answer (a cancelled try's too) may still be on the way. A damaged one came:
            // nothing more is owed then.
            m_owed.append(*m_try);
            m_unsettled = true;
        }
        m_try.reset();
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
    // A link closed on purpose starts afresh: nothing is owed on it and its delays are
    // learned again.
    m_owed.clear();
    m_givenUp.clear();
    m_unsettled = false;
    m_lateMaxMs = 0;
    m_learnedLengths.clear();
    Q_EMIT linkStatus(text);
}

} // namespace zef
