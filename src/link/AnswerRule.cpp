/*
 * Builds AnswerRule values that recognize the answer to a panel request (checked by CRC-16) or a
 * meter request (checked by an XOR-sum). A rule's accepts is true for a valid answer and its
 * resembles for a damaged one of the expected shape. length is the expected size when known, and
 * learnKey groups answers whose size is learned. AnswerRuleFor classifies a raw request through
 * FormOf and picks the matching builder; an unrecognized request gets a default rule.
 */
#include "link/AnswerRule.h"

#include "link/Bytes.h"
#include "link/Frames.h"

#include <optional>

namespace zef {

namespace {

// The shortest meter answer: serial number, command echo, check.
constexpr int kShortestMeterAnswer = 7;

// The last two bytes must equal XorSumCheck over all the bytes before them; frames under 3 bytes
// are rejected.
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
    // Crc16Value over a whole frame, trailing CRC included, is 0 when that CRC matches.
    if (r.size() < kPanelReadRequestSize || Crc16Value(r) != 0)
        return false;
    const quint8 function = U8At(r, 1);
    // Read requests have a fixed size. A write request is that size plus the data length stored at
    // offset 6, so a 4-byte write is kPanelReadRequestSize + 4.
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
    // For function 16, the exception function byte is 0x90.
    return answer.size() == 5 && U8At(answer, 0) == slave && U8At(answer, 1) == (function | 0x80)
        && Crc16Value(answer) == 0;
}

// A write's whole answer, damaged: the usual ten bytes from the slave with 16 and a CRC that
// fails.
bool ResemblesWriteAnswer(QByteArrayView answer, quint8 slave)
{
    return IsPanelException(answer, slave, FnWrite)
        || (answer.size() == kPanelWriteAnswerSize && U8At(answer, 0) == slave && U8At(answer, 1) == FnWrite
            && Crc16Value(answer) != 0);
}

// A write's answer: the slave, 16 and a valid CRC, the address and the length echoed where the
// answer is long enough to carry them.
bool IsWriteAnswer(QByteArrayView answer, quint8 slave, std::optional<quint32> address, std::optional<quint16> length)
{
    // Four bytes are the minimum. The echoed address is compared only from 8 bytes and the length
    // only from 10, so short answers pass on slave, function and CRC alone.
    if (answer.size() < 4 || U8At(answer, 0) != slave || U8At(answer, 1) != FnWrite || Crc16Value(answer) != 0)
        return false;
    if (address && answer.size() >= 2 + 4 + 2 && U32At(answer, 2) != *address)
        return false;
    if (length && answer.size() >= 2 + 4 + 2 + 2 && U16At(answer, 6) != *length)
        return false;
    return true;
}

QByteArray WriteLearnKey(quint8 slave)
{
    // All write answers from one slave share the key "w" plus the slave byte.
    return QByteArray("w") + char(slave);
}

} // namespace

AnswerRule PanelReadAnswer(quint8 slave, quint8 function, int length)
{
    AnswerRule rule;
    // A damaged read answer is either an exception or the full expected size with a matching
    // header and byte count but a failing CRC.
    rule.resembles = [slave, function, length](QByteArrayView answer) {
        return IsPanelException(answer, slave, function)
            || (answer.size() == length + kPanelAnswerOverhead && U8At(answer, 0) == slave
                && U8At(answer, 1) == function && U16At(answer, 2) == length && Crc16Value(answer) != 0);
    };
    // Read answers have a known size: the data length plus kPanelAnswerOverhead.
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
    rule.learnKey = WriteLearnKey(slave);
    rule.resembles = [slave](QByteArrayView answer) { return ResemblesWriteAnswer(answer, slave); };
    rule.accepts = [slave, address, length](QByteArrayView answer) {
        return IsWriteAnswer(answer, slave, address, length);
    };
    return rule;
}

AnswerRule PanelWriteAnswer(quint8 slave)
{
    AnswerRule rule;
    rule.learnKey = WriteLearnKey(slave);
    rule.resembles = [slave](QByteArrayView answer) { return ResemblesWriteAnswer(answer, slave); };
    rule.accepts = [slave](QByteArrayView answer) { return IsWriteAnswer(answer, slave, {}, {}); };
    return rule;
}

AnswerRule MeterAnswer(quint32 serial, quint8 command, int fixedLength, int readLength)
{
    AnswerRule rule;
    // A zero length means the size is not fixed.
    rule.length = qMax(fixedLength, 0);
    // Without a fixed length, the shortest answer is readLength but never under 7: readLength 3
    // gives 7, and 20 gives 20.
    const int shortest = fixedLength > 0 ? fixedLength : qMax(readLength, kShortestMeterAnswer);
    auto formOk = [serial, command, fixedLength, shortest](QByteArrayView answer) {
        return answer.size() >= shortest && (fixedLength <= 0 || answer.size() == fixedLength)
            && U32At(answer, 0) == serial && U8At(answer, 4) == command;
    };
    // When only the 7-byte floor is known, form alone accepts an answer without the check, and
    // nothing counts as damaged. Otherwise the check separates good answers from damaged ones.
    if (fixedLength <= 0 && shortest == kShortestMeterAnswer) {
        rule.accepts = formOk;
        rule.resembles = [](QByteArrayView) { return false; };
    } else {
        rule.accepts = [formOk](QByteArrayView answer) { return formOk(answer) && MeterCheckValid(answer); };
        rule.resembles = [formOk](QByteArrayView answer) { return formOk(answer) && !MeterCheckValid(answer); };
    }
    if (fixedLength <= 0) {
        rule.learnKey = QByteArray("m");
        // The key is "m", then the serial's four bytes in host order, then the command.
        rule.learnKey.append(reinterpret_cast<const char *>(&serial), sizeof serial);
        rule.learnKey.append(char(command));
    }
    rule.sameTwiceTakes = true;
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
        // Meter requests seen raw have no known answer size, so they fall into the form-only
        // acceptance above.
        return MeterAnswer(f.who, quint8(f.what), 0, kShortestMeterAnswer);
    case AnswerForm::Unknown:
        break;
    }
    // An unrecognized request gets a default-constructed rule.
    return {};
}

} // namespace zef
