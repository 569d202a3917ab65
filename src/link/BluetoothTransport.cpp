/*
 * Carries the panel link over an RFCOMM socket to a device's serial-port service and turns the
 * socket's signals into the Transport signals. m_opening tells a failed connect (openFailed) from
 * a dropped link (lost). m_abortingOnError silences the disconnect that the error handler's own
 * abort raises, so one failure is reported once, with its reason.
 */
#include "link/BluetoothTransport.h"

#include "link/LinkErrorTexts.h"

#include <QBluetoothUuid>

namespace zef {

BluetoothTransport::BluetoothTransport(const QBluetoothAddress &device, QObject *parent)
    : Transport(parent)
    , m_socket(QBluetoothServiceInfo::RfcommProtocol)
    , m_device(device)
{
    // Each chunk read is passed on whole; where frames begin and end is left to the receiver.
    connect(&m_socket, &QBluetoothSocket::readyRead, this, [this] { Q_EMIT received(m_socket.readAll()); });
    connect(&m_socket, &QBluetoothSocket::connected, this, [this] {
        m_opening = false;
        Q_EMIT opened();
    });
    connect(&m_socket, &QBluetoothSocket::disconnected, this, [this] {
        // A disconnect while still opening is not a loss: the error handler reports openFailed.
        if (!m_opening && !m_abortingOnError)
            Q_EMIT lost(QString());
    });
    connect(&m_socket, &QBluetoothSocket::errorOccurred, this, [this](QBluetoothSocket::SocketError error) {
        const QString reason = BluetoothSocketErrorText(error);
        const bool wasOpening = m_opening;
        // The abort reports a disconnection of its own (a computer without an adapter does so
        // at once): the error, with its reason, is what is reported.
        m_abortingOnError = true;
        m_socket.abort();
        m_abortingOnError = false;
        m_opening = false;
        if (wasOpening)
            Q_EMIT openFailed(reason);
        else
            Q_EMIT lost(reason);
    });
}

void BluetoothTransport::open()
{
    // A second open while connecting or connected does nothing.
    if (m_socket.state() != QBluetoothSocket::SocketState::UnconnectedState)
        return;
    if (m_device.isNull()) {
        Q_EMIT openFailed(QStringLiteral("устройство Bluetooth не выбрано"));
        return;
    }
    m_opening = true;
    m_socket.connectToService(m_device, QBluetoothUuid(QBluetoothUuid::ServiceClassUuid::SerialPort));
}

void BluetoothTransport::close()
{
    m_opening = false;
    m_socket.abort();
}

void BluetoothTransport::discardInput()
{
    // Pending bytes are read and thrown away; while not connected nothing happens.
    if (isOpen())
        m_socket.readAll();
}

bool BluetoothTransport::write(const QByteArray &bytes)
{
    if (!isOpen())
        return false;
    // A partial write or a failure (-1) both count as not written.
    return m_socket.write(bytes) == bytes.size();
}

} // namespace zef
