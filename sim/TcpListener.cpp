/*
 * Accepts TCP connections to the simulated panel. Each socket gets its own StreamSession, which
 * feeds received bytes to the shared simulator and writes the answers back to that socket. The
 * listener counts and closes connections by walking the server's direct socket children. A socket
 * that disconnects is detached from the server, so it stops being counted before it is deleted.
 */
#include "sim/TcpListener.h"

#include "sim/PanelSimulator.h"

#include <QTcpServer>
#include <QTcpSocket>

namespace zef::sim {

TcpListener::TcpListener(PanelSimulator *simulator, Framing framing, QObject *parent)
    : QObject(parent), m_sim(simulator), m_framing(framing), m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, &TcpListener::accept);
    if (simulator) {
        // A restarting panel drops its connections; what was written still leaves first.
        connect(simulator, &PanelSimulator::restarted, this, [this] {
            // disconnectFromHost lets pending writes go out before closing, unlike abort in
            // disconnectClients, which drops them.
            for (QTcpSocket *socket : m_server->findChildren<QTcpSocket *>(QString(), Qt::FindDirectChildrenOnly))
                socket->disconnectFromHost();
        });
    }
}

TcpListener::~TcpListener() = default;

bool TcpListener::listen(const QHostAddress &address, quint16 port)
{
    return m_server->listen(address, port);
}

void TcpListener::close()
{
    m_server->close();
    disconnectClients();
}

bool TcpListener::isListening() const { return m_server->isListening(); }
QHostAddress TcpListener::address() const { return m_server->serverAddress(); }
quint16 TcpListener::port() const { return m_server->serverPort(); }
QString TcpListener::errorString() const { return m_server->errorString(); }

int TcpListener::connectionCount() const
{
    // Accepted sockets are children of the server; a socket detached in the disconnected handler
    // is no longer found here.
    return int(m_server->findChildren<QTcpSocket *>(QString(), Qt::FindDirectChildrenOnly).size());
}

void TcpListener::disconnectClients()
{
    for (QTcpSocket *socket : m_server->findChildren<QTcpSocket *>(QString(), Qt::FindDirectChildrenOnly))
        socket->abort();
}

void TcpListener::accept()
{
    // One newConnection signal may stand for several pending connections, so all of them are taken
    // here.
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        // Answers leave at once, not when Nagle's algorithm thinks fit.
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        // The session is parented to its socket and dies with it, so the sink's bare socket
        // pointer stays valid for the session's whole life.
        auto *session = new StreamSession(
            m_sim, m_framing, [socket](const char *data, qsizetype size) { socket->write(data, size); }, socket);
        connect(socket, &QTcpSocket::readyRead, session, [socket, session] {
            char chunk[4096];
            // The loop reads until the socket is empty, feeding at most 4096 bytes at a time; a
            // failed read (n <= 0) ends it early.
            while (socket->bytesAvailable() > 0) {
                const qint64 n = socket->read(chunk, sizeof chunk);
                if (n <= 0)
                    break;
                session->feed(QByteArrayView(chunk, n));
            }
        });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            socket->setParent(nullptr);  // no longer counted
            socket->deleteLater();
            // The signal is emitted after the detach, so connectionCount already excludes this
            // socket.
            Q_EMIT clientDisconnected();
        });
        Q_EMIT clientConnected();
    }
}

} // namespace zef::sim
