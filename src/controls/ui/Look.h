#pragma once
// The look of the screens, chosen by the skin index of zef.ini: the desktop look (0) or one of
// the two touch looks (1, 2) with larger buttons, rows and fonts. Screens ask this object for
// their metrics and pictures and follow changed(); nothing else knows what a skin index means.
//
// Pictures come from the skin's resource pack, a data-only Qt resource file beside the program
// (res_pc.rcc for skins 0 and 2, res_tab.rcc for skin 1) that holds one SVG drawing per
// resource name; they are rendered at the size each control asks for. A name the pack lacks is
// said once on standard error and the picture the program draws itself is shown instead.

#include <QIcon>
#include <QObject>
#include <QPixmap>
#include <QSet>
#include <QSize>
#include <QString>
#include <QStringList>

namespace zef {

// The menu column of a screen: its width, its buttons, their pitch from the first button's top,
// and how far above the column's bottom "Главное\r\nменю" lies.
struct MenuMetrics {
    int width;
    QSize button;
    int firstTop;
    int pitch;
    int homeFromBottom;
};

class Look : public QObject {
    Q_OBJECT
public:
    enum class Menu { Panel, Meter };

    explicit Look(QObject *parent = nullptr);

    // Where the packs are looked for unless set (tests set the build's): the program's folder,
    // or for an installed program the package's data folder (../share/zef-master from bin/).
    static void setPackFolder(const QString &folder);
    static QString packFolder();
    // The pack file of a skin index ("res_pc.rcc" or "res_tab.rcc").
    static QString packFileName(int skin);

    // Loads the skin: registers its pack and applies it. An index other than 0..2 is taken as 0
    // and said once on standard error. False, with "Файл ресурсов <pack> не найден" in `error`,
    // when the pack cannot be registered (missing, not a resource file, damaged); the look is
    // then left as it was.
    bool loadSkin(int skin, QString *error = nullptr);
    // Applies a skin without its pack (pictures fall back to the drawn ones); for tests of
    // layouts only.
    void setSkin(int skin);
    int skin() const { return m_skin; }

    // A touch look: large buttons on the home screen, taller rows, date fields with the
    // pop-up calendar instead of date pickers.
    bool touch() const { return m_skin != 0; }
    QSize minimumWindowSize() const;
    MenuMetrics menu(Menu which) const;
    // The meter console's key layout: 0 the desktop one, 1 and 2 the touch ones.
    int meterKeySet() const { return m_skin; }
    // The first-generation panel console's picture and display font grow with the touch looks.
    QSize panelConsoleImage1Size() const;
    int panelConsoleFontPixels(bool image1) const;
    // Status bar: height, font point size and the width of its first panel.
    int statusBarHeight() const { return touch() ? 30 : 22; }
    int statusFontPoints() const { return touch() ? 12 : 10; }
    int statusPanelWidth() const { return touch() ? 400 : 300; }
    // Rows of the grids: the meter list's rows and header, the service window's tab height and
    // parameter grid rows.
    int listRowHeight() const { return touch() ? 34 : 20; }
    int listHeaderHeight() const { return touch() ? 36 : 23; }
    int serviceTabHeight() const { return touch() ? 56 : 30; }
    int serviceRowHeight() const { return touch() ? 28 : 20; }
    // The touch skins' large date fields: their height and font point size.
    int dateFieldHeight() const { return 36; }
    int dateFieldFontPoints() const { return 13; }

    // The pack name of a picture on this skin: a name that depends on the skin gets the skin's
    // suffix ("t" on skin 1, "f" on skin 2) or its touch name (the home buttons). Names are the
    // desktop skin's ("Menu", "imgVD5", "play", ...).
    QString resourceName(const QString &name) const;

    // A picture by its desktop name, at the drawing's own size or at `size`. The pack's
    // drawing when it has one, else the one the program draws itself (home pictures, panels,
    // meters, console backgrounds and keys, the diagram's pieces, home glyphs); a null pixmap
    // when neither exists. Besides the pack's names: "answered", "notAnswered", "line".
    QPixmap picture(const QString &name, const QSize &size = QSize()) const;
    // A button glyph by its desktop name, rendered at whatever size the button shows it;
    // `fallback` when the pack lacks it.
    QIcon glyph(const QString &name, const QIcon &fallback = QIcon()) const;
    // Whether the loaded pack holds the name (after resourceName()).
    bool hasPicture(const QString &name) const;
    // The names asked for that the loaded pack lacked, each said once on standard error.
    QStringList missingNames() const;

    // Every pack name a skin's screens ask for; the packs are checked against it.
    static QStringList namesUsed(int skin);

Q_SIGNALS:
    // The skin changed: screens lay themselves out and take their pictures again.
    void changed();

private:
    QString packPath(const QString &resource) const;
    void noteMissing(const QString &resource) const;

    int m_skin = 0;
    QString m_pack;  // the registered pack's resource root (":/res_pc"), empty without one
    mutable QSet<QString> m_missing;
};

} // namespace zef
