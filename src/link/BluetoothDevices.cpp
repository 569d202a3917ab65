/*
 * Keeps a growing list of Bluetooth devices fed by a classic discovery agent, which is made on the
 * first refresh and reused after that. A refresh clears the last error, sets m_running and starts
 * the agent, and a single-shot timer calls stop() when the scan time is up. The agent's finished
 * or canceled signal leads to finish(), which emits finished(); an error goes to onError(), which
 * emits failed() instead. Either one clears m_running, so a refresh emits at most one of the two.
 * Discovered devices pass through add(), which ignores addresses already listed.
 */
#include "link/BluetoothDevices.h"

#include "link/LinkErrorTexts.h"

#include <QBluetoothDeviceDiscoveryAgent>
#include <QBluetoothDeviceInfo>

namespace zef {

BluetoothDevices::BluetoothDevices(QObject *parent)
    : QObject(parent)
{
    // One timeout per refresh ends the scan; refresh() starts the timer again each time.
    m_scanTimer.setSingleShot(true);
    connect(&m_scanTimer, &QTimer::timeout, this, &BluetoothDevices::stop);
}

BluetoothDevices::~BluetoothDevices()
{
    // Disconnecting first keeps the canceled signal that the agent's stop() raises from reaching
    // finish() on an object being destroyed.
    if (m_agent) {
        m_agent->disconnect(this);
        m_agent->stop();
    }
}

int BluetoothDevices::indexOf(const QString &address) const
{
    // Linear search; "aa:bb:…" and "AA:BB:…" count as the same device.
    for (int i = 0; i < m_devices.size(); ++i)
        if (m_devices.at(i).address.compare(address, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

int BluetoothDevices::add(const BluetoothDevice &device)
{
    const int known = indexOf(device.address);
    // A known address adds no entry and emits no deviceAdded; the existing index is returned.
    if (known >= 0) {
        // A name learned later replaces an address shown in its place.
        if (!device.name.isEmpty() && m_devices[known].name == m_devices[known].address)
            m_devices[known].name = device.name;
        return known;
    }
    BluetoothDevice entry = device;
    // A nameless device is listed under its address, and the branch above later swaps in a real
    // name when one arrives.
    if (entry.name.isEmpty())
        entry.name = entry.address;
    m_devices.append(entry);
    // Emitted after the append, so the index already points at the new entry.
    Q_EMIT deviceAdded(int(m_devices.size() - 1));
    return int(m_devices.size() - 1);
}

void BluetoothDevices::refresh(int scanMs)
{
    // A second refresh while one runs is ignored and emits nothing.
    if (m_running)
        return;
    m_error.clear();
    // Set before start(): an error raised from inside start() reaches onError(), which clears the
    // flag, and the check just after start() sees that.
    m_running = true;
    if (!m_agent) {
        m_agent = new QBluetoothDeviceDiscoveryAgent(this);
        // The agent reports a missing adapter from inside start(): connect first.
        connect(m_agent, &QBluetoothDeviceDiscoveryAgent::deviceDiscovered, this, &BluetoothDevices::onDiscovered);
        connect(m_agent, &QBluetoothDeviceDiscoveryAgent::errorOccurred, this, &BluetoothDevices::onError);
        connect(m_agent, &QBluetoothDeviceDiscoveryAgent::finished, this, &BluetoothDevices::finish);
        connect(m_agent, &QBluetoothDeviceDiscoveryAgent::canceled, this, &BluetoothDevices::finish);
    }
    m_agent->start(QBluetoothDeviceDiscoveryAgent::ClassicMethod);
    if (!m_running)
        return;  // failed synchronously
    // The agent may be inactive at once without an error; finish() still ends the refresh with
    // finished().
    if (!m_agent->isActive()) {
        finish();
        return;
    }
    // A negative scan time becomes 0, so the timer fires on the next event-loop pass and stops the
    // scan.
    m_scanTimer.start(qMax(scanMs, 0));
}

void BluetoothDevices::stop()
{
    m_scanTimer.stop();
    if (m_agent && m_agent->isActive())
        m_agent->stop();  // reports canceled, which finishes
    else if (m_running)
        finish();
}

void BluetoothDevices::onDiscovered(const QBluetoothDeviceInfo &info)
{
    add({info.name(), info.address().toString()});
}

void BluetoothDevices::onError()
{
    // An error code with no text (NoError) gets the generic reason, so failed() never carries an
    // empty string.
    m_error = BluetoothDiscoveryErrorText(m_agent->error());
    if (m_error.isEmpty())
        m_error = QStringLiteral("Bluetooth недоступен");
    m_scanTimer.stop();
    // failed() only for a running refresh; an error after the end only updates errorText().
    const bool wasRunning = m_running;
    m_running = false;
    if (wasRunning)
        Q_EMIT failed(m_error);
}

void BluetoothDevices::finish()
{
    m_scanTimer.stop();
    // The timer, canceled and finished can all reach here; the guard emits finished() only once.
    if (!m_running)
        return;
    m_running = false;
    Q_EMIT finished();
}

} // namespace zef
