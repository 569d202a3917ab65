#pragma once
// The meter's 16-cell display and its own character set. The meter sends one code per cell:
// digits, a space, the Cyrillic capitals, some Latin letters and signs, the Cyrillic small
// letters and some Latin small ones. Latin capitals that look like Cyrillic ones (A, B, C, E,
// H, K, M, O, P, T, X) have no code of their own: the meter shows the Cyrillic letter.

#include <QByteArray>
#include <QByteArrayView>
#include <QChar>
#include <QString>

#include <optional>

namespace zef {

constexpr int kMeterDisplayCells = 16;
constexpr quint8 kMeterEmptyCell = 0x0A;   // a space; also what an unusable cell shows
constexpr quint8 kMeterLastCode = 0x7E;

// The character a display code stands for; a space for a code outside the set.
QChar MeterDisplayChar(quint8 code);
// The code that shows `c` (a Latin look-alike gives its Cyrillic letter's code, Ё that of
// Е); nothing for a character the display cannot show.
std::optional<quint8> MeterDisplayCode(QChar c);

// The 16 cells kept from the display bytes of an answer: byte i where there is one and it
// is a display code, the empty cell elsewhere.
QByteArray MeterDisplayCells(QByteArrayView bytes);
// The 16 characters the cells show.
QString MeterDisplayText(QByteArrayView cells);

// The mark drawn over the display text: one space, then, while the cursor position is 1..16,
// sixteen characters with "_" under the character at that position; 0 or above 16 draws no
// underscore (position 0 gives the space and sixteen spaces, above 16 the space alone).
QString MeterCursorMark(int position);

} // namespace zef
