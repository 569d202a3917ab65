#include "link/AnswerRule.h"

#include "link/Bytes.h"
#include "link/Frames.h"

#include <optional>

namespace zef {

namespace {

bool MeterCheckValid(QByteArrayView frame)
{
    if (frame.size() < 3)
        return false;
    const QByteArray check = XorSumCheck(frame.first(frame.size() - 2));
    return frame.last(2) == QByteArrayView(check);
}

// What a request's answer is told apart by.
struct AnswerForm {
    enum Kind { Unknown, PanelRead, PanelWrite, Meter } kind = Unknown;
    quint32 who = 0;   // slave address, or the meter's serial number
    quint32 what = 0;  // function, or the meter command
    quint32 length = 0;
    quint32 address = 0;

    bool operator==(const AnswerForm &) const = default;
};

bool IsPanelRequest(QByteArrayView r)
{
    if (r.size() < kPanelReadRequestSize || Crc16Value(r) != 0)
        return false;
    const quint8 function = U8At(r, 1);
    if (function == FnRead || function == FnReadInfo)
        return r.size() == kPanelReadRequestSize;
    return function == FnWrite && r.size() == kPanelReadRequestSize + U16At(r, 6);
}

AnswerForm FormOf(QByteArrayView r)
{
    AnswerForm f;
    if (IsPanelRequest(r)) {
        f.kind = U8At(r, 1) == FnWrite ? AnswerForm::PanelWrite : AnswerForm::PanelRead;
        f.who = U8At(r, 0);
        f.what = U8At(r, 1);
        f.address = U32At(r, 2);
        f.length = U16At(r, 6);
    } else if (r.size() == kMeterRequestSize && MeterCheckValid(r)) {
        f.kind = AnswerForm::Meter;
        f.who = U32At(r, 0);
        f.what = U8At(r, 4);
    }
    return f;
}

} // namespace

AnswerRule PanelReadAnswer(quint8 slave, quint8 function, int length)
{
    AnswerRule rule;
    rule.length = length + kPanelAnswerOverhead;
    rule.accepts = [slave, function, length](QByteArrayView answer) {
        return answer.size() == length + kPanelAnswerOverhead && U8At(answer, 0) == slave
            && U8At(answer, 1) == function && U16At(answer, 2) == length && Crc16Value(answer) == 0;
    };
    return rule;
}

AnswerRule PanelWriteAnswer(quint8 slave, quint32 address, quint16 length)
{
    AnswerRule rule;
    rule.length = kPanelWriteAnswerSize;
    rule.accepts = [slave, address, length](QByteArrayView answer) {
        return answer.size() == kPanelWriteAnswerSize && U8At(answer, 0) == slave && U8At(answer, 1) == FnWrite
            && U32At(answer, 2) == address && U16At(answer, 6) == length && Crc16Value(answer) == 0;
    };
    return rule;
}

AnswerRule PanelWriteAnswer(quint8 slave)
{
    AnswerRule rule;
    rule.length = kPanelWriteAnswerSize;
    rule.accepts = [slave](QByteArrayView answer) {
        return answer.size() == kPanelWriteAnswerSize && U8At(answer, 0) == slave && U8At(answer, 1) == FnWrite
            && Crc16Value(answer) == 0;
    };
    return rule;
}

AnswerRule MeterAnswer(quint32 serial, quint8 command, int length)
{
    AnswerRule rule;
    rule.length = qMax(length, 0);
    rule.accepts = [serial, command, length](QByteArrayView answer) {
        if (answer.size() < 7 || (length > 0 && answer.size() != length))
            return false;
        return U32At(answer, 0) == serial && U8At(answer, 4) == command && MeterCheckValid(answer);
    };
    return rule;
}

AnswerRule AnswerRuleFor(QByteArrayView request)
{
    const AnswerForm f = FormOf(request);
    switch (f.kind) {
    case AnswerForm::PanelRead:
        return PanelReadAnswer(quint8(f.who), quint8(f.what), int(f.length));
    case AnswerForm::PanelWrite:
        return PanelWriteAnswer(quint8(f.who), f.address, quint16(f.length));
    case AnswerForm::Meter:
        return MeterAnswer(f.who, quint8(f.what), 0);
    case AnswerForm::Unknown:
        break;
    }
    return {};
}

bool AnswersMayBeConfused(QByteArrayView request, QByteArrayView other)
{
    AnswerForm a = FormOf(request);
    AnswerForm b = FormOf(other);
    if (a.kind == AnswerForm::Unknown || b.kind == AnswerForm::Unknown)
        return true;
    // A write's answer names its address, but a caller may check only the slave and the
    // function: writes of one length are taken as alike wherever they go.
    a.address = b.address = 0;
    return a == b;
}

bool IsSameRead(QByteArrayView request, QByteArrayView other)
{
    return request == other && FormOf(request).kind == AnswerForm::PanelRead;
}

} // namespace zef
