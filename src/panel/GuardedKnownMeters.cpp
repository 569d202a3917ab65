/*
 * Wraps a KnownMeters store so that a StoreError never escapes. The error's message is kept in
 * m_error, and while it is set, or when no access function exists, lookups report the meter as
 * present and additions do nothing.
 */
#include "panel/GuardedKnownMeters.h"

#include "store/StoreError.h"

namespace zef {

GuardedKnownMeters::GuardedKnownMeters(Access access)
    : m_access(std::move(access))
{
}

KnownMeters *GuardedKnownMeters::usable() const
{
    if (!m_error.isEmpty() || !m_access)
        return nullptr;
    return m_access();
}

bool GuardedKnownMeters::containsMeter(quint32 serial)
{
    KnownMeters *known = usable();
    if (!known)
        return true;  // nothing to add to
    try {
        return known->containsMeter(serial);
    } catch (const StoreError &e) {
        m_error = e.message();
        return true;
    }
}

void GuardedKnownMeters::addMeter(quint32 serial)
{
    KnownMeters *known = usable();
    if (!known)
        return;
    try {
        known->addMeter(serial);
    } catch (const StoreError &e) {
        m_error = e.message();
    }
}

} // namespace zef
