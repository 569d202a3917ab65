#pragma once
// A meter on one of the panel's RS485 lines, answering the meter frames addressed to its
// serial number (the panel passes them through unchanged).

#include "sim/Scenario.h"

#include <QByteArray>
#include <QByteArrayView>

namespace zef::sim {

constexpr int kMeterFrameSize = 16;
constexpr int kIdentityAnswerSize = 32;

class MeterDevice {
public:
    explicit MeterDevice(const ScenarioMeter &meter) : m_meter(meter) {}

    quint32 serial() const { return m_meter.serial; }
    bool answers() const { return m_meter.answers; }
    const ScenarioMeter &description() const { return m_meter; }

    // Appends the answer to a checked 16-byte request addressed to this meter to `out`.
    // False when the meter does not answer that command (nothing appended).
    bool answer(QByteArrayView request, QByteArray &out) const;

private:
    ScenarioMeter m_meter;
};

} // namespace zef::sim
