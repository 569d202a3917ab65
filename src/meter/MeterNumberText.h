#pragma once
// The number texts of the meter's values as the screens and zefctl show them. They are only
// for showing: the model keeps the values themselves, so a value written back to a meter is
// the one read, loaded or typed, never its rounded text.

#include <QString>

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

} // namespace zef
