#pragma once
// The system's reasons for a link that cannot be opened or was lost, in the user's words. The
// platform components report them in English ("Connection refused", "Cannot find valid
// Bluetooth adapter."); the link's problem texts name the far end and give the reason in
// Russian.

#include <QAbstractSocket>
#include <QBluetoothDeviceDiscoveryAgent>
#include <QBluetoothSocket>
#include <QSerialPort>
#include <QString>

namespace zef {

QString SocketErrorText(QAbstractSocket::SocketError error);
QString SerialErrorText(QSerialPort::SerialPortError error);
QString BluetoothSocketErrorText(QBluetoothSocket::SocketError error);
QString BluetoothDiscoveryErrorText(QBluetoothDeviceDiscoveryAgent::Error error);

} // namespace zef
