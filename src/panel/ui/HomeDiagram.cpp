/*
 * Builds the home screen's diagram on the `home` widget and keeps it fitted to that widget: the
 * background, three panel pictures of which showPanel shows one, the line to the computer with its
 * link mark, the bus stub, two captions and the meter tiles. Every part is registered with m_scale
 * at its own geometry, and each change that shows, hides, moves or adds parts ends in fit(), which
 * measures the diagram, sets the factor and redraws the background. Resizes of `home`, caught by
 * the event filter, also call fit(). A change of look takes the panel pictures again and forces a
 * background redraw.
 */
#include "panel/ui/HomeDiagram.h"

#include "controls/ui/Look.h"
#include "controls/ui/Pictures.h"
#include "controls/ui/PictureLabel.h"
#include "panel/MeterTable.h"
#include "panel/PanelState.h"
#include "panel/ui/TSensor.h"

#include <QEvent>
#include <QLabel>

namespace zef {

namespace {

// Top left of every panel picture in the diagram's own coordinates; the captions, the stub and the
// measured panel rect all derive from it.
constexpr QPoint kPanelPictureAt(15, 60);
constexpr int kCaptionWidth = 120;
constexpr int kLineThickness = 4;

// Where the panel's line to the computer starts and how long it is: the second generation's
// picture and the ЮК-ДУ are wider than the first ЗЕФ-1.
struct PanelGeometry {
    int lineLeft;
    int lineWidth;
    int captionTop;
    int serialTop;
};

// Both lines end at x 363: the first generation's runs from 251 for 112 pixels, the second's from
// 312 for 51 pixels, right of its wider picture. Its captions sit lower as well.
constexpr PanelGeometry kFirstGeneration{251, 112, 96, 120};
constexpr PanelGeometry kSecondGeneration{312, 51, 140, 164};

// The label's size is set here because the constructor registers its geometry at creation as its
// own. For example, a pixel size of 15 gives a 120×23 label.
QLabel *CaptionLabel(QWidget *home, const char *name, int pixelSize)
{
    auto *label = new QLabel(home);
    label->setObjectName(QString::fromLatin1(name));
    label->setAlignment(Qt::AlignCenter);
    label->setAttribute(Qt::WA_TranslucentBackground);
    QFont font = label->font();
    font.setBold(true);
    font.setPixelSize(pixelSize);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, pictures::HomeTextColor());
    label->setPalette(palette);
    label->resize(kCaptionWidth, pixelSize + 8);
    return label;
}

// Room left around the diagram when it is fitted into the home screen.
constexpr int kFitMargin = 8;

// The smallest picture of a panel (the first generation's), where the diagram is measured
// before any panel is shown; every skin draws it at this size.
constexpr QSize kFirstGenerationPicture(236, 228);

// The first generation's picture at (15,60) reaches x 250 and y 287. fit() unions this rect, so
// the diagram is never measured smaller than that panel, shown or not.
QRect PanelPictureRect()
{
    return QRect(kPanelPictureAt, kFirstGenerationPicture);
}

} // namespace

HomeDiagram::HomeDiagram(QWidget *home, const Look &look)
    : QObject(home)
    , m_home(home)
    , m_look(look)
{
    // Lowered so that the parts created after it, its siblings on `home`, draw over it.
    m_background = new PictureLabel(QStringLiteral("Image7"), home);
    m_background->lower();

    // The panel pictures start hidden until showPanel picks one; a click on any of them emits
    // panelClicked.
    const auto panelPicture = [&](const char *name) {
        auto *image = new PictureLabel(QString::fromLatin1(name), home);
        image->hide();
        image->setCursor(Qt::PointingHandCursor);
        connect(image, &PictureLabel::clicked, this, &HomeDiagram::panelClicked);
        return image;
    };
    m_image3 = panelPicture("Image3");
    m_image22 = panelPicture("Image22");
    m_image23 = panelPicture("Image23");

    m_image8 = new PictureLabel(QStringLiteral("Image8"), home);
    m_image8->hide();
    // The stub is registered under the first-generation picture (top 60 + 228 = 288), 4 wide and
    // 56 tall; showPanel re-places it under the picture it shows.
    m_scale.stretch(m_image8, m_look.picture(QStringLiteral("line")),
                    QRect(53, kPanelPictureAt.y() + kFirstGenerationPicture.height(), kLineThickness, 56));
    m_image9 = new PictureLabel(QStringLiteral("Image9"), home);
    m_image9->hide();
    // A placeholder rect: the line stays hidden, and so out of the extent, until showPanel places
    // it for the panel's generation.
    m_scale.stretch(m_image9, m_look.picture(QStringLiteral("line")), QRect(0, 0, 1, kLineThickness));
    m_image2 = new PictureLabel(QStringLiteral("Image2"), home);
    m_image2->setAttribute(Qt::WA_TranslucentBackground);
    m_image2->hide();
    // Registered at the origin with the picture's own size; showPanel moves it onto the line.
    m_scale.picture(m_image2, m_look.picture(QStringLiteral("answered")), QPoint(0, 0));
    // Needs the panel pictures and the background created above, because it sets their pictures
    // and lays out the background.
    takePictures();
    connect(&look, &Look::changed, this, &HomeDiagram::takePictures);

    m_label35 = CaptionLabel(home, "Label35", 15);
    m_label36 = CaptionLabel(home, "Label36", 13);
    // The captions are registered at their creation geometry, which is the origin with
    // CaptionLabel's size; showPanel moves them onto the picture.
    m_scale.place(m_label35, m_label35->geometry());
    m_scale.place(m_label36, m_label36->geometry());
    // The captions lie on the panel picture and pass its clicks on.
    m_label35->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_label36->setAttribute(Qt::WA_TransparentForMouseEvents);

    home->installEventFilter(this);
    // Called last, once every part is registered, so the first factor covers the whole diagram.
    fit();
}

HomeDiagram::~HomeDiagram() = default;

void HomeDiagram::takePictures()
{
    m_scale.picture(m_image3, m_look.picture(QStringLiteral("Image3_zef1")), kPanelPictureAt);
    m_scale.picture(m_image22, m_look.picture(QStringLiteral("Image22_ykdu")), kPanelPictureAt);
    m_scale.picture(m_image23, m_look.picture(QStringLiteral("Image23_zef1")), kPanelPictureAt);
    // Clearing the cached size defeats layoutBackground's check, so the new look's background is
    // drawn even when the size and factor are unchanged.
    m_backgroundFor = QSize();
    layoutBackground();
}

bool HomeDiagram::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_home && event->type() == QEvent::Resize)
        fit();
    // Resize events are only observed: the event always goes on to the base filter's result.
    return QObject::eventFilter(watched, event);
}

void HomeDiagram::layoutBackground()
{
    // The label always covers the whole home widget; only the pixmap is cached.
    m_background->setGeometry(m_home->rect());
    // The background pixmap is rebuilt only when the home size or the scale factor differs from
    // the one it was last drawn for.
    if (m_backgroundFor == m_home->size() && m_backgroundScale == m_scale.factor())
        return;
    m_backgroundFor = m_home->size();
    m_backgroundScale = m_scale.factor();
    m_background->setPixmap(pictures::HomeBackground(
        m_home->size(), m_look.picture(QStringLiteral("Image7"), pictures::HomeComputerRect().size()), m_scale.factor()));
}

void HomeDiagram::fit()
{
    // Measured on what the diagram holds: the panel (its smallest picture while none is
    // shown), the computer and the tiles.
    QRect extent = m_scale.extent() | pictures::HomeComputerRect() | PanelPictureRect();
    // Measured from the origin, so the empty room left of and above the diagram counts too. For
    // example, a union reaching x 899 and y 499 gives 900×500, then 908×508 with the margin.
    extent.setTopLeft(QPoint(0, 0));
    const QSize natural = extent.size() + QSize(kFitMargin, kFitMargin);
    // FitFactor compares that size with the home widget's size; setFactor re-applies the factor to
    // every registered part.
    m_scale.setFactor(DiagramScale::FitFactor(natural, m_home->size()));
    // The background depends on the factor, so it is laid out after the factor is set.
    layoutBackground();
}

void HomeDiagram::setLinkLost(bool lost)
{
    m_linkLost = lost;
    // Same size either way: only the picture changes, the mark keeps its place.
    m_image2->setPicture(m_look.picture(lost ? QStringLiteral("notAnswered") : QStringLiteral("answered")), true);
    m_image2->setToolTip(lost ? QStringLiteral("Нет связи с панелью") : QString());
    // Every tile follows the link state, as the link's mark does.
    for (const auto &tile : m_tiles)
        tile->setLinkLost(lost);
}

void HomeDiagram::clear()
{
    m_linkLost = false;
    m_label35->clear();
    m_label36->clear();
    // Hidden parts drop out of the extent, so the fit() below may let the diagram grow back.
    for (QWidget *part : {m_image3, m_image22, m_image23, m_image8, m_image9, m_image2})
        part->hide();
    // The tiles are owned here; clearing the vector destroys them.
    m_tiles.clear();
    fit();
}

void HomeDiagram::showPanel(const PanelState &panel)
{
    // Wide covers kind 1 and second-generation firmware. Kind 1 shows Image22, any other wide
    // panel Image23, and a narrow panel Image3.
    const bool wide = panel.FPanelKind == 1 || panel.FFirmwareV2;
    const PanelGeometry &g = wide ? kSecondGeneration : kFirstGeneration;
    PictureLabel *picture = !wide ? m_image3 : panel.FPanelKind == 1 ? m_image22 : m_image23;
    for (PictureLabel *image : {m_image3, m_image22, m_image23})
        image->setVisible(image == picture);

    const QRect computer = pictures::HomeComputerRect();
    // The line is centred at 31% of the computer's height. For example, a computer at top 100 and
    // 200 tall gives 100 + 62 − 2 = 160.
    const int lineTop = computer.top() + computer.height() * 31 / 100 - kLineThickness / 2;
    // Built from the shown picture's own size, so the stub starts just under whichever picture is
    // visible.
    const QRect pictureRect(kPanelPictureAt, picture->pixmap().deviceIndependentSize().toSize());
    m_scale.place(m_image9, QRect(g.lineLeft, lineTop, g.lineWidth, kLineThickness));
    m_scale.place(m_image8, QRect(53, pictureRect.bottom() + 1, kLineThickness, 56));
    const QSize mark = m_look.picture(QStringLiteral("answered")).deviceIndependentSize().toSize();
    // The mark is centred on the line's middle. For the first generation that is x 251 + 56 = 307,
    // less half the mark's width; it sits one pixel below the vertical centre.
    m_scale.move(m_image2, QPoint(g.lineLeft + g.lineWidth / 2 - mark.width() / 2, lineTop - mark.height() / 2 + 1));
    m_image8->show();
    m_image9->show();
    m_image2->show();
    // Raised so that the line, placed at the same spot, does not cover the mark.
    m_image2->raise();

    // Centres the 120-pixel captions on the picture: with a 236-wide picture, 15 + (236 − 120) / 2
    // = 73.
    const int captionLeft = pictureRect.x() + (pictureRect.width() - kCaptionWidth) / 2;
    m_label35->setText(panel.caption());
    m_scale.move(m_label35, QPoint(captionLeft, g.captionTop));
    m_label36->setText(panel.serialText());
    m_scale.move(m_label36, QPoint(captionLeft, g.serialTop));
    // Raised above the panel picture that they lie on.
    m_label35->raise();
    m_label36->raise();
    fit();
}

void HomeDiagram::buildTiles(const MeterTable &meters)
{
    m_tiles.clear();
    int k = 0;
    for (const TMeterEntry &entry : meters.entries()) {
        // Empty cells (serial 0) get no tile. k counts only the tiles made, so for serials 0, 5,
        // 0, 7 the tiles are k 0 and 1.
        if (entry.Serial == 0)
            continue;
        auto tile = std::make_unique<TSensor>(m_home, entry, k++, m_scale, m_look);
        connect(tile.get(), &TSensor::clicked, this, &HomeDiagram::meterClicked);
        m_tiles.push_back(std::move(tile));
    }
    // New tiles change the extent, so the diagram is fitted again.
    fit();
}

TSensor *HomeDiagram::tile(int k) const
{
    // Any k outside 0..tileCount()−1, negative included, gives null.
    return k >= 0 && k < tileCount() ? m_tiles[static_cast<size_t>(k)].get() : nullptr;
}

} // namespace zef
