#pragma once
// The panel's own keypad and two-line display: a small menu the remote console of the tool
// can walk through. The display is rendered on demand (it shows the running clock) into the
// 32 text bytes and the cursor byte of the information area.

#include <QDateTime>
#include <QString>

namespace zef::sim {

// Key codes written to the console's command byte.
enum ConsoleKey : quint8 {
    KeyMenu = 0x10,
    KeySelect = 0x20,
    KeyLeft = 0x01,
    KeyDown = 0x02,
    KeyRight = 0x04,
    KeyCancel = 0x09,
    KeySystem = 0x0A,
    KeyEnter = 0x0C,
};

constexpr quint8 kCursorHidden = 0xFF;

class PanelConsole {
public:
    // What the screens show about the panel.
    struct Facts {
        QString caption;       // panel name and module suffix, e.g. ЗЕФ-1-WF/LR
        quint32 serial = 0;
        quint16 firmware = 0;
        int meterCount = 0;
        quint8 status = 0;     // information area address 36
        qint16 loraSignal = 0;
    };

    enum Screen { Home, Menu, Meters, Serial, Version, DateTime, Network };
    static constexpr int kItems = 5;  // Meters .. Network, in menu order

    void reset();
    // Unknown key codes are ignored.
    void press(quint8 key);
    Screen screen() const { return m_screen; }

    // The two lines of text and the cursor column (kCursorHidden when none).
    QString line1(const Facts &facts, const QDateTime &now) const;
    QString line2(const Facts &facts, const QDateTime &now) const;
    quint8 cursor() const;
    // 32 display bytes then the cursor byte, encoded for the firmware.
    void render(const Facts &facts, const QDateTime &now, char *out) const;

private:
    Screen m_screen = Home;
    int m_item = 0;  // selected menu item 0..kItems-1
};

} // namespace zef::sim
