#pragma once
// The panel's own console, worked from the tool: its two 16-character display lines and
// cursor are polled every 200 ms while the console page is shown (Timer2), and a pressed key
// is written to the panel's key address at the next poll.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

namespace zef {

class PanelLink;
struct PanelState;

class PanelConsole : public QObject {
    Q_OBJECT
public:
    static constexpr int kPollInterval = 200;
    // The display's two lines while the panel leaves the display read unanswered.
    static inline const QString kNoLinkLine1 = QStringLiteral("Нет связи с");
    static inline const QString kNoLinkLine2 = QStringLiteral("панелью");
    static constexpr quint32 kDisplayAddress = 3;
    static constexpr int kDisplayReadLength = 33;  // 32 display bytes and the cursor
    static constexpr quint32 kKeyAddress = 0x800;

    PanelConsole(PanelLink &link, const PanelState &panel, QObject *parent = nullptr);

    // Timer2: polling runs only while the console page is shown.
    void start();
    void stop();
    bool isPolling() const { return m_timer.isActive(); }

    // A key button (tag 1..8) was pressed: its code waits for the next poll. A second press
    // before that replaces the first.
    void pressKey(int tag);
    quint8 pendingKey() const { return m_pendingKey; }

    // One poll: the display, then the pending key. Skipped while the link is busy with an
    // exchange (a poll's own or another's).
    void poll();

    // The panel left its last display read unanswered (all the link's tries).
    bool linkLost() const { return m_linkLost; }
    QString line1() const { return m_line1; }
    QString line2() const { return m_line2; }
    // Spaces up to the cursor's column, then "_"; empty when the cursor is hidden.
    QString cursorText() const { return m_cursor; }

    // Key code of a key button's tag 1..8 (0 for any other tag).
    static quint8 KeyCode(int tag);
    // The 32 display bytes as text. Panels before firmware 02.00 send Cyrillic letters as
    // codes of their display's own table; later ones send Windows-1251.
    static QString DisplayText(QByteArray bytes, bool displayCodes);

Q_SIGNALS:
    void displayChanged();

private:
    PanelLink &m_link;
    const PanelState &m_panel;
    QTimer m_timer;
    bool m_busy = false;
    bool m_cursorShown = false;
    quint8 m_pendingKey = 0;
    bool m_linkLost = false;
    QString m_line1;
    QString m_line2;
    QString m_cursor;
};

} // namespace zef
