/*
 * Implements the calibration-grid rules as stateless functions over CalibrationRows: conversion to
 * and from TVD5Y points, the proposed Gi for a new flow, adding and deleting rows, and the write
 * checks. The editing functions return a new list and leave their input untouched. Both add and
 * delete end in OrderedByGi, so callers get the rows back in Gi order after each change.
 */
#include "service/CalibrationEdits.h"

#include "meter/MeterNumberText.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace zef {

CalibrationRows CalibrationRowsOf(const QList<TVD5Y::Point> &points)
{
    CalibrationRows rows;
    rows.reserve(points.size());
    for (const TVD5Y::Point &p : points)
        rows << CalibrationRow::of(p);
    return rows;
}

std::optional<QList<TVD5Y::Point>> CalibrationPointsOf(const CalibrationRows &rows, bool withShs)
{
    QList<TVD5Y::Point> points;
    points.reserve(rows.size());
    for (const CalibrationRow &row : rows) {
        // The first incomplete row ends the conversion; no partial list is returned.
        if (!row.gi || !row.ge || (withShs && !row.shs))
            return std::nullopt;
        // Without Shs an empty Shs cell becomes 0, so the point always has all three values.
        points << TVD5Y::Point{*row.gi, *row.ge, row.shs.value_or(0.0f)};
    }
    return points;
}

namespace {

// The six cases of the proposal, the first that applies, every step in 32-bit floats as the
// meter keeps its points. With Ge rising from (Gi₁, Ge₁) to (Gi₂, Ge₂) they are the straight
// line through both points, between them and beyond either; with Ge falling they walk the
// slope away from the nearer point, as the grid has always proposed.
float LineGi(float gi1, float ge1, float gi2, float ge2, float g)
{
    // k is |ΔGi|/|ΔGe|. For (Gi 100, Ge 1) and (Gi 200, Ge 3), k = 50: g=2 hits the second case,
    // 100+(2-1)*50 = 150, and g=4 hits the third, 200+(4-3)*50 = 250. When Ge₁ = Ge₂ the first two
    // cases cannot hold, and the rest return Gi₂ because k is 0.
    const float k = ge1 == ge2 ? 0.0f : std::fabs(gi1 - gi2) / std::fabs(ge1 - ge2);
    if (g <= ge1 && g > ge2)
        return gi1 + (ge1 - g) * k;
    if (g >= ge1 && g < ge2)
        return gi1 + (g - ge1) * k;
    if (g >= ge1 && g > ge2)
        return ge1 > ge2 ? gi1 - (g - ge1) * k : gi2 + (g - ge2) * k;
    if (g <= ge2 && ge1 > ge2)
        return gi2 + (ge2 - g) * k;
    return gi2 - (ge2 - g) * k;
}

} // namespace

std::optional<float> ProposedGi(const CalibrationRows &rows, float g)
{
    if (rows.size() < 2)
        return std::nullopt;
    // Only the second-to-last and last rows take part; the rows are expected in the order
    // OrderedByGi leaves them.
    const CalibrationRow &first = rows.at(rows.size() - 2);
    const CalibrationRow &last = rows.at(rows.size() - 1);
    if (!first.gi || !first.ge || !last.gi || !last.ge)
        return std::nullopt;
    const float gi = LineGi(*first.gi, *first.ge, *last.gi, *last.ge, g);
    // Nearly equal Ge values can make k, and so the result, infinite; such a proposal is dropped
    // rather than offered.
    if (!std::isfinite(gi))
        return std::nullopt;
    return gi;
}

QString AddPointQuestion(float gi, bool giExponent)
{
    const QString value = giExponent ? ScientificText(gi, 9, 7) : FixedText(gi, 8, 8);
    return QStringLiteral("Gi = %1   Добавить точку?").arg(value);
}

QString AddPointRefusal(const CalibrationRows &rows)
{
    // At 25 rows adding is refused; the count includes rows with empty cells.
    if (rows.size() >= kCalibrationMaxRows)
        return QStringLiteral("В таблице уже %1 точек: точка не добавлена").arg(kCalibrationMaxRows);
    return {};
}

CalibrationRows WithAddedPoint(const CalibrationRows &rows, float gi, float ge)
{
    // Reusing AddPointRefusal keeps the add limit and the refusal message in step.
    if (!AddPointRefusal(rows).isEmpty())
        return rows;
    CalibrationRows added = rows;
    // The new row's Shs is empty, so CalibrationWriteProblem with Shs reports it until the user
    // fills it in.
    added << CalibrationRow{gi, ge, std::nullopt};
    return OrderedByGi(added);
}

CalibrationRows WithoutPoint(const CalibrationRows &rows, int index)
{
    // A list of one row is returned as is, so deleting never empties the table.
    if (rows.size() < 2 || index < 0 || index >= rows.size())
        return rows;
    CalibrationRows left = rows;
    // Deleting index 1 from A, B, C, D puts D in its place and drops the last row, giving A, D, C;
    // OrderedByGi then restores Gi order.
    left[index] = left.last();
    left.removeLast();
    return OrderedByGi(left);
}

CalibrationRows OrderedByGi(const CalibrationRows &rows)
{
    CalibrationRows ordered = rows;
    // The sort stops at the first empty Gi, which also keeps *a.gi from reading an empty optional.
    // Gi 5, 3, empty, 1 becomes 3, 5, empty, 1.
    const auto end = std::find_if(ordered.begin(), ordered.end(), [](const CalibrationRow &r) { return !r.gi; });
    std::stable_sort(ordered.begin(), end, [](const CalibrationRow &a, const CalibrationRow &b) { return *a.gi < *b.gi; });
    return ordered;
}

bool HasEmptyPoint(const CalibrationRows &rows)
{
    // Shs is not checked here; an empty Shs alone leaves this false.
    return std::any_of(rows.begin(), rows.end(), [](const CalibrationRow &r) { return !r.gi || !r.ge; });
}

QString CalibrationWriteProblem(const CalibrationRows &rows, bool withShs)
{
    const int count = int(rows.size());
    // The count includes incomplete rows and is checked before any cell.
    if (count < kCalibrationMinWritable || count > kCalibrationMaxWritable)
        return QStringLiteral("В градуировочной таблице %1 точек; в прибор записывается от %2 до %3")
            .arg(count)
            .arg(kCalibrationMinWritable)
            .arg(kCalibrationMaxWritable);
    for (int i = 0; i < count; ++i) {
        const CalibrationRow &r = rows.at(i);
        QStringList empty;
        if (!r.gi)
            empty << QStringLiteral("Gi");
        if (!r.ge)
            empty << QStringLiteral("Ge");
        if (withShs && !r.shs)
            empty << QStringLiteral("Shs");
        if (!empty.isEmpty())
            return QStringLiteral("Точка %1: не заполнено %2").arg(i + 1).arg(empty.join(QStringLiteral(", ")));
    }
    return {};
}

QString CalibrationCountWarning(const CalibrationRows &rows)
{
    // Only too many rows warn here; fewer than 3 is reported by CalibrationWriteProblem alone.
    if (rows.size() <= kCalibrationMaxWritable)
        return {};
    return QStringLiteral("Внимание: Калибровочная таблица содержит некорректное количество точек\r\n"
                          "Скорректируйте состав таблицы");
}

} // namespace zef
