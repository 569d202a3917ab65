/*
 * Holds the shared steps of the meter read and write operations: a cancel-aware exchange,
 * confirmedExchange(), which resends until the link marks the answer certain, repeat(), which
 * retries an item up to the item-try limit, and a write with read-back check. lockRefusal() and
 * readShsMode() store what they read in the model before returning. MakeMeterOperation() selects
 * the concrete operation from a read code or, failing that, a write code.
 */
#include "meter/MeterOperations.h"

#include "meter/MeterAnswers.h"
#include "meter/MeterExchange.h"
#include "meter/MeterProtocol.h"
#include "meter/TVD5Y.h"

#include <cstring>

namespace zef {

MeterOperation::MeterOperation(PanelLink &link, TVD5Y &model, quint32 serial, QObject *parent)
    : Operation(&link, parent)
    , m_model(model)
    , m_panelLink(link)
    , m_serial(serial)
{
}

quint32 MeterOperation::serial() const
{
    return m_serial;
}

std::optional<QByteArray> MeterOperation::exchange(quint8 command, std::initializer_list<double> values)
{
    // Once a cancel is requested nothing more is sent, and the empty result looks like a failed
    // exchange to callers.
    if (stopRequested())
        return std::nullopt;
    return MeterTransact(m_panelLink, serial(), command, values);
}

std::optional<QByteArray> MeterOperation::confirmedExchange(quint8 command, std::initializer_list<double> values)
{
    // Reads sent again after an uncertain answer before the item counts as failed. The link
    // waits for a quiet line before each of them, so the next answer is normally certain.
    constexpr int kConfirmReads = 3;
    // At most four exchanges: the first plus kConfirmReads repeats. A failed exchange returns at
    // once rather than using up these tries, leaving retries to repeat().
    for (int i = 0; i <= kConfirmReads; ++i) {
        const std::optional<QByteArray> answer = exchange(command, values);
        if (!answer)
            return std::nullopt;
        if (m_panelLink.lastExchange().certain)
            return answer;
    }
    return std::nullopt;
}

bool MeterOperation::repeat(const std::function<bool()> &item)
{
    // An itemTries of 0 or less means no limit; the stop check runs before every try, so only a
    // cancel ends an unlimited loop.
    for (int tries = 0; m_itemTries <= 0 || tries < m_itemTries; ++tries) {
        if (stopRequested())
            return false;
        if (item())
            return true;
    }
    return false;
}

OperationResult MeterOperation::stopped(const QString &message) const
{
    // Callers can turn any early return into the right result, because a cancel is checked first.
    return stopRequested() ? OperationResult::cancelled() : OperationResult::failed(message);
}

bool MeterOperation::writeParameterOnce(int index, double value)
{
    const int width = TVD5Y::ParameterWidth(index);
    if (!exchange(MeterWriteParameter, {double(index), double(width), value}))
        return false;
    const std::optional<QByteArray> back = confirmedExchange(MeterReadParameter, {double(index), double(width)});
    if (!back)
        return false;
    // A one-byte parameter is compared as the byte the meter holds; a value outside 0..255 is cut
    // by the quint8 conversion before the comparison.
    if (width == 1)
        return MeterParameterBits(*back, 1) == quint8(value);
    const float sent = float(value);
    quint32 sentBits;
    // The float's bit pattern is compared, not its value, so +0 and −0 differ and a read-back
    // matches only when the meter stores exactly the 32-bit float sent.
    std::memcpy(&sentBits, &sent, sizeof sentBits);
    return MeterParameterBits(*back, 4) == sentBits;
}

QString MeterOperation::lockRefusal(MeterWriteKind kind)
{
    std::optional<QByteArray> answer;
    repeat([&] { return bool(answer = confirmedExchange(MeterState)); });
    if (!answer)
        return stopRequested() ? QString()
                               : QStringLiteral("Состояние прибора не считано: запись не выполнена");
    const MeterStateAnswer state = DecodeMeterState(*answer);
    // The state is stored in the model even when the write is refused, so views see the lock that
    // caused the refusal.
    m_model.setState(state.calcMode, state.word1, state.setMode, state.word2);
    return MeterLockRefusal(kind, state.word2);
}

bool MeterOperation::readShsMode()
{
    constexpr int kFlagsP = 28;
    std::optional<QByteArray> answer;
    // Parameter 28 is read as one byte, width 1.
    repeat([&] { return bool(answer = confirmedExchange(MeterReadParameter, {double(kFlagsP), 1.0})); });
    if (!answer)
        return false;
    m_model.setParameter(kFlagsP, DecodeMeterParameter(*answer, 1));
    return true;
}

std::unique_ptr<MeterOperation> MakeMeterOperation(PanelLink &link, TVD5Y &model, quint32 serial, int readCode,
                                                   int writeCode)
{
    // A read code takes precedence: a write code is looked at only when the read code matches none
    // of the four.
    switch (readCode) {
    case TVD5Y::kReadState:
        return std::make_unique<ReadMeterState>(link, model, serial);
    case TVD5Y::kReadCalibration:
        return std::make_unique<ReadMeterCalibration>(link, model, serial);
    case TVD5Y::kReadParameters:
        return std::make_unique<ReadMeterParameters>(link, model, serial);
    case TVD5Y::kReadValueTable:
        return std::make_unique<ReadMeterValueTable>(link, model, serial);
    default:
        break;
    }
    switch (writeCode) {
    case TVD5Y::kWriteParameter:
        return std::make_unique<WriteMeterParameter>(link, model, serial);
    case TVD5Y::kWriteCalibration:
        return std::make_unique<WriteMeterCalibration>(link, model, serial);
    case TVD5Y::kWriteParameters:
        return std::make_unique<WriteMeterParameters>(link, model, serial);
    default:
        return nullptr;
    }
}

} // namespace zef
