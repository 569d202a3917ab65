#include "link/AnswerRule.h"

#include "link/Bytes.h"
#include "link/Frames.h"

namespace zef {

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

AnswerRule PanelWriteAnswer(quint8 slave)
{
    AnswerRule rule;
    rule.accepts = [slave](QByteArrayView answer) {
        return answer.size() >= 4 && U8At(answer, 0) == slave && U8At(answer, 1) == FnWrite
            && Crc16Value(answer) == 0;
    };
    return rule;
}

AnswerRule MeterAnswer(quint32 serial, quint8 command, int length)
{
    AnswerRule rule;
    rule.length = length;
    rule.accepts = [serial, command, length](QByteArrayView answer) {
        if (answer.size() < 7 || (length > 0 && answer.size() != length))
            return false;
        const QByteArrayView body = answer.first(answer.size() - 2);
        return U32At(answer, 0) == serial && U8At(answer, 4) == command
            && XorSumCheck(body) == answer.last(2).toByteArray();
    };
    return rule;
}

} // namespace zef
