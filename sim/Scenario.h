#pragma once
// What the simulated panel is: its kind, firmware, modules, settings and the meters on its
// lines with the fill of their archives. Read from a JSON file (format in sim/README.md);
// whatever the file leaves out is derived from the seed, so a file and a seed always give
// the same panel.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>

#include <array>
#include <optional>

namespace zef::sim {

// Archive kinds as the meter list and the archive memory number them.
enum ArchiveKind : int { Hourly = 1, Daily = 2, Monthly = 3, Yearly = 4, Events = 5 };
constexpr int kArchiveKinds = 5;
constexpr int kCells = 14;

// First 4096-byte block of each kind inside a cell's 64-block archive region, the record
// size, and the most records the kind's part of the region holds.
int ArchiveFirstBlock(int kind);
int ArchiveRecordSize(int kind);
int ArchiveMaxCapacity(int kind);
int ArchiveDefaultCapacity(int kind);
const char *ArchiveKindKey(int kind);  // "hourly" ... "events"

// How full one archive ring is: `count` records, the oldest at ring index `first`.
struct ArchiveFill {
    int capacity = 0;
    int count = 0;
    int first = 0;
};

// How a meter shapes its answers where the command set leaves the length open: meters of other
// makes and firmware differ there.
enum class MeterDialect {
    Exact,     // the shortest answers: serial, echo, the data, check
    Padded16,  // commands that return nothing answer with a 16-byte frame, the display with 32
    Long,      // two to eight more bytes before the check
    NoCheck,   // check bytes that never check
};

// Deliberate misbehaviour of one meter, all deterministic.
struct MeterFaults {
    int silentAfter = -1;       // answers this many commands, then none (-1: never falls silent)
    bool adcAtLimits = false;   // its flow channel is overloaded: codes 0x7FFFFF and 0x800000 by turns
    QList<quint8> silentFor;    // commands it never answers
    QList<quint8> shortAnswer;  // commands whose answer comes three bytes short (with a good check)
    int pointCount = 0;         // the count its point-count answer gives instead of the true one (0: true)
    int headerEcho = -1;        // the command echo of its archive header answers (-1: the command's own)
    int recordEcho = -1;        // the command echo of its archive record answers (-1: the command's own)
};

// The meter's own archive rings: their size and where the newest record lies. The meter keeps
// its archives in rings of its own, which the panel copies record by record into its rings:
// the two rings hold the same records at different indexes.
struct MeterRings {
    int capacity = 0;  // 0: the meter's rings are laid out as the panel's copies
    int last = 0;      // ring index of the meter's newest record (taken modulo the capacity)
};

// A calibration point as the meter keeps it.
struct MeterPoint {
    float gi = 0;
    float ge = 0;
    float shs = 0;
};

struct ScenarioMeter {
    int cell = 0;
    quint32 serial = 0;
    quint8 model = 1;         // 1 RO-5, 2 DE-5, 4 ZI-D, 5 ZO-Z
    quint8 modification = 0;  // 0..7, as the cell holds it and the meter reports it
    quint8 system = 1;        // 0..15
    quint8 status = 1;        // 0 or 1
    quint16 version = 0x0001; // cell bytes 6..7
    bool answers = true;      // false: the meter is on the list but silent on the line
    double flow = 0;          // supply mass flow in t/h at 0 °C outside; 0: from the seed
    bool olderArchiveCommands = false;  // the meter answers "3"/"A" instead of ";"/"D"
    MeterDialect dialect = MeterDialect::Exact;
    int archiveAhead = 0;     // records the meter has beyond the panel's copy of each archive
    MeterRings meterRings;    // the size and origin of the meter's own rings
    // Ring fill per kind (hourly .. events). Left to the seed when parsed from a file; a
    // meter built in code has empty rings unless it fills them.
    std::array<ArchiveFill, kArchiveKinds> archives{};

    // The meter's own settings and console (unset ones come from the seed when the meter
    // starts; see MeterDevice).
    QByteArray modelCode;          // 4 characters of the version answer; empty: from the model
    quint32 stateWord1 = 0;        // 17 bits
    quint32 stateWord2 = 0x40;     // bit 6: counting may be started
    quint8 calcMode = 0;           // computed hot-water mode 0..5
    quint8 setMode = 4;            // set hot-water mode 0..6
    std::optional<bool> shs;       // FLAGS_P bit 7: the meter measures Shs; unset: from the seed
    QList<MeterPoint> points;      // 2..15 calibration points as stored (unsorted); empty: seeded
    QMap<int, double> parameters;  // parameter values by index 0..6, 26..117 over the seeded ones
    QDateTime clock;               // the meter's clock at start; invalid: the panel's clock
    MeterFaults faults;
};

// The settings block (function 3/16 at address 0); offsets 130.. only on firmware 01.13+.
struct PanelSettings {
    quint8 modbusAddress = 0;
    std::array<quint8, 3> rs485Speeds{2, 2, 2};
    bool password = false;
    bool readArchives = true;
    quint8 wifiMode = 1;
    bool autoIp = false;
    std::array<quint8, 4> ip{192, 168, 0, 50};
    std::array<quint8, 4> mask{255, 255, 255, 0};
    std::array<quint8, 4> gateway{192, 168, 0, 1};
    quint16 tcpPort = 10001;
    QByteArray wifiName;  // at most 32 bytes
    quint8 wifiSecurity = 2;
    QByteArray wifiKey;   // at most 64 bytes
    quint8 readPeriod = 60;
    quint8 loraFlags = 0x04;
    QByteArray devEui, devAddr, appEui, appKey, appSKey, nwkSKey;  // 8, 4, 8, 16, 16, 16 bytes
    quint8 txRate = 5;
    quint8 rx2Rate = 0;
    quint8 pingPeriod = 6;
    quint8 lineByteWait = 20;
    quint8 packetWait = 10;
};

struct Scenario {
    quint8 panelKind = 0;     // 0 "ЗЕФ-1", 1 "ЮК-ДУ"
    quint16 firmware = 0x0200;
    quint8 modules = 0x01;    // bit 0 Wi-Fi, bit 1 Bluetooth, bit 2 LoRa
    quint32 serial = 0;
    quint8 status = 0;        // information area address 36
    quint32 brokerId = 1;     // the panel's number behind the broker
    QDateTime clock;          // panel time at start; invalid = the computer's time
    qint16 loraSignal = 0;    // dBm
    QByteArray loraModule;    // 20-character model and version text
    PanelSettings settings;
    QList<quint8> mutedFunctions;  // panel functions the panel leaves unanswered
    QList<ScenarioMeter> meters;   // in cell order
};

// Parses a scenario; on failure returns nothing and says what and where in *error.
std::optional<Scenario> ParseScenario(const QByteArray &json, quint64 seed, QString *error);
std::optional<Scenario> LoadScenario(const QString &path, quint64 seed, QString *error);
// The panel used when no scenario is given.
Scenario DefaultScenario(quint64 seed);

} // namespace zef::sim
