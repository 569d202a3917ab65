#pragma once
// One exchange of a meter command over the panel link, built and checked by the command
// table: the request carries the meter's serial number and the command's fields, and only an
// answer of that meter, with the command echoed, the table's length and a good check counts.

#include <QByteArray>

#include <initializer_list>
#include <optional>

namespace zef {

class PanelLink;

// The answer, or nothing: silence, a damaged, short or foreign answer, a link busy with
// another exchange, or values that do not fit the request (nothing is sent then).
std::optional<QByteArray> MeterTransact(PanelLink &link, quint32 serial, quint8 command,
                                        std::initializer_list<double> values = {});

} // namespace zef
