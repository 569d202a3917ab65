#include "link/TcpTransport.h"

#include "link/LinkErrorTexts.h"

namespace zef {

TcpTransport::TcpTransport(const QString &host, quint16 port, QObject *parent)
    : Transport(parent)
    , m_host(host)
    , m_port(port)
{
    // Frames are small and every exchange waits for its answer: send at once.
    m_socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    connect(&m_socket, &QTcpSocket::readyRead, this, [this] { Q_EMIT received(m_socket.readAll()); });
    connect(&m_socket, &QTcpSocket::connected, this, [this] {
        m_opening = false;
        m_socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
        Q_EMIT opened();
    });
    connect(&m_socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        // A look for bytes that finds none (discardInput) is not a fault of the connection.
        if (error == QAbstractSocket::SocketTimeoutError)
            return;
        const QString reason = SocketErrorText(error);
        const bool wasOpening = m_opening;
        m_opening = false;
        m_socket.abort();
        if (wasOpening)
            Q_EMIT openFailed(reason);
        else
            Q_EMIT lost(reason);
    });
}

void TcpTransport::open()
{
    if (m_socket.state() != QAbstractSocket::UnconnectedState)
        return;
    m_opening = true;
    m_socket.connectToHost(m_host, m_port);
}

void TcpTransport::close()
{
    m_opening = false;
    m_socket.abort();
}

void TcpTransport::discardInput()
{
    if (!isOpen())
        return;
    // Bytes already in the system's buffer but not yet delivered are fetched (and handed on by
    // received(), where nobody waits for them) before the rest of the socket's buffer goes.
    m_socket.waitForReadyRead(0);
    if (isOpen())
        m_socket.readAll();
}

bool TcpTransport::write(const QByteArray &bytes)
{
    if (!isOpen())
        return false;
    return m_socket.write(bytes) == bytes.size();
}

} // namespace zef
