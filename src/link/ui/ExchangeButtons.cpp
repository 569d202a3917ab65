/*
 * Each added button is enabled only while LinkActivity reports idle and its own condition, if any,
 * holds. update() checks every entry again on each idleChanged signal, after each add, and
 * whenever a screen calls it.
 */
#include "link/ui/ExchangeButtons.h"

#include "link/LinkActivity.h"

#include <QAbstractButton>

namespace zef {

ExchangeButtons::ExchangeButtons(LinkActivity &activity, QObject *parent)
    : QObject(parent)
    , m_activity(activity)
{
    connect(&activity, &LinkActivity::idleChanged, this, &ExchangeButtons::update);
}

void ExchangeButtons::add(QAbstractButton *button, std::function<bool()> allowed)
{
    m_entries.append({button, std::move(allowed)});
    update();
}

void ExchangeButtons::update()
{
    const bool idle = m_activity.isIdle();
    for (const Entry &entry : std::as_const(m_entries)) {
        if (entry.button)
            entry.button->setEnabled(idle && (!entry.allowed || entry.allowed()));
    }
}

} // namespace zef
