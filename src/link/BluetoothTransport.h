#pragma once
// The panel's Bluetooth serial link: an RFCOMM connection to the device's serial-port service.
// Without an adapter the socket fails at once and the link reports it; nothing waits for it.

#include "link/Transport.h"

#include <QBluetoothAddress>
#include <QBluetoothSocket>

namespace zef {

class BluetoothTransport : public Transport {
    Q_OBJECT
public:
    explicit BluetoothTransport(const QBluetoothAddress &device, QObject *parent = nullptr);

    void open() override;
    void close() override;
    bool isOpen() const override { return m_socket.state() == QBluetoothSocket::SocketState::ConnectedState; }
    bool write(const QByteArray &bytes) override;
    void discardInput() override;

private:
    QBluetoothSocket m_socket;
    QBluetoothAddress m_device;
    bool m_opening = false;
    bool m_abortingOnError = false;
};

} // namespace zef
