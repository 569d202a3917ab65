// The live chart's time window: how it is fixed and released, which points it drops, and the
// values read out under the cursor, at the ends included.
#include "service/ChartWindow.h"

#include <gtest/gtest.h>

using namespace zef;

namespace {

// One minute in the window's time unit. With the default width of two minutes, a window started at
// t ends at t + 2 * kMinute.
constexpr double kMinute = 60'000.0;

// The x values only ever rise, but two points share x = 3000 (values 2.0, then 5.0). This checks
// how dropping and reading out treat two points at one moment.
const QList<QPointF> kCurve = {{1000, 1.0}, {2000, 3.0}, {3000, 2.0}, {3000, 5.0}, {4000, 4.0}};

} // namespace

TEST(ChartWindow, StartsFixedForItsWidthAndIsReleasedOnlyPastTheEnd)
{
    ChartWindow window;
    // Starting at minute 10 fixes the span at 10..12 minutes, because the default width is two
    // minutes.
    window.start(10 * kMinute);
    EXPECT_TRUE(window.isFixed());
    EXPECT_EQ(window.span().from, 10 * kMinute);
    EXPECT_EQ(window.span().to, 12 * kMinute);
    EXPECT_FALSE(window.afterMeasurement(12 * kMinute)) << "the end itself still lies in the window";
    EXPECT_TRUE(window.isFixed());

    // One unit past the end releases the window. The cutoff is the new time minus the width: 12 *
    // kMinute + 1 - 2 * kMinute = 10 * kMinute + 1, so only older points may be dropped.
    const std::optional<double> cutoff = window.afterMeasurement(12 * kMinute + 1);
    ASSERT_TRUE(cutoff);
    EXPECT_FALSE(window.isFixed());
    EXPECT_EQ(*cutoff, 10 * kMinute + 1) << "the points of the last two minutes are kept";
    // Once released, the span is set straight from the first and last times given to follow().
    window.follow(10.5 * kMinute, 12 * kMinute + 1);
    EXPECT_EQ(window.span().from, 10.5 * kMinute);
    EXPECT_EQ(window.span().to, 12 * kMinute + 1);
    // A zero-length span is widened: follow(5, 5) ends the span at 5 + 1000 = 1005.
    window.follow(5, 5);
    EXPECT_EQ(window.span().to, 1005) << "a single moment still gets a span";
}

TEST(ChartWindow, ANewWidthIsClampedAndFixesTheWindowFromItsStart)
{
    struct Case {
        int asked;
        int period;
    };
    // Each case pairs the asked width with the width kept. Widths below 1 become 1 (0 and -3), and
    // widths above 999 become 999 (1000).
    for (const Case c : {Case{5, 5}, Case{0, 1}, Case{-3, 1}, Case{999, 999}, Case{1000, 999}}) {
        ChartWindow window;
        window.start(0);
        (void)window.afterMeasurement(3 * kMinute);  // released
        // The released window first follows minutes 1..3. setPeriod must then fix the window from
        // that span's start (kMinute), not from 0.
        window.follow(kMinute, 3 * kMinute);
        window.setPeriod(c.asked);
        EXPECT_EQ(window.period(), c.period) << c.asked;
        EXPECT_TRUE(window.isFixed()) << c.asked;
        EXPECT_EQ(window.span().from, kMinute) << c.asked;
        EXPECT_EQ(window.span().to, kMinute + c.period * kMinute) << c.asked;
        // After setPeriod the window is fixed again, so this follow() is ignored and the span
        // still starts at kMinute.
        window.follow(0, 1);
        EXPECT_EQ(window.span().from, kMinute) << "a fixed window does not follow the points";
    }
}

TEST(ChartWindow, DropsTheLeadingPointsNotNewerThanTheCutoff)
{
    const struct {
        double cutoff;
        qsizetype dropped;
    } cases[] = {{0, 0}, {999, 0}, {1000, 1}, {2500, 2}, {3000, 4}, {4000, 5}, {9000, 5}};
    for (const auto &c : cases)
        EXPECT_EQ(LeadingPointsUpTo(kCurve, c.cutoff), c.dropped) << c.cutoff;
    EXPECT_EQ(LeadingPointsUpTo({}, 5), 0);
}

TEST(ChartWindow, ReadsTheValueUnderTheCursorWithTheNearestPointAtTheEnds)
{
    const struct {
        double x;
        double value;
    } cases[] = {
        {0, 1.0},      // before the first point: the first
        {1000, 1.0},   // on a point
        {1500, 2.0},   // halfway up
        {2250, 2.75},  // a quarter down
        {3000, 5.0},   // two points at one moment: the later
        {3500, 4.5},
        {4000, 4.0},
        {99000, 4.0},  // after the last point: the last
    };
    // Between two neighbouring points the value is interpolated along the segment that joins them.
    // At 2250: 3.0 + 0.25 * (2.0 - 3.0) = 2.75, using the first point at 3000. At 3500: 5.0 + 0.5
    // * (4.0 - 5.0) = 4.5, using the second.
    for (const auto &c : cases)
        EXPECT_DOUBLE_EQ(ValueAt(kCurve, c.x), c.value) << c.x;
    // An empty curve reads 0.
    EXPECT_EQ(ValueAt({}, 1500), 0.0);
}

TEST(ChartWindow, TheReadOutListsTheShownCurvesWithTitleValueAndUnit)
{
    // There are sixteen curves: three hold points (indices 0, 3 and 10) and the rest stay empty.
    QList<QList<QPointF>> curves(16);
    curves[0] = {{0, 10}, {1000, 20}};
    curves[3] = {{0, 50}, {1000, 60}};
    curves[10] = {{0, 0.125}};
    QList<bool> shown(16, false);
    shown[0] = shown[3] = shown[10] = true;
    // At x = 500, curve 0 reads halfway between 10 and 20, which is 15. Curve 3 reads 55. Curve 10
    // has one point and reads 0.125.
    const ChartReadOut out = ReadOutAt(curves, shown, 500);
    ASSERT_EQ(out.values.size(), 16);
    EXPECT_DOUBLE_EQ(out.values[0], 15.0);
    EXPECT_DOUBLE_EQ(out.values[1], 0.0) << "a curve with no points reads 0";
    // out.shown holds the 1-based numbers of the shown curves, while out.values stays indexed from
    // 0 over all sixteen.
    EXPECT_EQ(out.shown, (QList<int>{1, 4, 11}));
    // Each line holds the curve's title, its value with five decimals and its unit, in the order
    // of the shown curves.
    EXPECT_EQ(out.lines, (QStringList{QStringLiteral("G1  15.00000 м3/ч"), QStringLiteral("t1  55.00000 °C"),
                                      QStringLiteral("W   0.12500 Гкал/ч")}));
}
