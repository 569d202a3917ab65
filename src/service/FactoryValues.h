#pragma once
// Whether a meter's parameter differs from its factory value, as the parameter table colours
// it. Both sides are compared as the meter keeps them: a one-byte parameter as a whole number,
// the others as 32-bit floats, so 735.57 read from a meter equals the factory "735.57" although
// neither is exactly 735.57.

#include <optional>

namespace zef {

// Nothing while the parameter holds no value (the row stays white) or has no factory value
// (a flag byte); true when the value held differs from the factory one.
std::optional<bool> DiffersFromFactory(int index, std::optional<double> held);

} // namespace zef
