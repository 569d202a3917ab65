#pragma once
// The calibration file (*.DAT): a meter's calibration points as text, kept to compare them or
// to copy them into another meter.
//
//   line 1   the title "градуировочные пары для прошивки в прибор" in code page 866
//   line 2   " N       Gi            Ge", with "            Shs" appended for a meter with Shs
//   then     one line per point: "  0   1.234500e+03    2.500000e-01[    ...]"
//
// Lines end in CR LF. A value has seven significant digits and an exponent of at least two
// digits after "e" ("1.002500e+02"); an exponent of three digits keeps the form "E+100". On a
// line only the first two exponents of each sign are shortened, so a third value whose
// exponent has the sign of the first two keeps the long form ("1.500000E+002").
// The writer never depends on the process locale: the decimal point is always ".". Seven
// digits do not name every 32-bit float: a value of up to six significant digits (as points
// are typed) comes back from the file as the very same float, a value the meter computed may
// come back one float step away.
//
// Reading is tolerant of what other editors make of such a file: either exponent form, a
// decimal comma, LF or CR LF line ends, blank lines. Whether a record has the third value is
// decided by the file's own header (line 2 names "Shs"), never by the meter's current mode.
// Each line of numbers is a record, so a genuine point (0, 0) is kept; a line that does not
// convert is skipped and counted.
//
// Loading a file never changes the meter's mode byte FLAGS_P (its bit 7 says whether the
// meter checks shunting and keeps Shs per point): the mode is a setting of the meter, and a
// file of another meter must not switch it behind the user's back. So a file without Shs
// loaded for a meter with Shs gives points whose Shs is not held, and the model refuses to
// write the table until Shs values are given (typed, or read from the meter); the Shs of a
// file with Shs loaded for a meter without it are kept but not sent.

#include "service/CalibrationEdits.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace zef {

// The title line, without its line end: 41 bytes in code page 866.
QByteArray CalibrationFileTitle();
// Line 2, without its line end.
QByteArray CalibrationFileHeader(bool withShs);

// A value as the file's lines show it in their first two columns: seven significant digits,
// "." as the decimal point, "e" and a sign, and a two-digit exponent ("1.002500e+02",
// "-2.500000e-01", "0.000000e+00"), or the three-digit one "1.000000E+100" that does not
// shorten. The settings window's grid shows the values in the same form.
QString CalibrationValueText(double value);
// One point line without its line end: the number, Gi, Ge and, when given, Shs.
QString CalibrationPointLine(int number, float gi, float ge, std::optional<float> shs = std::nullopt);

// The whole file. A row that lacks Gi or Ge (or Shs when `withShs`), or holds a value that is
// not a finite number, is left out; the rows after it keep their numbers.
QByteArray CalibrationFileBytes(const CalibrationRows &rows, bool withShs);
// Writes the file anew (atomically). False with the reason when there is no row to write or
// the file cannot be written.
bool WriteCalibrationFile(const QString &path, const CalibrationRows &rows, bool withShs, QString *error);

// What a calibration file holds.
struct CalibrationFileContent {
    QList<TVD5Y::Point> points;  // in the file's order; Shs 0 in a file without Shs
    bool withShs = false;        // the header names Shs: every record has three values
    int skipped = 0;             // lines of the point list that did not convert
    QString problem;             // why nothing was loaded; empty when the points are there

    bool ok() const { return problem.isEmpty(); }
    // The points as grid rows (Shs empty in a file without Shs).
    CalibrationRows rows() const;
};

// More points than a meter takes (over 15), no point at all, or a line 2 that is no header of
// a calibration file: refused with a message, no points.
CalibrationFileContent ParseCalibrationFile(const QByteArray &bytes);
// The same for a file; a missing or unreadable file is a problem ("Файл ...\r\nне найден").
CalibrationFileContent ReadCalibrationFile(const QString &path);

// Holds the loaded points in the model as the table to write, in the file's order, their Shs
// held only when the file has Shs; FLAGS_P stays as it is. Empty when done; else why not (a
// model holds 2..15 points) and the model is unchanged.
QString HoldCalibrationFile(TVD5Y &model, const CalibrationFileContent &content);

} // namespace zef
