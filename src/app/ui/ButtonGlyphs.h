#pragma once
// The glyphs of the screens' toolbar buttons ("Считать список", "Считать архивы", "Считать
// данные", "Открыть данные", ...) by the buttons' object names: one table for every screen and
// the meter's settings window, taken from the look and taken again when the skin changes. A
// name the skin pack lacks keeps the button's own glyph.

class QWidget;

namespace zef {

class Look;

// Gives the buttons under `root` their glyphs now and whenever `look` changes.
void FollowButtonGlyphs(QWidget *root, Look &look);

} // namespace zef
