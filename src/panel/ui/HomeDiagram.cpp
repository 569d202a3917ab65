#include "panel/ui/HomeDiagram.h"

#include "app/ui/Pictures.h"
#include "controls/ui/PictureLabel.h"
#include "panel/MeterTable.h"
#include "panel/PanelState.h"
#include "panel/ui/TSensor.h"

#include <QEvent>
#include <QLabel>

namespace zef {

namespace {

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

constexpr PanelGeometry kFirstGeneration{251, 112, 96, 120};
constexpr PanelGeometry kSecondGeneration{312, 51, 140, 164};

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

} // namespace

HomeDiagram::HomeDiagram(QWidget *home)
    : QObject(home)
    , m_home(home)
{
    m_background = new PictureLabel(QStringLiteral("Image7"), home);
    m_background->lower();

    const auto panelPicture = [&](const char *name, pictures::PanelPicture which) {
        auto *image = new PictureLabel(QString::fromLatin1(name), home);
        image->setPicture(pictures::Panel(which));
        image->move(kPanelPictureAt);
        image->setCursor(Qt::PointingHandCursor);
        image->hide();
        connect(image, &PictureLabel::clicked, this, &HomeDiagram::panelClicked);
        return image;
    };
    m_image3 = panelPicture("Image3", pictures::PanelPicture::Zef1);
    m_image22 = panelPicture("Image22", pictures::PanelPicture::YkDu);
    m_image23 = panelPicture("Image23", pictures::PanelPicture::Zef1Gen2);

    m_image8 = new PictureLabel(QStringLiteral("Image8"), home);
    m_image8->setPicture(pictures::Line(), true);
    m_image8->setGeometry(53, kPanelPictureAt.y() + pictures::Panel(pictures::PanelPicture::Zef1).height(),
                          kLineThickness, 56);
    m_image8->hide();
    m_image9 = new PictureLabel(QStringLiteral("Image9"), home);
    m_image9->setPicture(pictures::Line(), true);
    m_image9->hide();
    m_image2 = new PictureLabel(QStringLiteral("Image2"), home);
    m_image2->setAttribute(Qt::WA_TranslucentBackground);
    m_image2->setPicture(pictures::Answered());
    m_image2->hide();

    m_label35 = CaptionLabel(home, "Label35", 15);
    m_label36 = CaptionLabel(home, "Label36", 13);
    // The captions lie on the panel picture and pass its clicks on.
    m_label35->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_label36->setAttribute(Qt::WA_TransparentForMouseEvents);

    home->installEventFilter(this);
    layoutBackground();
}

HomeDiagram::~HomeDiagram() = default;

bool HomeDiagram::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_home && event->type() == QEvent::Resize)
        layoutBackground();
    return QObject::eventFilter(watched, event);
}

void HomeDiagram::layoutBackground()
{
    m_background->setGeometry(m_home->rect());
    m_background->setPixmap(pictures::HomeBackground(m_home->size()));
}

void HomeDiagram::clear()
{
    m_label35->clear();
    m_label36->clear();
    for (QWidget *part : {m_image3, m_image22, m_image23, m_image8, m_image9, m_image2})
        part->hide();
    m_tiles.clear();
}

void HomeDiagram::showPanel(const PanelState &panel)
{
    const bool wide = panel.FPanelKind == 1 || panel.FFirmwareV2;
    const PanelGeometry &g = wide ? kSecondGeneration : kFirstGeneration;
    PictureLabel *picture = !wide ? m_image3 : panel.FPanelKind == 1 ? m_image22 : m_image23;
    for (PictureLabel *image : {m_image3, m_image22, m_image23})
        image->setVisible(image == picture);

    const QRect computer = pictures::HomeComputerRect();
    const int lineTop = computer.top() + computer.height() * 31 / 100 - kLineThickness / 2;
    m_image9->setGeometry(g.lineLeft, lineTop, g.lineWidth, kLineThickness);
    m_image8->setGeometry(53, picture->geometry().bottom() + 1, kLineThickness, 56);
    m_image2->move(g.lineLeft + g.lineWidth / 2 - m_image2->width() / 2, lineTop - m_image2->height() / 2 + 1);
    m_image8->show();
    m_image9->show();
    m_image2->show();
    m_image2->raise();

    const int captionLeft = picture->x() + (picture->width() - kCaptionWidth) / 2;
    m_label35->setText(panel.caption());
    m_label35->move(captionLeft, g.captionTop);
    m_label36->setText(panel.serialText());
    m_label36->move(captionLeft, g.serialTop);
    m_label35->raise();
    m_label36->raise();
}

void HomeDiagram::buildTiles(const MeterTable &meters)
{
    m_tiles.clear();
    int k = 0;
    for (const TMeterEntry &entry : meters.entries()) {
        if (entry.Serial == 0)
            continue;
        auto tile = std::make_unique<TSensor>(m_home, entry, k++);
        connect(tile.get(), &TSensor::clicked, this, &HomeDiagram::meterClicked);
        m_tiles.push_back(std::move(tile));
    }
}

TSensor *HomeDiagram::tile(int k) const
{
    return k >= 0 && k < tileCount() ? m_tiles[static_cast<size_t>(k)].get() : nullptr;
}

} // namespace zef
