#pragma once
// Everything the user chooses about the link to the panel: the transport and its
// parameters, the exchange timing, the panel's slave address. Loaded from and saved to the
// "Connected" section of zef.ini; the defaults are those of a first start (the ranges and
// defaults of the numbers are in LinkSettingRules.h).

#include "link/LinkSettingRules.h"
#include "link/SerialPortList.h"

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
    qint32 TcpPort = qint32(LinkRules::BrokerPort.fallback);      // ini "Port_Broker"
    qint32 PanelId = qint32(LinkRules::BrokerPanelId.fallback);   // ini "ID_Broker"
    quint8 SpeedIndex = quint8(LinkRules::BrokerSpeed.fallback);  // ini "BaudRate_Broker", index into SpeedList()
};

struct LinkSettings {
    LinkType linkType = LinkType::Serial;            // ini "TypeConnected"
    QString serialPort = DefaultSerialPort();        // ini "Port"
    int bluetoothPortFlag = 0;                       // ini "Type": 1 = Bluetooth virtual COM port
    QString baudRate = QStringLiteral("9600");       // ini "BaudRate"
    QString tcpAddress = QStringLiteral("192.168.0.1"); // ini "IP"
    int tcpPort = int(LinkRules::TcpPort.fallback);  // ini "Port_IP"
    TBroker broker;                                  // ini "IP_Broker", "Port_Broker", "ID_Broker", "BaudRate_Broker"
    int bluetoothDevice = -1;                        // ini "Device_Bluetooth": index in the device chooser
    QString bluetoothAddress;                        // ini "Device_Bluetooth_Address": the chosen device itself
    QString bluetoothName;                           // shown in the link's status texts
    int packTimer = int(LinkRules::PackTimer.fallback);        // ini "PackTimer", ms per try
    int packPovt = int(LinkRules::PackPovt.fallback);          // ini "PackPovt", tries per exchange
    int packWaitByte = int(LinkRules::PackWaitByte.fallback);  // ini "PackWaitByte", ms of silence ending an answer
    quint8 addrModbus = quint8(LinkRules::AddrModbus.fallback);  // ini "AddrModbus"
    int configured = int(LinkRules::Configured.fallback);        // ini "Connected"
    bool keepOpen = false;                           // ini "EnabledPort": "  Не закрывать порт"
    // ini "EarlyAnswer": an answer whose length the request fixes is complete as soon as it
    // has arrived whole with a valid check; off, only PackWaitByte of silence ends an answer.
    bool earlyAnswer = true;
    QString exportPath;                              // ini "Path_vd5db"
};

} // namespace zef
