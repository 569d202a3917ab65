// The skin packs as built beside zef-master: every picture a skin's screens ask for is in its
// pack and draws at a usable size; a pack that is missing, not a resource file or another
// skin's is "not found"; an unknown skin index is the desktop skin.
#include "controls/ui/Look.h"

#include <gtest/gtest.h>

#include <QDir>
#include <functional>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QSvgRenderer>
#include <QTemporaryDir>

using namespace zef;

namespace {

// Whether any pixel of the picture is drawn (not fully transparent).
bool HasInk(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0)
                return true;
    return false;
}

TEST(SkinPacks, EveryNameTheScreensAskForIsInTheSkinsPackAndDraws)
{
    for (const int skin : {0, 1, 2}) {
        SCOPED_TRACE(skin);
        Look look;
        QString error;
        ASSERT_TRUE(look.loadSkin(skin, &error)) << error.toStdString();
        ASSERT_EQ(look.skin(), skin);
        const QStringList names = Look::namesUsed(skin);
        ASSERT_FALSE(names.isEmpty());
        for (const QString &name : names) {
            SCOPED_TRACE(name.toStdString());
            // namesUsed() gives the pack's names: they are asked for as they are on this skin.
            EXPECT_TRUE(look.hasPicture(name));
            const QPixmap own = look.picture(name);
            ASSERT_FALSE(own.isNull());
            EXPECT_GE(qMin(own.width(), own.height()), 16);
            EXPECT_TRUE(HasInk(own.toImage()));
            // Rendered at another size, it fills that size.
            EXPECT_EQ(look.picture(name, QSize(40, 30)).size(), QSize(40, 30));
        }
        EXPECT_EQ(look.missingNames(), QStringList());
    }
}

TEST(SkinPacks, TheTouchSkinsHaveTheirOwnNames)
{
    Look look;
    ASSERT_TRUE(look.loadSkin(1));
    EXPECT_EQ(look.resourceName(QStringLiteral("Menu")), QStringLiteral("Menut"));
    EXPECT_EQ(look.resourceName(QStringLiteral("MenuA")), QStringLiteral("MenuAt"));
    EXPECT_EQ(look.resourceName(QStringLiteral("play")), QStringLiteral("playt"));
    EXPECT_EQ(look.resourceName(QStringLiteral("server_client_exchange1")), QStringLiteral("settingt"));
    EXPECT_EQ(look.resourceName(QStringLiteral("refresh22")), QStringLiteral("refresh22"));
    // The first-generation console picture at the skin's size: 700 × 416.
    EXPECT_EQ(look.picture(QStringLiteral("Image1"), look.panelConsoleImage1Size()).size(), QSize(700, 416));
    ASSERT_TRUE(look.loadSkin(2));
    EXPECT_EQ(look.resourceName(QStringLiteral("imgVD5")), QStringLiteral("imgVD5f"));
    EXPECT_EQ(look.resourceName(QStringLiteral("play")), QStringLiteral("playt"));
    EXPECT_EQ(look.panelConsoleImage1Size(), QSize(1000, 594));
    EXPECT_TRUE(look.hasPicture(QStringLiteral("Image1")));
}

TEST(SkinPacks, APackThatCannotBeRegisteredIsNotFound)
{
    const QString built = Look::packFolder();
    struct Case {
        const char *what;
        std::function<void(const QString &folder)> lay;  // what lies in the folder as res_pc.rcc
    };
    const Case cases[] = {
        {"missing", [](const QString &) {}},
        {"not a resource file",
         [](const QString &folder) {
             QFile f(folder + QStringLiteral("/res_pc.rcc"));
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             f.write("MZ this is no resource file at all");
         }},
        {"empty",
         [](const QString &folder) {
             QFile f(folder + QStringLiteral("/res_pc.rcc"));
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
         }},
        {"the other skin's pack",
         [&built](const QString &folder) {
             ASSERT_TRUE(QFile::copy(built + QStringLiteral("/res_tab.rcc"), folder + QStringLiteral("/res_pc.rcc")));
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir folder;
        c.lay(folder.path());
        Look::setPackFolder(folder.path());
        Look look;
        QSignalSpy changed(&look, &Look::changed);
        QString error;
        EXPECT_FALSE(look.loadSkin(0, &error));
        EXPECT_EQ(error, QStringLiteral("Файл ресурсов res_pc.rcc не найден"));
        EXPECT_EQ(changed.count(), 0);
        // Without a pack, the program's own drawings are shown.
        EXPECT_FALSE(look.picture(QStringLiteral("Image3_zef1")).isNull());
        EXPECT_FALSE(look.hasPicture(QStringLiteral("Image3_zef1")));
    }
    Look::setPackFolder(built);
}

TEST(SkinPacks, AnUnknownSkinIndexIsTheDesktopSkin)
{
    for (const int skin : {-1, 3, 7}) {
        SCOPED_TRACE(skin);
        Look look;
        ASSERT_TRUE(look.loadSkin(skin));
        EXPECT_EQ(look.skin(), 0);
        EXPECT_FALSE(look.touch());
        EXPECT_EQ(look.minimumWindowSize(), QSize(1000, 650));
    }
}

} // namespace
