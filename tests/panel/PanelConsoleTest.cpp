// The panel console: display codes, cursor and the key waiting for the next poll.
#include "link/Bytes.h"
#include "link/Frames.h"
#include "link/PanelLink.h"
#include "panel/PanelConsole.h"
#include "panel/PanelState.h"
#include "base/Cp1251.h"
#include "support/FakeTransport.h"

#include <gtest/gtest.h>

using namespace zef;
using zef::test::FakeTransport;

namespace {

// A console that answers display reads with `display` and `cursor` and acknowledges keys.
struct ConsoleRig {
    PanelLink link;
    PanelState panel;
    PanelConsole console{link, panel};
    QByteArray display = QByteArray(32, ' ');
    quint8 cursor = 0;
    QList<QByteArray> keyWrites;
    bool acceptKeys = true;

    ConsoleRig()
    {
        LinkSettings s;
        s.linkType = LinkType::Tcp;
        s.packWaitByte = 5;
        s.packTimer = 200;
        s.packPovt = 1;
        link.setSettings(s);
        link.setTransportFactory([this](const LinkSettings &) {
            auto t = std::make_unique<FakeTransport>();
            t->answer = [this](const QByteArray &frame) -> QList<FakeTransport::Chunk> {
                QByteArray answer;
                if (U8At(frame, 1) == FnReadInfo) {
                    AppendU8(answer, 0);
                    AppendU8(answer, FnReadInfo);
                    AppendU16(answer, 33);
                    answer += display;
                    AppendU8(answer, cursor);
                    answer += Crc16(answer);
                } else if (U8At(frame, 1) == FnWrite && U32At(frame, 2) == PanelConsole::kKeyAddress) {
                    keyWrites << frame.mid(8, 1);
                    if (!acceptKeys)
                        return {};
                    answer = frame.first(8);  // the panel repeats the write's header
                    answer += Crc16(answer);
                }
                return {{1, answer}};
            };
            return t;
        });
    }
};

} // namespace

TEST(PanelConsole, DisplayCodesOfOlderFirmware)
{
    // Before 02.00 the display's own codes stand for Cyrillic letters; the Latin letters that
    // look like Cyrillic ones are codes of those letters.
    EXPECT_EQ(PanelConsole::DisplayText(QByteArray::fromHex("A04130"), true), QStringLiteral("БА0"));
    EXPECT_EQ(PanelConsole::DisplayText(QByteArray::fromHex("C7E5"), true), QStringLiteral("яц"));
    // From 02.00 on the bytes are Windows-1251 as they are.
    EXPECT_EQ(PanelConsole::DisplayText(QByteArray::fromHex("A0"), false), Cp1251ToString(QByteArray::fromHex("A0")));
    EXPECT_EQ(PanelConsole::DisplayText(StringToCp1251(u"Меню"), false), QStringLiteral("Меню"));
}

TEST(PanelConsole, PollShowsLinesAndCursor)
{
    ConsoleRig rig;
    rig.panel.FFwVersion = 0x0113;
    rig.display = QByteArray("ABCDEFGHIJKLMNOP") + QByteArray("0123456789abcdef");
    rig.display[0] = char(0xA0);
    rig.cursor = 3;
    rig.console.poll();
    EXPECT_EQ(rig.console.line1(), QStringLiteral("БВСDЕFGНIJКLМNОР"));
    EXPECT_EQ(rig.console.line2(), QStringLiteral("0123456789аЬсdеf"));
    EXPECT_EQ(rig.console.cursorText(), QStringLiteral("   _"));

    rig.cursor = 16;  // hidden
    rig.console.poll();
    EXPECT_EQ(rig.console.cursorText(), QString());

    rig.panel.FFwVersion = 0x0200;  // the same byte is no longer a display code
    rig.console.poll();
    EXPECT_NE(rig.console.line1().at(0), QChar(u'Б'));
}

TEST(PanelConsole, OnlyTheLastKeyPressedIsSentOnce)
{
    ConsoleRig rig;
    rig.console.pressKey(1);
    rig.console.pressKey(8);  // within the same poll period: replaces Menu
    EXPECT_EQ(rig.console.pendingKey(), 0x0C);
    rig.console.poll();
    rig.console.poll();
    ASSERT_EQ(rig.keyWrites.size(), 1);
    EXPECT_EQ(rig.keyWrites.first(), QByteArray(1, char(0x0C)));
    EXPECT_EQ(rig.console.pendingKey(), 0);
}

TEST(PanelConsole, AKeyWithoutAnswerIsSentAgain)
{
    ConsoleRig rig;
    rig.acceptKeys = false;
    rig.console.pressKey(3);
    rig.console.poll();
    EXPECT_EQ(rig.console.pendingKey(), 0x01);
    rig.acceptKeys = true;
    rig.console.poll();
    EXPECT_EQ(rig.keyWrites.size(), 2);
    EXPECT_EQ(rig.console.pendingKey(), 0);
}

TEST(PanelConsole, KeyCodesByTag)
{
    const quint8 expected[] = {0, 0x10, 0x20, 0x01, 0x02, 0x04, 0x09, 0x0A, 0x0C, 0};
    for (int tag = 0; tag <= 9; ++tag)
        EXPECT_EQ(PanelConsole::KeyCode(tag), expected[tag]) << tag;
}
