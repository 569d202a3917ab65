#pragma once
// The meter console's cycle (TimerWork): every 200 ms, while a meter screen is open, one
// tick that serves a pending start of counting or time synchronisation, else does what the
// console mode asks: 1 reads the meter's identity (until it is known), sends the pending key
// and polls the display; 2 and 5 call for the live values and the diagram; 3 and 4 call for
// the settings window's read or write; 0 does nothing.
//
// It is the only poller of the meter. A tick is skipped while the previous one is still
// under way (its busy mark is cleared only by the tick that set it) and while the link is
// busy with another exchange, so no exchange ever runs inside another.
//
// Everything pending belongs to the meter it was asked for: a key, a time synchronisation
// or a start of counting is served only while that meter is the console's meter and is
// dropped when another meter is set or the screen is left.

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <optional>

namespace zef {

class PanelLink;
class TVD5Y;

class MeterConsole : public QObject {
    Q_OBJECT
public:
    static constexpr int kTickInterval = 200;
    static constexpr int kIdentityPauseMs = 50;
    // How far the meter's clock may lie from the computer's after a synchronisation.
    static constexpr int kClockToleranceSeconds = 5;

    enum Mode { Idle = 0, DisplayMode = 1, Monitoring = 2, ReadRequest = 3, WriteRequest = 4, Diagram = 5 };

    // Meter key codes.
    enum Key : quint8 { KeyLeft = 1, KeyDown = 2, KeyRight = 4, KeyEsc = 9, KeySys = 10, KeyEnter = 12 };

    static inline const QString kConnectingText = QStringLiteral("ПОДКЛЮЧЕНИЕ..");
    static inline const QString kReadingText = QStringLiteral("Идет чтение данных из прибора");
    static inline const QString kWritingText = QStringLiteral("Идет запись данных в прибор");
    static inline const QString kTimeSyncedText = QStringLiteral("Время на приборе синхронизировано");
    static inline const QString kCountingStartedText = QStringLiteral("Счет запущен");

    MeterConsole(PanelLink &link, TVD5Y &model, QObject *parent = nullptr);

    // The meter the console works with (0: none). Anything pending for another meter is
    // dropped; a new meter's identity is read afresh.
    void setMeter(quint32 serial);
    quint32 meter() const { return m_serial; }

    // TimerWork. Stopping also ends the tick under way at its next step: the exchange in
    // hand is the last one it makes.
    void start();
    void stop();
    bool isRunning() const { return m_timer.isActive(); }

    int mode() const { return m_mode; }
    void setMode(int mode);

    // One tick of the cycle (the timer's, or zefctl's own loop).
    void tick();
    // A tick is under way.
    bool isBusy() const { return m_busy; }

    // --- what the console shows -------------------------------------------------------
    QString displayText() const { return m_displayText; }  // StaticText1
    QString cursorMark() const { return m_cursorMark; }    // StaticText4
    QString modelText() const { return m_modelText; }      // ModelST
    QString numberText() const { return m_numberText; }    // NumST
    QString versionText() const { return m_versionText; }  // VerST
    QString modelCode() const { return m_modelCode; }
    int kind() const { return m_kind; }
    int modification() const { return m_modification; }
    // Both the version and the model are shown; until then every display tick asks again.
    bool identityKnown() const { return !m_versionText.isEmpty() && !m_modelText.isEmpty(); }
    // The window was shown afresh: the plates and the cursor are cleared and the identity
    // is read again.
    void clearIdentity();

    // --- requests for the console's meter -----------------------------------------------
    // A key waits for the next display tick; a second key before then replaces it. A key the
    // meter did not take is sent again on the next tick.
    void pressKey(quint8 code);
    quint8 pendingKey() const { return m_pendingKey; }
    // Served on the next tick, each in a tick of its own.
    void requestTimeSync();
    bool timeSyncPending() const { return m_timeSyncFor != 0; }
    void requestStartCounting();
    bool startCountingPending() const { return m_startCountingFor != 0; }
    void dropPending();

    // The computer's clock, unless tests give another.
    void setClock(std::function<QDateTime()> now) { m_clock = std::move(now); }
    // How many ticks a start of counting is sent without an answer before it is given up
    // (0: as long as the meter's screen is open).
    void setActionTries(int tries) { m_actionTries = tries; }

Q_SIGNALS:
    void modeChanged(int mode);
    void displayChanged();
    void identityChanged();
    void modelCodeRead(quint32 serial, const QString &modelCode);
    void pendingChanged();
    void keySent(quint8 code);
    void timeSyncFinished(bool ok, const QString &text);
    void startCountingFinished(bool ok, const QString &text);
    // Mode 3 or 4: the settings window's read or write is due now (within the tick).
    void readDue();
    void writeDue();
    // Mode 2 or 5: the live values or the diagram are due now (within the tick).
    void monitoringDue();
    void diagramDue();
    // The second panel of the status bar.
    void statusText(const QString &text);

private:
    void displayCycle(quint32 serial);
    void readIdentity(quint32 serial);
    void serveStartCounting(quint32 serial);
    void serveTimeSync(quint32 serial);
    // The tick under way still serves `serial`: the meter was not changed and the cycle was
    // not stopped since the tick began.
    bool stillFor(quint32 serial) const { return m_serial == serial && serial != 0 && m_run == m_tickRun; }

    PanelLink &m_link;
    TVD5Y &m_model;
    QTimer m_timer;
    quint32 m_serial = 0;
    int m_mode = Idle;
    bool m_busy = false;
    quint64 m_run = 0;      // changes when the cycle is stopped or the meter changes
    quint64 m_tickRun = 0;  // m_run when the tick under way began

    QString m_displayText;
    QString m_cursorMark;
    QString m_modelText;
    QString m_numberText;
    QString m_versionText;
    QString m_modelCode;
    int m_kind = 0;
    int m_modification = 0;

    quint8 m_pendingKey = 0;
    quint32 m_timeSyncFor = 0;
    quint32 m_startCountingFor = 0;
    int m_startCountingTicks = 0;
    int m_actionTries = 0;
    std::function<QDateTime()> m_clock;
};

} // namespace zef
