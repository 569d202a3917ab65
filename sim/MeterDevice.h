#pragma once
// A meter on one of the panel's RS485 lines, answering the meter frames addressed to its
// serial number (the panel passes them through unchanged).
//
// The meter keeps state: its display menu driven by the console keys, its state words and
// hot-water modes, calculation parameters 0..6 and 26..117, calibration points (the count
// 2..15 and the points as stored, in no particular order), a running clock that the time
// command sets, and whether it counts (state word 2 bit 17, set by the start command while
// bit 6 allows it). Request layouts and answer lengths come from the tool's meter command
// table, so the simulated meter and the tool agree on every frame.
//
// Archives: the header (";" for meters of the newer command set, "3" for the older one) and
// one record ("D" newer, "A" older) of its own five archives, which hold the records the
// panel copied and, when the scenario says so, a few newer ones the panel has not copied
// yet; clearing the panel's copy leaves them alone.
//
// Live readings (0x7B current values, 0x5F totals and clock, 0x67 converter codes) come from
// its measurements (MeterMeasurements): one per second of its clock, from the seed.
//
// Faults (ScenarioMeter::faults): silent after a number of commands, silent for some
// commands, answers three bytes short for some commands, a false point count, an overloaded
// flow channel.

#include "sim/ArchiveRing.h"
#include "sim/MeterMeasurements.h"
#include "sim/MeterMenu.h"
#include "sim/Scenario.h"
#include "sim/SimClock.h"

#include <QByteArray>
#include <QByteArrayView>

#include <array>
#include <optional>

namespace zef::sim {

constexpr int kMeterFrameSize = 16;
constexpr int kIdentityAnswerSize = 32;
constexpr int kArchiveHeaderAnswerSize = 28 + 2;       // header, then the check bytes
constexpr int kArchiveRecordAnswerSize = 5 + 64 + 2;   // echo, one record (events padded), check
constexpr int kMeterPointSlots = 25;

class MeterDevice {
public:
    // `seed` and the meter's cell give whatever the scenario leaves out; `panelClock` is the
    // panel's time when the meter has no clock of its own in the scenario.
    MeterDevice(const ScenarioMeter &meter, quint64 seed, const QDateTime &panelClock);
    explicit MeterDevice(const ScenarioMeter &meter) : MeterDevice(meter, 0, QDateTime()) {}

    quint32 serial() const { return m_meter.serial; }
    bool answers() const { return m_meter.answers; }
    const ScenarioMeter &description() const { return m_meter; }

    // The meter's own archives: the panel's rings as they start, plus the records it has
    // beyond them (ScenarioMeter::archiveAhead).
    void setArchives(const std::array<ArchiveRing, kArchiveKinds> &panelRings);
    const ArchiveRing &archive(int kind) const { return m_archives[kind - 1]; }
    // The meter completes `records` more periods.
    void advanceArchives(int records);

    // The meter knows this command (in its form of the archive commands).
    bool knows(quint8 command) const;
    // Appends the answer to a checked 16-byte request addressed to this meter to `out`, and
    // does what the request asks. False when the meter does not answer it (nothing appended):
    // an unknown command, fields it does not take, or a fault.
    bool answer(QByteArrayView request, QByteArray &out);

    // State, for tests and the in-process program.
    const MeterMenu &menu() const { return m_menu; }
    QString displayText() const;
    int displayCursor() const { return m_menu.cursor(); }
    QDateTime clock() const { return m_clock.now(); }
    // A meter whose clock stands holds one measurement: its live readings stay as they are.
    void setClockFrozen(bool frozen) { m_clock.setFrozen(frozen); }
    quint32 stateWord1() const { return m_word1; }
    quint32 stateWord2() const { return m_word2; }
    // The service engineer sets or clears the adjustment locks on the meter itself.
    void setStateWord2(quint32 word) { m_word2 = word; }
    bool counting() const { return m_word2 & (1u << 17); }
    // The value of a parameter (0..6 and 26..117), nothing for other indexes.
    std::optional<double> parameter(int index) const;
    void setParameter(int index, double value);
    int pointCount() const { return m_pointCount; }
    const MeterPoint &point(int index) const { return m_points.at(index); }
    bool shsActive() const { return quint8(m_params[28]) & 0x80; }
    QByteArray modelCode() const { return m_modelCode; }
    QString versionText() const;
    MeterFaults &faults() { return m_meter.faults; }
    // Commands received (answered or not).
    int commandsReceived() const { return m_commands; }

private:
    // The adjustment locks of state word 2: bit 0 guards the calibration table, bit 1 the
    // parameters. A locked meter answers a write as usual but keeps what it had.
    bool calibrationLocked() const { return m_word2 & 0x1; }
    bool parametersLocked() const { return m_word2 & 0x2; }
    bool answerArchiveHeader(quint8 command, int kind, QByteArray &out) const;
    bool answerArchiveRecord(quint8 command, int kind, int index, QByteArray &out) const;
    // Does what the request asks and appends the answer's data (after serial and echo).
    bool serve(QByteArrayView request, quint8 command, QByteArray &out);
    // Reshapes the whole answer from `start` (closed by its check) as the meter's dialect has it.
    void applyDialect(quint8 command, QByteArray &out, qsizetype start) const;
    MeterMenu::Facts facts() const;

    ScenarioMeter m_meter;
    std::array<ArchiveRing, kArchiveKinds> m_archives{};
    MeterMenu m_menu;
    SimClock m_clock;
    mutable MeterMeasurements m_measurements;  // its totals grow as they are asked
    QByteArray m_modelCode;
    quint32 m_word1 = 0;
    quint32 m_word2 = 0;
    quint8 m_calcMode = 0;
    quint8 m_setMode = 0;
    std::array<double, 118> m_params{};
    std::array<MeterPoint, kMeterPointSlots> m_points{};
    int m_pointCount = 0;
    int m_commands = 0;
};

} // namespace zef::sim
