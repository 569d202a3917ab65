#pragma once
// The rules of editing a meter's calibration table, as the settings window's grid and zefctl
// apply them: proposing the signal Gi of a new point from the flow Ge typed for it, adding and
// deleting points, ordering the points by Gi, and whether the table may be written to the
// meter. Pure functions over a list of rows; the caller keeps the rows and asks the questions.
//
// A row is one point of the grid. Each of its cells may be empty (a row the user added and
// has not filled yet); a filled cell holds the 32-bit float the meter keeps, never a rounded
// text. Shs is the third value of a point, meaningful only while the meter checks electrode
// shunting (bit 7 of FLAGS_P); its cell is carried along with the row either way.

#include "meter/TVD5Y.h"

#include <QList>
#include <QString>

#include <optional>

namespace zef {

struct CalibrationRow {
    std::optional<float> gi;   // the signal the meter measures at the point
    std::optional<float> ge;   // the reference flow at the point, m3/h
    std::optional<float> shs;  // the shunting value, used while the meter has Shs

    bool operator==(const CalibrationRow &) const = default;
    // A point the model holds, every cell filled.
    static CalibrationRow of(const TVD5Y::Point &point) { return {point.gi, point.ge, point.shs}; }
};
using CalibrationRows = QList<CalibrationRow>;

// The rows of whole points, every cell filled.
CalibrationRows CalibrationRowsOf(const QList<TVD5Y::Point> &points);
// The points of rows whose Gi and Ge (and Shs when `withShs`) are filled; an empty Shs becomes
// 0 without Shs. Nothing when a needed cell is empty.
std::optional<QList<TVD5Y::Point>> CalibrationPointsOf(const CalibrationRows &rows, bool withShs);

// The grid holds at most this many rows; the meter takes 3..15 points from a write.
constexpr int kCalibrationMaxRows = 25;
constexpr int kCalibrationMinWritable = 3;
constexpr int kCalibrationMaxWritable = 15;

// --- adding a point -----------------------------------------------------------------------
// The Gi for a new point of flow `ge`, from the last two rows (Gi₁, Ge₁) and (Gi₂, Ge₂) in
// 32-bit floats: for the usual table, Ge rising towards the last row, the straight line
// through them, between them and beyond either; with Ge₁ = Ge₂ the last row's Gi. Nothing
// with fewer than two rows, when a Gi or Ge of the last two is empty, or when the result is
// no finite number.
std::optional<float> ProposedGi(const CalibrationRows &rows, float ge);
// The question before adding: "Gi = 1,500000E+002   Добавить точку?" with `giExponent`
// (the meter model's compatibility mode, in which Gi is shown in exponent form), else
// "Gi = 150,00000000   Добавить точку?". The user's locale decides the decimal separator.
QString AddPointQuestion(float gi, bool giExponent);
// Why no point can be added: the grid already holds 25 rows; empty when one can.
QString AddPointRefusal(const CalibrationRows &rows);
// The rows with the point (gi, ge) added at the end (Shs empty) and then ordered by Gi;
// unchanged when AddPointRefusal says no.
CalibrationRows WithAddedPoint(const CalibrationRows &rows, float gi, float ge);

// --- deleting a point ---------------------------------------------------------------------
// The rows without row `index` (0-based): the last row's cells take its place, the last row
// goes, and the rows are ordered by Gi. Unchanged when `index` names no row or fewer than two
// rows are left.
CalibrationRows WithoutPoint(const CalibrationRows &rows, int index);

// --- ordering -------------------------------------------------------------------------------
// The rows ordered by Gi, ascending, whole rows moving, equal Gi keeping their order. A row
// with an empty Gi stops the ordering there: the rows above it are ordered, it and the rows
// below it stay where they are.
CalibrationRows OrderedByGi(const CalibrationRows &rows);

// --- checks ---------------------------------------------------------------------------------
// Why the rows cannot be written to the meter: fewer than 3 or more than 15 points, or an empty
// Gi or Ge (or Shs when `withShs`) in some row. Empty when they can.
QString CalibrationWriteProblem(const CalibrationRows &rows, bool withShs);
// The warning about the number of points shown when the table holds more than 15 (with CR LF
// between its two lines, as the message box shows it); empty otherwise.
QString CalibrationCountWarning(const CalibrationRows &rows);
// Whether some row has an empty Gi or Ge (the grid's write button is disabled then).
bool HasEmptyPoint(const CalibrationRows &rows);

} // namespace zef
