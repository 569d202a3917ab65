/*
 * Moves AppConfig into and out of an IniDocument. load first resets everything to the defaults of
 * a first start, then reads each key. The link's numeric settings go through ReadRuled, which
 * checks each against its rule and collects a text in problems for every replaced value; the
 * archive dates go through ReadDate, which falls back silently. save writes every field back into
 * the given document and leaves other keys alone. The database URL and the window placement are
 * written only under conditions that keep an unset value from appearing in the file.
 */
#include "app/AppConfig.h"

#include "base/DbAddress.h"
#include "base/IniDocument.h"

#include <QDebug>
#include <QRegularExpression>

namespace zef {

namespace {

// A link setting's number from the "Connected" section, within its range; the default (and a
// problem text) for a value outside it or not a number.
int ReadRuled(const IniDocument &ini, const IntSettingRule &rule, QStringList *problems)
{
    // rule.key is a Latin-1 C string.
    const QString key = QLatin1String(rule.key);
    // A missing key takes the default without recording a problem.
    if (!ini.contains(ini::kConnected, key))
        return int(rule.fallback);
    const QString text = ini.value(ini::kConnected, key);
    int value = 0;
    // A decimal number too large for the field is out of range, not "not a number".
    static const QRegularExpression decimal(QStringLiteral("^\\s*[+-]?[0-9]+\\s*$"));
    const bool parsed = IniDocument::ParseInt(text, &value);
    if (!parsed && !decimal.match(text).hasMatch()) {
        problems->append(QStringLiteral("zef.ini: %1=%2 — не число; взято значение по умолчанию %3")
                             .arg(key, text)
                             .arg(rule.fallback));
        return int(rule.fallback);
    }
    // A decimal that overflowed and a value outside the rule both get the out-of-range text, which
    // names the rule's min, max and fallback.
    if (!parsed || !rule.allows(value)) {
        problems->append(QStringLiteral("zef.ini: %1=%2 — вне допустимых значений %3..%4; взято значение по "
                                        "умолчанию %5")
                             .arg(key, text)
                             .arg(rule.min)
                             .arg(rule.max)
                             .arg(rule.fallback));
        return int(rule.fallback);
    }
    return value;
}

// A missing or unparsable date in the "Archive" section takes the fallback, which load passes as
// today; no problem text is recorded.
QDate ReadDate(const IniDocument &ini, const QString &key, const QDate &fallback)
{
    const QDate date = ParseDateText(ini.value(ini::kArchive, key));
    return date.isValid() ? date : fallback;
}

} // namespace

// The remaining fields keep their in-class initialisers.
AppConfig AppConfig::Defaults(const QDate &today)
{
    AppConfig config;
    config.startDate = config.endDate = config.startDate1 = config.endDate1 = today;
    return config;
}

void AppConfig::load(const IniDocument &ini, const QDate &today)
{
    // Assigning the defaults also empties problems and drops every value from an earlier load, so
    // loading twice never keeps stale settings or repeats warnings.
    const AppConfig defaults = Defaults(today);
    *this = defaults;
    const QString &c = ini::kConnected;
    const LinkSettings &d = defaults.link;

    QStringList *const found = &problems;
    // ReadRuled returns only values its rule allows or the rule's fallback, so the cast to
    // LinkType sees only those values.
    link.linkType = LinkType(ReadRuled(ini, LinkRules::LinkType, found));
    link.serialPort = ini.value(c, QStringLiteral("Port"), d.serialPort);
    link.bluetoothPortFlag = ReadRuled(ini, LinkRules::BluetoothPortFlag, found);
    // A speed the list does not have is kept (the settings show it as no choice).
    link.baudRate = ini.value(c, QStringLiteral("BaudRate"), d.baudRate);
    link.tcpAddress = ini.value(c, QStringLiteral("IP"), d.tcpAddress);
    link.tcpPort = ReadRuled(ini, LinkRules::TcpPort, found);
    link.broker.Address = ini.value(c, QStringLiteral("IP_Broker"), d.broker.Address);
    link.broker.TcpPort = ReadRuled(ini, LinkRules::BrokerPort, found);
    link.broker.PanelId = ReadRuled(ini, LinkRules::BrokerPanelId, found);
    link.broker.SpeedIndex = quint8(ReadRuled(ini, LinkRules::BrokerSpeed, found));
    // Read with a plain default and no range rule.
    link.bluetoothDevice = ini.intValue(c, QStringLiteral("Device_Bluetooth"), d.bluetoothDevice);
    link.bluetoothAddress = ini.value(c, QStringLiteral("Device_Bluetooth_Address"), d.bluetoothAddress);
    link.bluetoothName = ini.value(c, QStringLiteral("Device_Bluetooth_Name"), d.bluetoothName);
    link.packTimer = ReadRuled(ini, LinkRules::PackTimer, found);
    link.packPovt = ReadRuled(ini, LinkRules::PackPovt, found);
    // The slave address is a byte: a larger number is refused, never cut to its low byte.
    link.addrModbus = quint8(ReadRuled(ini, LinkRules::AddrModbus, found));
    link.packWaitByte = ReadRuled(ini, LinkRules::PackWaitByte, found);
    link.configured = ReadRuled(ini, LinkRules::Configured, found);
    link.keepOpen = ini.boolValue(c, QStringLiteral("EnabledPort"), d.keepOpen);
    link.earlyAnswer = ini.boolValue(c, QStringLiteral("EarlyAnswer"), d.earlyAnswer);
    link.exportPath = ini.value(c, QStringLiteral("Path_vd5db"), d.exportPath);

    startDate = ReadDate(ini, QStringLiteral("StartDate"), today);
    endDate = ReadDate(ini, QStringLiteral("EndDate"), today);
    startDate1 = ReadDate(ini, QStringLiteral("StartDate1"), today);
    endDate1 = ReadDate(ini, QStringLiteral("EndDate1"), today);

    skin = ini.intValue(ini::kSkin, QStringLiteral("Skin"), defaults.skin);
    // Trimmed, and any password is stripped on reading, so none from the file is kept in memory.
    pushDatabase = DbAddressWithoutPassword(ini.value(ini::kDatabase, QStringLiteral("Url")).trimmed());

    // Each problem found by the ReadRuled calls above is printed once per load.
    for (const QString &problem : std::as_const(problems))
        qWarning().noquote() << problem;

    const QString &w = ini::kMainWindow;
    const int width = ini.intValue(w, QStringLiteral("Width"), 0);
    const int height = ini.intValue(w, QStringLiteral("Height"), 0);
    // The placement is used only when width and height are positive and both Left and Top exist.
    // Otherwise it stays an invalid geometry, which means "never saved".
    if (width > 0 && height > 0 && ini.contains(w, QStringLiteral("Left")) && ini.contains(w, QStringLiteral("Top"))) {
        placement.geometry = QRect(ini.intValue(w, QStringLiteral("Left"), 0), ini.intValue(w, QStringLiteral("Top"), 0),
                                   width, height);
        placement.maximized = ini.boolValue(w, QStringLiteral("Maximized"), false);
    }
}

// Link numbers are written as they stand, without range checks; load applies the checks when the
// file is read next.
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
    ini.setValue(c, QStringLiteral("Device_Bluetooth_Name"), link.bluetoothName);
    ini.setInt(c, QStringLiteral("PackTimer"), link.packTimer);
    ini.setInt(c, QStringLiteral("PackPovt"), link.packPovt);
    ini.setInt(c, QStringLiteral("AddrModbus"), link.addrModbus);
    ini.setInt(c, QStringLiteral("PackWaitByte"), link.packWaitByte);
    ini.setInt(c, QStringLiteral("Connected"), link.configured);
    ini.setBool(c, QStringLiteral("EnabledPort"), link.keepOpen);
    ini.setBool(c, QStringLiteral("EarlyAnswer"), link.earlyAnswer);
    ini.setValue(c, QStringLiteral("Path_vd5db"), link.exportPath);

    // Dates are written with DateText; load reads them back with ParseDateText.
    ini.setValue(ini::kArchive, QStringLiteral("StartDate"), DateText(startDate));
    ini.setValue(ini::kArchive, QStringLiteral("EndDate"), DateText(endDate));
    ini.setValue(ini::kArchive, QStringLiteral("StartDate1"), DateText(startDate1));
    ini.setValue(ini::kArchive, QStringLiteral("EndDate1"), DateText(endDate1));

    ini.setInt(ini::kSkin, QStringLiteral("Skin"), skin);
    // Off by default: the key is written once an address was chosen.
    if (!pushDatabase.isEmpty() || ini.contains(ini::kDatabase, QStringLiteral("Url")))
        ini.setValue(ini::kDatabase, QStringLiteral("Url"), DbAddressWithoutPassword(pushDatabase));

    // A placement that was never set leaves any existing MainWindow keys as they are.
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
