#pragma once
// The open meter's live readings, shared by every view of them (the settings window's value
// table, chart, ADC and monitoring lists, the mnemonic diagram, zefctl): views read them
// here and follow the signals; none exchanges anything itself.
//
// A poll (poll()) is made inside a tick of the meter's poller, by the poll job of the console
// mode on screen: mode 5 (the diagram) asks for the totals and the values, mode 2 (the
// monitoring pages) for what setMonitoringParts() says. The parts, asked in this order, each
// one exchange:
//   State   0x08: both state words;
//   Totals  0x5F: the meter's clock and the totals Q1, M1, M2, Vи;
//   Values  0x7B: the sixteen current values and the measurement's sequence number;
//   Lines   0x7B as Values (one exchange for both), and a monitoring line for a measurement
//           not seen by the list yet;
//   Adc     0x67: the twelve converter codes, and an ADC line for a measurement not seen by
//           that list yet.
// An answer is taken only as the meter's command set fixes it (the echo, and 72 bytes for
// 0x5F, 0x67 and 0x7B): anything else changes nothing.
//
// Every 0x7B answer becomes the current sample; one of a new measurement is also appended to
// the history (the last kHistoryLimit samples). Each list appends at most one line per
// measurement (sequence number) and drops its first line when it holds more than kListLimit.
//
// Values are never shown as live when the meter stopped answering: after kStalePolls polls in
// a row without any answer (a second of ticks) the readings are stale (isStale(),
// staleChanged, the status text kNoLinkText); the next answer makes them live again. Opening
// another meter (meterChanged) forgets everything of the previous one: samples, lists, the
// sequence numbers seen and the previous ADC value.

#include "meter/MeterAnswers.h"
#include "meter/MeterLiveLines.h"

#include <QByteArrayView>
#include <QDateTime>
#include <QFlags>
#include <QList>
#include <QObject>
#include <QString>

#include <array>
#include <functional>
#include <optional>

namespace zef {

class MeterPoller;
class PanelLink;

// The current values of one measurement.
struct LiveSample {
    QDateTime at;                   // the computer's time the answer came
    std::array<float, 16> values{}; // channel k (1 G1 .. 16 tгвс) at k − 1
    quint8 sequence = 0;
    float channel(int k) const { return values[size_t(k - 1)]; }
};

// The meter's clock and totals.
struct LiveTotals {
    QDateTime at;        // the computer's time the answer came
    QDateTime clock;     // invalid when the meter's bytes form no date-time
    QString clockText;   // the meter's clock as sent: "dd.mm.yy hh:nn:ss"
    float q1 = 0;        // Гкал
    float m1 = 0;        // т
    float m2 = 0;        // т
    float vi = 0;        // м3
};

// A monitoring line: the fields of one measurement and when it came.
struct MonitorLine {
    QDateTime at;
    quint8 sequence = 0;
    QString fields;  // MonitorFieldsText of the meter's form
    // As the list shows it: "dd/MM/yy   hh:mm:ss" and the fields.
    QString text() const;
};

class MeterLiveValues : public QObject {
    Q_OBJECT
public:
    enum Part { State = 0x1, Totals = 0x2, Values = 0x4, Lines = 0x8, Adc = 0x10 };
    Q_DECLARE_FLAGS(Parts, Part)

    static constexpr int kListLimit = 1024;      // a list holds at most this many lines plus the newest
    static constexpr int kHistoryLimit = 18000;  // an hour of samples at five a second
    static constexpr int kStalePolls = 5;        // five ticks of 200 ms
    static inline const QString kNoLinkText = QStringLiteral("Нет связи с прибором");

    MeterLiveValues(PanelLink &link, MeterPoller &poller, QObject *parent = nullptr);

    // Another meter is open: everything of the previous one is forgotten. `model` and
    // `modification` (of the meter's list entry) choose the monitoring line's form.
    void meterChanged(int model, int modification);
    // The same meter with its entry read again.
    void setMeterForm(int model, int modification);
    int model() const { return m_model; }
    int modification() const { return m_modification; }

    // What a console mode 2 tick asks for (default: Lines).
    void setMonitoringParts(Parts parts) { m_monitoringParts = parts; }
    Parts monitoringParts() const { return m_monitoringParts; }

    // One poll inside the poller's tick: the parts' exchanges in order, stopped as soon as
    // the tick no longer serves this meter. True when any was answered.
    bool poll(Parts parts);

    // An answer as it came, checked by its command's fixed form; false: not taken, nothing
    // changed. Polls hand their answers here.
    bool takeCurrentValues(QByteArrayView answer, bool forLines);
    bool takeTotals(QByteArrayView answer);
    bool takeAdc(QByteArrayView answer);
    void takeState(const MeterStateAnswer &state);

    // --- the readings ------------------------------------------------------------------
    const std::optional<LiveSample> &current() const { return m_current; }
    const QList<LiveSample> &history() const { return m_history; }
    const std::optional<LiveTotals> &totals() const { return m_totals; }
    const std::optional<MeterStateAnswer> &state() const { return m_state; }
    const QList<MonitorLine> &monitorLines() const { return m_lines; }
    const QList<AdcReading> &adcReadings() const { return m_adc; }
    // The values shown are not the meter's present ones: it has not answered for a while.
    bool isStale() const { return m_stale; }

    // The computer's clock for the samples' times, unless tests give another.
    void setClock(std::function<QDateTime()> now) { m_clock = std::move(now); }

Q_SIGNALS:
    void sampleChanged();
    void totalsChanged();
    void stateChanged();
    void monitorLineAdded(const zef::MonitorLine &line);
    void adcReadingAdded(const zef::AdcReading &reading);
    void staleChanged(bool stale);
    // kNoLinkText when the readings turn stale, empty when they are live again.
    void statusText(const QString &text);

private:
    void pollFinished(bool answered);
    template <typename T> static void Append(QList<T> &list, const T &item, int limit);

    PanelLink &m_link;
    MeterPoller &m_poller;
    std::function<QDateTime()> m_clock;
    int m_model = 0;
    int m_modification = 0;
    Parts m_monitoringParts = Lines;

    std::optional<LiveSample> m_current;
    QList<LiveSample> m_history;
    std::optional<LiveTotals> m_totals;
    std::optional<MeterStateAnswer> m_state;
    QList<MonitorLine> m_lines;
    QList<AdcReading> m_adc;
    std::optional<quint8> m_lastLineSequence;  // none: the next measurement is new
    std::optional<quint8> m_lastAdcSequence;
    double m_previousAdcValue1 = 0;
    int m_failedPolls = 0;
    bool m_stale = false;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(MeterLiveValues::Parts)

} // namespace zef
