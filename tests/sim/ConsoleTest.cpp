/*
 * Checks the simulated panel's display text the way the tool would show it. ShownText turns
 * display bytes back into characters, through the code table kTable for firmware before 02.00 and
 * as Windows-1251 bytes from 02.00 on. Poll reads 33 bytes at offset 3 of the information area and
 * splits them into two 16-byte lines and a cursor byte, and Press writes one key code to 0x800.
 * The tests check the encoder DisplayByte against the table first, then walk the console menu on
 * both shipped scenarios, and then compare the raw line bytes of the two generations.
 */
#include "SimTestUtil.h"

#include "sim/DisplayText.h"
#include "sim/PanelConsole.h"
#include "sim/PanelSimulator.h"

#include <QStringDecoder>

#include <gtest/gtest.h>

using namespace zef;
using namespace zef::sim;
using namespace zef::sim::test;

namespace {

// The display code table as the tool reads it: code position j stands for the
// Windows-1251 character 191 + j.
const quint8 kTable[64] = {
    0x41, 0xA0, 0x42, 0xA1, 0xE0, 0x45, 0xA3, 0xA4, 0xA5, 0xA6, 0x4B, 0xA7, 0x4D, 0x48, 0x4F, 0xA8,
    0x50, 0x43, 0x54, 0xA9, 0xAA, 0x58, 0xE1, 0xAB, 0xAC, 0xE2, 0xAD, 0xAE, 0x62, 0xAF, 0xB0, 0xB1,
    0x61, 0xB2, 0xB3, 0xB4, 0xE3, 0x65, 0xB6, 0xB7, 0xB8, 0xB9, 0xBA, 0xBB, 0xBC, 0xBD, 0x6F, 0xBE,
    0x70, 0x63, 0xBF, 0x79, 0xE4, 0x78, 0xE5, 0xC0, 0xC1, 0xE6, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7,
};

QChar FromCp1251(quint8 b)
{
    // Bytes 0xC0..0xFF map onto the contiguous range U+0410..U+044F; any other byte becomes the
    // code point of the same value, which keeps ASCII letters, digits and spaces as they are.
    if (b >= 0xC0)
        return QChar(char16_t(0x0410 + (b - 0xC0)));
    return QChar(char16_t(b));
}

// What the tool shows for display bytes.
QString ShownText(QByteArrayView bytes, quint16 firmware)
{
    QString text;
    for (char c : bytes) {
        quint8 b = quint8(c);
        // Only old firmware sends table codes; newer firmware's bytes go straight to FromCp1251.
        if (firmware < 0x0200) {
            for (int j = 0; j < 64; ++j) {
                if (kTable[j] == b) {
                    // A match at table position j becomes 192 + j, which FromCp1251 turns into
                    // U+0410 + j; position 0 gives U+0410. A byte with no match, such as a digit,
                    // passes through unchanged.
                    b = quint8(192 + j);
                    break;
                }
            }
        }
        text += FromCp1251(b);
    }
    return text;
}

// Cursor is the raw column byte; values above 15 lie beyond a 16-column line and mean that no
// cursor is shown.
struct Display {
    QString line1, line2;
    int cursor = 0;
};

Display Poll(PanelSimulator &sim)
{
    QByteArray answer;
    EXPECT_TRUE(sim.handleFrame(PanelReadRequest(0, FnReadInfo, 3, 33), answer));
    EXPECT_EQ(answer.size(), 39);
    const quint16 fw = sim.memory().firmware();
    return {ShownText(QByteArrayView(answer).sliced(4, 16), fw).trimmed(),
            ShownText(QByteArrayView(answer).sliced(20, 16), fw).trimmed(), U8At(answer, 36)};
}

void Press(PanelSimulator &sim, quint8 key)
{
    QByteArray answer;
    // A key press is a one-byte write to 0x800, and it must be answered like any other write.
    ASSERT_TRUE(sim.handleFrame(PanelWriteRequest(0, 0x800, QByteArray(1, char(key))), answer));
    ASSERT_TRUE(IsWriteAnswer(answer));
}

} // namespace

TEST(DisplayText, CyrillicByFirmwareGeneration)
{
    // Every letter goes to its table code before 02.00 and comes back as itself.
    for (int j = 0; j < 64; ++j) {
        const QChar letter(char16_t(0x0410 + j));
        EXPECT_EQ(DisplayByte(letter, 0x0113), kTable[j]) << j;
        EXPECT_EQ(DisplayByte(letter, 0x0200), 0xC0 + j) << j;
    }
    // Only the 64 letters from U+0410 have table codes, so on old firmware Ё shares the code of Е,
    // while on new firmware it keeps its own Windows-1251 byte. A digit is sent as itself, and a
    // character the encoder has no byte for becomes '?'.
    EXPECT_EQ(DisplayByte(QChar(u'Б'), 0x0113), 0xA0);
    EXPECT_EQ(DisplayByte(QChar(u'Ё'), 0x0113), DisplayByte(QChar(u'Е'), 0x0113));
    EXPECT_EQ(DisplayByte(QChar(u'Ё'), 0x0200), 0xA8);
    EXPECT_EQ(DisplayByte(QChar(u'7'), 0x0113), '7');
    EXPECT_EQ(DisplayByte(QChar(u'€'), 0x0200), '?');

    char line[16];
    EncodeDisplayLine(u"ЗЕФ-1", 0x0113, line);
    // The line is padded with spaces to 16 bytes, and the ASCII characters "-1" are sent
    // unchanged.
    EXPECT_EQ(QByteArray(line, 16), QByteArray("\xA4\x45\xAA-1           "));
}

TEST(PanelConsoleScreens, KeysWalkTheMenuAndTheDisplayFollows)
{
    for (const char *file : {"gen1.json", "gen2.json"}) {
        SCOPED_TRACE(file);
        PanelSimulator sim(LoadShipped(file), 0);
        // The clock is frozen so the date and time lines stay at 15.03.24 13:05 throughout the
        // walk.
        sim.memory().clock().setFrozen(true);
        const bool gen1 = sim.memory().firmware() < 0x0200;

        Display d = Poll(sim);
        EXPECT_EQ(d.line1, gen1 ? QStringLiteral("ЗЕФ-1-WF/LR") : QStringLiteral("ЗЕФ-1-WF/BT"));
        EXPECT_EQ(d.line2, QStringLiteral("15.03.24   13:05"));
        EXPECT_GT(d.cursor, 15) << "no cursor on the home screen";

        Press(sim, KeyMenu);
        d = Poll(sim);
        EXPECT_EQ(d.line1, QStringLiteral("МЕНЮ"));
        EXPECT_EQ(d.line2, QStringLiteral("1.Приборы"));
        EXPECT_EQ(d.cursor, 0);

        Press(sim, KeyDown);
        EXPECT_EQ(Poll(sim).line2, QStringLiteral("2.Серийный номер"));
        Press(sim, KeyEnter);
        d = Poll(sim);
        EXPECT_EQ(d.line1, QStringLiteral("Серийный номер"));
        EXPECT_EQ(d.line2, QString::number(sim.memory().serial()));

        // Right steps from the serial number to the firmware version and on to the date and time
        // screen; three Left presses then reach the screen with the connected count, which is 4 in
        // gen1.json and 14 in gen2.json.
        Press(sim, KeyRight);
        EXPECT_EQ(Poll(sim).line2, gen1 ? QStringLiteral("01.13") : QStringLiteral("02.00"));
        Press(sim, KeyRight);
        d = Poll(sim);
        EXPECT_EQ(d.line1, QStringLiteral("Дата    15.03.24"));
        EXPECT_EQ(d.line2, QStringLiteral("Время   13:05:00"));
        Press(sim, KeyLeft);
        Press(sim, KeyLeft);
        Press(sim, KeyLeft);
        EXPECT_EQ(Poll(sim).line2, QStringLiteral("Подключено: ") + QString::number(gen1 ? 4 : 14));

        // Cancel goes up one level at a time: from a screen to the menu, then from the menu to the
        // home screen. Left on the first menu item wraps round to item 5.
        Press(sim, KeyCancel);
        EXPECT_EQ(Poll(sim).line1, QStringLiteral("МЕНЮ"));
        Press(sim, KeyLeft);
        EXPECT_EQ(Poll(sim).line2, QStringLiteral("5.Сеть"));
        Press(sim, KeyCancel);
        EXPECT_GT(Poll(sim).cursor, 15);
        EXPECT_EQ(sim.memory().console().screen(), PanelConsole::Home);

        Press(sim, KeySystem);
        d = Poll(sim);
        // Latin letters with a Cyrillic twin come back as the twin on old displays.
        EXPECT_TRUE(d.line1.endsWith(QStringLiteral(": в сети"))) << d.line1.toStdString();
        Press(sim, 0x55);  // not a key: nothing happens
        EXPECT_EQ(Poll(sim).line1, d.line1);
    }
}

TEST(PanelConsoleScreens, OldFirmwareSendsDisplayCodesNewSendsWindows1251)
{
    PanelSimulator gen1(LoadShipped("gen1.json"), 0);
    PanelSimulator gen2(LoadShipped("gen2.json"), 0);
    Press(gen1, KeyMenu);
    Press(gen2, KeyMenu);
    QByteArray a1, a2;
    ASSERT_TRUE(gen1.handleFrame(PanelReadRequest(0, FnReadInfo, 3, 33), a1));
    ASSERT_TRUE(gen2.handleFrame(PanelReadRequest(0, FnReadInfo, 3, 33), a2));
    // "МЕНЮ" centred in line 1.
    EXPECT_EQ(a1.mid(4 + 6, 4), QByteArray("\x4D\x45\x48\xB0"));
    EXPECT_EQ(a2.mid(4 + 6, 4), QByteArray("\xCC\xC5\xCD\xDE"));
}
