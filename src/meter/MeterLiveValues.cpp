/*
 * Keeps the open meter's latest readings and turns poll answers into them. poll() runs inside the
 * poller's tick and sends each asked part's command in a fixed order, stopping as soon as the tick
 * no longer serves the same meter or the link is terminating. Answers go to the take functions,
 * which accept only the command's fixed form and then update the current sample, history, totals,
 * state, monitoring lines or ADC lines, emitting a signal for each. pollFinished() counts polls in
 * a row without any answer to set and clear staleness. meterChanged() must run when another meter
 * opens, because the sequence numbers used to skip repeats belong to one meter.
 */
#include "meter/MeterLiveValues.h"

#include "link/Bytes.h"
#include "link/FieldCodec.h"
#include "link/PanelLink.h"
#include "meter/MeterExchange.h"
#include "meter/MeterPoller.h"
#include "meter/MeterProtocol.h"

#include <utility>

namespace zef {

namespace {

// The answer has the form the command set fixes for `command`: its echo and its length.
bool HasFixedForm(QByteArrayView answer, quint8 command)
{
    // A command with no row, or with a fixedLength of 0, is never accepted; byte 4 of the answer
    // must echo the command.
    const MeterCommandRow *row = FindMeterCommand(command);
    return row && row->fixedLength > 0 && answer.size() == row->fixedLength && U8At(answer, 4) == command;
}

} // namespace

QString MonitorLine::text() const
{
    // Nothing is inserted between the time and the fields, so any spacing before the fields must
    // come from MonitorFieldsText.
    return at.toString(QStringLiteral("dd/MM/yy   hh:mm:ss")) + fields;
}

// The clock defaults to the local current time; setClock() replaces it so tests can fix the
// samples' times.
MeterLiveValues::MeterLiveValues(PanelLink &link, MeterPoller &poller, QObject *parent)
    : QObject(parent)
    , m_link(link)
    , m_poller(poller)
    , m_clock([] { return QDateTime::currentDateTime(); })
{
}

void MeterLiveValues::meterChanged(int model, int modification)
{
    m_model = model;
    m_modification = modification;
    // The signals below are emitted even when nothing was held, so every view clears what it
    // showed of the previous meter.
    m_current.reset();
    m_history.clear();
    m_totals.reset();
    m_state.reset();
    m_lines.clear();
    m_adc.clear();
    // Reset to none, so the first measurement of the new meter always counts as new even if its
    // sequence number matches the old meter's last.
    m_lastLineSequence.reset();
    m_lastAdcSequence.reset();
    m_previousAdcValue1 = 0;
    m_failedPolls = 0;
    // std::exchange reads the old flag and clears it in one step; staleChanged and the empty
    // status text go out only when the readings really were stale.
    const bool wasStale = std::exchange(m_stale, false);
    Q_EMIT sampleChanged();
    Q_EMIT totalsChanged();
    Q_EMIT stateChanged();
    if (wasStale) {
        Q_EMIT staleChanged(false);
        Q_EMIT statusText(QString());
    }
}

// Only the form changes: lines already in the list keep the text made with the previous form.
void MeterLiveValues::setMeterForm(int model, int modification)
{
    m_model = model;
    m_modification = modification;
}

bool MeterLiveValues::poll(Parts parts)
{
    const quint32 serial = m_poller.meter();
    // A poll with no meter or no parts returns before any exchange and does not count toward
    // staleness.
    if (serial == 0 || !parts)
        return false;
    bool answered = false;
    // One exchange; nothing when the tick no longer serves this meter (the poll ends there).
    auto exchange = [&](quint8 command) -> std::optional<QByteArray> {
        std::optional<QByteArray> answer = MeterTransact(m_link, serial, command);
        // An answer that arrives after the tick moved to another meter, or while the link
        // terminates, is dropped so it cannot land in this meter's readings.
        if (!m_poller.stillFor(serial) || m_link.isTerminating())
            return std::nullopt;
        answered = answered || answer.has_value();
        return answer;
    };
    auto goesOn = [&] { return m_poller.stillFor(serial) && !m_link.isTerminating(); };

    if (parts.testFlag(State)) {
        if (const auto answer = exchange(MeterState))
            takeState(DecodeMeterState(*answer));
    }
    if (parts.testFlag(Totals) && goesOn()) {
        if (const auto answer = exchange(MeterTotals))
            takeTotals(*answer);
    }
    // Lines shares the 0x7B exchange with Values; asking for both still sends one command.
    if ((parts.testFlag(Values) || parts.testFlag(Lines)) && goesOn()) {
        if (const auto answer = exchange(MeterCurrentValues))
            takeCurrentValues(*answer, parts.testFlag(Lines));
    }
    if (parts.testFlag(Adc) && goesOn()) {
        if (const auto answer = exchange(MeterAdcCodes))
            takeAdc(*answer);
    }
    // Only a poll that ran to its end updates the failed-poll count.
    if (!goesOn())
        return answered;  // broken off: says nothing about the meter
    pollFinished(answered);
    return answered;
}

void MeterLiveValues::pollFinished(bool answered)
{
    if (answered) {
        m_failedPolls = 0;
        if (m_stale) {
            m_stale = false;
            Q_EMIT staleChanged(false);
            Q_EMIT statusText(QString());
        }
        return;
    }
    // With kStalePolls 5, failures 1 to 4 return here, the fifth sets stale, and later failures
    // return because m_stale is already set; one answer resets the count.
    if (++m_failedPolls < kStalePolls || m_stale)
        return;
    m_stale = true;
    Q_EMIT staleChanged(true);
    Q_EMIT statusText(kNoLinkText);
}

// Drops the oldest item before appending once the list holds more than `limit`, so it never
// exceeds limit + 1: at limit 1024, a list of 1025 drops one and appends, staying at 1025.
template <typename T>
void MeterLiveValues::Append(QList<T> &list, const T &item, int limit)
{
    if (list.size() > limit)
        list.removeFirst();
    list.append(item);
}

bool MeterLiveValues::takeCurrentValues(QByteArrayView answer, bool forLines)
{
    if (!HasFixedForm(answer, MeterCurrentValues))
        return false;
    const MeterCurrentValuesAnswer decoded = DecodeMeterCurrentValues(answer);
    LiveSample sample;
    sample.at = m_clock();
    sample.values = decoded.values;
    sample.sequence = decoded.sequence;
    // The current sample is replaced by every accepted answer, even a repeat of the same
    // measurement, so its time shows the latest answer.
    m_current = sample;
    if (m_history.isEmpty() || m_history.constLast().sequence != sample.sequence)
        Append(m_history, sample, kHistoryLimit - 1);
    Q_EMIT sampleChanged();

    // The line list checks its own last sequence rather than the history's, so a measurement first
    // seen while Lines was not asked still gets a line later.
    if (forLines && m_lastLineSequence != sample.sequence) {
        m_lastLineSequence = sample.sequence;
        const MonitorLine line{sample.at, sample.sequence, MonitorFieldsText(m_model, m_modification, sample.values)};
        Append(m_lines, line, kListLimit);
        Q_EMIT monitorLineAdded(line);
    }
    return true;
}

bool MeterLiveValues::takeTotals(QByteArrayView answer)
{
    if (!HasFixedForm(answer, MeterTotals))
        return false;
    const MeterTotalsAnswer decoded = DecodeMeterTotals(answer);
    LiveTotals totals;
    totals.at = m_clock();
    totals.clock = decoded.clock;
    // The text is built from the seven raw clock bytes, so it exists even when the decoded clock
    // is invalid.
    totals.clockText = BcdDateTimeText(answer.sliced(meteranswer::kTotalsClock, 7));
    totals.q1 = decoded.q1;
    totals.m1 = decoded.m1;
    totals.m2 = decoded.m2;
    totals.vi = decoded.vi;
    m_totals = totals;
    Q_EMIT totalsChanged();
    return true;
}

bool MeterLiveValues::takeAdc(QByteArrayView answer)
{
    if (!HasFixedForm(answer, MeterAdcCodes))
        return false;
    const MeterAdcAnswer decoded = DecodeMeterAdc(answer);
    // A repeat of the same measurement counts as accepted but adds nothing and leaves the previous
    // value untouched.
    if (m_lastAdcSequence == decoded.sequence)
        return true;  // the measurement the list has already
    m_lastAdcSequence = decoded.sequence;
    // The previous reading's values[1] goes into the new reading and is then replaced by this
    // reading's values[1], so each line depends on the one before it.
    const AdcReading reading = MakeAdcReading(decoded.sequence, decoded.codes, decoded.flag, m_previousAdcValue1);
    m_previousAdcValue1 = reading.values[1];
    Append(m_adc, reading, kListLimit);
    Q_EMIT adcReadingAdded(reading);
    return true;
}

void MeterLiveValues::takeState(const MeterStateAnswer &state)
{
    m_state = state;
    Q_EMIT stateChanged();
}

} // namespace zef
