#pragma once
// A meter on one of the panel's RS485 lines, answering the meter frames addressed to its
// serial number (the panel passes them through unchanged).
//
// Commands: 0 identity; the archive header (";" for meters of the newer command set, "3" for
// the older one) and one archive record ("D" newer, "A" older) of its own five archives. The
// meter's archives hold the records the panel copied and, when the scenario says so, a few
// newer ones the panel has not copied yet; clearing the panel's copy leaves them alone.

#include "sim/ArchiveRing.h"
#include "sim/Scenario.h"

#include <QByteArray>
#include <QByteArrayView>

#include <array>

namespace zef::sim {

constexpr int kMeterFrameSize = 16;
constexpr int kIdentityAnswerSize = 32;
constexpr int kArchiveHeaderAnswerSize = 28 + 2;       // header, then the check bytes
constexpr int kArchiveRecordAnswerSize = 5 + 64 + 2;   // echo, one record (events padded), check

class MeterDevice {
public:
    explicit MeterDevice(const ScenarioMeter &meter) : m_meter(meter) {}

    quint32 serial() const { return m_meter.serial; }
    bool answers() const { return m_meter.answers; }
    const ScenarioMeter &description() const { return m_meter; }

    // The meter's own archives: the panel's rings as they start, plus the records it has
    // beyond them (ScenarioMeter::archiveAhead).
    void setArchives(const std::array<ArchiveRing, kArchiveKinds> &panelRings);
    const ArchiveRing &archive(int kind) const { return m_archives[kind - 1]; }
    // The meter completes `records` more periods.
    void advanceArchives(int records);

    // Appends the answer to a checked 16-byte request addressed to this meter to `out`.
    // False when the meter does not answer that command (nothing appended).
    bool answer(QByteArrayView request, QByteArray &out) const;

private:
    bool answerArchiveHeader(quint8 command, int kind, QByteArray &out) const;
    bool answerArchiveRecord(quint8 command, int kind, int index, QByteArray &out) const;

    ScenarioMeter m_meter;
    std::array<ArchiveRing, kArchiveKinds> m_archives{};
};

} // namespace zef::sim
