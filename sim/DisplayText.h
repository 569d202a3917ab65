#pragma once
// Text of the panel's console display as the panel sends it. Panels with firmware before
// 02.00 drive a character display whose Cyrillic letters have their own codes; later ones
// send Windows-1251.

#include <QStringView>
#include <QtGlobal>

namespace zef::sim {

constexpr int kDisplayLineChars = 16;
constexpr int kDisplayChars = 2 * kDisplayLineChars;

// One character as a display byte; characters the display cannot show become '?'.
quint8 DisplayByte(QChar c, quint16 firmware);

// A line of text into `count` display bytes, padded with spaces and cut at `count`.
void EncodeDisplayLine(QStringView text, quint16 firmware, char *out, int count = kDisplayLineChars);

} // namespace zef::sim
