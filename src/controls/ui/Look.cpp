/*
 * Maps a skin index to the metrics, picture names and resource pack the screens use, and turns
 * those names into pixmaps and icons. loadSkin() registers the skin's pack under a root of its own
 * and stores that root. picture(), glyph() and hasPicture() build paths from it with
 * resourceName() and packPath(). When a pack lacks a drawing, noteMissing() records and reports
 * the name, and Drawn() supplies the program's own picture. The pack folder and the table of
 * registered packs are statics shared by every Look object. The skin index and the missing names
 * belong to each object.
 */
#include "controls/ui/Look.h"

#include "controls/ui/Pictures.h"
#include "controls/ui/SvgGlyph.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QPainter>
#include <QResource>
#include <QSvgRenderer>
#include <QTransform>

#include <cstdio>
#include <functional>
#include <map>

namespace zef {

namespace {

// A function-local static, so every Look sees the same folder. An empty value makes packFolder()
// work the folder out.
QString &PackFolderSetting()
{
    static QString folder;
    return folder;
}

// The console keys of tags 1..8 in the pack's names (the second set adds "A").
const char *const kConsoleKeys[] = {"Menu", "Vibor", "Left", "Down", "Rigth", "Cancel", "System", "Enter"};
// The meter console's keys. They have no "A" twin, and Drawn() has no picture for them, so without
// a pack drawing picture() returns a null pixmap and glyph() returns its fallback or a null icon.
const char *const kMeterKeys[] = {"VDcancel", "VDsys", "VDenter", "VDleft", "VDdown", "VDright", "VDsh"};

// Names that have a picture of their own per skin: the skin's suffix is added.
bool TakesSuffix(const QString &name)
{
    // Built once, on first use. It holds the same names as the skinned list in namesUsed(), apart
    // from the home buttons, which TouchHomeNames() renames instead.
    static const QSet<QString> names = [] {
        QSet<QString> s = {QStringLiteral("Image1"), QStringLiteral("ImageA"), QStringLiteral("imgVD5"),
                           QStringLiteral("imgYKT")};
        for (const char *key : kConsoleKeys) {
            s.insert(QString::fromLatin1(key));
            s.insert(QString::fromLatin1(key) + QLatin1Char('A'));
        }
        for (const char *key : kMeterKeys)
            s.insert(QString::fromLatin1(key));
        return s;
    }();
    return names.contains(name);
}

// The home buttons' large glyphs of the touch skins.
const std::map<QString, QString> &TouchHomeNames()
{
    // On both touch skins these names are replaced whole rather than suffixed, so skins 1 and 2
    // ask for the same name, for example "playt" for "play".
    static const std::map<QString, QString> names = {
        {QStringLiteral("play"), QStringLiteral("playt")},
        {QStringLiteral("server_client_exchange1"), QStringLiteral("settingt")},
        {QStringLiteral("help1"), QStringLiteral("helpt")},
        {QStringLiteral("information1"), QStringLiteral("informationt")},
        {QStringLiteral("exit1"), QStringLiteral("exitt")},
    };
    return names;
}

// The circuit diagram's pieces by the names the diagram gives them; which drawing of the pack
// serves each is written in the packs' index (skins/README.md). The left arrow is the right
// one mirrored.
const std::map<QString, QString> &DiagramNames()
{
    // resourceName() consults this before it looks at the skin, so diagram pieces never get a skin
    // suffix. Both arrows read Mnem6; picture() mirrors the drawing for the left one.
    static const std::map<QString, QString> names = {
        {QStringLiteral("diagramHeatSource"), QStringLiteral("Mnem1")},
        {QStringLiteral("diagramPump"), QStringLiteral("Mnem2")},
        {QStringLiteral("diagramFlowMeter"), QStringLiteral("Mnem3")},
        {QStringLiteral("diagramThermometer"), QStringLiteral("Mnem4")},
        {QStringLiteral("diagramGauge"), QStringLiteral("Mnem5")},
        {QStringLiteral("diagramArrowRight"), QStringLiteral("Mnem6")},
        {QStringLiteral("diagramArrowLeft"), QStringLiteral("Mnem6")},
    };
    return names;
}

// The pictures the program draws itself, by the pack's names without the skin's suffix; what
// it shows when a pack lacks a name.
QPixmap Drawn(const QString &base)
{
    using namespace pictures;
    // Built once. Each entry is a lambda, so only the picture asked for is drawn, and it is drawn
    // again on each call. The home glyphs become 48×48 pixmaps.
    static const std::map<QString, std::function<QPixmap()>> drawn = {
        {QStringLiteral("answered"), [] { return Answered(); }},
        {QStringLiteral("notAnswered"), [] { return NotAnswered(); }},
        {QStringLiteral("line"), [] { return Line(); }},
        {QStringLiteral("Image7"), [] { return Computer(); }},
        {QStringLiteral("Image3_zef1"), [] { return Panel(PanelPicture::Zef1); }},
        {QStringLiteral("Image23_zef1"), [] { return Panel(PanelPicture::Zef1Gen2); }},
        {QStringLiteral("Image22_ykdu"), [] { return Panel(PanelPicture::YkDu); }},
        {QStringLiteral("Image4"), [] { return Meter(false); }},
        {QStringLiteral("Image24"), [] { return Meter(true); }},
        {QStringLiteral("Image1"), [] { return ConsoleBackground(ConsolePicture::Zef1); }},
        {QStringLiteral("ImageA"), [] { return ConsoleBackground(ConsolePicture::YkDu); }},
        {QStringLiteral("Image26"), [] { return ConsoleBackground(ConsolePicture::Zef1Gen2); }},
        {QStringLiteral("Mnem1"), [] { return Diagram(DiagramPicture::HeatSource); }},
        {QStringLiteral("Mnem2"), [] { return Diagram(DiagramPicture::Pump); }},
        {QStringLiteral("Mnem3"), [] { return Diagram(DiagramPicture::FlowMeter); }},
        {QStringLiteral("Mnem4"), [] { return Diagram(DiagramPicture::Thermometer); }},
        {QStringLiteral("Mnem5"), [] { return Diagram(DiagramPicture::Gauge); }},
        {QStringLiteral("Mnem6"), [] { return Diagram(DiagramPicture::ArrowRight); }},
        {QStringLiteral("play"), [] { return HomeButtonGlyph(HomeGlyph::Connect).pixmap(48, 48); }},
        {QStringLiteral("server_client_exchange1"), [] { return HomeButtonGlyph(HomeGlyph::Settings).pixmap(48, 48); }},
        {QStringLiteral("help1"), [] { return HomeButtonGlyph(HomeGlyph::Help).pixmap(48, 48); }},
        {QStringLiteral("information1"), [] { return HomeButtonGlyph(HomeGlyph::About).pixmap(48, 48); }},
        {QStringLiteral("exit1"), [] { return HomeButtonGlyph(HomeGlyph::Exit).pixmap(48, 48); }},
    };
    // A name found in the table wins over the console-key loop below.
    if (const auto it = drawn.find(base); it != drawn.end())
        return it->second();
    // The tag runs 1..8 and indexes kConsoleKeys from 0. For example "Down" and "DownA" both give
    // ConsoleKey(4).
    for (int tag = 1; tag <= 8; ++tag) {
        const QString key = QString::fromLatin1(kConsoleKeys[tag - 1]);
        if (base == key || base == key + QLatin1Char('A'))
            return ConsoleKey(tag).pixmap(48, 48);
    }
    // Reached by the meter keys, the button glyph names such as "pult1", and any unknown name.
    return QPixmap();
}

QPixmap Scaled(const QPixmap &pixmap, const QSize &size)
{
    // Returned unchanged when there is nothing to fit: a null pixmap, no size given (picture()'s
    // default), or the same size already.
    if (pixmap.isNull() || !size.isValid() || size.isEmpty() || pixmap.size() == size)
        return pixmap;
    // The aspect ratio is ignored. A 60×120 meter asked for at 60×60 comes out squashed, not
    // letterboxed.
    return pixmap.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

} // namespace

Look::Look(QObject *parent)
    : QObject(parent)
{
}

void Look::setPackFolder(const QString &folder)
{
    PackFolderSetting() = folder;
}

QString Look::packFolder()
{
    // A folder set with setPackFolder() always wins.
    if (!PackFolderSetting().isEmpty())
        return PackFolderSetting();
    const QDir program(QCoreApplication::applicationDirPath());
    // An installed program finds its packs in the package's data folder beside its bin/.
    const QString installed = QDir::cleanPath(program.filePath(QStringLiteral("../share/zef-master")));
    // The installed folder is used only when the program's own folder lacks res_pc.rcc and the
    // installed folder exists. Otherwise the program's folder is used, even if it holds no pack.
    if (!QFileInfo::exists(program.filePath(packFileName(0))) && QFileInfo(installed).isDir())
        return installed;
    return program.path();
}

QString Look::packFileName(int skin)
{
    // Every index other than 1 gives res_pc.rcc, which is why skins 0 and 2 share a pack.
    return skin == 1 ? QStringLiteral("res_tab.rcc") : QStringLiteral("res_pc.rcc");
}

bool Look::loadSkin(int skin, QString *error)
{
    int taken = skin;
    if (skin < 0 || skin > 2) {
        // Static, so the message comes once per run across all Look objects, whatever index causes
        // it.
        static bool said = false;
        if (!said)
            std::fprintf(stderr, "zef-master: Skin=%d in zef.ini is not a skin (0, 1 or 2); skin 0 is shown\n", skin);
        said = true;
        taken = 0;
    }
    const QString file = packFileName(taken);
    // The absolute path keys the table of registered packs.
    const QString path = QFileInfo(QDir(packFolder()).filePath(file)).absoluteFilePath();
    // Each pack file is registered once per run under a root of its own, so that a file that
    // holds another pack's names, or none, is told from the right one. Packs are data only
    // (pictures), never code. One that is missing, not a resource file or of another pack
    // counts as not found.
    static QHash<QString, QString> roots;  // pack file path -> its resource root
    // Static and shared by every Look. A pack registered earlier is reused without being
    // registered again.
    QString root = roots.value(path);
    if (root.isEmpty()) {
        // Roots are numbered by how many packs are registered: the first is "/zefpack0", the next
        // "/zefpack1". A rejected file is never added, so its number is used again on the next
        // try.
        const QString mapRoot = QStringLiteral("/zefpack%1").arg(roots.size());
        // The isFile() check comes first, so nothing is registered for a missing path or a folder.
        const bool ok = QFileInfo(path).isFile() && QResource::registerResource(path, mapRoot);
        // The pack must hold a top folder named after the file's base name. For res_pc.rcc under
        // "/zefpack0" that is ":/zefpack0/res_pc". A res_tab.rcc renamed to res_pc.rcc holds
        // "res_tab", so it fails here.
        const QString candidate = QLatin1Char(':') + mapRoot + QLatin1Char('/') + QFileInfo(file).completeBaseName();
        if (!ok || !QFileInfo(candidate).isDir()) {
            // Unregistering leaves nothing mapped from a rejected file. m_pack and m_skin are
            // untouched on every failure path.
            if (ok)
                QResource::unregisterResource(path, mapRoot);
            if (error)
                *error = QStringLiteral("Файл ресурсов ") + file + QStringLiteral(" не найден");
            return false;
        }
        root = candidate;
        roots.insert(path, root);
    }
    // changed() is emitted only when the index or the root differs. Loading the same skin again is
    // silent, but going from skin 0 to skin 2 emits even though both use the same root.
    const bool same = taken == m_skin && m_pack == root;
    m_pack = root;
    m_skin = taken;
    if (!same)
        Q_EMIT changed();
    return true;
}

void Look::setSkin(int skin)
{
    // Unlike loadSkin(), an out-of-range index becomes 0 silently. m_pack is left as it was.
    const int taken = skin == 1 || skin == 2 ? skin : 0;
    if (taken == m_skin)
        return;
    m_skin = taken;
    Q_EMIT changed();
}

QSize Look::minimumWindowSize() const
{
    return touch() ? QSize(1200, 750) : QSize(1000, 650);
}

// The fields are width, button size, first button's top, pitch and home-button distance. Panel and
// Meter differ in first top (40 vs 84) and pitch. Touch Meter: 137 wide, 125×103 buttons, top 84,
// pitch 104, 109.
MenuMetrics Look::menu(Menu which) const
{
    // The panel's menu starts below its title; the meter's below the meter's three labels.
    if (which == Menu::Panel)
        return touch() ? MenuMetrics{137, QSize(125, 103), 40, 108, 109} : MenuMetrics{120, QSize(110, 78), 40, 84, 90};
    return touch() ? MenuMetrics{137, QSize(125, 103), 84, 104, 109} : MenuMetrics{120, QSize(110, 78), 84, 82, 90};
}

QSize Look::panelConsoleImage1Size() const
{
    // The touch sizes are fixed. The desktop takes the drawn console's own size, so its picture
    // and layout agree.
    switch (m_skin) {
    case 1:
        return {700, 416};
    case 2:
        return {1000, 594};
    default:
        return pictures::ConsoleSize(pictures::ConsolePicture::Zef1);
    }
}

int Look::panelConsoleFontPixels(bool image1) const
{
    constexpr int kDesktop = 24;
    // The wide pictures keep their size: their display would not hold 16 characters of the
    // larger fonts.
    if (!image1)
        return kDesktop;
    // Skin 1 gives 34 px, skin 2 gives 48 px, and the desktop and any other index give 24 px.
    return m_skin == 1 ? 34 : m_skin == 2 ? 48 : kDesktop;
}

QString Look::resourceName(const QString &name) const
{
    // Diagram names are mapped on every skin, before the desktop's early return.
    if (const auto it = DiagramNames().find(name); it != DiagramNames().end())
        return it->second;
    if (m_skin == 0)
        return name;
    if (const auto it = TouchHomeNames().find(name); it != TouchHomeNames().end())
        return it->second;
    // The suffix follows the skin: "Menu" becomes "Menut" on skin 1 and "Menuf" on skin 2, and
    // "ImageA" becomes "ImageAt" on skin 1.
    if (TakesSuffix(name))
        return name + (m_skin == 1 ? QLatin1Char('t') : QLatin1Char('f'));
    return name;
}

QString Look::packPath(const QString &resource) const
{
    // For example ":/zefpack0/res_tab/Menut.svg". With no pack the path starts at "/", so callers
    // check m_pack first.
    return m_pack + QLatin1Char('/') + resource + QStringLiteral(".svg");
}

bool Look::hasPicture(const QString &name) const
{
    // The name is translated first, so on skin 1 "Menu" checks for Menut.svg.
    return !m_pack.isEmpty() && QFileInfo::exists(packPath(resourceName(name)));
}

void Look::noteMissing(const QString &resource) const
{
    // Without a pack there is nothing to miss. Each resource is reported once per Look object.
    // m_missing is mutable so the const picture() and glyph() can record names.
    if (m_pack.isEmpty() || m_missing.contains(resource))
        return;
    m_missing.insert(resource);
    std::fprintf(stderr, "zef-master: the skin pack %s has no usable picture \"%s\"; the program's own drawing is shown\n",
                 qUtf8Printable(packFileName(m_skin)), qUtf8Printable(resource));
}

QStringList Look::missingNames() const
{
    QStringList names(m_missing.begin(), m_missing.end());
    // Sorted, so the list does not depend on the set's order.
    names.sort();
    return names;
}

QPixmap Look::picture(const QString &name, const QSize &size) const
{
    const QString resource = resourceName(name);
    // These three always come from the program's drawing, even when the pack has a file of that
    // name.
    const bool ownDrawingOnly = name == QLatin1String("answered") || name == QLatin1String("notAnswered")
                                || name == QLatin1String("line");
    if (!ownDrawingOnly && !m_pack.isEmpty()) {
        QSvgRenderer renderer(packPath(resource));
        // A path that does not exist, a file that does not parse, or a drawing with no size all
        // count as missing.
        if (renderer.isValid() && !renderer.defaultSize().isEmpty()) {
            // With no size given, the drawing's own default size is used.
            const QSize target = size.isValid() && !size.isEmpty() ? size : renderer.defaultSize();
            QImage image(target, QImage::Format_ARGB32_Premultiplied);
            // Cleared first, so anything the SVG leaves unpainted stays transparent.
            image.fill(Qt::transparent);
            {
                // The painter lives in its own block, so it has finished before the image is
                // mirrored or converted.
                QPainter p(&image);
                renderer.render(&p, QRectF(QPointF(0, 0), QSizeF(target)));
            }
            if (name == QLatin1String("diagramArrowLeft"))
                image = image.mirrored(true, false);
            return QPixmap::fromImage(image);
        }
        noteMissing(resource);
    }
    // The program's own drawing, by the name without the skin's suffix.
    QString base = name;
    // The fallback uses the desktop name, never the skin's suffix. Only diagram names are turned
    // into their Mnem key so Drawn() finds them.
    if (const auto it = DiagramNames().find(name); it != DiagramNames().end())
        base = it->second;
    QPixmap drawn = Drawn(base);
    // The left arrow has a drawing of its own rather than the right one mirrored.
    if (name == QLatin1String("diagramArrowLeft"))
        drawn = pictures::Diagram(pictures::DiagramPicture::ArrowLeft);
    // Scaled to the requested size without keeping the aspect ratio.
    return Scaled(drawn, size);
}

QIcon Look::glyph(const QString &name, const QIcon &fallback) const
{
    const QString resource = resourceName(name);
    if (!m_pack.isEmpty()) {
        // A null icon from SvgGlyph counts as missing.
        const QIcon icon = SvgGlyph(packPath(resource));
        if (!icon.isNull())
            return icon;
        noteMissing(resource);
    }
    // A caller's fallback is preferred over the program's drawing.
    if (!fallback.isNull())
        return fallback;
    // Looked up by the raw name. "play" gives the home glyph and "Menu" gives ConsoleKey(1) at 48
    // px, but a diagram name finds nothing.
    const QPixmap drawn = Drawn(name);
    return drawn.isNull() ? QIcon() : QIcon(drawn);
}

QStringList Look::namesUsed(int skin)
{
    // A temporary Look with no pack, used only so resourceName() applies the skin's renaming.
    Look look;
    look.setSkin(skin);
    // Names that are the same on every skin.
    QStringList names = {
        // home screen, meter tiles
        QStringLiteral("Image7"), QStringLiteral("Image3_zef1"), QStringLiteral("Image23_zef1"),
        QStringLiteral("Image22_ykdu"), QStringLiteral("Image4"), QStringLiteral("Image24"),
        // the menus' and screens' buttons
        QStringLiteral("pult1"), QStringLiteral("note1"), QStringLiteral("data1"), QStringLiteral("wrench1"),
        QStringLiteral("cpu1"), QStringLiteral("arrow_left_blue1"), QStringLiteral("vd51"),
        QStringLiteral("branch_view2"), QStringLiteral("line_chart1"), QStringLiteral("index1"),
        QStringLiteral("note_view2"), QStringLiteral("note_edit2"), QStringLiteral("data_down222"),
        QStringLiteral("data_new22"), QStringLiteral("data_delete22"), QStringLiteral("data_view2"),
        QStringLiteral("refresh22"), QStringLiteral("arrow_left_blue_gray"), QStringLiteral("data_disk22"),
        QStringLiteral("export2"), QStringLiteral("import2"), QStringLiteral("cpu_view2"),
        QStringLiteral("cpu_folder2"), QStringLiteral("cpu_run2"), QStringLiteral("cpu_update2"),
        QStringLiteral("folder_out2"), QStringLiteral("disk_blue2"),
        // the circuit diagram, the second-generation console
        QStringLiteral("Mnem1"), QStringLiteral("Mnem2"), QStringLiteral("Mnem3"), QStringLiteral("Mnem4"),
        QStringLiteral("Mnem5"), QStringLiteral("Mnem6"), QStringLiteral("Image26"),
    };
    QStringList skinned = {QStringLiteral("play"), QStringLiteral("server_client_exchange1"), QStringLiteral("help1"),
                           QStringLiteral("information1"), QStringLiteral("exit1"), QStringLiteral("Image1"),
                           QStringLiteral("ImageA"), QStringLiteral("imgVD5"), QStringLiteral("imgYKT")};
    for (const char *key : kConsoleKeys) {
        skinned.append(QString::fromLatin1(key));
        skinned.append(QString::fromLatin1(key) + QLatin1Char('A'));
    }
    for (const char *key : kMeterKeys)
        skinned.append(QString::fromLatin1(key));
    // On skin 1 "play" becomes "playt" and "Menu" becomes "Menut". On skin 0 every name is kept as
    // it is.
    for (const QString &name : std::as_const(skinned))
        names.append(look.resourceName(name));
    // Keeps the first of any repeat, in list order.
    names.removeDuplicates();
    return names;
}

} // namespace zef
