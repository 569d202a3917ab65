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

// A panel's exception answer to `function`: slave, function with bit 7, code, a valid CRC.
bool IsPanelException(QByteArrayView answer, quint8 slave, quint8 function)
{
    return answer.size() == 5 && U8At(answer, 0) == slave && U8At(answer, 1) == (function | 0x80)
        && Crc16Value(answer) == 0;
}

// A write's whole answer, damaged: ten bytes from the slave with 16 and a CRC that fails.
bool ResemblesWriteAnswer(QByteArrayView answer, quint8 slave)
{
    return IsPanelException(answer, slave, FnWrite)
        || (answer.size() == kPanelWriteAnswerSize && U8At(answer, 0) == slave && U8At(answer, 1) == FnWrite
            && Crc16Value(answer) != 0);
}

} // namespace

AnswerRule PanelReadAnswer(quint8 slave, quint8 function, int length)
{
    AnswerRule rule;
    rule.resembles = [slave, function, length](QByteArrayView answer) {
        return IsPanelException(answer, slave, function)
            || (answer.size() == length + kPanelAnswerOverhead && U8At(answer, 0) == slave
                && U8At(answer, 1) == function && U16At(answer, 2) == length && Crc16Value(answer) != 0);
    };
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
    rule.resembles = [slave](QByteArrayView answer) { return ResemblesWriteAnswer(answer, slave); };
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
    rule.resembles = [slave](QByteArrayView answer) { return ResemblesWriteAnswer(answer, slave); };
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
    if (length > 0) {
        rule.resembles = [serial, command, length](QByteArrayView answer) {
            return answer.size() == length && U32At(answer, 0) == serial && U8At(answer, 4) == command
                && !MeterCheckValid(answer);
        };
    }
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

} // namespace zef
