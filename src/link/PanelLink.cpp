#include "link/PanelLink.h"

#include "link/BluetoothTransport.h"
#include "link/BrokerEnvelope.h"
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

// The state of one try: the loop that waits and the two timers that can end it.
struct PanelLink::Wait {
    QEventLoop loop;
    QTimer deadline;  // PackTimer
    QTimer silence;   // PackWaitByte after the latest chunk
    bool complete = false;
};

PanelLink::PanelLink(QObject *parent)
    : QObject(parent)
{
    m_idleTimer.setInterval(kIdleInterval);
    connect(&m_idleTimer, &QTimer::timeout, this, &PanelLink::onIdleTimer);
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
        return m_settings.bluetoothName;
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
        if (!reason.isEmpty())
            Q_EMIT linkProblem(reason);
        wakeWaits();
    });
    connect(t, &Transport::lost, this, [this](const QString &reason) {
        if (!reason.isEmpty())
            Q_EMIT linkProblem(reason);
        onLost();
    });
}

void PanelLink::dropTransport()
{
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
    }
}

void PanelLink::openSocket()
{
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
        Q_EMIT linkStatus(QStringLiteral("Ошибка открытия ") + m_openName);
        // A connection still being made is abandoned; the next exchange starts afresh.
        dropTransport();
    }
}

void PanelLink::openBluetooth()
{
    Q_EMIT linkStatus(QStringLiteral("Подключение к ") + m_settings.bluetoothName);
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

void PanelLink::onReceived(const QByteArray &bytes)
{
    // Bytes that arrive while no try is waiting belong to no answer.
    if (!m_answer || m_answer->complete)
        return;
    m_rxBuffer.append(bytes);
    m_rxCount = static_cast<qint32>(m_rxBuffer.size());
    // A negative silence (a hand-edited zef.ini) ends the answer at once rather than never.
    m_answer->silence.start(qMax(m_settings.packWaitByte, 0));
}

void PanelLink::onLost()
{
    const QString text = closedText();
    dropTransport();
    m_linkOpen = false;
    Q_EMIT linkStatus(text);
    wakeWaits();
}

bool PanelLink::awaitAnswer()
{
    Wait wait;
    wait.deadline.setTimerType(Qt::PreciseTimer);
    wait.deadline.setSingleShot(true);
    wait.silence.setTimerType(Qt::PreciseTimer);
    wait.silence.setSingleShot(true);
    bool timedOut = false;
    connect(&wait.deadline, &QTimer::timeout, &wait.loop, [&] {
        timedOut = true;
        wait.loop.quit();
    });
    connect(&wait.silence, &QTimer::timeout, &wait.loop, [&] {
        if (!m_rxBuffer.isEmpty()) {
            wait.complete = true;
            wait.loop.quit();
        }
    });

    Wait *outer = m_answer;
    m_answer = &wait;
    m_loops.append(&wait.loop);
    wait.deadline.start(qMax(m_settings.packTimer, 0));
    while (!wait.complete && !timedOut && !m_terminating && !m_exchangeCancelled && m_linkOpen)
        runOnce(wait.loop);
    m_loops.removeAll(&wait.loop);
    m_answer = outer;
    // The far side closed the link after it answered (some relays do so after every answer):
    // no more bytes can come, so those that came are the answer.
    if (!wait.complete && !timedOut && !m_terminating && !m_exchangeCancelled && !m_linkOpen
        && !m_rxBuffer.isEmpty())
        wait.complete = true;
    return wait.complete;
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
    if (m_terminating)
        return false;
    if (m_exchanges++ == 0) {
        m_exchangeCancelled = false;
        Q_EMIT busyChanged(true);
    }
    const auto exchangeDone = qScopeGuard([this] {
        if (--m_exchanges == 0) {
            m_exchangeCancelled = false;
            Q_EMIT busyChanged(false);
        }
    });
    if (!openIfClosed() || m_exchangeCancelled)
        return false;
    m_settings.configured = 1;

    bool success = false;
    for (int attempt = 0;
         attempt < m_settings.packPovt && !success && m_linkOpen && !m_terminating && !m_exchangeCancelled;
         ++attempt) {
        m_rxBuffer.clear();
        m_rxCount = 0;
        m_transport->discardInput();
        Q_EMIT frameSent(frame);
        if (m_openType == LinkType::Broker) {
            m_settings.broker.Packet = WrapBrokerEnvelope(m_settings.broker, frame);
            m_transport->write(m_settings.broker.Packet);
        } else {
            m_transport->write(frame);  // a failed write simply times out
        }
        m_lastSend.start();
        if (!awaitAnswer())
            continue;
        if (m_openType == LinkType::Broker) {
            const std::optional<QByteArray> inner = UnwrapBrokerAnswer(m_rxBuffer);
            if (!inner)
                continue;  // too short for the frame it announces: the try failed
            m_rxBuffer = *inner;
            m_rxCount = static_cast<qint32>(m_rxBuffer.size());
        }
        Q_EMIT answerReceived(m_rxBuffer);
        if (!rule.accept(m_rxBuffer))
            continue;  // not this request's answer (damaged, cut short, or another's)
        success = true;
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
    const QString text = closedText();
    dropTransport();
    m_linkOpen = false;
    Q_EMIT linkStatus(text);
}

} // namespace zef
