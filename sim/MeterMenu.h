#pragma once
// The display and keys of a simulated meter: a few value screens that Down cycles through,
// a menu that Sys opens (Down picks an item, Enter opens it, Esc goes back), and item
// screens with a visible cursor that Left and Right move. The text of each screen is made
// when the display is read, so the clock screens show the meter's running clock.

#include <QDateTime>
#include <QString>

namespace zef::sim {

class MeterMenu {
public:
    // What the screens show about the meter.
    struct Facts {
        quint32 serial = 0;
        QString version;   // "03.01"
        QDateTime clock;   // the meter's clock now
        double q1 = 0;     // Gcal
        double m1 = 0;     // t
        double t1 = 0;     // °C
    };

    enum Screen { Values, Menu, Item };
    static constexpr int kValueScreens = 5;  // Q1, M1, t1, date, time
    static constexpr int kItems = 4;         // ДАТА, ВРЕМЯ, АДРЕС, ВЕРСИЯ

    // Meter key codes; others are taken but change nothing.
    void press(quint8 key);

    Screen screen() const { return m_screen; }
    int valueScreen() const { return m_value; }
    int item() const { return m_item; }
    // The cursor byte of the display answer when no cursor is shown.
    static constexpr quint8 kNoCursor = 0xFF;

    // The 16 characters shown, and the cursor: the index (0..15) of the character it stands
    // under, as the tool draws it (its mark begins one character to the left), or kNoCursor.
    QString text(const Facts &facts) const;
    int cursor() const { return m_screen == Item ? m_cursor : kNoCursor; }

    static QString ItemName(int item);

private:
    // The first cursor position of an item screen: under its value's first character.
    static int FirstCursor(int item);

    Screen m_screen = Values;
    int m_value = 0;
    int m_item = 0;
    int m_cursor = 0;
};

} // namespace zef::sim
