#pragma once
// The store's register of meters as a connect sees it. The connect waits for the panel with
// the event loop running, so the tables may be closed (the window closed) while it runs, and
// a table error must not escape through the event loop: a meter is then not registered, and
// the first error is kept to be reported once the connect is over. The window and zefctl
// connect through the same guard.

#include "panel/KnownMeters.h"

#include <QString>

#include <functional>

namespace zef {

class GuardedKnownMeters : public KnownMeters {
public:
    // The register as it is now: null while the tables are closed.
    using Access = std::function<KnownMeters *()>;

    explicit GuardedKnownMeters(Access access = {});
    void setAccess(Access access) { m_access = std::move(access); }

    // A register that is closed or failed once counts every meter as known: nothing is added.
    bool containsMeter(quint32 serial) override;
    void addMeter(quint32 serial) override;

    // The first store error met since the last reset(); empty when there was none.
    const QString &error() const { return m_error; }
    void reset() { m_error.clear(); }

private:
    KnownMeters *usable() const;

    Access m_access;
    QString m_error;
};

} // namespace zef
