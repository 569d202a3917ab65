#pragma once
// What counts as the answer to one request.
//
// A request often fixes how long its answer is (a panel read: the requested length + 6 bytes;
// a panel write: 8 bytes; a meter command: the length of that command's answer) and always
// fixes what the answer must carry (the function or command echo, the panel's or meter's
// address, a valid check). Transact takes the rule with the frame: bytes that do not satisfy
// it are not the answer (the try fails and is made again), and an answer of known length is
// complete as soon as it has arrived whole.

#include <QByteArrayView>

#include <functional>

namespace zef {

struct AnswerRule {
    // The length of a complete answer when the request fixes it; 0 when only the silence after
    // the last byte can tell where the answer ends.
    int length = 0;
    // Whether the bytes received are this request's answer; empty: any bytes are.
    std::function<bool(QByteArrayView answer)> accepts;

    bool accept(QByteArrayView answer) const { return !accepts || accepts(answer); }
};

// A read of `length` bytes by `function` (3 or 4) from the panel with slave address `slave`:
// length + 6 bytes, the slave address and function echoed, the byte count equal to `length`,
// a valid CRC.
AnswerRule PanelReadAnswer(quint8 slave, quint8 function, int length);
// A write (function 16) to the panel with slave address `slave`: the slave address and 16
// echoed, a valid CRC.
AnswerRule PanelWriteAnswer(quint8 slave);
// A command to the meter `serial`: the serial echoed in bytes 0..3, the command at byte 4, a
// valid XOR/sum check in its last two bytes; `length` bytes long when the command fixes the
// length (0: the silence ends it).
AnswerRule MeterAnswer(quint32 serial, quint8 command, int length);

} // namespace zef
