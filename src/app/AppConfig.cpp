#include "app/AppConfig.h"

#include "app/IniDocument.h"

namespace zef {

namespace {

const QString kDateFormat = QStringLiteral("dd.MM.yyyy");

QDate ReadDate(const IniDocument &ini, const QString &key, const QDate &fallback)
{
    const QDate date = ParseDateText(ini.value(ini::kArchive, key));
    return date.isValid() ? date : fallback;
}

} // namespace

QString DateText(const QDate &date)
{
    return date.toString(kDateFormat);
}

QDate ParseDateText(const QString &text)
{
    const QString trimmed = text.trimmed();
    QDate date = QDate::fromString(trimmed, QStringLiteral("d.M.yyyy"));
    if (!date.isValid())
        date = QDate::fromString(trimmed, Qt::ISODate);
    if (!date.isValid()) {
        // Two-digit years are read as this century's.
        date = QDate::fromString(trimmed, QStringLiteral("d.M.yy"));
        if (date.isValid() && date.year() < 2000)
            date = date.addYears(100);
    }
    return date;
}

AppConfig AppConfig::Defaults(const QDate &today)
{
    AppConfig config;
    config.startDate = config.endDate = config.startDate1 = config.endDate1 = today;
    return config;
}

void AppConfig::load(const IniDocument &ini, const QDate &today)
{
    const AppConfig defaults = Defaults(today);
    *this = defaults;
    const QString &c = ini::kConnected;
    const LinkSettings &d = defaults.link;

    const int type = ini.intValue(c, QStringLiteral("TypeConnected"), int(d.linkType));
    link.linkType = type >= 0 && type <= 3 ? LinkType(type) : d.linkType;
    link.serialPort = ini.value(c, QStringLiteral("Port"), d.serialPort);
    link.bluetoothPortFlag = ini.intValue(c, QStringLiteral("Type"), d.bluetoothPortFlag);
    link.baudRate = ini.value(c, QStringLiteral("BaudRate"), d.baudRate);
    link.tcpAddress = ini.value(c, QStringLiteral("IP"), d.tcpAddress);
    link.tcpPort = ini.intValue(c, QStringLiteral("Port_IP"), d.tcpPort);
    link.broker.Address = ini.value(c, QStringLiteral("IP_Broker"), d.broker.Address);
    link.broker.TcpPort = ini.intValue(c, QStringLiteral("Port_Broker"), d.broker.TcpPort);
    link.broker.PanelId = ini.intValue(c, QStringLiteral("ID_Broker"), d.broker.PanelId);
    const int speed = ini.intValue(c, QStringLiteral("BaudRate_Broker"), d.broker.SpeedIndex);
    link.broker.SpeedIndex = speed >= 0 && speed < SpeedList().size() ? quint8(speed) : d.broker.SpeedIndex;
    link.bluetoothDevice = ini.intValue(c, QStringLiteral("Device_Bluetooth"), d.bluetoothDevice);
    link.bluetoothAddress = ini.value(c, QStringLiteral("Device_Bluetooth_Address"), d.bluetoothAddress);
    link.packTimer = ini.intValue(c, QStringLiteral("PackTimer"), d.packTimer);
    link.packPovt = ini.intValue(c, QStringLiteral("PackPovt"), d.packPovt);
    // The slave address is a byte: larger numbers keep their low byte.
    link.addrModbus = quint8(ini.intValue(c, QStringLiteral("AddrModbus"), d.addrModbus));
    link.packWaitByte = ini.intValue(c, QStringLiteral("PackWaitByte"), d.packWaitByte);
    link.configured = ini.intValue(c, QStringLiteral("Connected"), d.configured);
    link.keepOpen = ini.boolValue(c, QStringLiteral("EnabledPort"), d.keepOpen);
    link.exportPath = ini.value(c, QStringLiteral("Path_vd5db"), d.exportPath);

    startDate = ReadDate(ini, QStringLiteral("StartDate"), today);
    endDate = ReadDate(ini, QStringLiteral("EndDate"), today);
    startDate1 = ReadDate(ini, QStringLiteral("StartDate1"), today);
    endDate1 = ReadDate(ini, QStringLiteral("EndDate1"), today);

    skin = ini.intValue(ini::kSkin, QStringLiteral("Skin"), defaults.skin);

    const QString &w = ini::kMainWindow;
    const int width = ini.intValue(w, QStringLiteral("Width"), 0);
    const int height = ini.intValue(w, QStringLiteral("Height"), 0);
    if (width > 0 && height > 0 && ini.contains(w, QStringLiteral("Left")) && ini.contains(w, QStringLiteral("Top"))) {
        placement.geometry = QRect(ini.intValue(w, QStringLiteral("Left"), 0), ini.intValue(w, QStringLiteral("Top"), 0),
                                   width, height);
        placement.maximized = ini.boolValue(w, QStringLiteral("Maximized"), false);
    }
}

void AppConfig::save(IniDocument &ini) const
{
    const QString &c = ini::kConnected;
    ini.setInt(c, QStringLiteral("TypeConnected"), int(link.linkType));
    ini.setValue(c, QStringLiteral("Port"), link.serialPort);
    ini.setInt(c, QStringLiteral("Type"), link.bluetoothPortFlag);
    ini.setValue(c, QStringLiteral("BaudRate"), link.baudRate);
    ini.setValue(c, QStringLiteral("IP"), link.tcpAddress);
    ini.setInt(c, QStringLiteral("Port_IP"), link.tcpPort);
    ini.setValue(c, QStringLiteral("IP_Broker"), link.broker.Address);
    ini.setInt(c, QStringLiteral("Port_Broker"), link.broker.TcpPort);
    ini.setInt(c, QStringLiteral("ID_Broker"), link.broker.PanelId);
    ini.setInt(c, QStringLiteral("BaudRate_Broker"), link.broker.SpeedIndex);
    ini.setInt(c, QStringLiteral("Device_Bluetooth"), link.bluetoothDevice);
    ini.setValue(c, QStringLiteral("Device_Bluetooth_Address"), link.bluetoothAddress);
    ini.setInt(c, QStringLiteral("PackTimer"), link.packTimer);
    ini.setInt(c, QStringLiteral("PackPovt"), link.packPovt);
    ini.setInt(c, QStringLiteral("AddrModbus"), link.addrModbus);
    ini.setInt(c, QStringLiteral("PackWaitByte"), link.packWaitByte);
    ini.setInt(c, QStringLiteral("Connected"), link.configured);
    ini.setBool(c, QStringLiteral("EnabledPort"), link.keepOpen);
    ini.setValue(c, QStringLiteral("Path_vd5db"), link.exportPath);

    ini.setValue(ini::kArchive, QStringLiteral("StartDate"), DateText(startDate));
    ini.setValue(ini::kArchive, QStringLiteral("EndDate"), DateText(endDate));
    ini.setValue(ini::kArchive, QStringLiteral("StartDate1"), DateText(startDate1));
    ini.setValue(ini::kArchive, QStringLiteral("EndDate1"), DateText(endDate1));

    ini.setInt(ini::kSkin, QStringLiteral("Skin"), skin);

    if (placement.geometry.isValid()) {
        const QString &w = ini::kMainWindow;
        ini.setInt(w, QStringLiteral("Left"), placement.geometry.x());
        ini.setInt(w, QStringLiteral("Top"), placement.geometry.y());
        ini.setInt(w, QStringLiteral("Width"), placement.geometry.width());
        ini.setInt(w, QStringLiteral("Height"), placement.geometry.height());
        ini.setBool(w, QStringLiteral("Maximized"), placement.maximized);
    }
}

} // namespace zef
