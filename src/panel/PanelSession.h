#pragma once
// The panel the tool works with, as one core object: connecting to it, what is known of it
// (PanelState) and its list of meters (the meter table), with the operations that fill and
// change them. It announces what changed by signals, so screens and pages subscribe to it
// instead of being told by hand; the window and zefctl connect through it the same way.
//
// New meters met while connecting are entered in the local store through a guarded register
// (GuardedKnownMeters): a store that is closed or fails never breaks off the connect, and its
// first error is kept in storeError() for the caller to report.

#include "link/Operation.h"
#include "panel/GuardedKnownMeters.h"
#include "panel/MeterTable.h"
#include "panel/PanelState.h"

#include <QObject>
#include <QString>

#include <memory>

namespace zef {

class ConnectSequence;
class MeterListOps;
class PanelLink;

class PanelSession : public QObject {
    Q_OBJECT
public:
    explicit PanelSession(PanelLink &link, QObject *parent = nullptr);
    ~PanelSession() override;

    PanelLink &link() const { return m_link; }
    // FPanelSerial, FModules, FFwVersion, FPanelKind and the generation flags.
    PanelState &panel() { return m_panel; }
    const PanelState &panel() const { return m_panel; }
    // FMeters and FSelectedCell.
    MeterTable &meters() { return m_meters; }
    const MeterTable &meters() const { return m_meters; }

    // The register new meters are entered in (the store's, while its tables are open).
    void setKnownMeters(GuardedKnownMeters::Access access);

    // "Подключить": the one connect operation of the session. Bind its progress and signals
    // once; run it with connectPanel() (or exec() it where the runner of operations wants to).
    ConnectSequence &connectSequence() const { return *m_connect; }
    // Runs the connect to its end; refused while it runs or another exchange is under way.
    OperationResult connectPanel();
    bool isConnecting() const;
    // The first store error met while entering new meters during the last connect.
    const QString &storeError() const { return m_known.error(); }

    // "Считать список" and "Изменить данные" on the session's meter table.
    MeterListOps &meterList() const { return *m_meterList; }

    // Tells the subscribers that the meter table was changed other than by the session's own
    // operations (a meter set up by hand).
    void announceMeterListChanged();

Q_SIGNALS:
    // A connect began: what was known of the panel and its tiles no longer holds.
    void connectStarted();
    // The panel's state was read: kind, modules, firmware generation.
    void stateRead();
    // One cell of the meter list was decoded while connecting.
    void meterCellRead(int cell);
    // The meter list was read whole, or a cell was changed.
    void meterListChanged();
    // The connect ended (done, cancelled or failed).
    void connectFinished(const zef::OperationResult &result);
    // What the connect or the meter list's read is doing, or how it ended: status panel 1.
    void statusText(const QString &text);

private:
    PanelLink &m_link;
    PanelState m_panel;
    MeterTable m_meters;
    GuardedKnownMeters m_known;
    std::unique_ptr<ConnectSequence> m_connect;
    std::unique_ptr<MeterListOps> m_meterList;
};

} // namespace zef
