#pragma once
// The meter's front as the console window shows it, drawn in code: the housing with its
// outline (the window takes its shape from it), the display window, the plates, and the key
// caps under the key hot spots. Two families (the heat and flow meters, and the ЮК meters)
// and three sizes, one per key set: set 0 for the desktop layout, sets 1 and 2 for the touch
// layouts.

#include <QPixmap>
#include <QRect>

#include <array>

namespace zef::meterpicture {

constexpr int kKeySets = 3;

// The keys of the console in the order of their hot spots: Esc, Sys, Enter, Left, Down,
// Right and the settings-window key.
enum KeyIndex { EscKey, SysKey, EnterKey, LeftKey, DownKey, RightKey, SettingsKey, kKeyCount };

// The meter key code of each key (the settings-window key sends nothing: 0).
int KeyCode(int key);
// The object name of a key's hot spot in a key set: Esc_Btn, Esc_Btn1, Esc_Btn2, ...
QString KeyName(int key, int set);

struct Layout {
    QSize picture;                       // the front's size
    QRect display;                       // DisplayPnl
    QPoint displayText;                  // StaticText1 and StaticText4 within the display
    int displayFontPixels = 21;
    QRect modelPlate, numberPlate, versionPlate;  // ModelST, NumST, VerST
    std::array<QRect, kKeyCount> keys;   // the hot spots
};

// The layout of key set 0..2 (others give set 0).
const Layout &LayoutOf(int set);

// The front of a heat or flow meter (imgVD5) or of a ЮК meter (imgYKT), at the size of key
// set `set`; transparent outside the housing.
QPixmap MeterFront(bool ykFamily, int set);

} // namespace zef::meterpicture
