#pragma once
// The names of the meter's state-word bits and hot-water modes, as the settings window and
// zefctl show them.

#include <QString>

namespace zef {

constexpr int kStateWord1Bits = 17;
constexpr int kStateWord2Bits = 32;

QString StateWord1BitText(int bit);  // 0..16
QString StateWord2BitText(int bit);  // 0..31
// "Режим ГВС - расчетный": 0 "ЗИМА" .. 5 "ОСТАНОВ ИНТЕГРАТОРОВ".
QString CalcModeText(int mode);
// "Режим ГВС - заданный": 0 "ЗИМА" .. 3 "ЛЕТО3", 4..6 "АВТОМАТ".
QString SetModeText(int mode);

} // namespace zef
