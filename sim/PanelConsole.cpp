/*
 * Runs the panel's keypad menu as a small screen state machine and turns the current screen into
 * display text. press() moves between Home, Menu and the five item screens, and m_item remembers
 * the selected item. line1() and line2() build the two text lines from the panel facts and the
 * clock for whichever screen is current. render() encodes both lines and then appends the cursor
 * byte, so calling it again after a key press or a clock tick refreshes the display.
 */
#include "sim/PanelConsole.h"

#include "sim/DisplayText.h"

namespace zef::sim {

namespace {

// Item titles by menu index; 4 and any other value fall to the default, the network title, which
// matches Network being Meters + 4.
QString ItemName(int item)
{
    switch (item) {
    case 0:
        return QStringLiteral("Приборы");
    case 1:
        return QStringLiteral("Серийный номер");
    case 2:
        return QStringLiteral("Версия ПО");
    case 3:
        return QStringLiteral("Дата и время");
    default:
        return QStringLiteral("Сеть");
    }
}

// Text for a two-bit link state taken from the status byte; the unused value 3 shows a question
// mark.
QString NetworkState(int state)
{
    switch (state) {
    case 0:
        return QStringLiteral("нет связи");
    case 1:
        return QStringLiteral("в сети");
    case 2:
        return QStringLiteral("подключ.");
    default:
        return QStringLiteral("?");
    }
}

QString Centered(const QString &text)
{
    // Left padding that centres the text: on a 16-character line a 4-character text gets (16 - 4)
    // / 2 = 6 spaces. A text longer than the line gives a negative pad, which is clamped to 0.
    const int pad = qMax(0, (kDisplayLineChars - int(text.size())) / 2);
    return QString(pad, u' ') + text;
}

// Item i is shown on screen Meters + i, so the enum must list Meters..Network in menu order.
PanelConsole::Screen ItemScreen(int item) { return PanelConsole::Screen(PanelConsole::Meters + item); }

} // namespace

void PanelConsole::reset()
{
    m_screen = Home;
    m_item = 0;
}

void PanelConsole::press(quint8 key)
{
    // True on any item screen, Network included, because those are the enum values from Meters
    // upward.
    const bool onItem = m_screen >= Meters;
    switch (key) {
    case KeyMenu:
        m_screen = m_screen == Menu ? Home : Menu;
        break;
    case KeyEnter:
    case KeySelect:
        // From Home or an item screen this goes to the menu; only on the menu does it open the
        // selected item.
        if (m_screen == Home || onItem)
            m_screen = Menu;
        else
            m_screen = ItemScreen(m_item);
        break;
    case KeyCancel:
        m_screen = onItem ? Menu : Home;
        break;
    case KeySystem:
        // Since Network is also an item screen, System pressed on any other item screen opens
        // Network rather than going home. Selecting the last item lets the arrows page on from
        // there.
        m_screen = m_screen == Network ? Home : Network;
        if (m_screen == Network)
            m_item = kItems - 1;
        break;
    case KeyLeft:
        if (m_screen == Menu || onItem) {
            // Adding kItems - 1 instead of subtracting 1 keeps the value non-negative for %: from
            // item 0, (0 + 4) % 5 = 4, the last item.
            m_item = (m_item + kItems - 1) % kItems;
            // On an item screen the arrows page straight to the neighbouring item; on the menu
            // only the selection moves.
            if (onItem)
                m_screen = ItemScreen(m_item);
        }
        break;
    case KeyDown:
    case KeyRight:
        if (m_screen == Menu || onItem) {
            m_item = (m_item + 1) % kItems;
            if (onItem)
                m_screen = ItemScreen(m_item);
        }
        break;
    default:
        break;
    }
}

QString PanelConsole::line1(const Facts &facts, const QDateTime &now) const
{
    switch (m_screen) {
    case Home:
        return Centered(facts.caption);
    case Menu:
        return Centered(QStringLiteral("МЕНЮ"));
    case DateTime:
        return QStringLiteral("Дата    ") + now.toString(QStringLiteral("dd.MM.yy"));
    case Network:
        // Bits 4..5 of the status byte hold this link's state; bits 6..7 (line2) hold the LoRa
        // state.
        return QStringLiteral("WF/BT: ") + NetworkState((facts.status >> 4) & 3);
    default:
        return ItemName(m_screen - Meters);
    }
}

QString PanelConsole::line2(const Facts &facts, const QDateTime &now) const
{
    switch (m_screen) {
    case Home:
        return now.toString(QStringLiteral("dd.MM.yy   hh:mm"));
    case Menu:
        // Items are numbered from 1: m_item 2 shows "3." and its title.
        return QString::number(m_item + 1) + u'.' + ItemName(m_item);
    case Meters:
        return QStringLiteral("Подключено: ") + QString::number(facts.meterCount);
    case Serial:
        return QString::number(facts.serial);
    case Version:
        // Firmware as two hex bytes: 0x0113 gives "01.13", and 0x010A gives "01.0A" after toUpper.
        return QStringLiteral("%1.%2")
            .arg(facts.firmware >> 8, 2, 16, QLatin1Char('0'))
            .arg(facts.firmware & 0xFF, 2, 16, QLatin1Char('0'))
            .toUpper();
    case DateTime:
        return QStringLiteral("Время   ") + now.toString(QStringLiteral("hh:mm:ss"));
    case Network:
        return QStringLiteral("LoRa:  ") + NetworkState((facts.status >> 6) & 3);
    }
    return {};
}

quint8 PanelConsole::cursor() const
{
    return m_screen == Menu ? 0 : kCursorHidden;
}

void PanelConsole::render(const Facts &facts, const QDateTime &now, char *out) const
{
    EncodeDisplayLine(line1(facts, now), facts.firmware, out);
    EncodeDisplayLine(line2(facts, now), facts.firmware, out + kDisplayLineChars);
    out[kDisplayChars] = char(cursor());
}

} // namespace zef::sim
