#pragma once
// The panels file of a fleet reading: one panel a line,
//   NAME tcp HOST:PORT [MODBUS_ADDRESS]
//   NAME broker HOST:PORT NUMBER [MODBUS_ADDRESS]
//   NAME serial PORT SPEED [MODBUS_ADDRESS]
// '#' starts a comment; blank lines are ignored. NAME is the panel's home folder under the
// fleet's root, so it is a plain folder name. Each panel becomes the link options of zefctl
// (--link, --host/--tcp-port, --broker-host/--broker-port/--panel-id, --port/--baud,
// --modbus-addr), checked against the ranges the link itself keeps.

#include <QList>
#include <QString>
#include <QStringList>

namespace zef {

struct FleetPanel
{
    QString name;
    QStringList linkArgs;  // zefctl's link options
    int line = 0;          // in the file, from 1
};

// The panels of the file's text; false with "строка N: reason" for the first bad line.
bool ParsePanelsFile(const QString &text, QList<FleetPanel> *panels, QString *error);

} // namespace zef
