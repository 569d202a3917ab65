/*
 * Reads the listed parameters one at a time into the model and reports progress after each. All
 * indexes are checked before any request, so an index the meter lacks fails the operation without
 * a single exchange. A parameter the meter does not answer stops the operation; the parameters
 * read before it stay set in the model.
 */
#include "service/MeterParameterRead.h"

#include "meter/MeterAnswers.h"
#include "meter/MeterProtocol.h"
#include "meter/TVD5Y.h"

namespace zef {

ReadMeterParameterList::ReadMeterParameterList(PanelLink &link, TVD5Y &model, quint32 serial,
                                               const QList<int> &indexes, QObject *parent)
    : MeterOperation(link, model, serial, parent)
    , m_indexes(indexes)
{
}

OperationResult ReadMeterParameterList::run()
{
    for (int n : m_indexes)
        if (!TVD5Y::IsParameterIndex(n))
            return OperationResult::failed(QStringLiteral("Параметра %1 в приборе нет").arg(n));
    // Progress starts at 0 of the list's size.
    int done = 0;
    setProgress(done, int(m_indexes.size()));
    for (int n : m_indexes) {
        const int width = TVD5Y::ParameterWidth(n);
        // The value may be written back, so only an answer surely this request's counts.
        const bool read = repeat([&] {
            // The request carries the index and the parameter's width in bytes, both passed as
            // doubles.
            const std::optional<QByteArray> answer = confirmedExchange(MeterReadParameter, {double(n), double(width)});
            if (answer)
                model().setParameter(n, DecodeMeterParameter(*answer, width));
            return answer.has_value();
        });
        if (!read)
            return stopped(QStringLiteral("Прибор не ответил: параметр %1").arg(n));
        setProgress(++done, int(m_indexes.size()));
    }
    return OperationResult::done();
}

} // namespace zef
