#pragma once
// The panel (or the broker in front of it) at a TCP address.

#include "link/Transport.h"

#include <QTcpSocket>

namespace zef {

class TcpTransport : public Transport {
    Q_OBJECT
public:
    TcpTransport(const QString &host, quint16 port, QObject *parent = nullptr);

    void open() override;
    void close() override;
    bool isOpen() const override { return m_socket.state() == QAbstractSocket::ConnectedState; }
    bool write(const QByteArray &bytes) override;
    void discardInput() override;

private:
    QTcpSocket m_socket;
    QString m_host;
    quint16 m_port;
    bool m_opening = false;
};

} // namespace zef
