#pragma once
// The Bluetooth devices the system knows, for the device chooser of the connection
// settings. A refresh asks the system's adapter for its devices for a short while; devices
// are reported as they come. Without an adapter (or without the system's Bluetooth service)
// the refresh fails at once with the reason; nothing waits for it.

#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

class QBluetoothDeviceDiscoveryAgent;
class QBluetoothDeviceInfo;

namespace zef {

struct BluetoothDevice {
    QString name;     // as the system names it; the address when it has no name
    QString address;  // "00:11:22:33:44:55"
};

class BluetoothDevices : public QObject {
    Q_OBJECT
public:
    static constexpr int kDefaultScanMs = 4000;

    explicit BluetoothDevices(QObject *parent = nullptr);
    ~BluetoothDevices() override;

    // Starts asking the adapter; the list keeps the devices already found. Does nothing while
    // a refresh runs. Ends by finished() or failed(), possibly before this returns.
    void refresh(int scanMs = kDefaultScanMs);
    void stop();
    bool isRunning() const { return m_running; }

    const QList<BluetoothDevice> &devices() const { return m_devices; }
    // Index of a device by its address (case-insensitive); -1 when unknown.
    int indexOf(const QString &address) const;
    // Why the last refresh failed; empty when it did not.
    const QString &errorText() const { return m_error; }

    // Adds a device to the list unless its address is there already; returns its index.
    int add(const BluetoothDevice &device);

Q_SIGNALS:
    void deviceAdded(int index);
    void finished();
    void failed(const QString &reason);

private:
    void onDiscovered(const QBluetoothDeviceInfo &info);
    void onError();
    void finish();

    QList<BluetoothDevice> m_devices;
    QBluetoothDeviceDiscoveryAgent *m_agent = nullptr;
    QTimer m_scanTimer;
    QString m_error;
    bool m_running = false;
};

} // namespace zef
