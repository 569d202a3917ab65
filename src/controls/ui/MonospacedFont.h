#pragma once
// A font whose letters all take the same width, for hex dumps that must line up in columns.
// The system's fixed font is the first choice; where it does not come out monospaced (or Qt
// only cannot tell: some monospaced families are not flagged fixed-pitch), the first of the
// usual monospaced families that is.

#include <QFont>

namespace zef {

// True when "i" and "W" take the same width in `font` as it resolves on this machine.
bool IsMonospaced(const QFont &font);

QFont MonospacedFont();

} // namespace zef
