#pragma once
// The meter's calculation parameters, one description per parameter number the meter has:
// 0..6 and 26..117 (7..25 do not exist in the meter and are never read or written). It is
// the one place for their names, widths, text forms and limits: the parameter table page,
// the parameter files, zefctl and the exchange operations are to take them from here.
//
// Numbers 2..6 and 28..30 are the eight flag bytes; the others are the 91 rows of the
// parameter table, each with its name and factory value as the meter's documentation gives
// them. Numbers below 32 travel as one byte, the others as a 32-bit float.

#include <QString>
#include <QStringView>

#include <array>
#include <span>
#include <utility>

namespace zef {

enum class MeterParameterKind : quint8 {
    Byte,      // a whole number 0..255 in one byte
    FlagByte,  // eight bits in one byte, shown bit by bit
    Float,     // a 32-bit IEEE single
};

// Who may change a flag byte's bits on screen.
enum class MeterFlagEditing : quint8 {
    Never,                     // FE_ON1..FE_ON5: shown only
    WhileCalibrationUnlocked,  // FLAGS_P, FLAGS_N, FLAGS_G: while state word 2 bit 1 is clear
};

struct MeterFlagByte {
    QStringView name;            // FE_ON1..FE_ON5, FLAGS_P, FLAGS_N, FLAGS_G
    QStringView label;           // shown beside the byte: "1".."5", "<P>", "<N>", "<G>"
    quint8 valueBeforeRead;      // what the page shows until the byte is read or loaded
    MeterFlagEditing editing;
    std::array<QStringView, 8> bitHints;  // bit 0 first; empty for a byte without hints
};

// Where a parameter stands in the parameter value table: row 1..16 (0: not there) and
// slot 0 (first, the row's low limit) or 1 (second, its high limit).
struct MeterValueSlot {
    int row = 0;
    int slot = 0;
};

struct MeterParameter {
    int index;          // the meter's parameter number
    int row;            // row 1..91 of the parameter table; 0 for a flag byte
    QStringView code;   // the short designation the name starts with ("dtmn", "P1дн"); empty if none
    // The name as the parameter table shows it, letter for letter (mixed Latin and Cyrillic
    // letters and double spaces included); the flag byte's name for a flag byte.
    QStringView name;
    QStringView factory;  // the factory value as the table shows it; empty for a flag byte
    QStringView group;    // a short label for grouping the parameters on screen ("P1", "t1", "Режим")
    int width;            // bytes on the wire: 1 or 4
    MeterParameterKind kind;
    QStringView textForm;  // "0" (whole number) or "0.0####"
    int maxDecimals;       // decimals the text form shows at most: 0 or 5
    // The values it may take: one byte 0..255 whole; a float any finite value of a 32-bit
    // float.
    double minimum;
    double maximum;
    bool whole;
    bool bulkWrite;  // written by "write all parameters"; 117 is only ever written on its own
    bool needsShs;   // held only while bit 7 of FLAGS_P (Shs) is set; "0" otherwise
    MeterValueSlot valueSlot;
    const MeterFlagByte *flag;  // the flag byte's description; null for the others
};

// Every parameter the meter has, in index order: 91 table rows and 8 flag bytes.
std::span<const MeterParameter> MeterParameterTable();
// The description of parameter `index`; null for 7..25 and anything outside 0..117.
const MeterParameter *FindMeterParameter(int index);

// Whether the meter has parameter `index`.
bool IsMeterParameter(int index);
// Its width on the wire (1 or 4); 0 for an index the meter does not have.
int MeterParameterWidth(int index);
bool IsMeterFlagByte(int index);
// The parameter pair of value table row 1..16 (0 where a slot has no parameter; {0, 0}
// outside 1..16).
std::pair<int, int> MeterValueRowIndexes(int row);

// Why `value` cannot be sent as parameter `index`: empty when it can; otherwise a message
// naming the parameter by number and name (not a finite number, too large for a 32-bit
// float, a one-byte parameter not a whole number 0..255, no such parameter).
QString MeterParameterValueProblem(int index, double value);

} // namespace zef
