#pragma once
// The simulated panel with the meters on its lines: takes one complete frame (panel frame or
// meter frame, or a broker envelope around one) and produces the answer a real device would
// give, or none. Runs in-process for tests and benchmarks and behind the listeners of the
// zef-panel-sim program.
//
//   zef::sim::PanelSimulator sim(zef::sim::DefaultScenario(1), 1);
//   zef::sim::TcpListener tcp(&sim);
//   tcp.listen(QHostAddress::LocalHost, 0);   // tcp.port() is the port it got
//
// No answer (as on a real line) for: a bad CRC or check, another slave address, a malformed
// frame, a meter that is not on the lines or does not know the command, a broker envelope
// for another panel number, a muted function, and a request dropped by the fault settings.

#include "sim/MeterDevice.h"
#include "sim/PanelMemory.h"
#include "sim/Scenario.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDeadlineTimer>
#include <QList>
#include <QObject>

namespace zef::sim {

// Deliberate misbehaviour, all deterministic.
struct Faults {
    int dropEvery = 0;   // every Nth request that would be answered is lost (0: none)
    int delayMs = 0;     // each answer leaves this long after its request
    int splitGapMs = 0;  // each answer leaves in two halves this far apart (0: whole)
    int flipEvery = 0;   // every Nth answer has its middle byte inverted (0: none)
    int trailingBytes = 0;  // this many 0xFF bytes follow each answer on a stream, in the same write
    bool shortPages = false;  // answers to reads of the archive rings leave without their last byte
    int silentAfter = 0;      // after this many answers the panel answers nothing more (0: never)
    // Every lateEvery-th answer leaves lateMs later than the others (0: none), as behind a
    // radio bridge that holds a frame now and then.
    int lateEvery = 0;
    int lateMs = 0;
    // Every strayEvery-th answer is preceded by three stray bytes and strayGapMs of silence.
    int strayEvery = 0;
    int strayGapMs = 80;
    // With trailingBytes: they follow the answer after this many ms (0: in the same write).
    int trailingGapMs = 0;
};

// The stray bytes a line puts in front of an answer (they look like the start of one).
inline const QByteArray kStrayBytes = QByteArray::fromHex("000302");

constexpr int kBrokerHeaderSize = 10;

class PanelSimulator : public QObject, private MemoryObserver {
    Q_OBJECT
public:
    explicit PanelSimulator(const Scenario &scenario, quint64 seed = 0, QObject *parent = nullptr);
    // The built-in scenario.
    explicit PanelSimulator(QObject *parent = nullptr);
    ~PanelSimulator() override;

    // One complete panel or meter frame. True when the panel answers; the answer then
    // replaces the contents of `answer` (its capacity is reused).
    bool handleFrame(QByteArrayView frame, QByteArray &answer);
    // One complete broker envelope; the answer is the panel's answer in the same envelope.
    bool handleBrokerEnvelope(QByteArrayView envelope, QByteArray &answer);

    const Faults &faults() const { return m_faults; }
    void setFaults(const Faults &faults) { m_faults = faults; }
    // Panel functions (3, 4, 16) the panel leaves unanswered.
    void setFunctionMuted(quint8 function, bool muted);

    quint32 brokerId() const { return m_brokerId; }
    void setBrokerId(quint32 id) { m_brokerId = id; }

    PanelMemory &memory() { return m_memory; }
    const PanelMemory &memory() const { return m_memory; }
    const QList<MeterDevice> &meters() const { return m_meters; }
    // The meter with this serial number on the lines (its state, its faults); null if none.
    MeterDevice *meter(quint32 serial);
    // Valid requests seen (answered or dropped).
    quint64 requestCount() const { return m_requests; }
    // Answers given (the silentAfter fault counts them), and how many of them the flip fault
    // damaged.
    quint64 answerCount() const { return m_answers; }
    quint64 damagedCount() const { return m_damaged; }

    // The panel restarts, as after the reboot command or firmware programming: once the
    // answer in hand has left, every stream connection is dropped (restarted() tells the
    // listeners), and the panel answers nothing for `silentMs` milliseconds.
    void restart(int silentMs);
    // How long the reboot command keeps the panel silent (zef-panel-sim --reboot-silence).
    int rebootSilenceMs() const { return m_rebootSilenceMs; }
    void setRebootSilenceMs(int ms) { m_rebootSilenceMs = ms; }
    // The panel is restarting and answers nothing.
    bool isSilent() const { return !m_silence.hasExpired(); }
    int restartCount() const { return m_restarts; }
    // How long the panel stays silent after the boot loader's program command
    // (zef-panel-sim --program-silence).
    int programSilenceMs() const { return m_programSilenceMs; }
    void setProgramSilenceMs(int ms) { m_programSilenceMs = ms; }

    // Every meter on the list completes `records` more periods: each archive ring with room
    // gets that many new records (a full ring drops its oldest) and the descriptors follow;
    // the meters' own archives move on alike.
    // What the --tick option of zef-panel-sim does on its timer. Returns the records added.
    int advanceArchives(int records = 1);

Q_SIGNALS:
    // A console key code arrived at 0x800.
    void keyPressed(quint8 code);
    // A one-byte command other than a key (reboot 0x801, 0x802, 0x813, 0x814) with value 1.
    void commandReceived(quint32 address, quint8 value);
    // A function-16 write was applied.
    void memoryWritten(quint32 address, int length);
    // A meter frame reached a meter on the lines (whether it answers or not).
    void meterCommandReceived(quint32 serial, quint8 command);
    // New archive records were written (advanceArchives).
    void archivesAdvanced(int records);
    // The panel restarted: listeners drop their connections (sent after the answer in hand).
    void restarted();
    // A command byte was written to the boot loader (0x99 program, 0x19 boot loader first).
    void bootCommandReceived(quint8 command);

private:
    // Handles the frame and appends the answer to `out` after its first `offset` bytes.
    bool answerFrame(QByteArrayView frame, QByteArray &out, qsizetype offset);
    bool answerPanelFrame(QByteArrayView frame, QByteArray &out, qsizetype offset);
    bool answerMeterFrame(QByteArrayView frame, QByteArray &out, qsizetype offset);
    bool takeRequest();  // counts a request; false when the drop fault swallows it
    void damage(QByteArray &answer);  // counts an answer; the flip fault inverts a byte of it

    void onKeyPressed(quint8 code) override;
    void onCommand(quint32 address, quint8 value) override;
    void onWritten(quint32 address, int length) override;
    void onBootCommand(quint8 command) override;

    PanelMemory m_memory;
    QList<MeterDevice> m_meters;
    Faults m_faults;
    quint32 m_brokerId = 1;
    quint32 m_mutedFunctions = 0;  // bit per function code
    quint64 m_requests = 0;
    quint64 m_answers = 0;
    quint64 m_damaged = 0;
    int m_rebootSilenceMs = 2000;
    int m_programSilenceMs = 20000;
    QDeadlineTimer m_silence{0};
    int m_restarts = 0;
};

// A panel frame is complete and intact: known function, length that matches, CRC good.
bool IsPanelFrame(QByteArrayView frame);
// A meter frame: 16 bytes closed by a good XOR/sum check.
bool IsMeterFrame(QByteArrayView frame);

} // namespace zef::sim
