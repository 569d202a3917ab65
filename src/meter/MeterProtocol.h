#pragma once
// The meter's own command set, as one table: for every command its code, the layout of its
// request's parameter bytes and what its answer must be. The exchange operations and the
// console build their requests and check their answers from it, the simulated meters read
// requests and size their answers by it, and the exchange log names frames with it. A new
// command is one more row.
//
// Every request is a meter frame: the meter's serial number (4 bytes, least significant
// first), the command, nine parameter bytes, the XOR/sum check. Every answer repeats the
// serial number in bytes 0..3 and the command in byte 4 and ends with two check bytes. What
// the tool relies on of an answer: that echo; its exact length only where the meter's command
// set fixes it (the identity, 32 bytes; totals and clock, ADC codes and current values, 72);
// elsewhere at least the bytes the tool reads from it and the two check bytes, longer answers
// being taken as they come. Meters differ in the length of the rest: the length of a meter's
// answer to a command is learned from its first answer (link: AnswerRule::learnKey), so that
// later answers complete as soon as they are whole. An answer whose last two bytes are its
// XOR/sum check is taken; one whose check fails is asked again and taken only when the same
// bytes come twice in a row (a meter that sends no valid check is still served; damage on the
// line does not repeat).

#include "link/AnswerRule.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <array>
#include <initializer_list>
#include <optional>
#include <span>

namespace zef {

enum MeterCommand : quint8 {
    MeterIdentity = 0x00,        // number and modification
    MeterDisplay = 0x04,         // the 16 display cells and the cursor
    MeterKey = 0x05,             // a key press
    MeterSetPointCount = 0x06,   // number of calibration points
    MeterPointCount = 0x07,
    MeterState = 0x08,           // state words and hot-water modes
    MeterVersion = 0x09,         // firmware version and model code
    MeterWriteParameter = 0x0A,  // one calculation parameter
    MeterReadParameter = 0x0E,
    MeterWriteShs = 0x16,        // third value of a calibration point
    MeterSetTime = 0x26,         // the meter's clock
    MeterStartCounting = 0x29,
    MeterWritePoint = 0x2A,      // Gi and Ge of a calibration point
    MeterReadPoint = 0x2B,       // Gi, Ge and Shs of a calibration point
    MeterArchiveHeaderOlder = 0x33,  // "3"
    MeterArchiveHeaderNewer = 0x3B,  // ";"
    MeterArchiveRecordOlder = 0x41,  // "A"
    MeterArchiveRecordNewer = 0x44,  // "D"
    MeterTotals = 0x5F,          // totals and clock
    MeterAdcCodes = 0x67,
    MeterCurrentValues = 0x7B,
};

// What a parameter byte (or run of bytes) of a request carries.
enum class MeterFieldRole : quint8 {
    Key,          // key code
    Count,        // number of calibration points
    Index,        // parameter or point index
    Width,        // 1: the value is one byte, 4: a float
    Value,        // parameter value, as Width says
    Gi,
    Ge,
    Shs,
    Day,
    Month,
    Year,         // year − 2000
    Hour,
    Minute,
    Second,
    ArchiveKind,  // archive kind − 1
    RecordIndex,  // ring index of an archive record
};

enum class MeterFieldType : quint8 {
    Byte,        // 0..255
    Word,        // 16 bits, little-endian
    Float,       // 32-bit IEEE single, little-endian
    WidthValue,  // one byte or a float, as the request's Width field says
    Bcd,         // 0..99 as two BCD digits
};

struct MeterField {
    MeterFieldRole role;
    quint8 offset;  // within the frame (5..13)
    MeterFieldType type;
};

struct MeterCommandRow {
    quint8 code;
    const char *name;         // how the exchange log and the messages call it
    std::array<MeterField, 6> fields;
    int fieldCount;
    // The whole answer's length (check bytes included) where the command set fixes it; 0:
    // any length from readLength on.
    int fixedLength;
    // The shortest answer that holds every byte the tool reads from it, and the two check
    // bytes (for a parameter read of width 4 and an archive record of a reading archive; see
    // MeterAnswerRule for the others). The simulated meters answer with this length unless
    // their dialect says otherwise.
    int readLength;

    std::span<const MeterField> requestFields() const { return {fields.data(), size_t(fieldCount)}; }
    const MeterField *field(MeterFieldRole role) const;
};

constexpr int kMeterAckLength = 7;  // serial, echo, check: the shortest answer of a command that returns nothing

// Where the answers keep what the tool takes from them.
namespace meteranswer {
constexpr int kIdentityNumber = 5;        // 32-bit number
constexpr int kIdentityModification = 9;  // bits 0..2
constexpr int kDisplayCells = 5;          // 16 cells
constexpr int kDisplayCursor = 22;
constexpr int kPointCount = 5;
constexpr int kStateCalcMode = 5;
constexpr int kStateWord1 = 6;            // bits 0..15
constexpr int kStateSetMode = 8;
constexpr int kStateWord2 = 9;            // 32 bits
constexpr int kStateWord1High = 13;       // bit 0: state word 1 bit 16
constexpr int kVersionText = 5;           // 5 characters
constexpr int kVersionTextLength = 5;
constexpr int kModelCode = 11;            // 4 characters
constexpr int kModelCodeLength = 4;
constexpr int kParameterValue = 5;        // one byte, or a float at 5..8
constexpr int kPointIndex = 5;
constexpr int kPointGi = 6;
constexpr int kPointGe = 10;
constexpr int kPointShs = 14;
constexpr int kTotalsClock = 6;           // 7-byte BCD date-time
constexpr int kTotalsM1 = 13;
constexpr int kTotalsM2 = 17;
constexpr int kTotalsVi = 21;
constexpr int kTotalsQ1 = 33;
constexpr int kAdcCodes = 5;              // twelve 24-bit codes, high byte first
constexpr int kAdcFlag = 68;
constexpr int kSequence = 69;             // 0x67 and 0x7B
constexpr int kCurrentValues = 5;         // sixteen floats
} // namespace meteranswer

// Every command, in code order.
std::span<const MeterCommandRow> MeterCommandTable();
// The row of a command; null for a command the tool does not know.
const MeterCommandRow *FindMeterCommand(quint8 code);

// A request built from its command's row: `values` gives one value per request field, in
// the row's order (BCD fields take the plain number). Nothing when the command is not in the
// table, the count of values differs from its fields, or a value does not fit its field
// exactly: a byte outside 0..255 or not whole, a width other than 1 or 4, a BCD field
// outside 0..99, a float that is not finite. Nothing is ever cut down to fit.
std::optional<QByteArray> BuildMeterRequest(quint32 serial, quint8 command, std::initializer_list<double> values = {});

// The value of one field of a request (a BCD field gives its plain number); nothing when
// the frame is not a known command's request or has no such field.
std::optional<double> MeterRequestValue(QByteArrayView request, MeterFieldRole role);

// The shortest answer the tool takes for `request`: its row's readLength, less for a one-byte
// parameter read (8) and for an event record (15); 0 for a frame that is no known request.
int MeterAnswerReadLength(QByteArrayView request);

// What an answer to `request` must be: from the request's serial number, with the command
// echoed, the fixed length or at least the read length, and a good check; an answer that
// fails only its check is taken when the same bytes come twice in a row. Where the length is
// not fixed it is learned per meter and command. A request of an unknown command gets a rule
// that refuses everything.
AnswerRule MeterAnswerRule(QByteArrayView request);

// One line naming a meter frame for the exchange log: "прибор 12345: чтение параметра,
// индекс 32, ширина 4"; an answer is named by its command. Empty for bytes that are not a
// meter frame of a known command.
QString DescribeMeterFrame(QByteArrayView frame, bool isAnswer);

} // namespace zef
