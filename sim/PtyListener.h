#pragma once
// The simulated panel on a pseudo-terminal, standing in for an RS485 or USB serial line.
// The terminal is raw (no echo, no line editing); a symbolic link at the chosen path points
// to its device, so a serial port can be opened by that path. The link is removed again
// when the listener closes.
//
//   zef::sim::PtyListener pty(&sim);
//   if (!pty.open(dir.filePath("ttyZEF"))) qFatal("%s", qPrintable(pty.errorString()));
//   // QSerialPort port(pty.linkPath()) ... or pty.devicePath() (/dev/pts/N)

#include "sim/StreamSession.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

class QSocketNotifier;

namespace zef::sim {

class PanelSimulator;

class PtyListener : public QObject {
    Q_OBJECT
public:
    explicit PtyListener(PanelSimulator *simulator, QObject *parent = nullptr);
    ~PtyListener() override;

    // Creates the terminal and, when linkPath is not empty, the link to it. An existing
    // symbolic link at that path is replaced; any other file there is left alone (error).
    bool open(const QString &linkPath = QString());
    void close();
    bool isOpen() const { return m_master >= 0; }
    QString linkPath() const { return m_linkPath; }
    QString devicePath() const { return m_devicePath; }
    QString errorString() const { return m_error; }

private:
    void readMaster();
    void writeMaster(const char *data, qsizetype size);
    void flushOutput();

    QPointer<PanelSimulator> m_sim;
    int m_master = -1;
    int m_slave = -1;  // kept open so the terminal lives while no client has it open
    QString m_linkPath;
    QString m_devicePath;
    QString m_error;
    QSocketNotifier *m_readNotifier = nullptr;
    QSocketNotifier *m_writeNotifier = nullptr;
    StreamSession *m_session = nullptr;
    QByteArray m_output;  // answer bytes the terminal has not taken yet
};

} // namespace zef::sim
