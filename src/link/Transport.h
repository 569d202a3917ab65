#pragma once
// One way of reaching the panel: a serial port, a TCP socket, the broker's TCP socket or a
// Bluetooth serial link. The exchange engine (PanelLink) drives every transport through this
// interface; received bytes and state changes arrive as signals on the GUI thread.

#include <QByteArray>
#include <QObject>
#include <QString>

namespace zef {

class Transport : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~Transport() override = default;

    // Starts opening. A transport may finish at once (serial port) or later (sockets); it
    // reports the outcome by opened() or openFailed(). Opening an open transport does nothing.
    virtual void open() = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    // Sends bytes as they are. False when they could not be handed to the transport.
    virtual bool write(const QByteArray &bytes) = 0;
    // Drops bytes that arrived while nobody was waiting for them.
    virtual void discardInput() {}

Q_SIGNALS:
    void received(const QByteArray &bytes);
    void opened();
    void openFailed(const QString &reason);
    // The far side or the system closed the link (socket error, Bluetooth disconnect).
    void lost(const QString &reason);
};

} // namespace zef
