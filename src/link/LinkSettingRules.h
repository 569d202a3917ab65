#pragma once
// The range and the default of every numeric link setting, defined once. The connection
// settings panel checks what is typed against them, zefctl its options, and the reading of
// zef.ini the file's values: a value outside its range is never wrapped or cut to fit (a port
// of 65536 + P is not P, a slave address of 256 is not 0); the panel and zefctl refuse it, and
// zef.ini's value gives way to the default with a report.

#include <QtGlobal>

namespace zef {

struct IntSettingRule {
    const char *key;  // the key in the "Connected" section of zef.ini
    qint64 min;
    qint64 max;
    qint64 fallback;  // the value of a first start

    constexpr bool allows(qint64 value) const { return value >= min && value <= max; }
};

namespace LinkRules {
inline constexpr IntSettingRule LinkType{"TypeConnected", 0, 3, 0};
inline constexpr IntSettingRule BluetoothPortFlag{"Type", 0, 1, 0};
inline constexpr IntSettingRule TcpPort{"Port_IP", 1, 65535, 10001};
inline constexpr IntSettingRule BrokerPort{"Port_Broker", 1, 65535, 10002};
// The panel's number behind the broker travels as 32 bits but is kept as a signed number.
inline constexpr IntSettingRule BrokerPanelId{"ID_Broker", 0, 2147483647, 1};
inline constexpr IntSettingRule BrokerSpeed{"BaudRate_Broker", 0, 6, 2};  // index into SpeedList()
// A try needs at least a moment for the answer; 999999 ms is what the six-digit field holds.
inline constexpr IntSettingRule PackTimer{"PackTimer", 1, 999999, 1000};
// 0 tries: nothing is sent (the exchange fails at once).
inline constexpr IntSettingRule PackPovt{"PackPovt", 0, 99, 2};
inline constexpr IntSettingRule PackWaitByte{"PackWaitByte", 0, 999, 50};
inline constexpr IntSettingRule AddrModbus{"AddrModbus", 0, 255, 0};
inline constexpr IntSettingRule Configured{"Connected", 0, 1, 0};
} // namespace LinkRules

} // namespace zef
