#include "sim/PanelSimulator.h"

#include "link/Bytes.h"
#include "link/Frames.h"

#include <cstring>

namespace zef::sim {

bool IsPanelFrame(QByteArrayView frame)
{
    if (frame.size() < kPanelReadRequestSize)
        return false;
    const quint8 function = U8At(frame, 1);
    if (function == FnRead || function == FnReadInfo) {
        if (frame.size() != kPanelReadRequestSize)
            return false;
    } else if (function == FnWrite) {
        if (frame.size() != kPanelReadRequestSize + U16At(frame, 6))
            return false;
    } else {
        return false;
    }
    // The CRC over a frame together with its own CRC (low byte first) is zero.
    return Crc16Value(frame) == 0;
}

bool IsMeterFrame(QByteArrayView frame)
{
    if (frame.size() != kMeterFrameSize)
        return false;
    quint8 x = 0;
    quint8 sum = 0;
    for (int i = 0; i < kMeterFrameSize - 2; ++i) {
        x ^= quint8(frame[i]);
        sum = quint8(sum + quint8(frame[i]));
    }
    return x == quint8(frame[14]) && sum == quint8(frame[15]);
}

PanelSimulator::PanelSimulator(const Scenario &scenario, quint64 seed, QObject *parent)
    : QObject(parent), m_memory(scenario, seed), m_brokerId(scenario.brokerId)
{
    for (const ScenarioMeter &m : scenario.meters) {
        m_meters.append(MeterDevice(m, seed, m_memory.clock().now()));
        m_meters.last().setArchives(m_memory.rings(m.cell));
    }
    for (quint8 f : scenario.mutedFunctions)
        setFunctionMuted(f, true);
}

PanelSimulator::PanelSimulator(QObject *parent) : PanelSimulator(DefaultScenario(0), 0, parent) {}

PanelSimulator::~PanelSimulator() = default;

void PanelSimulator::setFunctionMuted(quint8 function, bool muted)
{
    if (function >= 32)
        return;
    if (muted)
        m_mutedFunctions |= 1u << function;
    else
        m_mutedFunctions &= ~(1u << function);
}

void PanelSimulator::restart(int silentMs)
{
    ++m_restarts;
    m_silence.setRemainingTime(qMax(silentMs, 0), Qt::PreciseTimer);
    // Queued, so the answer that caused the restart leaves before the connections go.
    QMetaObject::invokeMethod(this, &PanelSimulator::restarted, Qt::QueuedConnection);
}

bool PanelSimulator::handleFrame(QByteArrayView frame, QByteArray &answer)
{
    answer.truncate(0);
    if (isSilent())
        return false;
    if (answerFrame(frame, answer, 0)) {
        damage(answer);
        return true;
    }
    answer.truncate(0);
    return false;
}

void PanelSimulator::damage(QByteArray &answer)
{
    // m_answers already counts this answer (answerFrame).
    if (m_faults.flipEvery > 0 && m_answers % quint64(m_faults.flipEvery) == 0 && !answer.isEmpty()) {
        // A byte in the middle: inside the frame of a broker envelope too.
        answer[answer.size() / 2] = char(~quint8(answer[answer.size() / 2]));
        ++m_damaged;
    }
}

bool PanelSimulator::handleBrokerEnvelope(QByteArrayView envelope, QByteArray &answer)
{
    answer.truncate(0);
    if (isSilent())
        return false;
    if (envelope.size() < kBrokerHeaderSize + 2 || U8At(envelope, 0) != 0x01 || U8At(envelope, 1) != 0x41)
        return false;
    const int length = U16At(envelope, 6);
    if (envelope.size() != kBrokerHeaderSize + length + 2 || Crc16Value(envelope) != 0)
        return false;
    if (U32At(envelope, 2) != m_brokerId)
        return false;  // a frame for another panel: the broker has nobody to hand it to
    answer.append(envelope.first(kBrokerHeaderSize));
    if (!answerFrame(envelope.sliced(kBrokerHeaderSize, length), answer, kBrokerHeaderSize)) {
        answer.truncate(0);
        return false;
    }
    PutU16(answer, 6, quint16(answer.size() - kBrokerHeaderSize));
    AppendU16(answer, Crc16Value(answer));
    damage(answer);
    return true;
}

bool PanelSimulator::answerFrame(QByteArrayView frame, QByteArray &out, qsizetype offset)
{
    // A panel gone silent (the silentAfter fault) answers nothing more, as one that lost power.
    if (m_faults.silentAfter > 0 && m_answers >= quint64(m_faults.silentAfter))
        return false;
    bool answered = false;
    if (IsPanelFrame(frame))
        answered = answerPanelFrame(frame, out, offset);
    else if (IsMeterFrame(frame))
        answered = answerMeterFrame(frame, out, offset);
    if (answered)
        ++m_answers;
    return answered;
}

bool PanelSimulator::takeRequest()
{
    ++m_requests;
    return !(m_faults.dropEvery > 0 && m_requests % quint64(m_faults.dropEvery) == 0);
}

bool PanelSimulator::answerPanelFrame(QByteArrayView frame, QByteArray &out, qsizetype offset)
{
    const quint8 slave = U8At(frame, 0);
    const quint8 function = U8At(frame, 1);
    if (slave != m_memory.slaveAddress() || (m_mutedFunctions & (1u << function)))
        return false;
    const quint32 address = U32At(frame, 2);
    const quint16 length = U16At(frame, 6);
    const PanelBootLoader &boot = m_memory.bootLoader();
    // While the boot loader has the panel it serves only itself and the information area.
    if (boot.isRunning() && function != FnReadInfo && !PanelBootLoader::Covers(address, length))
        return false;
    if (function == FnWrite && !boot.answersWrite(address, length))
        return false;
    if (!takeRequest())
        return false;
    if (function == FnWrite) {
        m_memory.write(address, frame.sliced(8, length), this);
        // The answer repeats the address and length, as Modbus does for writes.
        out.resize(offset + 8);
        char *p = out.data() + offset;
        std::memcpy(p, frame.data(), 8);
        p[0] = char(slave);
    } else {
        out.resize(offset + 4 + length);
        char *p = out.data() + offset;
        p[0] = char(slave);
        p[1] = char(function);
        p[2] = char(length & 0xFF);
        p[3] = char(length >> 8);
        m_memory.read(function, address, length, p + 4);
    }
    AppendU16(out, Crc16Value(QByteArrayView(out).sliced(offset)));
    // The shortPages fault: a page of the archive rings always arrives one byte short.
    if (m_faults.shortPages && function == FnRead && address >= kArchiveBase)
        out.chop(1);
    return true;
}

bool PanelSimulator::answerMeterFrame(QByteArrayView frame, QByteArray &out, qsizetype offset)
{
    if (m_memory.bootLoader().isRunning())
        return false;   // the boot loader does not poll the meter lines
    const quint32 serial = U32At(frame, 0);
    const quint8 command = U8At(frame, 4);
    for (MeterDevice &meter : m_meters) {
        if (meter.serial() != serial)
            continue;
        Q_EMIT meterCommandReceived(serial, command);
        // A dropped request never reaches the meter, so it changes nothing there.
        if (!meter.answers() || !meter.knows(command) || !takeRequest())
            return false;
        out.resize(offset);
        return meter.answer(frame, out);
    }
    return false;
}

MeterDevice *PanelSimulator::meter(quint32 serial)
{
    for (MeterDevice &m : m_meters)
        if (m.serial() == serial)
            return &m;
    return nullptr;
}

int PanelSimulator::advanceArchives(int records)
{
    for (MeterDevice &meter : m_meters)
        meter.advanceArchives(records);
    const int added = m_memory.advanceArchives(records);
    if (added > 0)
        Q_EMIT archivesAdvanced(added);
    return added;
}

void PanelSimulator::onKeyPressed(quint8 code) { Q_EMIT keyPressed(code); }

void PanelSimulator::onCommand(quint32 address, quint8 value)
{
    Q_EMIT commandReceived(address, value);
    if (address == kCmdReboot)
        restart(m_rebootSilenceMs);
}

void PanelSimulator::onWritten(quint32 address, int length) { Q_EMIT memoryWritten(address, length); }

void PanelSimulator::onBootCommand(quint8 command)
{
    Q_EMIT bootCommandReceived(command);
    // The boot loader programs the staged image (or finds it wrong) while the panel restarts.
    if (command == PanelBootLoader::Program)
        restart(m_programSilenceMs);
}

} // namespace zef::sim
