#include "meter/MeterExchange.h"

#include "link/PanelLink.h"
#include "meter/MeterProtocol.h"

namespace zef {

std::optional<QByteArray> MeterTransact(PanelLink &link, quint32 serial, quint8 command,
                                        std::initializer_list<double> values)
{
    const std::optional<QByteArray> request = BuildMeterRequest(serial, command, values);
    // One exchange at a time: the receive buffer is shared, so a nested exchange could hand
    // the outer one another request's answer.
    if (!request || link.isBusy())
        return std::nullopt;
    if (!link.Transact(*request, MeterAnswerRule(*request)))
        return std::nullopt;
    return link.rxBuffer();
}

} // namespace zef
