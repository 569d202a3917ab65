#pragma once
// The meter console: what the console window shows of the meter (its display, cursor and
// plates) and what it asks of it (keys, time synchronisation, start of counting). The console
// mode says which poll job the meter's poller (MeterPoller, the only scheduler of the meter's
// exchanges) runs for the view on screen: 1 reads the meter's identity (until it is known)
// and polls the display; 2 and 5 call for the live values and the diagram; 0, 3 and 4 poll
// nothing (3 and 4 mark a read or write of the settings under way).
//
// A key is a one-shot action served before the display poll of the same tick, and only while
// the display is polled; a time synchronisation and a start of counting are actions of a tick
// of their own. Everything pending belongs to the meter it was asked for and is dropped when
// the session moves to another meter or the screen is left.

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace zef {

class MeterPoller;
class PanelLink;
class TVD5Y;

class MeterConsole : public QObject {
    Q_OBJECT
public:
    static constexpr int kIdentityPauseMs = 50;
    // How far the meter's clock may lie from the computer's after a synchronisation.
    static constexpr int kClockToleranceSeconds = 5;

    enum Mode { Idle = 0, DisplayMode = 1, Monitoring = 2, ReadRequest = 3, WriteRequest = 4, Diagram = 5 };

    // Meter key codes.
    enum Key : quint8 { KeyLeft = 1, KeyDown = 2, KeyRight = 4, KeyEsc = 9, KeySys = 10, KeyEnter = 12 };

    static inline const QString kConnectingText = QStringLiteral("ПОДКЛЮЧЕНИЕ..");
    // The display after the meter left its display read unanswered (all the link's tries).
    static inline const QString kNoLinkText = QStringLiteral("нет связи");
    static inline const QString kReadingText = QStringLiteral("Идет чтение данных из прибора");
    static inline const QString kWritingText = QStringLiteral("Идет запись данных в прибор");
    static inline const QString kTimeSyncedText = QStringLiteral("Время на приборе синхронизировано");
    static inline const QString kCountingStartedText = QStringLiteral("Счет запущен");

    MeterConsole(PanelLink &link, TVD5Y &model, MeterPoller &poller, QObject *parent = nullptr);

    // The session moved to another meter: anything pending is dropped and the new meter's
    // identity is read afresh.
    void meterChanged();
    // The meter the console works with: the session's (0: none).
    quint32 meter() const;

    // TimerWork: the poller's ticks. Stopping also ends the tick under way at its next step:
    // the exchange in hand is the last one it makes.
    void start();
    void stop();
    bool isRunning() const;

    int mode() const { return m_mode; }
    void setMode(int mode);

    // One tick of the poller (the timer's, or zefctl's own loop).
    void tick();
    // A tick is under way.
    bool isBusy() const;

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
    bool timeSyncPending() const;
    void requestStartCounting();
    bool startCountingPending() const;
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
    // Mode 2 or 5: the live values or the diagram are due now (within the tick).
    void monitoringDue();
    void diagramDue();
    // The second panel of the status bar.
    void statusText(const QString &text);

private:
    // The poller's action kinds and poll jobs of the console.
    enum ActionKind { KeyAction = 1, TimeSyncAction = 2, StartCountingAction = 3 };

    void displayCycle(quint32 serial);
    void readIdentity(quint32 serial);
    bool sendKey(quint32 serial);
    bool serveStartCounting(quint32 serial);
    bool serveTimeSync(quint32 serial);
    bool stillFor(quint32 serial) const;

    PanelLink &m_link;
    TVD5Y &m_model;
    MeterPoller &m_poller;
    int m_mode = Idle;

    QString m_displayText;
    QString m_cursorMark;
    QString m_modelText;
    QString m_numberText;
    QString m_versionText;
    QString m_modelCode;
    int m_kind = 0;
    int m_modification = 0;

    quint8 m_pendingKey = 0;
    int m_startCountingTicks = 0;
    int m_actionTries = 0;
    std::function<QDateTime()> m_clock;
};

} // namespace zef
