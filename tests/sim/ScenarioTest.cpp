/*
 * Checks how scenario JSON becomes a Scenario: the two shipped files, what the seed fills in where
 * the file is silent, placeholder keys, the built-in default, the forms an archive fill may take,
 * and the error text for each kind of bad input. The Parse and LoadShipped helpers from the shared
 * test header record a test failure when parsing fails. For that reason the error test calls
 * ParseScenario itself to inspect failures.
 */
#include "SimTestUtil.h"

#include "sim/PanelMemory.h"
#include "sim/Scenario.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace zef;
using namespace zef::sim;
using namespace zef::sim::test;

TEST(Scenario, ShippedScenariosDescribeBothGenerations)
{
    const Scenario gen1 = LoadShipped("gen1.json");
    EXPECT_EQ(gen1.firmware, 0x0113);
    EXPECT_EQ(gen1.modules, 0x05);  // Wi-Fi and LoRa
    EXPECT_EQ(gen1.serial, 21050017u);
    EXPECT_EQ(gen1.loraModule, QByteArray("RAK3172 v1.0.4"));
    EXPECT_EQ(gen1.loraSignal, -87);
    // gen1 has four meters, and the set below checks that their models all differ.
    ASSERT_EQ(gen1.meters.size(), 4);
    QSet<int> models;
    for (const ScenarioMeter &m : gen1.meters)
        models.insert(m.model);
    EXPECT_EQ(models.size(), 4) << "one meter of each model";
    EXPECT_EQ(gen1.meters[0].serial, 0x12345u);
    EXPECT_EQ(gen1.meters[0].version, 0x0103) << "version text is low byte first";
    // Archives are indexed by kind minus one. Here the first meter's daily archive holds 100
    // records, with its oldest at index 3.
    EXPECT_EQ(gen1.meters[0].archives[Daily - 1].capacity, 100);
    EXPECT_EQ(gen1.meters[0].archives[Daily - 1].first, 3);

    const Scenario gen2 = LoadShipped("gen2.json");
    EXPECT_EQ(gen2.firmware, 0x0200);
    EXPECT_EQ(gen2.meters.size(), 14);
    // gen2 fills all 14 cells, with meter c in cell c.
    for (int c = 0; c < 14; ++c)
        EXPECT_EQ(gen2.meters[c].cell, c);
}

TEST(Scenario, SeedDecidesWhatTheFileLeavesOpen)
{
    const char *json = R"({"panel": {"firmware": "01.13"}, "meters": [{"cell": 5}]})";
    // The file gives only the firmware and one meter's cell, which leaves serials and keys to the
    // seed.
    const Scenario a = Parse(json, 7);
    const Scenario b = Parse(json, 7);
    const Scenario c = Parse(json, 8);
    // Same seed, same panel to the byte.
    EXPECT_EQ(PanelMemory(a, 7).settingsBlock(), PanelMemory(b, 7).settingsBlock());
    EXPECT_EQ(PanelMemory(a, 7).meterList(), PanelMemory(b, 7).meterList());
    // Another seed, other serial numbers and keys.
    EXPECT_NE(a.serial, c.serial);
    EXPECT_NE(a.meters[0].serial, c.meters[0].serial);
    EXPECT_NE(a.settings.appKey, c.settings.appKey);
    // Given values do not move with the seed.
    const Scenario d = Parse(R"({"panel": {"serial": 5}, "meters": [{"cell": 0, "serial": "ABC"}]})", 1);
    const Scenario e = Parse(R"({"panel": {"serial": 5}, "meters": [{"cell": 0, "serial": "ABC"}]})", 2);
    EXPECT_EQ(d.serial, 5u);
    EXPECT_EQ(e.meters[0].serial, 0xABCu);
}

TEST(Scenario, KeysLeftOpenArePlaceholders)
{
    // The key layout must hold for every seed, 0 included.
    for (quint64 seed : {0, 1, 7, 8}) {
        const Scenario sc = Parse(R"({"panel": {"firmware": "01.13"}})", seed);
        // Each key is a run of consecutive byte values starting from key[0], wrapping through
        // quint8. For example, a key[0] of 0xF8 gives a key[8] of 0x00.
        EXPECT_TRUE(sc.settings.wifiKey.startsWith("SIM-KEY-")) << seed;
        for (const QByteArray &key : {sc.settings.appKey, sc.settings.appSKey, sc.settings.nwkSKey}) {
            ASSERT_EQ(key.size(), 16);
            for (int i = 1; i < 16; ++i)
                EXPECT_EQ(quint8(key[i]), quint8(quint8(key[0]) + i)) << seed;
        }
    }
}

TEST(Scenario, DefaultScenarioIsUsable)
{
    const Scenario sc = DefaultScenario(0);
    // The default uses the same firmware as the shipped gen2 scenario.
    EXPECT_EQ(sc.firmware, 0x0200);
    EXPECT_FALSE(sc.meters.isEmpty());
    EXPECT_TRUE(sc.clock.isValid()) << "the built-in panel keeps a fixed time";
}

TEST(Scenario, ArchiveFillForms)
{
    // Five forms are tested. A bare number is a count with the default capacity, "full" fills to
    // capacity, and "empty" holds no records. An object gives capacity, count and first, or only
    // some of them.
    const Scenario sc = Parse(R"({"meters": [{"cell": 0, "archives": {
        "hourly": 41, "daily": "full", "monthly": "empty",
        "yearly": {"capacity": 12, "count": 12, "first": 5}, "events": {"count": 3}}}]})");
    // As the checked values show, the array order follows the JSON keys: hourly, daily, monthly,
    // yearly, events.
    const auto &a = sc.meters[0].archives;
    EXPECT_EQ(a[0].count, 41);
    EXPECT_EQ(a[0].capacity, ArchiveDefaultCapacity(Hourly));
    EXPECT_EQ(a[1].count, a[1].capacity);
    EXPECT_EQ(a[2].count, 0);
    EXPECT_EQ(a[3].capacity, 12);
    EXPECT_EQ(a[3].first, 5);
    EXPECT_EQ(a[4].count, 3);

    // The newest record's index instead of the oldest one's; the meter's flow.
    const Scenario last = Parse(R"({"meters": [{"cell": 0, "flow": 7.5, "archives": {
        "daily": {"capacity": 100, "count": 53, "last": 2}, "events": {"capacity": 10, "count": 3, "last": 9}}}]})");
    // first = last − count + 1, wrapped by capacity. For daily, 2 − 53 + 1 = −50, plus 100 gives
    // 50. For events, 9 − 3 + 1 = 7 needs no wrap.
    EXPECT_EQ(last.meters[0].archives[1].first, 50);
    EXPECT_EQ(last.meters[0].archives[4].first, 7);
    EXPECT_EQ(last.meters[0].flow, 7.5);
}

TEST(Scenario, ErrorsNameTheProblemAndPlace)
{
    struct Case {
        const char *json;
        const char *expected;  // part of the error text
    };
    // Messages carry a dotted path from "scenario", with list entries as [index]. Ranges are
    // checked at their edges: cell 14 past 0..13, last 10 past 0..9 for capacity 10, count 11 past
    // capacity 10. "AB" and 171 clash because a string serial is hexadecimal and 0xAB is 171.
    // Fifteen plain numbers are enough to trigger the 14-meter limit.
    const Case cases[] = {
        {"{", "not valid JSON"},
        {"[]", "must be a JSON object"},
        {R"({"panel": {"firmwre": "01.13"}})", "scenario.panel.firmwre: unknown key"},
        {R"({"panel": {"firmware": "1.13"}})", "scenario.panel.firmware"},
        {R"({"panel": {"modules": ["wifi", "radio"]}})", "unknown module \"radio\""},
        {R"({"panel": {"status": 300}})", "scenario.panel.status: out of range 0..255"},
        {R"({"panel": {"clock": "yesterday"}})", "scenario.panel.clock"},
        {R"({"panel": {"lora": {"module": "a module text that is too long"}}})", "longer than 20"},
        {R"({"panel": {"settings": {"wifiName": "012345678901234567890123456789012"}}})", "longer than 32"},
        {R"({"panel": {"settings": {"ip": "10.0.0"}}})", "scenario.panel.settings.ip"},
        {R"({"panel": {"settings": {"devEui": "0102"}}})", "expected 16 hexadecimal digits"},
        {R"({"panel": {"noAnswer": [5]}})", "functions 3, 4 or 16"},
        {R"({"meters": {}})", "scenario.meters: expected a list"},
        {R"({"meters": [{"serial": "12"}]})", "\"cell\" is missing"},
        {R"({"meters": [{"cell": 14}]})", "scenario.meters[0].cell: out of range 0..13"},
        {R"({"meters": [{"cell": 1}, {"cell": 1}]})", "cell 1 is used twice"},
        {R"({"meters": [{"cell": 1, "serial": "AB"}, {"cell": 2, "serial": 171}]})", "serial number AB is used twice"},
        {R"({"meters": [{"cell": 1, "serial": "0"}]})", "non-zero serial"},
        {R"({"meters": [{"cell": 1, "serial": "123456789"}]})", "non-zero serial"},
        {R"({"meters": [{"cell": 1, "model": "RO-6"}]})", "unknown model name"},
        {R"({"meters": [{"cell": 1, "modification": 8}]})", "modification: out of range 0..7"},
        {R"({"meters": [{"cell": 1, "version": "1.2.3"}]})", "meters[0].version"},
        {R"({"meters": [{"cell": 1, "archives": {"hourly": 1465}}]})", "record count out of range 0..1464"},
        {R"({"meters": [{"cell": 1, "archives": {"daily": {"capacity": 833}}}]})", "capacity: out of range 1..832"},
        {R"({"meters": [{"cell": 1, "archives": {"daily": {"capacity": 10, "count": 11}}}]})", "count: out of range 0..10"},
        {R"({"meters": [{"cell": 1, "archives": {"weekly": 3}}]})", "archives.weekly: unknown key"},
        {R"({"meters": [{"cell": 1, "archives": {"daily": {"count": 5, "first": 1, "last": 5}}}]})", "not both"},
        {R"({"meters": [{"cell": 1, "archives": {"daily": {"capacity": 10, "last": 10}}}]})", "last: out of range 0..9"},
        {R"({"meters": [{"cell": 1, "flow": 0}]})", "meters[0].flow"},
        {R"({"meters": [{"cell": 1, "flow": "much"}]})", "meters[0].flow"},
        {R"({"meters": [{"cell": 1, "archiveCommands": "oldest"}]})", "archiveCommands: expected \"newer\" or \"older\""},
        {R"({"meters": [{"cell": 1, "archiveAhead": -1}]})", "archiveAhead: out of range"},
        {R"({"meters": [0,1,2,3,4,5,6,7,8,9,10,11,12,13,14]})", "at most 14 meters"},
        {R"({"meters": [{"cell": 1, "modelCode": "VD2"}]})", "modelCode: expected 4 characters"},
        {R"({"meters": [{"cell": 1, "state": {"word3": 1}}]})", "state.word3: unknown key"},
        {R"({"meters": [{"cell": 1, "state": {"setMode": 7}}]})", "state.setMode: out of range 0..6"},
        {R"({"meters": [{"cell": 1, "points": [[1, 2]]}]})", "expected 2..15 points"},
        {R"({"meters": [{"cell": 1, "points": [[1, 2], [3, "x"]]}]})", "expected 2..15 points"},
        {R"({"meters": [{"cell": 1, "parameters": {"12": 1}}]})", "parameters.12: expected a parameter"},
        {R"({"meters": [{"cell": 1, "parameters": {"31": 256}}]})", "parameters.31: expected a parameter"},
        {R"({"meters": [{"cell": 1, "clock": "soon"}]})", "meters[0].clock"},
        {R"({"meters": [{"cell": 1, "faults": {"silentFor": [300]}}]})", "faults.silentFor: expected meter commands"},
        {R"({"meters": [{"cell": 1, "faults": {"stuck": true}}]})", "faults.stuck: unknown key"},
        {R"({"meters": [{"cell": 1, "meterRings": {"capacity": 0}}]})", "meterRings.capacity: out of range 1..65535"},
        {R"({"meters": [{"cell": 1, "meterRings": {"first": 3}}]})", "meterRings.first: unknown key"},
        {R"({"meters": [{"cell": 1, "faults": {"headerEcho": 256}}]})", "faults.headerEcho: out of range 0..255"},
    };
    for (const Case &c : cases) {
        QString error;
        // The Parse helper would record a failure for every case, so ParseScenario is called
        // directly.
        const auto scenario = ParseScenario(QByteArray(c.json), 0, &error);
        EXPECT_FALSE(scenario.has_value()) << c.json;
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.expected))) << c.json << " gave: " << error.toStdString();
    }
}

TEST(Scenario, UnreadableFileIsReportedWithItsPath)
{
    QTemporaryDir dir;
    QString error;
    // A missing file fails, and the error text begins with the file's path.
    EXPECT_FALSE(LoadScenario(dir.filePath("missing.json"), 0, &error));
    EXPECT_TRUE(error.startsWith(dir.filePath("missing.json"))) << error.toStdString();
}
