/*
 * Runs the meter's display as a state machine over three screens. `press` moves between the value
 * screens, the menu and the item screens and keeps the cursor in bounds, and `text` renders the
 * current screen from the `Facts` it is given. The output is always padded or cut to exactly 16
 * cells.
 */
#include "sim/MeterMenu.h"

#include <QLocale>

namespace zef::sim {

namespace {

enum Key : quint8 { Left = 1, Down = 2, Right = 4, Esc = 9, Sys = 10, Enter = 12 };
constexpr int kCells = 16;

QString Number(double v, int decimals, int width)
{
    // Too long a number keeps only its rightmost `width` characters, so the leading digits are
    // lost.
    return QString::number(v, 'f', decimals).rightJustified(width).right(width);
}

// Item screens: the name at the left, the value at the right end of the 16 cells.
QString ItemValue(int item, const MeterMenu::Facts &f)
{
    switch (item) {
    case 0: return f.clock.toString(QStringLiteral("dd.MM.yyyy"));
    case 1: return f.clock.toString(QStringLiteral("HH:mm:ss"));
    case 2: return QStringLiteral("%1").arg(f.serial, 8, 16, QChar(u'0')).toUpper();
    default: return f.version;
    }
}

int ValueLength(int item)
{
    // These lengths must match what `ItemValue` returns, because `FirstCursor` starts the cursor
    // at the value's first cell.
    static const int lengths[MeterMenu::kItems] = {10, 8, 8, 5};
    return lengths[item];
}

} // namespace

QString MeterMenu::ItemName(int item)
{
    static const char *const names[kItems] = {"ДАТА", "ВРЕМЯ", "АДРЕС", "ВЕРСИЯ"};
    return item >= 0 && item < kItems ? QString::fromUtf8(names[item]) : QString();
}

int MeterMenu::FirstCursor(int item)
{
    // For the date item this is 16 − 10 = 6.
    return kCells - ValueLength(item);
}

void MeterMenu::press(quint8 key)
{
    // Keys that a screen does not handle leave the state unchanged.
    switch (m_screen) {
    case Values:
        if (key == Down)
            m_value = (m_value + 1) % kValueScreens;
        else if (key == Sys) {
            // Opening the menu always starts at its first item.
            m_screen = Menu;
            m_item = 0;
        }
        break;
    case Menu:
        if (key == Down)
            m_item = (m_item + 1) % kItems;
        else if (key == Enter) {
            m_screen = Item;
            m_cursor = FirstCursor(m_item);
        } else if (key == Esc || key == Sys)
            m_screen = Values;
        break;
    case Item:
        if (key == Left)
            m_cursor = qMax(m_cursor - 1, FirstCursor(m_item));
        else if (key == Right)
            m_cursor = qMin(m_cursor + 1, kCells - 1);
        else if (key == Esc || key == Enter)
            m_screen = Menu;
        break;
    }
}

QString MeterMenu::text(const Facts &f) const
{
    QString t;
    switch (m_screen) {
    case Values:
        switch (m_value) {
        case 0: t = QStringLiteral("Q1") + Number(f.q1, 3, 10) + QStringLiteral("ГКАЛ"); break;
        case 1: t = QStringLiteral("M1") + Number(f.m1, 3, 12) + QStringLiteral(" Т"); break;
        case 2: t = QStringLiteral("t1") + Number(f.t1, 2, 12) + QStringLiteral(" С"); break;
        case 3: t = QStringLiteral("ДАТА  ") + f.clock.toString(QStringLiteral("dd.MM.yyyy")); break;
        default: t = QStringLiteral("ВРЕМЯ   ") + f.clock.toString(QStringLiteral("HH:mm:ss")); break;
        }
        break;
    case Menu:
        t = QStringLiteral("МЕНЮ: ") + ItemName(m_item);
        break;
    case Item: {
        const QString value = ItemValue(m_item, f);
        // The name fills the cells left of the value. For example, "ДАТА" is padded to 6 cells
        // before the 10-character date.
        t = ItemName(m_item).leftJustified(kCells - int(value.size())) + value;
        break;
    }
    }
    // This pads or cuts the text, so a value screen with a long number still fits 16 cells.
    return t.leftJustified(kCells).left(kCells);
}

} // namespace zef::sim
