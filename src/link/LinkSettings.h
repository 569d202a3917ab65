#pragma once
// Everything the user chooses about the link to the panel: the transport and its
// parameters, the exchange timing, the panel's slave address. Loaded from and saved to the
// "Connected" section of zef.ini; the defaults are those of a first start.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace zef {

enum class LinkType : quint8 {
    Serial = 0,
    Tcp = 1,
    Broker = 2,
    Bluetooth = 3,
};

// The RS485 and serial speeds, in the order their indexes refer to.
inline const QStringList &SpeedList()
{
    static const QStringList speeds = {QStringLiteral("2400"),  QStringLiteral("4800"),  QStringLiteral("9600"),
                                       QStringLiteral("19200"), QStringLiteral("38400"), QStringLiteral("57600"),
                                       QStringLiteral("115200")};
    return speeds;
}

// The broker ("ОМТЛ-5 (БРОКЕР)") and the envelope being built for it.
struct TBroker {
    QByteArray Packet;                              // the envelope being built
    QString Address = QStringLiteral("192.168.0.1"); // ini "IP_Broker"
    qint32 TcpPort = 10002;                         // ini "Port_Broker"
    qint32 PanelId = 1;                             // ini "ID_Broker"
    quint8 SpeedIndex = 2;                          // ini "BaudRate_Broker", index into SpeedList()
};

struct LinkSettings {
    LinkType linkType = LinkType::Serial;            // ini "TypeConnected"
    QString serialPort = QStringLiteral("COM1");     // ini "Port"
    int bluetoothPortFlag = 0;                       // ini "Type": 1 = Bluetooth virtual COM port
    QString baudRate = QStringLiteral("9600");       // ini "BaudRate"
    QString tcpAddress = QStringLiteral("192.168.0.1"); // ini "IP"
    int tcpPort = 10001;                             // ini "Port_IP"
    TBroker broker;                                  // ini "IP_Broker", "Port_Broker", "ID_Broker", "BaudRate_Broker"
    int bluetoothDevice = -1;                        // ini "Device_Bluetooth": index in the device chooser
    QString bluetoothAddress;                        // ini "Device_Bluetooth_Address": the chosen device itself
    QString bluetoothName;                           // shown in the link's status texts
    int packTimer = 1000;                            // ini "PackTimer", ms per try
    int packPovt = 2;                                // ini "PackPovt", tries per exchange
    int packWaitByte = 50;                           // ini "PackWaitByte", ms of silence ending an answer
    quint8 addrModbus = 0;                           // ini "AddrModbus"
    int configured = 0;                              // ini "Connected"
    bool keepOpen = false;                           // ini "EnabledPort": "  Не закрывать порт"
    QString exportPath;                              // ini "Path_vd5db"
};

} // namespace zef
