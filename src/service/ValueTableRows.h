#pragma once
// The rows of the meter's parameter value table: 16 channel rows (a live value against the
// low and high limit read from the meter) and 17 flag rows taken from the state words. Each
// row has its value text, its state text and a colour state. Pure functions: the value-table
// page and zefctl show what they give.

#include <QString>

#include <array>
#include <optional>

namespace zef {

constexpr int kValueTableChannelRows = 16;
constexpr int kValueTableFlagRows = 17;
constexpr int kValueTableRows = kValueTableChannelRows + kValueTableFlagRows;
// A channel without a low limit holds this instead.
constexpr double kNoLowLimit = -1.0e10;

enum class ValueRowState { Normal = 0, BelowLow = 1, AboveHigh = 2, FlagSet = 3 };

// The name of row 1..33 ("G1 т/ч" .. "ПЗУ"); empty outside.
QString ValueTableRowName(int row);
// The chart's curve of channel 1..16: its title ("G1" .. "tгвс") and unit ("м3/ч", "°C",
// "Атм.", "Гкал/ч"); empty outside.
QString ChartChannelTitle(int channel);
QString ChartChannelUnit(int channel);
// A limit as column 2 or 3 shows it ("%7.2f"); empty for no low limit or nothing read.
QString ValueTableLimitText(std::optional<double> limit);
// A live value as column 1 shows it ("%8.4f").
QString ValueTableValueText(double value);

struct ValueRowText {
    QString value;  // column 1
    QString state;  // column 4
    ValueRowState colour = ValueRowState::Normal;
    bool operator==(const ValueRowText &) const = default;
};

// A channel row: "< мин" below the low limit, "> макс" above the high one (only where the
// two limits differ; never below a missing low limit), else "Норма". Compared as the meter
// keeps its values, in 32-bit floats.
ValueRowText ChannelRowText(double value, std::optional<double> low, std::optional<double> high);
// The 17 flag rows (rows 17..33) from the 16-bit state word and state word 2.
std::array<ValueRowText, kValueTableFlagRows> FlagRowTexts(quint16 word1, quint32 word2);

} // namespace zef
