/*
 * Builds the connect sequence and the meter list operations over the session's own panel state,
 * meter table and known-meters register. It relays their signals as the session's own, so
 * subscribers need to connect only to the session. Both operations feed the same meterListChanged
 * and statusText signals.
 */
#include "panel/PanelSession.h"

#include "link/PanelLink.h"
#include "panel/ConnectSequence.h"
#include "panel/MeterListOps.h"

namespace zef {

// m_connect and m_meterList are declared after m_panel, m_meters and m_known, so the references
// handed to them here already point at built members.
PanelSession::PanelSession(PanelLink &link, QObject *parent)
    : QObject(parent)
    , m_link(link)
    , m_connect(std::make_unique<ConnectSequence>(link, m_panel, m_meters, &m_known))
    , m_meterList(std::make_unique<MeterListOps>(link, m_meters))
{
    ConnectSequence *connect = m_connect.get();
    // Each connect keeps the store's first error of its own run.
    QObject::connect(connect, &Operation::started, this, [this] { m_known.reset(); });
    // This is connected after the reset above, so storeError() is already cleared for the new run
    // by the time subscribers get connectStarted.
    QObject::connect(connect, &Operation::started, this, &PanelSession::connectStarted);
    QObject::connect(connect, &ConnectSequence::stateRead, this, &PanelSession::stateRead);
    QObject::connect(connect, &ConnectSequence::cellDecoded, this, &PanelSession::meterCellRead);
    QObject::connect(connect, &ConnectSequence::meterListRead, this, &PanelSession::meterListChanged);
    QObject::connect(connect, &Operation::statusText, this, &PanelSession::statusText);
    QObject::connect(connect, &Operation::finished, this, &PanelSession::connectFinished);
    QObject::connect(m_meterList.get(), &MeterListOps::listChanged, this, &PanelSession::meterListChanged);
    QObject::connect(m_meterList.get(), &MeterListOps::statusText, this, &PanelSession::statusText);
}

// It is defaulted here, where ConnectSequence and MeterListOps are complete types, so the
// unique_ptr members can delete them.
PanelSession::~PanelSession() = default;

void PanelSession::setKnownMeters(GuardedKnownMeters::Access access)
{
    m_known.setAccess(std::move(access));
}

OperationResult PanelSession::connectPanel()
{
    return m_connect->exec();
}

bool PanelSession::isConnecting() const
{
    return m_connect->isRunning();
}

void PanelSession::announceMeterListChanged()
{
    Q_EMIT meterListChanged();
}

} // namespace zef
