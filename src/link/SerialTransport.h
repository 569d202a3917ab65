#pragma once
// The panel on a serial port (RS232/RS485 adapter, USB or a Bluetooth virtual port).

#include "link/Transport.h"

#include <QSerialPort>

namespace zef {

// The port name is what QSerialPort understands: ttyUSB0, /dev/ttyS0, or the path of a link
// to a pseudo-terminal.
class SerialTransport : public Transport {
    Q_OBJECT
public:
    SerialTransport(const QString &portName, qint32 baudRate, QObject *parent = nullptr);

    void open() override;
    void close() override;
    bool isOpen() const override { return m_port.isOpen(); }
    bool write(const QByteArray &bytes) override;
    void discardInput() override;

private:
    QSerialPort m_port;
};

} // namespace zef
