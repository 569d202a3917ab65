#pragma once
// "Подключить": identify the panel, read its state and its meter list, enter new meters in
// the local store, then check that every meter answers through the panel.
//
// The sequence is synchronous (every exchange waits with the event loop running) and says
// what it does through signals: the GUI draws the progress panel and the tiles from them,
// zefctl prints them. Cancel ends the exchange under way at once and is looked at before each
// step, each block of the meter list and each meter's check.

#include <QObject>
#include <QString>

#include <array>
#include <optional>

namespace zef {

class KnownMeters;
class MeterTable;
class PanelLink;
struct PanelState;

class ConnectSequence : public QObject {
    Q_OBJECT
public:
    enum class Outcome { Success, Failure, Cancelled };
    static constexpr int kProgressMax = 8;

    ConnectSequence(PanelLink &link, PanelState &panel, MeterTable &meters, KnownMeters *known,
                    QObject *parent = nullptr);

    Outcome run();
    // Sets the panel's cancel flag and ends the exchange under way; the sequence stops there.
    void cancel();

    // Whether each cell's meter answered the check of the last run (nothing: not checked).
    const std::array<std::optional<bool>, 14> &probeResults() const { return m_probed; }

Q_SIGNALS:
    void started();                      // tiles and panel caption go away
    void progress(int value);            // 0..kProgressMax
    void progressText(const QString &text);
    void statusText(const QString &text);  // status panel 1
    void stateRead();                    // panel kind, modules and firmware are known
    void cellDecoded(int cell);
    void listReadFailed();               // a block of the list was refused: "Ошибка чтения данных"
    void tilesReady();                   // the meter table is complete: draw one tile per meter
    void meterProbeStarted(int cell, int tileIndex);
    void meterProbed(int cell, int tileIndex, bool answered);
    void finished(zef::ConnectSequence::Outcome outcome);

private:
    bool cancelled() const;
    void setProgress(int value);
    bool readIdentity();
    void readState();
    bool readMeterList();
    void probeMeters();

    PanelLink &m_link;
    PanelState &m_panel;
    MeterTable &m_meters;
    KnownMeters *m_known;
    int m_progress = 0;
    bool m_running = false;
    std::array<std::optional<bool>, 14> m_probed;
};

} // namespace zef
