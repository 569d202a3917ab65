// Which buttons of the meter's settings window a page offers, against the meter's locks: a
// write button is enabled exactly when a click would write.
#include "meter/MeterLocks.h"
#include "service/FactoryValues.h"
#include "service/SettingsButtons.h"

#include <gtest/gtest.h>

using namespace zef;

TEST(SettingsButtons, TheLocksAgainstEachWrite)
{
    // State word 2 bits 0..1: 0 none, 1 the calibration lock, 2 the parameter lock, 3 both.
    struct Case {
        quint32 word2;
        bool calibration;
        bool parameters;
    };
    // Bit 0 stops calibration writes and bit 1 stops parameter writes. Each case gives whether
    // each write stays allowed.
    const Case cases[] = {{0, true, true}, {1, false, true}, {2, true, false}, {3, false, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.word2);
        // Bit 6 is set alongside the lock bits to show that other bits of the word do not change
        // the outcome.
        const quint32 word2 = 0x40 | c.word2;
        // The fields are state word 2, whether a calibration write has something to send, and
        // whether a parameter write has one (see the two checks at the end of the loop).
        const SettingsWriteReadiness ready{word2, true, true};
        EXPECT_EQ(SettingsButtonsFor(CalibrationTab, false, ready).write, c.calibration);
        EXPECT_EQ(SettingsButtonsFor(ParameterTab, false, ready).write, c.parameters);
        // The button and MeterLockRefusal must agree. An empty refusal means the write may go, and
        // the button is enabled in exactly those cases.
        EXPECT_EQ(MeterLockRefusal(MeterWriteKind::Calibration, word2).isEmpty(), c.calibration);
        EXPECT_EQ(MeterLockRefusal(MeterWriteKind::Parameters, word2).isEmpty(), c.parameters);
        // Writing one parameter is held back by the same lock as writing all of them.
        EXPECT_EQ(MeterLockRefusal(MeterWriteKind::Parameter, word2).isEmpty(), c.parameters);
        for (const int page : {StateTab, ValueTableTab, ChartTab, AdcTab, MonitorTab})
            EXPECT_FALSE(SettingsButtonsFor(page, false, ready).write) << "page " << page << " never writes";
        // Nothing to send: no write, whatever the locks.
        EXPECT_FALSE(SettingsButtonsFor(CalibrationTab, false, {word2, false, true}).write);
        EXPECT_FALSE(SettingsButtonsFor(ParameterTab, false, {word2, true, false}).write);
    }
}

TEST(SettingsButtons, FilesOnTheTwoTablesOfTheSettingsModeReadWhereThereIsARead)
{
    const SettingsWriteReadiness ready{0, true, true};
    // Every page is checked in both modes with no lock set and both writes ready.
    for (int page = StateTab; page < SettingsTabCount; ++page) {
        for (const bool monitoring : {false, true}) {
            SCOPED_TRACE(page);
            const SettingsButtonStates s = SettingsButtonsFor(page, monitoring, ready);
            // Files can be opened and saved only on the calibration and parameter tables, and only
            // outside monitoring.
            const bool files = !monitoring && (page == CalibrationTab || page == ParameterTab);
            EXPECT_EQ(s.open, files);
            EXPECT_EQ(s.save, files);
            // Pages up to the value table have a read; the later ones have none, whatever the
            // mode.
            EXPECT_EQ(s.read, page <= ValueTableTab);
        }
        // A page with a read asks with code page + 1, and a page without one gets code 0.
        EXPECT_EQ(SettingsReadCode(page), page <= ValueTableTab ? page + 1 : 0);
    }
}

TEST(FactoryValues, ComparedAsTheMeterKeepsThem)
{
    // Values from the meter arrive as floats widened to double. The comparison is made at float
    // precision, so 735.57f matches the factory 735.57.
    EXPECT_EQ(DiffersFromFactory(91, double(735.57f)), false) << "735.57 from the meter is the factory 735.57";
    EXPECT_EQ(DiffersFromFactory(38, double(50.9858f)), false);
    EXPECT_EQ(DiffersFromFactory(115, double(0.000019f)), false);
    EXPECT_EQ(DiffersFromFactory(33, 9.5), true);
    EXPECT_EQ(DiffersFromFactory(31, 6.0), false);
    EXPECT_EQ(DiffersFromFactory(31, 7.0), true);
    // With no value held there is nothing to compare, so the result is nullopt rather than false.
    EXPECT_EQ(DiffersFromFactory(33, std::nullopt), std::nullopt) << "a value not held stays white";
    // Parameter 28 has no factory value, so even 0 gives nullopt.
    EXPECT_EQ(DiffersFromFactory(28, 0.0), std::nullopt) << "a flag byte has no factory value";
}
