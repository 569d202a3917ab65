/*
 * Turns socket, serial-port, Bluetooth-socket and Bluetooth-discovery error codes into short
 * Russian texts for the user. Each function maps its codes case by case. The serial,
 * Bluetooth-socket and discovery functions give an empty text for their no-error code, so a caller
 * can test isEmpty() to see there was no error. A code without a case of its own falls through to
 * a generic "unknown" text.
 */
#include "link/LinkErrorTexts.h"

namespace zef {

QString SocketErrorText(QAbstractSocket::SocketError error)
{
    // Codes without a case here, UnknownSocketError among them, reach the generic text after the
    // switch.
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        return QStringLiteral("в соединении отказано");
    case QAbstractSocket::RemoteHostClosedError:
        return QStringLiteral("удалённая сторона закрыла соединение");
    case QAbstractSocket::HostNotFoundError:
        return QStringLiteral("адрес не найден");
    case QAbstractSocket::SocketAccessError:
        return QStringLiteral("нет доступа к сети");
    case QAbstractSocket::SocketResourceError:
        return QStringLiteral("не хватает системных ресурсов");
    case QAbstractSocket::SocketTimeoutError:
        return QStringLiteral("время ожидания истекло");
    case QAbstractSocket::NetworkError:
        return QStringLiteral("ошибка сети (адрес недоступен или связь прервана)");
    case QAbstractSocket::AddressInUseError:
        return QStringLiteral("адрес уже используется");
    case QAbstractSocket::SocketAddressNotAvailableError:
        return QStringLiteral("адрес недоступен");
    case QAbstractSocket::UnsupportedSocketOperationError:
        return QStringLiteral("операция не поддерживается системой");
    case QAbstractSocket::ProxyAuthenticationRequiredError:
    // All six proxy failures share one text, so which proxy step failed is not shown.
    case QAbstractSocket::ProxyConnectionRefusedError:
    case QAbstractSocket::ProxyConnectionClosedError:
    case QAbstractSocket::ProxyConnectionTimeoutError:
    case QAbstractSocket::ProxyNotFoundError:
    case QAbstractSocket::ProxyProtocolError:
        return QStringLiteral("ошибка прокси-сервера");
    case QAbstractSocket::TemporaryError:
        return QStringLiteral("временная ошибка сети");
    // Both codes mean the call did not fit the connection's current state, so they share one text.
    case QAbstractSocket::OperationError:
    case QAbstractSocket::UnfinishedSocketOperationError:
        return QStringLiteral("операция недопустима в текущем состоянии соединения");
    default:
        break;
    }
    // The generic text carries the code's integer value, so an unlisted code can still be told
    // apart in a report; UnknownSocketError gives "(код -1)".
    return QStringLiteral("неизвестная ошибка сети (код %1)").arg(int(error));
}

QString SerialErrorText(QSerialPort::SerialPortError error)
{
    // No default: every enumerator has its own case, and UnknownError breaks out to the generic
    // text below.
    switch (error) {
    case QSerialPort::NoError:
        return {};
    case QSerialPort::DeviceNotFoundError:
        return QStringLiteral("порт не найден");
    case QSerialPort::PermissionError:
        // One code covers both a port held by another program and missing rights, so the text
        // names both.
        return QStringLiteral("порт занят другой программой или нет прав на него");
    case QSerialPort::OpenError:
        return QStringLiteral("порт уже открыт");
    case QSerialPort::NotOpenError:
        return QStringLiteral("порт не открыт");
    case QSerialPort::WriteError:
        return QStringLiteral("ошибка записи в порт");
    case QSerialPort::ReadError:
        return QStringLiteral("ошибка чтения из порта");
    // The text asks whether the device was disconnected, since the port became unusable while it
    // was in use.
    case QSerialPort::ResourceError:
        return QStringLiteral("порт стал недоступен (устройство отключено?)");
    case QSerialPort::UnsupportedOperationError:
        return QStringLiteral("порт не поддерживает эту операцию или настройку");
    case QSerialPort::TimeoutError:
        return QStringLiteral("время ожидания истекло");
    case QSerialPort::UnknownError:
        break;
    }
    return QStringLiteral("неизвестная ошибка порта");
}

QString BluetoothSocketErrorText(QBluetoothSocket::SocketError error)
{
    // Same shape as the serial mapping: no default, and UnknownSocketError breaks out to the
    // generic text below.
    switch (error) {
    case QBluetoothSocket::SocketError::NoSocketError:
        return {};
    case QBluetoothSocket::SocketError::RemoteHostClosedError:
        return QStringLiteral("устройство закрыло соединение");
    case QBluetoothSocket::SocketError::HostNotFoundError:
        return QStringLiteral("устройство не найдено");
    case QBluetoothSocket::SocketError::ServiceNotFoundError:
        // Also what a computer without a Bluetooth adapter reports.
        return QStringLiteral("устройство недоступно или у него нет последовательного порта "
                              "(включён ли адаптер Bluetooth?)");
    case QBluetoothSocket::SocketError::NetworkError:
        return QStringLiteral("ошибка связи Bluetooth");
    case QBluetoothSocket::SocketError::UnsupportedProtocolError:
        return QStringLiteral("протокол не поддерживается");
    case QBluetoothSocket::SocketError::OperationError:
        return QStringLiteral("операция недопустима в текущем состоянии соединения");
    // The same text as the discovery agent's missing-permission case, so both paths read alike to
    // the user.
    case QBluetoothSocket::SocketError::MissingPermissionsError:
        return QStringLiteral("нет прав на использование Bluetooth");
    case QBluetoothSocket::SocketError::UnknownSocketError:
        break;
    }
    return QStringLiteral("неизвестная ошибка Bluetooth");
}

QString BluetoothDiscoveryErrorText(QBluetoothDeviceDiscoveryAgent::Error error)
{
    // The default catches discovery codes without a case, the agent's unknown error among them.
    switch (error) {
    case QBluetoothDeviceDiscoveryAgent::NoError:
        return {};
    case QBluetoothDeviceDiscoveryAgent::InputOutputError:
    case QBluetoothDeviceDiscoveryAgent::InvalidBluetoothAdapterError:
        // "Cannot find valid Bluetooth adapter." comes as an input/output error.
        return QStringLiteral("адаптер Bluetooth не найден или недоступен");
    // A switched-off adapter gets its own text, so the user is told to turn it on rather than look
    // for one.
    case QBluetoothDeviceDiscoveryAgent::PoweredOffError:
        return QStringLiteral("адаптер Bluetooth выключен");
    case QBluetoothDeviceDiscoveryAgent::UnsupportedPlatformError:
        return QStringLiteral("Bluetooth не поддерживается в этой системе");
    case QBluetoothDeviceDiscoveryAgent::UnsupportedDiscoveryMethod:
        return QStringLiteral("адаптер Bluetooth не поддерживает поиск устройств");
    // Discovery can fail because the system's location service is off; the text names that service
    // so the user knows what to switch on.
    case QBluetoothDeviceDiscoveryAgent::LocationServiceTurnedOffError:
        return QStringLiteral("служба местоположения выключена");
    case QBluetoothDeviceDiscoveryAgent::MissingPermissionsError:
        return QStringLiteral("нет прав на использование Bluetooth");
    default:
        break;
    }
    // The same generic text as for the Bluetooth socket, so an unknown failure reads alike whether
    // it came from a scan or a connection.
    return QStringLiteral("неизвестная ошибка Bluetooth");
}

} // namespace zef
