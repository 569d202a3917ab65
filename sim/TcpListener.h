#pragma once
// The simulated panel on a TCP port: bare frames (a panel's own Wi-Fi or Ethernet port), or
// broker envelopes (BrokerListener: the broker and the panel behind it in one). Any number
// of clients at once; each has its own frame buffer, all share the one panel.
//
//   zef::sim::BrokerListener broker(&sim);
//   if (!broker.listen(QHostAddress::LocalHost, 0)) qFatal("%s", qPrintable(broker.errorString()));
//   quint16 port = broker.port();

#include "sim/StreamSession.h"

#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QString>

class QTcpServer;
class QTcpSocket;

namespace zef::sim {

class PanelSimulator;

class TcpListener : public QObject {
    Q_OBJECT
public:
    explicit TcpListener(PanelSimulator *simulator, QObject *parent = nullptr)
        : TcpListener(simulator, Framing::Raw, parent)
    {
    }
    TcpListener(PanelSimulator *simulator, Framing framing, QObject *parent = nullptr);
    ~TcpListener() override;

    // Port 0 picks a free port; port() then tells which.
    bool listen(const QHostAddress &address = QHostAddress::LocalHost, quint16 port = 0);
    void close();
    bool isListening() const;
    QHostAddress address() const;
    quint16 port() const;
    QString errorString() const;
    Framing framing() const { return m_framing; }
    // Clients connected now.
    int connectionCount() const;
    // Drops every client connection (the panel lost its network).
    void disconnectClients();

Q_SIGNALS:
    void clientConnected();
    void clientDisconnected();

private:
    void accept();

    QPointer<PanelSimulator> m_sim;
    Framing m_framing;
    QTcpServer *m_server;
};

class BrokerListener : public TcpListener {
    Q_OBJECT
public:
    explicit BrokerListener(PanelSimulator *simulator, QObject *parent = nullptr)
        : TcpListener(simulator, Framing::Broker, parent)
    {
    }
};

} // namespace zef::sim
