#include "panel/PanelConsole.h"

#include "link/AnswerRule.h"
#include "link/Bytes.h"
#include "link/Frames.h"
#include "link/PanelLink.h"
#include "panel/PanelState.h"
#include "base/Cp1251.h"

namespace zef {

namespace {

// The display's codes of the Windows-1251 letters "А".."Я", "а".."я" (code j stands for the
// character 191 + j, counting from 1).
constexpr quint8 kDisplayCodes[64] = {
    0x41, 0xA0, 0x42, 0xA1, 0xE0, 0x45, 0xA3, 0xA4, 0xA5, 0xA6, 0x4B, 0xA7, 0x4D, 0x48, 0x4F, 0xA8,
    0x50, 0x43, 0x54, 0xA9, 0xAA, 0x58, 0xE1, 0xAB, 0xAC, 0xE2, 0xAD, 0xAE, 0x62, 0xAF, 0xB0, 0xB1,
    0x61, 0xB2, 0xB3, 0xB4, 0xE3, 0x65, 0xB6, 0xB7, 0xB8, 0xB9, 0xBA, 0xBB, 0xBC, 0xBD, 0x6F, 0xBE,
    0x70, 0x63, 0xBF, 0x79, 0xE4, 0x78, 0xE5, 0xC0, 0xC1, 0xE6, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7,
};

constexpr quint8 kKeyCodes[8] = {0x10, 0x20, 0x01, 0x02, 0x04, 0x09, 0x0A, 0x0C};

} // namespace

PanelConsole::PanelConsole(PanelLink &link, const PanelState &panel, QObject *parent)
    : QObject(parent)
    , m_link(link)
    , m_panel(panel)
{
    m_timer.setInterval(kPollInterval);
    connect(&m_timer, &QTimer::timeout, this, &PanelConsole::poll);
}

void PanelConsole::start()
{
    m_timer.start();
}

void PanelConsole::stop()
{
    m_timer.stop();
}

quint8 PanelConsole::KeyCode(int tag)
{
    return tag >= 1 && tag <= 8 ? kKeyCodes[tag - 1] : 0;
}

void PanelConsole::pressKey(int tag)
{
    m_pendingKey = KeyCode(tag);
}

QString PanelConsole::DisplayText(QByteArray bytes, bool displayCodes)
{
    if (displayCodes) {
        // The first matching code wins, as several letters share the Latin look-alike codes.
        for (char &c : bytes) {
            for (int j = 0; j < 64; ++j) {
                if (static_cast<quint8>(c) == kDisplayCodes[j]) {
                    c = static_cast<char>(192 + j);
                    break;
                }
            }
        }
    }
    return Cp1251ToString(bytes);
}

void PanelConsole::poll()
{
    // The tick is skipped while any exchange is under way (its own or another's): the link
    // serves one exchange at a time.
    if (m_busy || m_link.isBusy())
        return;
    m_busy = true;
    const quint8 slave = m_link.settings().addrModbus;
    if (m_link.Transact(PanelReadRequest(slave, FnReadInfo, kDisplayAddress, kDisplayReadLength),
                        PanelReadAnswer(slave, FnReadInfo, kDisplayReadLength))) {
        const QByteArray answer = m_link.rxBuffer();
        const QString text = DisplayText(answer.mid(4, 32), m_panel.FFwVersion < 0x0200);
        m_line1 = text.left(16);
        m_line2 = text.mid(16, 16);
        const quint8 cursor = U8At(answer, 36);
        if (cursor > 15) {
            if (m_cursorShown) {
                m_cursor.clear();
                m_cursorShown = false;
            }
        } else {
            m_cursor = QString(cursor, u' ') + u'_';
            m_cursorShown = true;
        }
        m_linkLost = false;
        Q_EMIT displayChanged();
    } else if (!m_link.isTerminating()) {
        // Said plainly instead of a display that stands still; the next answer replaces it.
        m_linkLost = true;
        m_line1 = kNoLinkLine1;
        m_line2 = kNoLinkLine2;
        m_cursor.clear();
        m_cursorShown = false;
        Q_EMIT displayChanged();
    }
    if (m_pendingKey != 0) {
        const QByteArray key(1, static_cast<char>(m_pendingKey));
        if (m_link.Transact(PanelWriteRequest(slave, kKeyAddress, key), PanelWriteAnswer(slave, kKeyAddress, 1))
            && m_pendingKey == static_cast<quint8>(key.at(0)))
            m_pendingKey = 0;
    }
    m_busy = false;
}

} // namespace zef
