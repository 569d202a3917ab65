#pragma once
// A button glyph drawn from an SVG file of a skin pack at the size the button shows it, so one
// drawing serves the small desktop buttons and the large touch ones alike.

#include <QIcon>
#include <QString>

namespace zef {

// The glyph of the SVG at `path` (a resource path); a null icon when it is no usable drawing.
QIcon SvgGlyph(const QString &path);

} // namespace zef
