#pragma once
// Lines of the exchange log: the time, the direction and the bytes of one frame.
//   "10:15:00.123 < 00 04 00 00 00 00 26 00 1F AB "
// " < " marks a frame sent to the panel, " > " an answer received, " x " bytes received that
// were not the answer (noise, a damaged or late answer); every byte is two upper-case hex
// digits and a space, the last one included.

#include <QByteArray>
#include <QString>
#include <QTime>

namespace zef {

enum class LogDirection { Sent, Received, Dropped };

QString FormatLogLine(const QTime &time, const QByteArray &bytes, LogDirection direction);

} // namespace zef
