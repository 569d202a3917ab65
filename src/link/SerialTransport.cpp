#include "link/SerialTransport.h"

#include "link/LinkErrorTexts.h"
#include "link/SerialPortList.h"

namespace zef {

SerialTransport::SerialTransport(const QString &portName, qint32 baudRate, QObject *parent)
    : Transport(parent)
{
    m_port.setPortName(portName);
    m_port.setBaudRate(baudRate);
    m_port.setDataBits(QSerialPort::Data8);
    m_port.setParity(QSerialPort::NoParity);
    m_port.setStopBits(QSerialPort::OneStop);
    m_port.setFlowControl(QSerialPort::NoFlowControl);
    connect(&m_port, &QSerialPort::readyRead, this, [this] { Q_EMIT received(m_port.readAll()); });
    connect(&m_port, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError error) {
        // A port that disappears (a USB adapter pulled out) closes the link.
        if (error == QSerialPort::ResourceError && m_port.isOpen()) {
            const QString reason = SerialErrorText(error);
            m_port.close();
            Q_EMIT lost(reason);
        }
    });
}

void SerialTransport::open()
{
    if (m_port.isOpen())
        return;
    if (!m_port.open(QIODevice::ReadWrite)) {
        QString reason = SerialErrorText(m_port.error());
        if (m_port.error() == QSerialPort::PermissionError) {
            // Without rights on the device the way out is the group that may use it; otherwise
            // another program holds the port.
            const QString name = m_port.portName();
            const QString path = name.startsWith(u'/') ? name : QStringLiteral("/dev/") + name;
            const QString rights = SerialPortRightsProblem(path);
            reason = rights.isEmpty() ? QStringLiteral("порт занят другой программой") : rights;
        }
        Q_EMIT openFailed(reason);
        return;
    }
    // Bytes left over in the device from an earlier session are not part of any answer.
    m_port.clear();
    Q_EMIT opened();
}

void SerialTransport::close()
{
    if (m_port.isOpen())
        m_port.close();
}

bool SerialTransport::write(const QByteArray &bytes)
{
    if (!m_port.isOpen())
        return false;
    return m_port.write(bytes) == bytes.size();
}

void SerialTransport::discardInput()
{
    if (m_port.isOpen()) {
        m_port.readAll();
        m_port.clear(QSerialPort::Input);
    }
}

} // namespace zef
