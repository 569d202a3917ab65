// The panel console page against the in-process simulated panel: picture and key set by
// panel kind and firmware, keys reaching the panel's key address, display lines and cursor.
#include "controls/ui/Look.h"
#include "controls/ui/Pictures.h"
#include "link/PanelLink.h"
#include "panel/PanelConsole.h"
#include "panel/PanelState.h"
#include "panel/ui/PanelConsolePage.h"
#include "sim/PanelSimulator.h"
#include "support/SimTransport.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>
#include <QToolButton>

#include <memory>

using namespace zef;
using zef::test::SimTransport;

namespace {

// Bundles a simulated panel, a link that reaches it through SimTransport, the panel state, the
// console and its page, and records what the simulator reports. The console and page are built in
// the constructor from members declared before them. The page is declared after the console and
// the look, so it is destroyed before either of them.
class ConsoleRig {
public:
    // Built from a scenario with the same kind and firmware that the constructor writes into the
    // panel state. This keeps the page's picture and the simulator's display in agreement.
    sim::PanelSimulator simulator;
    PanelLink link;
    PanelState panel;
    std::unique_ptr<PanelConsole> console;
    Look look;
    std::unique_ptr<PanelConsolePage> page;
    QList<quint8> keys;           // key codes the panel took
    // Only writes whose start address is exactly PanelConsole::kKeyAddress are counted. A key that
    // goes out once shows up here as the single length 1.
    QList<int> keyAreaWrites;     // lengths of writes at 0x800

    // The panel state is filled in by hand rather than read over the link, so the page picks its
    // picture before any poll. The two firmware flags follow from the version: 0x0113 sets only
    // FFirmwareV113, and 0x0200 sets both.
    ConsoleRig(quint8 kind, quint16 firmware)
        : simulator(Scenario(kind, firmware), 5)
    {
        LinkSettings s;
        s.linkType = LinkType::Tcp;
        s.packTimer = 150;
        s.packWaitByte = 5;
        link.setSettings(s);
        // Every open of the link gets a new SimTransport on the same simulator, so the simulator's
        // memory survives the link being closed and reopened.
        link.setTransportFactory([this](const LinkSettings &) { return std::make_unique<SimTransport>(&simulator); });
        // These connections have no context object and end with the simulator. The simulator is a
        // member of the rig, so the captured this lives at least as long as they do.
        QObject::connect(&simulator, &sim::PanelSimulator::keyPressed, [this](quint8 code) { keys << code; });
        QObject::connect(&simulator, &sim::PanelSimulator::memoryWritten, [this](quint32 address, int length) {
            if (address == PanelConsole::kKeyAddress)
                keyAreaWrites << length;
        });
        panel.FPanelKind = kind;
        panel.FFwVersion = firmware;
        panel.FFirmwareV113 = firmware >= 0x0113;
        panel.FFirmwareV2 = firmware >= 0x0200;
        console = std::make_unique<PanelConsole>(link, panel);
        page = std::make_unique<PanelConsolePage>(*console, panel, look);
        // The page has to be shown; otherwise isVisible() reports every picture and key as hidden,
        // and the visibility checks would prove nothing.
        page->resize(1000, 600);
        page->show();
    }

    static sim::Scenario Scenario(quint8 kind, quint16 firmware)
    {
        sim::Scenario sc = sim::DefaultScenario(5);
        sc.panelKind = kind;
        sc.firmware = firmware;
        return sc;
    }

    // Only one of the two key sets is shown at a time. The button from set 0 is returned if it is
    // visible, otherwise the button from set 1, which is not checked.
    QToolButton *visibleKey(int tag) const
    {
        QToolButton *first = page->key(0, tag);
        return first->isVisible() ? first : page->key(1, tag);
    }

    // What the simulated panel's own display shows now.
    QString panelLine(int line) const
    {
        const auto &memory = simulator.memory();
        const auto facts = memory.consoleFacts();
        const QString text = line == 1 ? memory.console().line1(facts, memory.clock().now())
                                       : memory.console().line2(facts, memory.clock().now());
        // Padded or cut to 16 characters so it compares directly with the page's labels. For
        // example, "МЕНЮ" becomes "МЕНЮ" followed by 12 spaces.
        return text.leftJustified(16, u' ', true);
    }
};

TEST(PanelConsolePage, PictureAndKeySetFollowKindAndFirmware)
{
    struct Case {
        quint8 kind;
        quint16 firmware;
        PanelConsolePage::Background background;
        const char *image;
        int keySet;  // 0: SpeedButton1..8, 1: SpeedButton13..20
        QSize size;
        QPoint line1;
    };
    // Kind 0 before 0x0200 gets the 581x345 picture and key set 0. Every other case gets the
    // 822x285 layout and key set 1, with Image26 for kind 0 and Image25 for kind 1 at either
    // firmware.
    const Case cases[] = {
        {0, 0x0113, PanelConsolePage::Image1, "Image1", 0, {581, 345}, {108, 124}},
        {0, 0x0200, PanelConsolePage::Image26, "Image26", 1, {822, 285}, {78, 104}},
        {1, 0x0113, PanelConsolePage::Image25, "Image25", 1, {822, 285}, {78, 104}},
        {1, 0x0201, PanelConsolePage::Image25, "Image25", 1, {822, 285}, {78, 104}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.image);
        ConsoleRig rig(c.kind, c.firmware);
        EXPECT_EQ(rig.page->background(), c.background);
        // Exactly the named picture is visible; the other two exist but are hidden.
        for (const char *name : {"Image1", "Image25", "Image26"}) {
            auto *image = rig.page->findChild<QWidget *>(QString::fromLatin1(name));
            ASSERT_NE(image, nullptr);
            EXPECT_EQ(image->isVisible(), qstrcmp(name, c.image) == 0) << name;
        }
        for (int tag = 1; tag <= 8; ++tag) {
            EXPECT_EQ(rig.page->key(0, tag)->isVisible(), c.keySet == 0);
            EXPECT_EQ(rig.page->key(1, tag)->isVisible(), c.keySet == 1);
            // Set 0 is named SpeedButton1..8 and set 1 is named with tag plus 12. For example, tag
            // 8 of set 1 is SpeedButton20.
            EXPECT_EQ(rig.page->key(c.keySet, tag)->objectName(),
                      QStringLiteral("SpeedButton%1").arg(c.keySet == 0 ? tag : 12 + tag));
            // Every key lies on the picture.
            EXPECT_TRUE(QRect(QPoint(), c.size).contains(rig.page->key(c.keySet, tag)->geometry()));
        }
        EXPECT_EQ(rig.page->consolePanel()->size(), c.size);
        EXPECT_EQ(rig.page->line1Label()->pos(), c.line1);
        // The cursor's underscore lies two pixels below the second line (164 and 162, 144 and 142).
        EXPECT_EQ(rig.page->line2Label()->pos(), c.line1 + QPoint(0, 38));
        EXPECT_EQ(rig.page->cursorLabel()->pos(), c.line1 + QPoint(0, 40));
    }
}

TEST(PanelConsolePage, TouchSkinsEnlargeTheFirstGenerationPicture)
{
    struct Case {
        quint16 firmware;
        int skin;
        QSize size;
        int fontPixels;
    };
    // Only the first-generation picture scales with the skin: skin 1 gives 700x416 and a 34 px
    // font, and skin 2 gives 1000x594 and 48 px. At 0x0200, skin 2 still gives 822x285 and 24 px.
    const Case cases[] = {
        {0x0113, 0, {581, 345}, 24}, {0x0113, 1, {700, 416}, 34}, {0x0113, 2, {1000, 594}, 48},
        {0x0200, 2, {822, 285}, 24},  // the wide pictures keep their size and font
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.skin);
        ConsoleRig rig(0, c.firmware);
        // The skin changes after the page is shown, so the page has to follow the look without
        // being rebuilt.
        rig.look.setSkin(c.skin);
        EXPECT_EQ(rig.page->consolePanel()->size(), c.size);
        const QWidget *image = rig.page->findChild<QWidget *>(QString::fromLatin1(c.firmware < 0x0200 ? "Image1" : "Image26"));
        EXPECT_EQ(image->size(), c.size);
        // The display window grows with the picture; 16 characters of each line fit in it.
        const auto picture = c.firmware < 0x0200 ? pictures::ConsolePicture::Zef1 : pictures::ConsolePicture::Zef1Gen2;
        // The scale comes from the widths alone. The glass rectangle is scaled and rounded the
        // same way to give the window that the labels must lie in.
        const double scale = double(c.size.width()) / pictures::ConsoleSize(picture).width();
        const QRect glass = pictures::ConsoleDisplayRect(picture);
        const QRect window(qRound(glass.left() * scale), qRound(glass.top() * scale), qRound(glass.width() * scale),
                           qRound(glass.height() * scale));
        for (QLabel *label : {rig.page->line1Label(), rig.page->line2Label(), rig.page->cursorLabel()}) {
            EXPECT_EQ(label->font().pixelSize(), c.fontPixels);
            // Sixteen copies of a Cyrillic letter measure a full line in the label's font. The
            // label must be at least that wide, and that text, one ascent tall, must fit inside
            // the window.
            const int sixteen = QFontMetrics(label->font()).horizontalAdvance(QString(16, u'Ж'));
            EXPECT_LE(sixteen, label->width());
            EXPECT_TRUE(window.contains(QRect(label->pos(), QSize(sixteen, QFontMetrics(label->font()).ascent()))))
                << label->objectName().toStdString();
        }
        const int set = c.firmware < 0x0200 ? 0 : 1;
        for (int tag = 1; tag <= 8; ++tag) {
            const QRect place = rig.page->key(set, tag)->geometry();
            EXPECT_TRUE(QRect(QPoint(), c.size).contains(place)) << tag;
            // Keys must lie on the picture and never cover the display window.
            EXPECT_FALSE(place.intersects(window)) << tag;
        }
    }
}

TEST(PanelConsolePage, PanelKnownLaterChangesThePicture)
{
    ConsoleRig rig(0, 0x0113);
    // The state is changed behind the page's back with no signal. Hiding and showing the page is
    // what makes it choose its picture again.
    rig.panel.FFwVersion = 0x0200;
    rig.panel.FFirmwareV2 = true;
    rig.page->hide();
    rig.page->show();
    EXPECT_EQ(rig.page->background(), PanelConsolePage::Image26);
    EXPECT_TRUE(rig.page->key(1, 1)->isVisible());
    EXPECT_FALSE(rig.page->key(0, 1)->isVisible());
}

TEST(PanelConsolePage, KeyReachesThePanelOnceAndTheDisplayFollows)
{
    // Both firmware generations: the older one sends its display's own codes for Cyrillic.
    for (quint16 firmware : {quint16(0x0113), quint16(0x0200)}) {
        SCOPED_TRACE(firmware);
        ConsoleRig rig(0, firmware);
        // A single poll before start() reads the home screen, so the first line matches the
        // simulator's and the cursor label stays empty.
        rig.console->poll();
        EXPECT_EQ(rig.page->line1Label()->text(), rig.panelLine(1));
        EXPECT_EQ(rig.page->cursorLabel()->text(), QString());  // the home screen has no cursor

        // A click only stores the key as pending. Nothing reaches the panel until a poll, and
        // start() makes the console poll on its own.
        QTest::mouseClick(rig.visibleKey(1), Qt::LeftButton);  // Menu
        EXPECT_TRUE(rig.keys.isEmpty());                        // it waits for the poll
        rig.console->start();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !rig.keys.isEmpty(); }, 5000));
        // Several more polls go by; the key is not sent again.
        int frames = 0;  // each poll now sends one: its display read
        // Frames are counted only after the key has arrived. Five frames within 20 s mean several
        // polls went by, and the connection is dropped before stop() so later frames are not
        // counted.
        const auto counting = QObject::connect(&rig.link, &PanelLink::frameSent, [&frames] { ++frames; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return frames >= 5; }, 20000));
        QObject::disconnect(counting);
        rig.console->stop();
        // 0x10 is KeyCode(1). The single write of length 1 at the key address shows it went out
        // once.
        EXPECT_EQ(rig.keys, QList<quint8>({0x10}));
        EXPECT_EQ(rig.keyAreaWrites, QList<int>({1}));

        EXPECT_EQ(rig.page->line1Label()->text(), rig.panelLine(1));
        // trimmed() removes the padding to 16 characters before comparing with the menu title.
        EXPECT_EQ(rig.page->line1Label()->text().trimmed(), QStringLiteral("МЕНЮ"));
        EXPECT_EQ(rig.page->line2Label()->text(), rig.panelLine(2));
        EXPECT_EQ(rig.page->line2Label()->text().trimmed(), QStringLiteral("1.Приборы"));
        EXPECT_EQ(rig.page->cursorLabel()->text(), QStringLiteral("_"));

        // Down, then Cancel pressed before the poll: only Cancel is sent, back to the home screen.
        QTest::mouseClick(rig.visibleKey(4), Qt::LeftButton);
        QTest::mouseClick(rig.visibleKey(6), Qt::LeftButton);
        // Down was replaced by Cancel before either poll, so only 0x09 is added. Two polls with no
        // third code show that Cancel is not sent again.
        rig.console->poll();
        rig.console->poll();
        EXPECT_EQ(rig.keys, QList<quint8>({0x10, 0x09}));
        EXPECT_EQ(rig.page->cursorLabel()->text(), QString());
        EXPECT_EQ(rig.page->line1Label()->text(), rig.panelLine(1));
    }
}

TEST(PanelConsolePage, EveryKeyButtonSendsItsCode)
{
    ConsoleRig rig(1, 0x0200);
    // The codes per tag match PanelConsole::KeyCode. Kind 1 shows key set 1, so visibleKey returns
    // those buttons, and each poll sends only the click just before it.
    const quint8 codes[8] = {0x10, 0x20, 0x01, 0x02, 0x04, 0x09, 0x0A, 0x0C};
    for (int tag = 1; tag <= 8; ++tag) {
        QTest::mouseClick(rig.visibleKey(tag), Qt::LeftButton);
        rig.console->poll();
        ASSERT_EQ(rig.keys.size(), tag);
        EXPECT_EQ(rig.keys.last(), codes[tag - 1]) << "tag " << tag;
    }
}

// The PC keyboard works the panel's keys as on the meter console; other keys send nothing.
TEST(PanelConsolePage, PcKeyboardPressesThePanelKeys)
{
    ConsoleRig rig(1, 0x0200);
    const struct {
        Qt::Key key;
        quint8 code;
    } cases[] = {
        {Qt::Key_Return, 0x0C}, {Qt::Key_Enter, 0x0C}, {Qt::Key_Escape, 0x09}, {Qt::Key_Space, 0x0A},
        {Qt::Key_Left, 0x01},   {Qt::Key_Down, 0x02},  {Qt::Key_Right, 0x04},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key);
        const int before = int(rig.keys.size());
        QTest::keyClick(rig.page.get(), c.key);
        // Checked before the poll: the key press only queues the code, exactly like a button
        // click.
        EXPECT_EQ(rig.console->pendingKey(), c.code);
        rig.console->poll();
        ASSERT_EQ(rig.keys.size(), before + 1);
        EXPECT_EQ(rig.keys.last(), c.code);
    }
    const int before = int(rig.keys.size());
    QTest::keyClick(rig.page.get(), Qt::Key_A);
    QTest::keyClick(rig.page.get(), Qt::Key_Up);
    // Unmapped keys leave nothing pending, so the poll adds no code. StrongFocus lets the page
    // take the keyboard by click and by Tab.
    EXPECT_EQ(rig.console->pendingKey(), 0);
    rig.console->poll();
    EXPECT_EQ(rig.keys.size(), before);
    EXPECT_EQ(rig.page->focusPolicy(), Qt::StrongFocus);
}

TEST(ConsolePictures, SizesAndDisplayWindowsFit)
{
    using pictures::ConsolePicture;
    // Each background pixmap has its declared size and contains its display rectangle. Every key
    // icon from 1 to 8 loads.
    for (ConsolePicture which : {ConsolePicture::Zef1, ConsolePicture::YkDu, ConsolePicture::Zef1Gen2}) {
        const QPixmap background = pictures::ConsoleBackground(which);
        EXPECT_EQ(background.size(), pictures::ConsoleSize(which));
        EXPECT_TRUE(QRect(QPoint(), pictures::ConsoleSize(which)).contains(pictures::ConsoleDisplayRect(which)));
    }
    for (int tag = 1; tag <= 8; ++tag)
        EXPECT_FALSE(pictures::ConsoleKey(tag).isNull()) << tag;
}

} // namespace
