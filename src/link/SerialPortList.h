#pragma once
// The serial ports the system has, for the port choice of the connection settings, and which
// of them are Bluetooth virtual ports (their opening needs an extra second before the line
// carries data).
//
// A port counts as a Bluetooth port when the system describes it with a text containing
// "Blue". On Windows-style names (COM1..COM255) the flag is kept by port number, so "COM12"
// and "com12" find the same flag; a COM number above 255 has no flag. Other names (ttyUSB0,
// rfcomm0, /dev/rfcomm0) keep their flag by name; rfcomm devices are Bluetooth ports by
// their nature even when the system gives them no description.

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <array>

namespace zef {

// The port a first start chooses: the first that exists of /dev/ttyUSB0.., /dev/ttyACM0.. (USB
// adapters), /dev/rfcomm0.. (Bluetooth) and /dev/ttyS0.. (built-in ports); /dev/ttyUSB0 when
// none does.
QString DefaultSerialPort();

// Why a port that exists cannot be opened for want of rights, in the user's words with the
// way out (the group that may use it); empty when the user may read and write it.
QString SerialPortRightsProblem(const QString &devicePath);

struct SerialPortEntry {
    QString name;         // as the port is chosen: "COM3", "ttyUSB0"
    QString location;     // the system's path of the device: "/dev/ttyUSB0" (may be empty)
    QString description;  // the system's description of the device (may be empty)
};

class SerialPortList {
public:
    static constexpr int kMaxComNumber = 255;

    // The ports present now (QSerialPortInfo). Errors give an empty list.
    static QList<SerialPortEntry> SystemPorts();

    // Rebuilds the names and the Bluetooth-port flags from a list of ports.
    void rebuild(const QList<SerialPortEntry> &ports);
    // rebuild(SystemPorts())
    void refresh();

    const QStringList &names() const { return m_names; }
    // Index of a port name in names() (names compare without regard to case, a path matches
    // its port's name); -1 when it is not listed.
    int indexOf(const QString &portName) const;
    // 1 when the named port is a Bluetooth virtual port, else 0 (also for an empty name).
    int bluetoothFlag(const QString &portName) const;

    // The number of a Windows-style port name: "COM" followed by digits only ("COM12" is 12).
    // 0 for any other name. Numbers above 255 are returned as they are; they have no flag.
    static int ComPortNumber(QStringView name);

private:
    static QString Key(const QString &name);

    QStringList m_names;
    QStringList m_locations;
    std::array<bool, kMaxComNumber> m_comFlags{};  // by COM number - 1
    QSet<QString> m_flaggedNames;                   // other names and paths, lower case
};

} // namespace zef
