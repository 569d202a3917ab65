#pragma once
// The number texts of the meter's values as the screens and zefctl show them. They are only
// for showing: the model keeps the values themselves, so a value written back to a meter is
// the one read, loaded or typed, never its rounded text.

#include <QString>
#include <QStringView>

#include <optional>

namespace zef {

// "0.0####": at least one decimal, up to five, trailing zeros dropped; the locale's decimal
// separator, no group separators.
QString FixedUpTo5Text(double value);
// "%w.pe": scientific with `significant` digits (one before the point), "E", the exponent's
// sign and at least three exponent digits (1.234568E+003 for seven digits), right-aligned
// in `width`.
QString ScientificText(double value, int width, int significant);
// "%w.pf": fixed with `decimals` decimals, right-aligned in `width`.
QString FixedText(double value, int width, int decimals);

// The text of a float parameter's value: "0.0####" when that text reads back as the same
// 32-bit float (the meter keeps the value as one), else the shortest fixed text that does
// ("0.0000001", "0.000019"); the locale's decimal separator. So a value shown, saved to a file
// and loaded again is the one the meter has.
QString ParameterValueText(double value);
// A number as typed or read from a file: "." or "," as the decimal separator, an exponent
// allowed, spaces around it ignored; nothing when the text is no number.
std::optional<double> ParseMeterNumber(QStringView text);

} // namespace zef
