/*
 * Keeps the system's serial ports and says which lead to Bluetooth, chooses a default device path,
 * and explains missing rights to a device. rebuild(), called by refresh() with QSerialPortInfo's
 * list, fills names and locations in parallel and marks Bluetooth ports: COM-style names by number
 * in m_comFlags, other names by lowercased key in m_flaggedNames. indexOf() and bluetoothFlag()
 * then read these tables.
 */
#include "link/SerialPortList.h"

#include <QFile>
#include <QFileInfo>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QSerialPortInfo>

namespace zef {

QString DefaultSerialPort()
{
    static const char *const families[] = {"/dev/ttyUSB", "/dev/ttyACM", "/dev/rfcomm", "/dev/ttyS"};
    // Families are tried in order, numbers 0 to 3 each, so with only /dev/ttyACM1 present,
    // ttyUSB0–3 and ttyACM0 are checked first and /dev/ttyACM1 is returned.
    for (const char *family : families) {
        for (int n = 0; n < 4; ++n) {
            const QString path = QLatin1String(family) + QString::number(n);
            if (QFileInfo::exists(path))
                return path;
        }
    }
    return QStringLiteral("/dev/ttyUSB0");
}

QString SerialPortRightsProblem(const QString &devicePath)
{
    const QByteArray path = QFile::encodeName(devicePath);
    struct stat st = {};
    // Empty when the device cannot be stat'ed or read-write access is granted; only an existing
    // device the user cannot open gets the text.
    if (::stat(path.constData(), &st) != 0 || ::access(path.constData(), R_OK | W_OK) == 0)
        return {};
    QString group = QStringLiteral("dialout");
    // The group named is the device's owning group; "dialout" stays when the system has no name
    // for it.
    if (const struct group *g = ::getgrgid(st.st_gid))
        group = QString::fromLocal8Bit(g->gr_name);
    return QStringLiteral("нет прав на порт %1: пользователь должен входить в группу %2 "
                          "(sudo usermod -aG %2 $USER, затем выйти из системы и войти снова)")
        .arg(devicePath, group);
}

namespace {

bool DescribesBluetooth(const QString &description)
{
    return description.contains(QLatin1String("Blue"));
}

bool IsRfcommName(const QString &name)
{
    const QString base = name.section(u'/', -1);
    return base.startsWith(QLatin1String("rfcomm"));
}

} // namespace

QList<SerialPortEntry> SerialPortList::SystemPorts()
{
    QList<SerialPortEntry> ports;
    const QList<QSerialPortInfo> infos = QSerialPortInfo::availablePorts();
    ports.reserve(infos.size());
    for (const QSerialPortInfo &info : infos)
        ports.append({info.portName(), info.systemLocation(), info.description()});
    return ports;
}

int SerialPortList::ComPortNumber(QStringView name)
{
    // "com12" gives 12; "COM1a", "COM" and "COM0" give 0, so rebuild() and bluetoothFlag() treat
    // them as ordinary names.
    if (name.size() < 4 || !name.startsWith(QLatin1String("COM"), Qt::CaseInsensitive))
        return 0;
    int number = 0;
    for (QChar c : name.mid(3)) {
        if (c < u'0' || c > u'9')
            return 0;
        // The clamp keeps long digit strings from overflowing int.
        number = qMin(number * 10 + (c.unicode() - u'0'), 99999);  // large numbers stay large
    }
    return number;
}

QString SerialPortList::Key(const QString &name)
{
    return name.trimmed().toLower();
}

void SerialPortList::rebuild(const QList<SerialPortEntry> &ports)
{
    m_names.clear();
    m_locations.clear();
    // The flag array is cleared, not resized; COM number n uses slot n-1.
    m_comFlags.fill(false);
    m_flaggedNames.clear();
    for (const SerialPortEntry &port : ports) {
        m_names.append(port.name);
        m_locations.append(port.location);
        const int number = ComPortNumber(port.name);
        // COM-style names are flagged only by number, and numbers above kMaxComNumber are never
        // flagged.
        if (number > 0) {
            // A Windows-style name: the flag goes by number (a name of at least 4 characters).
            if (number <= kMaxComNumber && DescribesBluetooth(port.description))
                m_comFlags[number - 1] = true;
            continue;
        }
        if (DescribesBluetooth(port.description) || IsRfcommName(port.name)) {
            m_flaggedNames.insert(Key(port.name));
            // The location is added too, so a query by either the short name or the full path
            // matches.
            if (!port.location.isEmpty())
                m_flaggedNames.insert(Key(port.location));
        }
    }
}

void SerialPortList::refresh()
{
    rebuild(SystemPorts());
}

int SerialPortList::indexOf(const QString &portName) const
{
    const QString key = Key(portName);
    // An empty or blank query never matches, even a port with an empty name.
    if (key.isEmpty())
        return -1;
    for (int i = 0; i < m_names.size(); ++i) {
        if (Key(m_names.at(i)) == key || (!m_locations.at(i).isEmpty() && Key(m_locations.at(i)) == key))
            return i;
    }
    return -1;
}

int SerialPortList::bluetoothFlag(const QString &portName) const
{
    const QString name = portName.trimmed();
    if (name.isEmpty())
        return 0;
    const int number = ComPortNumber(name);
    if (number > 0)
        return number <= kMaxComNumber && m_comFlags[number - 1] ? 1 : 0;
    return m_flaggedNames.contains(Key(name)) ? 1 : 0;
}

} // namespace zef
