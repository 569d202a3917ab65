// The meter model's rules: summation and locks from state word 2, the point count, the
// parameter index space, sorting the calibration points, the request codes, and what a
// change of meter forgets.
#include "meter/MeterNumberText.h"
#include "meter/TVD5Y.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace zef;

TEST(TVD5Y, SummationAndLocksFollowStateWord2)
{
    const struct {
        quint32 word2;
        TVD5Y::TVD5YSummation summation;
        bool locked;
        bool lockedPlatforma;
    } cases[] = {
        {0x00000000, TVD5Y::ksNone, false, false},
        {0x00000040, TVD5Y::ksReady, false, false},
        {0x00020040, TVD5Y::ksSummation, false, false},
        {0x00020000, TVD5Y::ksNone, false, false},  // counting without bit 6 is not summation
        {0x00000003, TVD5Y::ksNone, true, true},
        {0x00000002, TVD5Y::ksNone, false, true},
        {0x00000001, TVD5Y::ksNone, true, false},
    };
    for (const auto &c : cases) {
        TVD5Y model;
        model.setStateWord2(c.word2);
        EXPECT_EQ(model.Summation(), c.summation) << Qt::hex << c.word2;
        EXPECT_EQ(model.Locked(), c.locked) << Qt::hex << c.word2;
        EXPECT_EQ(model.LockedPlatforma(), c.lockedPlatforma) << Qt::hex << c.word2;
    }
}

TEST(TVD5Y, PointCountStaysWithin2To15)
{
    TVD5Y model;
    EXPECT_EQ(model.CountOfTable(), 14);
    for (int refused : {1, 0, 16, 25, -3}) {
        model.setCountOfTable(refused);
        EXPECT_EQ(model.CountOfTable(), 14) << refused;
    }
    model.setCountOfTable(2);
    EXPECT_EQ(model.CountOfTable(), 2);
    model.setCountOfTable(15);
    EXPECT_EQ(model.CountOfTable(), 15);

    // While loading, the loaded copy takes the count given, accepted or not.
    model.setHardLoading(true);
    model.setCountOfTable(20);
    EXPECT_EQ(model.LoadedCount(), 20);
    EXPECT_EQ(model.CountOfTable(), 15);
    EXPECT_FALSE(model.setCalibration(QList<TVD5Y::Point>(1))) << "a table of one point";
    EXPECT_FALSE(model.setCalibration(QList<TVD5Y::Point>(16)));
}

TEST(TVD5Y, ParameterIndexSpace)
{
    TVD5Y model;
    for (int index : {7, 16, 25, 118, -1}) {
        model.setParameter(index, 1);
        EXPECT_FALSE(model.parameter(index).has_value()) << index;
        EXPECT_FALSE(TVD5Y::IsParameterIndex(index));
    }
    EXPECT_EQ(TVD5Y::ParameterWidth(31), 1);
    EXPECT_EQ(TVD5Y::ParameterWidth(32), 4);

    // One-byte values are whole numbers; the flag bytes take the rounded value.
    model.setParameter(30, 30.4);
    EXPECT_EQ(model.parameter(30), 30.0);
    EXPECT_EQ(model.parameterText(30), QStringLiteral("30"));
    model.setParameter(0, 3.7);
    EXPECT_EQ(model.parameterText(0), QStringLiteral("4"));
    model.setParameter(31, 5);
    EXPECT_EQ(model.parameterText(31), FixedUpTo5Text(5.0));
    // Floats keep their value; the text gives back the float the meter keeps: five decimals
    // where they do, more where the float needs them.
    model.setParameter(40, 1.2345678);
    EXPECT_EQ(model.parameter(40), 1.2345678);
    EXPECT_EQ(model.parameterText(40), QStringLiteral("1,2345678"));
    model.setParameter(40, double(50.9858f));
    EXPECT_EQ(model.parameterText(40), QStringLiteral("50,9858"));
    EXPECT_EQ(model.parameterText(41), QString()) << "not held";
}

TEST(TVD5Y, Index117IsNotHeldWhileShsIsOff)
{
    // Read while the meter does not measure Shs: shown as "0", never held, so no write can
    // put a 0 over the meter's own value.
    TVD5Y model;
    model.setFLAG_P(0x05);
    EXPECT_FALSE(model.SHS_Active());
    EXPECT_EQ(model.parameterText(117), QString());
    model.setParameter(117, 7.25);
    EXPECT_FALSE(model.parameter(117).has_value());
    EXPECT_EQ(model.parameterText(117), QStringLiteral("0"));

    QSignalSpy shs(&model, &TVD5Y::shsActiveChanged);
    model.setSHS_Active(true);
    EXPECT_EQ(model.FLAG_P(), 0x85);
    EXPECT_EQ(shs.count(), 1);
    model.setParameter(117, 7.25);
    EXPECT_EQ(model.parameter(117), 7.25);

    // Bit 7 alone does not make an unknown flag byte known.
    TVD5Y fresh;
    fresh.setSHS_Active(true);
    EXPECT_TRUE(fresh.SHS_Active());
    EXPECT_FALSE(fresh.parameter(28).has_value());
}

TEST(TVD5Y, SortingMovesWholePointsAndKeepsExactFloats)
{
    TVD5Y model;
    const float gi1 = 100.00001f;
    model.setCalibration({{300, 3.5f, 33}, {gi1, 1.0000001f, 11}, {200, 2.25f, 22}, {150, 1.5f, 15}});
    model.RefreshTable();
    const QList<TVD5Y::Point> sorted = model.points();
    ASSERT_EQ(sorted.size(), 4);
    const TVD5Y::Point expected[] = {{gi1, 1.0000001f, 11}, {150, 1.5f, 15}, {200, 2.25f, 22}, {300, 3.5f, 33}};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(sorted[i], expected[i]) << i;

    // Points received in descending order of Gi come out ascending, each with its own Ge and Shs.
    model.setCalibration({{5, 50, 500}, {4, 40, 400}, {3, 30, 300}, {2, 20, 200}, {1, 10, 100}});
    model.RefreshTable();
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(model.point(i).gi, float(i + 1));
        EXPECT_EQ(model.point(i).ge, float(10 * (i + 1)));
        EXPECT_EQ(model.point(i).shs, float(100 * (i + 1)));
    }
}

TEST(TVD5Y, ReadIndexRefreshesOnceWhenARequestEnds)
{
    TVD5Y model;
    model.setCalibration({{2, 2, 0}, {1, 1, 0}});
    QSignalSpy refreshed(&model, &TVD5Y::calibrationChanged);
    model.setReadIndex(0);
    EXPECT_EQ(refreshed.count(), 0) << "0 while already 0 refreshes nothing";

    QSignalSpy finished(&model, &TVD5Y::exchangeFinished);
    QSignalSpy status(&model, &TVD5Y::statusText);
    model.setReadIndex(TVD5Y::kReadCalibration);
    model.setWriteIndex(3);
    model.setIO_Ok(true);
    EXPECT_EQ(refreshed.count(), 1);
    EXPECT_EQ(model.point(0).gi, 1.0f);
    EXPECT_EQ(model.ReadIndex(), 0);
    EXPECT_EQ(model.WriteIndex(), 0);
    ASSERT_EQ(status.count(), 1);
    EXPECT_EQ(status.first().first().toString(), QStringLiteral("Обмен данными завершен"));

    model.setIO_Ok(false);
    EXPECT_EQ(status.last().first().toString(), QStringLiteral("Ошибка обмена данных! Повторите операцию."));
    EXPECT_FALSE(model.IO_Ok());
    EXPECT_EQ(finished.count(), 2);
}

TEST(TVD5Y, RequestsOfTheSettingsWindow)
{
    TVD5Y model;
    QList<std::pair<int, int>> raised;
    QObject::connect(&model, &TVD5Y::OnReadWrite, [&] { raised << std::pair{model.ReadIndex(), model.WriteIndex()}; });
    model.DoReadRequest(1);       // the calibration page: read code 2
    model.setIO_Ok(true);
    model.DoWriteRequest(2);      // the calibration page asks with request code 2: write code 3
    model.setIO_Ok(true);
    model.DoParameterWrite(45);
    const QList<std::pair<int, int>> expected = {{2, 0}, {0, 3}, {0, 2}};
    EXPECT_EQ(raised, expected);
    EXPECT_EQ(model.EEPR_Index(), 45);
}

TEST(TVD5Y, AnotherMeterForgetsEverythingHeld)
{
    TVD5Y model;
    model.setState(1, 0x10000, 4, 0x43);
    model.setParameter(40, 2.5);
    model.setCalibration({{1, 1, 1}, {2, 2, 2}});
    model.setDisplay(QByteArray(16, '\x01'));
    model.setVersion(QStringLiteral("03.01"));

    model.clearValues();
    EXPECT_FALSE(model.parameter(40).has_value());
    EXPECT_FALSE(model.calibrationHeld());
    EXPECT_FALSE(model.stateHeld());
    EXPECT_FALSE(model.Locked());
    EXPECT_EQ(model.Version(), QString());
    EXPECT_EQ(model.Display(), QString(16, u' '));
    EXPECT_EQ(model.CountOfTable(), 14);
}

TEST(TVD5Y, TypedPointsCountAsHeldOnlyWhenComplete)
{
    TVD5Y model;
    model.setCountOfTable(2);
    EXPECT_FALSE(model.calibrationHeld());
    for (int i = 0; i < 2; ++i) {
        model.setIndexOfTable(i);
        model.setCurValue(float(i + 1));
        EXPECT_FALSE(model.calibrationHeld()) << "Ge of point " << i << " missing";
        model.setAbsValue(float(i + 1) / 10);
    }
    EXPECT_TRUE(model.calibrationHeld());
    model.setSHS_Active(true);
    EXPECT_FALSE(model.calibrationHeld()) << "Shs is sent now and was never given";
}
