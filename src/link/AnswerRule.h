#pragma once
// What counts as the answer to one request.
//
// A request often fixes how long its answer is and always fixes what the answer must carry:
//  - a panel read (functions 3 and 4) of N bytes: N + 6 bytes, the slave address and the
//    function echoed, the byte count equal to N, a valid CRC;
//  - a panel write (function 16): the slave address, 16 and a valid CRC at the length the panel
//    sends (10 bytes when it repeats the request's header), with the start address and the
//    length echoed where the answer carries them;
//  - a meter command: the meter's serial number in bytes 0..3, the command at byte 4, the
//    command's fixed length where it has one or else at least the bytes read from it, and a
//    valid XOR/sum check in its last two bytes (or the same bytes twice).
// Transact takes the rule with the frame: bytes that do not satisfy it are not the answer (they
// are noise, and the try listens on), and an answer of known length is complete as soon as it
// has arrived whole and checks (early completion), instead of after PackWaitByte of silence.

#include <QByteArray>
#include <QByteArrayView>

#include <functional>

namespace zef {

struct AnswerRule {
    // The length of a complete answer when the request fixes it; 0 when only the silence after
    // the last byte can tell where the answer ends (or a length learned under learnKey).
    int length = 0;
    // Whether the bytes received are this request's answer; empty: any bytes are.
    std::function<bool(QByteArrayView answer)> accepts;
    // Whether bytes that are not accepted are still this request's whole answer, damaged: its
    // full length, the device's address and the function or command it answers, a check that
    // fails; or the panel's exception answer to it. The device has then answered and sends
    // nothing more for this try. (Bytes cut short are not: the rest, or the real answer
    // behind what only looked like its start, may still come.) Empty: never.
    std::function<bool(QByteArrayView answer)> resembles;

    // Answers whose length the request does not fix, but one device sends at one length: the
    // link learns the length of the last answer taken under this key and expects it next
    // (early completion); an answer of another length still ends by the silence. Empty:
    // nothing is learned.
    QByteArray learnKey;
    // A device that sends no valid check is still served: an answer that resembles fails only
    // its check is taken when the next try brings the same bytes (damage on the line does not
    // repeat).
    bool sameTwiceTakes = false;

    bool accept(QByteArrayView answer) const { return !accepts || accepts(answer); }
};

// Size of a panel write's answer that repeats the request's header: slave, 16, start address
// (4), length (2), CRC (2).
constexpr int kPanelWriteAnswerSize = 10;

// A read of `length` bytes by `function` (3 or 4) from the panel with slave address `slave`.
AnswerRule PanelReadAnswer(quint8 slave, quint8 function, int length);
// A write of `length` bytes at `address` to the panel with slave address `slave`.
AnswerRule PanelWriteAnswer(quint8 slave, quint32 address, quint16 length);
// A write to the panel whose address and length the caller does not check: the slave address
// and 16 echoed, a valid CRC.
AnswerRule PanelWriteAnswer(quint8 slave);
// A command to the meter `serial`: `fixedLength` bytes long when the command fixes the length,
// else at least `readLength` bytes (its length learned per meter and command). The answer of a
// command that returns nothing (`readLength` 7: serial, echo, check) needs no valid check: its
// serial and echo say the meter took the command, and asking again would repeat it (a key
// pressed twice).
AnswerRule MeterAnswer(quint32 serial, quint8 command, int fixedLength, int readLength);

// The rule a request's own form implies: a panel read or write (valid CRC) gets the panel
// rule above, a meter frame (valid check) the meter rule without a length; any other bytes get
// no rule (any answer is taken), as for a frame sent by hand for fault finding.
AnswerRule AnswerRuleFor(QByteArrayView request);

} // namespace zef
