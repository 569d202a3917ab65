// The calibration table's editing rules: the Gi proposed for a new point, adding, deleting,
// ordering and the checks before a write.
#include "service/CalibrationEdits.h"

#include <gtest/gtest.h>

using namespace zef;

namespace {

// Builds rows from (Gi, Ge) pairs with Shs left empty, so each case states only the two values the
// rules look at.
CalibrationRows Rows(std::initializer_list<std::pair<float, float>> points)
{
    CalibrationRows rows;
    for (const auto &[gi, ge] : points)
        rows << CalibrationRow{gi, ge, std::nullopt};
    return rows;
}

// Maps an empty Gi to -1 so an expected list can show where the gap sits, as the ordering test
// does.
QList<float> GiOf(const CalibrationRows &rows)
{
    QList<float> gi;
    for (const CalibrationRow &r : rows)
        gi << r.gi.value_or(-1);
    return gi;
}

} // namespace

TEST(CalibrationEdits, ProposedGiFollowsTheLineThroughTheLastTwoPoints)
{
    // Rising cases follow the straight line through the last two rows: for (100, 1) and (200, 2),
    // Ge 1.5 gives 100 + 0.5 × 100 = 150, and Ge 3.0 extrapolates to 300. Falling cases do not
    // follow it. The same line through (200, 2) and (100, 1) would give 150 for Ge 1.5, yet 250 is
    // expected. A change to the formula must keep both directions.
    const struct {
        CalibrationRows rows;
        float ge;
        float gi;
    } cases[] = {
        // Ge rising from the second-to-last to the last row: between, beyond and before.
        {Rows({{100, 1.0f}, {200, 2.0f}}), 1.5f, 150},
        {Rows({{100, 1.0f}, {200, 2.0f}}), 3.0f, 300},
        {Rows({{100, 1.0f}, {200, 2.0f}}), 0.5f, 50},
        {Rows({{100, 1.0f}, {200, 2.0f}}), 2.0f, 200},
        // Only the last two rows count.
        {Rows({{5, 50.0f}, {100, 1.0f}, {200, 2.0f}}), 1.5f, 150},
        // Ge falling towards the last row: the steps walk away from the nearer point the
        // other way, as the grid has always proposed.
        {Rows({{200, 2.0f}, {100, 1.0f}}), 1.5f, 250},
        {Rows({{200, 2.0f}, {100, 1.0f}}), 3.0f, 100},
        {Rows({{200, 2.0f}, {100, 1.0f}}), 0.5f, 150},
        // The same Ge twice: the last row's Gi, whatever the flow.
        {Rows({{100, 1.0f}, {200, 1.0f}}), 0.5f, 200},
        {Rows({{100, 1.0f}, {200, 1.0f}}), 1.0f, 200},
        {Rows({{100, 1.0f}, {200, 1.0f}}), 7.0f, 200},
    };
    // ASSERT stops the test before an empty optional is dereferenced. The messages name the Ge and
    // the row count because the loop otherwise hides which case failed.
    for (const auto &c : cases) {
        const std::optional<float> gi = ProposedGi(c.rows, c.ge);
        ASSERT_TRUE(gi) << c.ge;
        EXPECT_FLOAT_EQ(*gi, c.gi) << "Ge " << c.ge << " after " << c.rows.size() << " rows";
    }
}

TEST(CalibrationEdits, NoProposalWithoutTwoFilledPoints)
{
    EXPECT_FALSE(ProposedGi({}, 1.0f));
    EXPECT_FALSE(ProposedGi(Rows({{100, 1.0f}}), 1.0f));
    CalibrationRows emptyGe = Rows({{100, 1.0f}, {200, 2.0f}});
    emptyGe[1].ge.reset();
    // An empty Ge in the last row yields no value. In the next case the two Ge differ by one float
    // step, about 1.2e-7, across a Gi span of 3e38. That puts the slope near 2.5e45, beyond float
    // range, so there is no finite proposal.
    EXPECT_FALSE(ProposedGi(emptyGe, 1.5f));
    // Two points whose Ge nearly coincide would put the new point at infinity.
    EXPECT_FALSE(ProposedGi(Rows({{0, 1.0f}, {3.0e38f, std::nextafter(1.0f, 2.0f)}}), 1.0e6f));
}

// True asks for the exponent form and false for eight fixed decimals. Both use a decimal comma, so
// 150 reads 1,500000E+002 or 150,00000000.
TEST(CalibrationEdits, AddPointQuestionShowsGiInTheGridsForm)
{
    EXPECT_EQ(AddPointQuestion(150, true), QStringLiteral("Gi = 1,500000E+002   Добавить точку?"));
    EXPECT_EQ(AddPointQuestion(150, false), QStringLiteral("Gi = 150,00000000   Добавить точку?"));
}

TEST(CalibrationEdits, AddingPutsThePointInGiOrderAndStopsAt25)
{
    // The new point lands between 100 and 300 by its Gi, not at the end of the list.
    const CalibrationRows added = WithAddedPoint(Rows({{100, 1.0f}, {300, 3.0f}}), 200, 2.0f);
    EXPECT_EQ(GiOf(added), (QList<float>{100, 200, 300}));
    EXPECT_EQ(added[1], (CalibrationRow{200.0f, 2.0f, std::nullopt})) << "the new point's Shs is left empty";

    // Every row of the full table has all three fields, so only the count can cause the refusal.
    // With one row fewer the add goes through and reaches exactly kCalibrationMaxRows.
    CalibrationRows full;
    for (int i = 0; i < kCalibrationMaxRows; ++i)
        full << CalibrationRow{float(i), float(i), 0.0f};
    EXPECT_FALSE(AddPointRefusal(full).isEmpty());
    EXPECT_EQ(WithAddedPoint(full, -1, -1), full) << "the 26th point is refused, the last row not overwritten";
    full.removeLast();
    EXPECT_TRUE(AddPointRefusal(full).isEmpty());
    EXPECT_EQ(WithAddedPoint(full, 100, 100).size(), kCalibrationMaxRows);
}

TEST(CalibrationEdits, DeletingMovesTheLastPointIntoTheGap)
{
    // Shs is set to index + 10 so each row stays recognisable after the move: the former last row
    // must still carry 14.
    CalibrationRows rows = Rows({{100, 1}, {200, 2}, {300, 3}, {400, 4}, {500, 5}});
    for (int i = 0; i < rows.size(); ++i)
        rows[i].shs = float(i + 10);
    // Removing index 1 leaves the rows in Gi order, with 200 gone and the 500 row intact.
    const CalibrationRows left = WithoutPoint(rows, 1);
    ASSERT_EQ(left.size(), 4);
    EXPECT_EQ(GiOf(left), (QList<float>{100, 300, 400, 500}));
    EXPECT_EQ(left[3], (CalibrationRow{500.0f, 5.0f, 14.0f})) << "the last point moved whole, Shs too";

    // The last point itself, and requests that delete nothing.
    EXPECT_EQ(GiOf(WithoutPoint(rows, 4)), (QList<float>{100, 200, 300, 400}));
    // Index 5 is one past the end and -1 is before the start; both return the table unchanged.
    EXPECT_EQ(WithoutPoint(rows, 5), rows);
    EXPECT_EQ(WithoutPoint(rows, -1), rows);
    EXPECT_EQ(WithoutPoint(Rows({{100, 1}}), 0).size(), 1) << "the only point stays";
}

TEST(CalibrationEdits, OrderingStopsAtAnEmptyGi)
{
    // Ge is ten times Gi in every row, so a Ge that did not travel with its Gi would show at once.
    CalibrationRows rows = Rows({{3.0f, 30}, {1.5f, 15}, {2.0f, 20}});
    EXPECT_EQ(GiOf(OrderedByGi(rows)), (QList<float>{1.5f, 2.0f, 3.0f}));
    EXPECT_EQ(OrderedByGi(rows)[0].ge, 15.0f) << "whole rows move";

    // Only the rows before the first empty Gi are sorted. Here 3.0 and 1.5 swap, while the empty
    // row and the 1.0 after it stay where they were, even though 1.0 is the smallest.
    rows = Rows({{3.0f, 30}, {1.5f, 15}, {0, 0}, {1.0f, 10}});
    rows[2].gi.reset();
    const CalibrationRows ordered = OrderedByGi(rows);
    EXPECT_EQ(GiOf(ordered), (QList<float>{1.5f, 3.0f, -1, 1.0f}));

    // Equal Gi keep their order.
    const CalibrationRows equal = OrderedByGi(Rows({{2, 1}, {1, 5}, {2, 2}}));
    // Two rows share Gi 2, and their Ge 1 and 2 record the input order, which the sort must keep.
    EXPECT_EQ(equal[1].ge, 1.0f);
    EXPECT_EQ(equal[2].ge, 2.0f);
}

TEST(CalibrationEdits, WriteCheck)
{
    // Three points is the smallest table accepted for writing; the two-point case is refused.
    const CalibrationRows three = Rows({{1, 1}, {2, 2}, {3, 3}});
    CalibrationRows withShs = three;
    for (CalibrationRow &r : withShs)
        r.shs = 0.5f;
    CalibrationRows emptyGe = three;
    emptyGe[1].ge.reset();
    // Sixteen complete rows. Taking mid(0, 15) gives fifteen, which passes, so the limit falls
    // between 15 and 16.
    CalibrationRows sixteen;
    for (int i = 0; i < 16; ++i)
        sixteen << CalibrationRow{float(i), float(i), float(i)};

    const struct {
        const char *what;
        CalibrationRows rows;
        bool withShs;
        bool writable;
    } cases[] = {
        {"two points", Rows({{1, 1}, {2, 2}}), false, false},
        {"three points", three, false, true},
        {"three points, Shs asked for but empty", three, true, false},
        {"three points with Shs", withShs, true, true},
        {"an empty Ge", emptyGe, false, false},
        {"fifteen points", sixteen.mid(0, 15), true, true},
        {"sixteen points", sixteen, true, false},
    };
    // Only the emptiness of the returned text is checked here; its wording is checked below.
    for (const auto &c : cases)
        EXPECT_EQ(CalibrationWriteProblem(c.rows, c.withShs).isEmpty(), c.writable) << c.what;

    // The empty Ge sits at index 1 and the message counts from one, so it names point 2.
    EXPECT_TRUE(CalibrationWriteProblem(emptyGe, false).contains(QStringLiteral("Точка 2"))) << "names the point";
    EXPECT_TRUE(HasEmptyPoint(emptyGe));
    EXPECT_FALSE(HasEmptyPoint(three)) << "an empty Shs does not count";

    // The warning appears for 16 rows and not for 15, the same bound the write check uses.
    EXPECT_TRUE(CalibrationCountWarning(sixteen.mid(0, 15)).isEmpty());
    EXPECT_EQ(CalibrationCountWarning(sixteen),
              QStringLiteral("Внимание: Калибровочная таблица содержит некорректное количество точек\r\n"
                             "Скорректируйте состав таблицы"));
}
