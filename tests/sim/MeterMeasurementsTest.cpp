// The simulated meter's measurements: one per second of its clock with its sequence number,
// values that hang together, converter codes that are those values, and totals that grow by
// what flowed.
#include "meter/MeterLiveLines.h"
#include "sim/MeterMeasurements.h"

#include <gtest/gtest.h>

using namespace zef;
using namespace zef::sim;

namespace {

const QDateTime kNoon(QDate(2024, 1, 15), QTime(12, 0, 0), Qt::UTC);

} // namespace

TEST(MeterMeasurements, OnePerSecondWithItsSequenceNumber)
{
    const MeterMeasurements m(42, 4.5);
    const auto a = m.at(kNoon);
    const auto same = m.at(kNoon.addMSecs(999));
    const auto next = m.at(kNoon.addSecs(1));
    EXPECT_EQ(a.values, same.values);
    EXPECT_EQ(a.codes, same.codes);
    EXPECT_EQ(a.sequence, same.sequence);
    EXPECT_EQ(quint8(a.sequence + 1), next.sequence);
    EXPECT_NE(a.values, next.values) << "noise differs from one measurement to the next";
    EXPECT_EQ(MeterMeasurements(42, 4.5).at(kNoon).values, a.values) << "the seed gives the same day";
    EXPECT_NE(MeterMeasurements(43, 4.5).at(kNoon).values, a.values);
}

TEST(MeterMeasurements, ValuesAndCodesHangTogether)
{
    const MeterMeasurements m(7, 10.0);
    for (int hour : {3, 9, 15, 21}) {
        SCOPED_TRACE(hour);
        const auto s = m.at(QDateTime(kNoon.date(), QTime(hour, 17, 5), Qt::UTC));
        auto v = [&](int k) { return double(s.values[size_t(k - 1)]); };
        EXPECT_NEAR(v(1), 10.0, 1.0);                 // G1 round the meter's flow
        EXPECT_LT(v(2), v(1));                        // less comes back
        EXPECT_GE(v(7), -10.5);                       // ta
        EXPECT_LE(v(7), 2.5);
        EXPECT_GT(v(4), v(5));                        // t1 above t2
        EXPECT_NEAR(v(11), v(1) * (v(4) - v(5)) / 1000.0, 1e-5);  // W
        auto uv = [&](int q) { return AdcMicrovolts(s.codes[size_t(q - 1)], q); };
        EXPECT_NEAR(uv(1), 40.0 * v(1), 0.1);
        EXPECT_NEAR(uv(4), 5.0 * v(4), 0.05);
        EXPECT_NEAR(uv(5), 5.0 * v(5), 0.05);
        EXPECT_NEAR(uv(8), 50.0 * v(8), 0.05);
    }
    // Colder at dawn than in the afternoon, and the supply hotter then.
    const auto dawn = m.at(QDateTime(kNoon.date(), QTime(3, 0), Qt::UTC));
    const auto afternoon = m.at(QDateTime(kNoon.date(), QTime(15, 0), Qt::UTC));
    EXPECT_LT(dawn.values[6], afternoon.values[6]);
    EXPECT_GT(dawn.values[3], afternoon.values[3]);
}

TEST(MeterMeasurements, AnOverloadedFlowChannelReadsTheLimits)
{
    MeterMeasurements m(7, 4.5);
    m.setAdcAtLimits(true);
    const auto even = m.at(QDateTime::fromSecsSinceEpoch(1000, Qt::UTC));
    const auto odd = m.at(QDateTime::fromSecsSinceEpoch(1001, Qt::UTC));
    EXPECT_EQ(even.codes[0], 0x7FFFFFu);
    EXPECT_EQ(odd.codes[0], 0x800000u);
    EXPECT_EQ(odd.codes[10], 0x800000u);
    EXPECT_NE(odd.codes[3], 0x800000u) << "the temperatures are still read";
}

TEST(MeterMeasurements, TotalsGrowByWhatFlowed)
{
    MeterMeasurements m(7, 6.0);
    const auto start = m.totals(kNoon);
    const auto hour = m.totals(kNoon.addSecs(3600));
    EXPECT_NEAR(hour.m1 - start.m1, 6.0, 0.1);  // the swing averages out over whole periods
    EXPECT_GT(hour.m1 - hour.m2, start.m1 - start.m2);
    EXPECT_GT(hour.q1, start.q1);
    EXPECT_GT(hour.vi, start.vi);
    // The clock set back: nothing flows twice.
    const auto back = m.totals(kNoon.addSecs(1800));
    EXPECT_EQ(back.m1, hour.m1);
    EXPECT_EQ(m.totals(kNoon.addSecs(3600)).m1, hour.m1);
}
