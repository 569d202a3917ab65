#pragma once
// What a meter says it is: the model code of its version answer gives the kind of meter
// (the model names "NULL", "RO-5", "DE-5", "", "ZI-D", "ZO-Z"), its identity answer the
// modification, and the console's plates show both together.

#include <QString>

namespace zef {

// Kind 1 for "VD2 " and "VD  ", 2 for "HN2 " and "HN  ", 4 for a code beginning "YKT", 5 for
// "YKR" and "YKP"; 0 for anything else.
int MeterKindOfModelCode(const QString &modelCode);

// The model plate: the kind's name, then for kinds above 0 "-" and the modification (its
// name for the flow meters, kinds 2 and 5, else modification + 1): RO-5-3, DE-5-Б1, NULL.
// A flow-meter modification without a name (6, 7) leaves the name alone.
QString MeterKindLabel(int kind, int modification);

// The number plate: "№" and the number in upper-case hexadecimal, at least six digits.
QString MeterNumberPlate(quint32 number);

} // namespace zef
