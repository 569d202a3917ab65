#pragma once
// A simulated panel with two meters, the link to it and a record of the meter frames sent:
// the fixture of the meter tests that exchange real frames.

#include "link/Bytes.h"
#include "sim/PanelSimulator.h"
#include "support/SimRig.h"

namespace zef::test {

constexpr quint32 kHeatMeter = 0x12345;   // RO-5-3, calibration points stored unsorted, Shs off
constexpr quint32 kFlowMeter = 0x2A0B17;  // DE-5-Б1, Shs on

inline sim::Scenario TwoMeters()
{
    sim::Scenario sc = sim::DefaultScenario(7);
    sc.meters.clear();
    sim::ScenarioMeter heat;
    heat.cell = 0;
    heat.serial = kHeatMeter;
    heat.model = 1;
    heat.modification = 2;
    heat.version = 0x0103;
    heat.shs = false;
    heat.stateWord1 = 0x10005;
    heat.stateWord2 = 0x00000041;
    heat.calcMode = 3;
    heat.setMode = 5;
    heat.points = {{3000.5f, 3.0f, 0}, {1000.25f, 1.0f, 0}, {4000.125f, 4.0f, 0}, {2000.0625f, 2.0f, 0}};
    heat.parameters = {{31, 7}, {32, 1.5}, {40, 0.1}, {117, 9.5}};
    heat.clock = QDateTime(QDate(2024, 3, 15), QTime(13, 5, 0));
    sim::ScenarioMeter flow = heat;
    flow.cell = 1;
    flow.serial = kFlowMeter;
    flow.model = 2;
    flow.modification = 1;
    flow.shs = true;
    flow.stateWord2 = 0x40;
    flow.points = {{20.5f, 0.5f, 1.25f}, {10.5f, 0.25f, 2.5f}};
    sc.meters << heat << flow;
    return sc;
}

struct MeterRig : SimRig {
    sim::PanelSimulator &sim;

    // One try per exchange, the link kept open.
    explicit MeterRig(const sim::Scenario &scenario = TwoMeters())
        : SimRig(scenario, 7, {.packTimer = 150, .packWaitByte = 5, .packPovt = 1, .keepOpen = true})
        , sim(*simulator)
    {
    }

    sim::MeterDevice &meter(quint32 serial) { return *sim.meter(serial); }

    // The commands of the meter frames sent to `serial`, in order.
    QList<quint8> commands(quint32 serial) const
    {
        QList<quint8> out;
        for (const QByteArray &f : sent)
            if (f.size() == 16 && U32At(f, 0) == serial)
                out << U8At(f, 4);
        return out;
    }
    // The frames with this command, to any meter.
    QList<QByteArray> frames(quint8 command) const
    {
        QList<QByteArray> out;
        for (const QByteArray &f : sent)
            if (f.size() == 16 && U8At(f, 4) == command)
                out << f;
        return out;
    }
};

} // namespace zef::test
