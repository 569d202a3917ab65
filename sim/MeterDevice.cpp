/*
 * Simulates one meter answering panel commands. answer() first rejects unknown or fault-silenced
 * commands. It then writes the serial and a command echo, lets serve or the archive handlers fill
 * the body, pads to the command's read length and closes with XOR and sum bytes. Finally it
 * reshapes the answer by the meter's dialect and may cut it short. The constructor derives
 * parameters, calibration points and the clock from the seed and scenario. setArchives supplies
 * the rings the archive commands read, and advanceArchives moves them on. Measurements and totals
 * are taken at the meter's own clock.
 */
#include "sim/MeterDevice.h"

#include "link/Bytes.h"
#include "meter/MeterDisplay.h"
#include "meter/MeterProtocol.h"
#include "sim/Random.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zef::sim {

namespace {

// Closes the answer that starts at `start` with its XOR and sum bytes.
void AppendCheck(QByteArray &out, qsizetype start)
{
    // The XOR and the wrapping 8-bit sum cover every byte from start, including serial and echo.
    quint8 x = 0;
    quint8 sum = 0;
    for (qsizetype i = start; i < out.size(); ++i) {
        x ^= quint8(out[i]);
        sum = quint8(sum + quint8(out[i]));
    }
    AppendU8(out, x);
    AppendU8(out, sum);
}

void AppendF32(QByteArray &out, float value)
{
    // The float's bit pattern goes out as a 32-bit word.
    quint32 raw;
    std::memcpy(&raw, &value, sizeof raw);
    AppendU32(out, raw);
}

// Bit 7 of parameter 28 carries the shs flag; bits 6 and 17 of state word 2 gate and mark
// counting; kShortBy is how many bytes a short answer lacks.
constexpr int kFlagsP = 28;
constexpr quint32 kStartAllowed = 1u << 6;
constexpr quint32 kCounting = 1u << 17;
constexpr int kShortBy = 3;

bool IsParameter(int index)
{
    // Indices 7..25 are rejected by reads, writes and setParameter alike.
    return (index >= 0 && index <= 6) || (index >= 26 && index <= 117);
}

int WidthOf(int index)
{
    // Parameters 26..31 are one byte wide; from 32 on they are four-byte floats.
    return index < 32 ? 1 : 4;
}

QByteArray ModelCodeOf(int model)
{
    switch (model) {
    case 0: return QByteArrayLiteral("NUL ");
    case 1: return QByteArrayLiteral("VD2 ");
    case 2: return QByteArrayLiteral("HN2 ");
    case 4: return QByteArrayLiteral("YKT ");
    case 5: return QByteArrayLiteral("YKR ");
    // Used only when the scenario gives no four-byte model code.
    default: return QByteArrayLiteral("????");
    }
}

} // namespace

MeterDevice::MeterDevice(const ScenarioMeter &meter, quint64 seed, const QDateTime &panelClock)
    : m_meter(meter)
    , m_measurements(Random(seed).fork(0x300 + quint64(meter.cell)).next(), meter.flow > 0 ? meter.flow : 4.5)
{
    Random r = Random(seed).fork(0x200 + quint64(meter.cell));
    // A scenario clock lets a meter run on a time different from the panel's.
    m_clock.start(meter.clock.isValid() ? meter.clock : panelClock);
    m_modelCode = meter.modelCode.size() == 4 ? meter.modelCode : ModelCodeOf(meter.model);
    // Word 1 is kept to 17 bits; MeterState sends bit 16 as a separate byte.
    m_word1 = meter.stateWord1 & 0x1FFFF;
    m_word2 = meter.stateWord2;
    m_calcMode = meter.calcMode;
    m_setMode = meter.setMode;

    // Parameters: bytes below 32, floats with three decimals from 32 on.
    Random rp = r.fork(1);
    for (int n = 0; n <= 117; ++n) {
        if (!IsParameter(n))
            continue;
        // Floats are narrowed to float precision, ranging 0.001..200.000.
        m_params[n] = WidthOf(n) == 1 ? double(rp.range(0, 255)) : double(float(rp.range(1, 200000) / 1000.0));
    }
    const bool shs = meter.shs.value_or(rp.range(0, 1) == 1);
    // Bit 7 of parameter 28 comes from the scenario or a coin flip. Scenario parameters are
    // applied afterwards and can override it.
    m_params[kFlagsP] = double((quint8(m_params[kFlagsP]) & 0x7F) | (shs ? 0x80 : 0));
    for (auto it = meter.parameters.begin(); it != meter.parameters.end(); ++it)
        setParameter(it.key(), it.value());

    // Calibration points: Gi grows with Ge; stored out of order, as a meter may keep them.
    if (meter.points.size() >= 2 && meter.points.size() <= 15) {
        m_pointCount = int(meter.points.size());
        for (int i = 0; i < m_pointCount; ++i)
            m_points[i] = meter.points[i];
    } else {
        Random rc = r.fork(2);
        m_pointCount = int(rc.range(4, 10));
        QList<MeterPoint> sorted;
        for (int i = 0; i < m_pointCount; ++i) {
            // Ge grows quadratically (0.25, 1, 2.25, 4 …); Gi is Ge·1000 within ±0.5 %.
            const float ge = float(0.25 * (i + 1) * (i + 1));
            const float gi = float(ge * 1000.0 * (1.0 + rc.range(-500, 500) / 100000.0));
            sorted.append({gi, ge, float(rc.range(100, 999) / 10.0)});
        }
        // Newest first, then the oldest last moved to the front.
        std::reverse(sorted.begin(), sorted.end());
        // Ascending p1 p2 p3 p4 becomes p4 p3 p2 p1, then p1 p4 p3 p2.
        std::rotate(sorted.begin(), sorted.end() - 1, sorted.end());
        for (int i = 0; i < m_pointCount; ++i)
            m_points[i] = sorted[i];
    }
}

void MeterDevice::setArchives(const std::array<ArchiveRing, kArchiveKinds> &panelRings)
{
    m_archives = panelRings;
    for (ArchiveRing &ring : m_archives) {
        // Every kind, events included, runs archiveAhead records ahead of the panel's view. A
        // meter-side capacity moves the same records to other ring positions.
        ring.append(m_meter.archiveAhead);
        if (m_meter.meterRings.capacity > 0)
            ring = ring.reshaped(m_meter.meterRings.capacity, m_meter.meterRings.last);
    }
}

void MeterDevice::advanceArchives(int records)
{
    for (ArchiveRing &ring : m_archives)
        ring.append(records);
}

std::optional<double> MeterDevice::parameter(int index) const
{
    if (!IsParameter(index))
        return std::nullopt;
    return m_params[index];
}

void MeterDevice::setParameter(int index, double value)
{
    if (!IsParameter(index))
        return;
    // Byte parameters are rounded and clamped: 300.6 → 255, 12.5 → 13.
    m_params[index] = WidthOf(index) == 1 ? double(quint8(qBound(0.0, std::round(value), 255.0))) : double(float(value));
}

QString MeterDevice::versionText() const
{
    // Low byte first, two uppercase hex digits each: 0x0201 gives "01.02".
    return QStringLiteral("%1.%2")
        .arg(m_meter.version & 0xFF, 2, 16, QChar(u'0'))
        .arg(m_meter.version >> 8, 2, 16, QChar(u'0'))
        .toUpper();
}

MeterMenu::Facts MeterDevice::facts() const
{
    MeterMenu::Facts f;
    f.serial = m_meter.serial;
    f.version = versionText();
    f.clock = m_clock.now();
    const MeterMeasurements::Totals totals = m_measurements.totals(f.clock);
    f.q1 = totals.q1;
    f.m1 = totals.m1;
    // The menu reads t1 from slot 3 of the current measurement values.
    f.t1 = m_measurements.at(f.clock).values[3];
    return f;
}

QString MeterDevice::displayText() const
{
    return m_menu.text(facts());
}

bool MeterDevice::knows(quint8 command) const
{
    // Exactly one form of the archive commands is known, chosen by olderArchiveCommands.
    const bool older = m_meter.olderArchiveCommands;
    switch (command) {
    case MeterArchiveHeaderNewer:
    case MeterArchiveRecordNewer:
        return !older;
    case MeterArchiveHeaderOlder:
    case MeterArchiveRecordOlder:
        return older;
    default:
        return FindMeterCommand(command) != nullptr;
    }
}

bool MeterDevice::answer(QByteArrayView request, QByteArray &out)
{
    const quint8 command = U8At(request, 4);
    ++m_commands;
    const MeterFaults &faults = m_meter.faults;
    // Refused requests are counted too, so silentAfter N answers only while at most N requests
    // have come in.
    if (!knows(command) || (faults.silentAfter >= 0 && m_commands > faults.silentAfter)
        || faults.silentFor.contains(command))
        return false;
    const qsizetype start = out.size();
    // Request byte 5 holds kind minus one; kinds outside 1..kArchiveKinds are refused.
    const int kind = U8At(request, 5) + 1;
    bool answered = false;
    switch (command) {
    case MeterArchiveHeaderNewer:
    case MeterArchiveHeaderOlder:
        answered = kind >= 1 && kind <= kArchiveKinds && answerArchiveHeader(command, kind, out);
        break;
    case MeterArchiveRecordNewer:
    case MeterArchiveRecordOlder:
        answered = kind >= 1 && kind <= kArchiveKinds && answerArchiveRecord(command, kind, U16At(request, 6), out);
        break;
    default: {
        AppendU32(out, m_meter.serial);
        AppendU8(out, command);
        answered = serve(request, command, out);
        if (answered) {
            const int length = FindMeterCommand(command)->readLength;
            // Zero padding makes the answer plus its two check bytes readLength long; longer
            // answers are not cut.
            out.append(qMax<qsizetype>(0, length - 2 - (out.size() - start)), '\0');
            AppendCheck(out, start);
        }
        break;
    }
    }
    if (!answered) {
        // Drops any partial answer, leaving out as it was before the call.
        out.truncate(start);
        return false;
    }
    applyDialect(command, out, start);
    // Applied after the dialect, and only to answers longer than 10 bytes.
    if (faults.shortAnswer.contains(command) && out.size() - start > kShortBy + 7) {
        // Cut before the check, then closed again: only the length tells it is short.
        out.truncate(out.size() - 2 - kShortBy);
        AppendCheck(out, start);
    }
    return true;
}

void MeterDevice::applyDialect(quint8 command, QByteArray &out, qsizetype start) const
{
    const MeterCommandRow *row = FindMeterCommand(command);
    // Exact answers, and commands missing from the table, pass unchanged.
    if (!row || m_meter.dialect == MeterDialect::Exact)
        return;
    const bool fixed = row->fixedLength > 0;
    switch (m_meter.dialect) {
    case MeterDialect::Exact:
        return;
    case MeterDialect::Padded16: {
        int length = 0;
        // Padded16 pads ack-length answers of variable-length commands to 16 bytes and the display
        // answer to 32; longer answers stay as they are.
        if (!fixed && row->readLength == kMeterAckLength)
            length = 16;
        else if (command == MeterDisplay)
            length = 32;
        if (length > out.size() - start) {
            // The old check bytes are dropped so the new check covers the padding.
            out.chop(2);
            out.append(length - 2 - (out.size() - start), '\0');
            AppendCheck(out, start);
        }
        return;
    }
    case MeterDialect::Long:
        // Each command's answers of this meter are so many bytes longer, 2..8.
        if (!fixed) {
            out.chop(2);
            // The extra length is fixed per serial and command: serial 100, command 5 gives 105 %
            // 7 = 0, so 2 bytes.
            out.append(2 + int((m_meter.serial + command) % 7), '\0');
            AppendCheck(out, start);
        }
        return;
    case MeterDialect::NoCheck:
        // The length is unchanged, but the inverted XOR byte can never match, so the check always
        // fails.
        out[out.size() - 2] = char(~quint8(out[out.size() - 2]));
        out[out.size() - 1] = char(quint8(out[out.size() - 1]) ^ 0x5A);
        return;
    }
}

bool MeterDevice::serve(QByteArrayView request, quint8 command, QByteArray &out)
{
    // A missing field reads as -1; index and count checks reject it, and a key turns it into 255.
    auto field = [&](MeterFieldRole role) { return MeterRequestValue(request, role).value_or(-1); };
    // answer() already appended the 4-byte serial and the echo, so base is the answer's first
    // byte.
    const qsizetype base = out.size() - 5;  // where the answer starts: serial and echo are in
    switch (command) {
    case MeterIdentity:
        AppendU32(out, m_meter.serial);
        AppendU8(out, m_meter.modification & 0x07);
        return true;
    case MeterDisplay: {
        const QString text = displayText();
        for (int i = 0; i < kMeterDisplayCells; ++i)
            AppendU8(out, MeterDisplayCode(i < text.size() ? text[i] : QChar(u' ')).value_or(kMeterEmptyCell));
        AppendU8(out, 0);
        AppendU8(out, quint8(m_menu.cursor()));
        return true;
    }
    case MeterKey:
        m_menu.press(quint8(field(MeterFieldRole::Key)));
        return true;
    case MeterSetPointCount: {
        const int count = int(field(MeterFieldRole::Count));
        // Counts outside 2..15 are refused; a locked calibration acknowledges the request but
        // keeps the old count.
        if (count < 2 || count > 15)
            return false;
        if (!calibrationLocked())
            m_pointCount = count;
        return true;
    }
    case MeterPointCount:
        // A fault can report another count while the real one stays unchanged.
        AppendU8(out, quint8(m_meter.faults.pointCount > 0 ? m_meter.faults.pointCount : m_pointCount));
        return true;
    case MeterState:
        AppendU8(out, m_calcMode);
        AppendU16(out, quint16(m_word1 & 0xFFFF));
        AppendU8(out, m_setMode);
        AppendU32(out, m_word2);
        AppendU8(out, quint8((m_word1 >> 16) & 0x01));
        return true;
    case MeterVersion:
        // The version is cut or padded to five characters, then a space and the model code: "01.02
        // VD2 ".
        out.append(versionText().toLatin1().leftJustified(5, ' ', true));
        AppendU8(out, ' ');
        out.append(m_modelCode);
        return true;
    case MeterReadParameter:
    case MeterWriteParameter: {
        const int index = int(field(MeterFieldRole::Index));
        const int width = int(field(MeterFieldRole::Width));
        // The width must match the index: 1 below 32, 4 from 32 on.
        if (!IsParameter(index) || width != WidthOf(index))
            return false;
        if (command == MeterWriteParameter) {
            // A locked write is acknowledged but changes nothing.
            if (!parametersLocked())
                setParameter(index, field(MeterFieldRole::Value));
            return true;
        }
        if (width == 1)
            AppendU8(out, quint8(m_params[index]));
        else
            AppendF32(out, float(m_params[index]));
        return true;
    }
    case MeterWriteShs:
    case MeterWritePoint:
    case MeterReadPoint: {
        const int index = int(field(MeterFieldRole::Index));
        if (index < 0 || index >= kMeterPointSlots)
            return false;
        MeterPoint &p = m_points[index];
        // Locked writes are acknowledged unchanged; reads are still answered.
        if (command != MeterReadPoint && calibrationLocked())
            return true;
        if (command == MeterWriteShs) {
            p.shs = float(field(MeterFieldRole::Shs));
        } else if (command == MeterWritePoint) {
            p.gi = float(field(MeterFieldRole::Gi));
            p.ge = float(field(MeterFieldRole::Ge));
        } else {
            AppendU8(out, quint8(index));
            AppendF32(out, p.gi);
            AppendF32(out, p.ge);
            AppendF32(out, p.shs);
        }
        return true;
    }
    case MeterSetTime: {
        // A missing month, day or time field makes the date or time invalid, and the request is
        // refused.
        const QDate date(2000 + int(field(MeterFieldRole::Year)), int(field(MeterFieldRole::Month)),
                         int(field(MeterFieldRole::Day)));
        const QTime time(int(field(MeterFieldRole::Hour)), int(field(MeterFieldRole::Minute)),
                         int(field(MeterFieldRole::Second)));
        if (!date.isValid() || !time.isValid())
            return false;
        m_clock.start(QDateTime(date, time));
        return true;
    }
    case MeterStartCounting:
        // Acknowledged either way; counting starts only when bit 6 of word 2 is set.
        if (m_word2 & kStartAllowed)
            m_word2 |= kCounting;
        return true;
    case MeterTotals: {
        const QDateTime t = m_clock.now();
        const MeterMeasurements::Totals totals = m_measurements.totals(t);
        AppendU8(out, 0);  // byte 5
        // Bytes 6..12 hold BCD day, month, year % 100, a zero, hour, minute and second.
        for (int v : {t.date().day(), t.date().month(), t.date().year() % 100, 0, t.time().hour(), t.time().minute(),
                      t.time().second()})
            AppendU8(out, quint8(((v / 10) << 4) | (v % 10)));
        AppendF32(out, float(totals.m1));  // 13 M1
        AppendF32(out, float(totals.m2));  // 17 M2
        AppendF32(out, float(totals.vi));  // 21 Vи
        out.append(8, '\0');               // 25..32
        AppendF32(out, float(totals.q1));  // 33 Q1
        return true;
    }
    case MeterAdcCodes: {
        // The ADC-limits fault is reapplied before every read.
        m_measurements.setAdcAtLimits(m_meter.faults.adcAtLimits);
        const MeterMeasurements::Measurement m = m_measurements.at(m_clock.now());
        for (quint32 code : m.codes) {
            AppendU8(out, quint8(code >> 16));
            AppendU8(out, quint8(code >> 8));
            AppendU8(out, quint8(code));
        }
        // Zero-pads up to the flag's fixed offset from the answer start.
        out.append(base + meteranswer::kAdcFlag - out.size(), '\0');
        AppendU8(out, m.flag ? 0x80 : 0x00);  // 68
        AppendU8(out, m.sequence);             // 69
        return true;
    }
    case MeterCurrentValues: {
        const MeterMeasurements::Measurement m = m_measurements.at(m_clock.now());
        for (float v : m.values)
            AppendF32(out, v);
        AppendU8(out, m.sequence);  // 69
        return true;
    }
    default:
        return false;
    }
}

bool MeterDevice::answerArchiveHeader(quint8 command, int kind, QByteArray &out) const
{
    const qsizetype start = out.size();
    const ArchiveRing &ring = m_archives[kind - 1];
    // The descriptor layout of the panel, spread over the header's places.
    char d[24];
    ring.writeDescriptor(d);
    AppendU32(out, m_meter.serial);
    // The headerEcho fault replaces the echo byte.
    AppendU8(out, m_meter.faults.headerEcho >= 0 ? quint8(m_meter.faults.headerEcho) : command);
    AppendU8(out, ring.isEmpty() ? 0 : 1);
    out.append(22, '\0');
    if (!ring.isEmpty()) {
        char *h = out.data() + start;
        // Mapping: first index → 6..7, oldest date and time → 9..11 and 13..15, last index →
        // 16..17, newest → 19..21 and 23..25. Bytes 8, 12, 18 and 22 stay zero.
        h[6] = d[2];
        h[7] = d[3];
        std::memcpy(h + 9, d + 6, 3);    // oldest: day, month, year
        std::memcpy(h + 13, d + 9, 3);   // hour, minute, second
        h[16] = d[4];
        h[17] = d[5];
        std::memcpy(h + 19, d + 12, 3);  // newest
        std::memcpy(h + 23, d + 15, 3);
    }
    // The capacity goes into bytes 26..27 even for an empty ring.
    PutU16(out, start + 26, quint16(qMax(ring.capacity(), 0)));
    AppendCheck(out, start);
    return true;
}

bool MeterDevice::answerArchiveRecord(quint8 command, int kind, int index, QByteArray &out) const
{
    const qsizetype start = out.size();
    AppendU32(out, m_meter.serial);
    AppendU8(out, m_meter.faults.recordEcho >= 0 ? quint8(m_meter.faults.recordEcho) : command);
    char record[64] = {};
    // The index comes straight from the request; an index outside the ring reads as zeros.
    m_archives[kind - 1].writeRecord(index, record);  // zeros for an index it holds nothing at
    // Always 64 record bytes; whatever writeRecord leaves unfilled stays zero.
    out.append(record, 64);
    AppendCheck(out, start);
    return true;
}

} // namespace zef::sim
