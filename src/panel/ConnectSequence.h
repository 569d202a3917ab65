#pragma once
// "Подключить": identify the panel, read its state and its meter list, enter new meters in
// the local store, then check that every meter answers through the panel.
//
// A long operation (zef::Operation): it runs synchronously with the event loop running inside
// its exchanges and says what it does through signals; the window draws the progress panel
// and the tiles from them, zefctl prints them. A cancel ends the exchange under way at once
// and is honoured before each step, each block of the meter list and each meter's check.
// Outcome: done ("Информация с прибора считана"), cancelled ("Отмена чтения") or failed
// ("Ошибка чтения": no identity, or a block of the meter list refused).

#include "link/Operation.h"

#include <QString>

#include <array>
#include <optional>

namespace zef {

class KnownMeters;
class MeterTable;
class PanelLink;
struct PanelState;

class ConnectSequence : public Operation {
    Q_OBJECT
public:
    static constexpr int kProgressMax = 8;

    ConnectSequence(PanelLink &link, PanelState &panel, MeterTable &meters, KnownMeters *known,
                    QObject *parent = nullptr);

    // Whether each cell's meter answered the check of the last run (nothing: not checked).
    const std::array<std::optional<bool>, 14> &probeResults() const { return m_probed; }

Q_SIGNALS:
    void stateRead();                    // panel kind, modules and firmware are known
    void cellDecoded(int cell);
    void listReadFailed();               // a block of the list was refused: "Ошибка чтения данных"
    void meterListRead();                // the whole list was read: the meter list changed
    void tilesReady();                   // the meter table is complete: draw one tile per meter
    void meterProbeStarted(int cell, int tileIndex);
    void meterProbed(int cell, int tileIndex, bool answered);

protected:
    OperationResult run() override;

private:
    void step(int value);
    void say(const QString &text, bool alsoStatus);
    bool readIdentity();
    void readState();
    bool readMeterList();
    void probeMeters();

    PanelState &m_panel;
    MeterTable &m_meters;
    KnownMeters *m_known;
    int m_progress = 0;
    bool m_running = false;
    std::array<std::optional<bool>, 14> m_probed;
};

} // namespace zef
