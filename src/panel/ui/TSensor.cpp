/*
 * Builds and updates one meter tile on the home screen's diagram. The constructor asks PlaceTile
 * for tile k's positions and creates the line, picture, text and state widgets as children of
 * home, each named with the cell number as suffix. It sizes them through the shared DiagramScale.
 * A click on the picture is re-emitted as clicked(cell). Probe outcome and link state combine in
 * showsAnswered, which chooses the state mark's picture.
 */
#include "panel/ui/TSensor.h"

#include "controls/ui/Look.h"
#include "controls/ui/PictureLabel.h"
#include "link/Frames.h"
#include "panel/MeterTable.h"
#include "panel/NameTables.h"
#include "panel/TileLayout.h"
#include "panel/ui/DiagramScale.h"

#include <QLabel>

namespace zef {

namespace {

// Tile texts: transparent, centred, bold; colours as the diagram has always drawn them.
QLabel *TileText(QWidget *home, const QString &name, int pointSize, QRgb rgb)
{
    auto *label = new QLabel(home);
    label->setObjectName(name);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label->setAttribute(Qt::WA_TranslucentBackground);
    QFont font = label->font();
    font.setBold(true);
    font.setPointSize(pointSize);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor(rgb));
    label->setPalette(palette);
    // Every tile text has the same width, kTileTextWidth, and the font's line height plus 2
    // pixels; the constructor builds its placement rectangles from this size.
    label->resize(kTileTextWidth, QFontMetrics(font).height() + 2);
    return label;
}

} // namespace

TSensor::TSensor(QWidget *home, const TMeterEntry &entry, int k, DiagramScale &scale, const Look &look)
    : QObject(nullptr)
    , m_cell(entry.Cell)
    , m_k(k)
    , m_scale(scale)
    , m_look(look)
{
    const TilePlacement place = PlaceTile(k);
    // The suffix keeps object names distinct per cell: cell 5 gives "Image_5", "Text1_5" and so
    // on.
    const QString suffix = QString::number(m_cell);

    m_line1 = new PictureLabel(QStringLiteral("ImageLine1_") + suffix, home);
    scale.stretch(m_line1, m_look.picture(QStringLiteral("line")), place.line1);
    m_line2 = new PictureLabel(QStringLiteral("ImageLine2_") + suffix, home);
    scale.stretch(m_line2, m_look.picture(QStringLiteral("line")), place.line2);

    // setVisible here both shows and hides the second line, which is why it is left out of the
    // show loop at the end.
    m_line2->setVisible(place.line2Visible);

    m_image = new PictureLabel(QStringLiteral("Image_") + suffix, home);
    scale.picture(m_image, m_look.picture(entry.YkFamily != 0 ? QStringLiteral("Image24") : QStringLiteral("Image4")), place.image);
    // The tag holds the cell, and the click handler emits the tag, so clicked carries the cell
    // number.
    m_image->setTag(m_cell);
    m_image->setCursor(Qt::PointingHandCursor);
    // The lambda is bound to this as context, so the connection goes when the tile is destroyed,
    // even though the picture may outlive it on home.
    connect(m_image, &PictureLabel::clicked, this, [this] { Q_EMIT clicked(m_image->tag()); });

    // Colours 0xFFCC66, 0xCCFFFF and 0x99FF99 in the panel's BGR notation.
    m_text1 = TileText(home, QStringLiteral("Text1_") + suffix, 10, qRgb(0x66, 0xCC, 0xFF));
    // Text2 stays empty until a probe answers and probed fills in the model.
    m_text1->setText(SystemName(entry.System));
    scale.place(m_text1, QRect(place.text1, m_text1->size()));
    m_text2 = TileText(home, QStringLiteral("Text2_") + suffix, 12, qRgb(0xFF, 0xFF, 0xCC));
    scale.place(m_text2, QRect(place.text2, m_text2->size()));
    m_text3 = TileText(home, QStringLiteral("Text3_") + suffix, 10, qRgb(0x99, 0xFF, 0x99));
    m_text3->setText(QStringLiteral("№") + SerialText(entry.Serial));
    scale.place(m_text3, QRect(place.text3, m_text3->size()));

    m_state = new PictureLabel(QStringLiteral("ImageState_") + suffix, home);
    m_state->setAttribute(Qt::WA_TranslucentBackground);
    // The mark starts hidden with the not-answered picture; only probed shows it.
    m_state->hide();
    scale.picture(m_state, m_look.picture(QStringLiteral("notAnswered")), place.state);

    // Parts added to a screen that is already shown stay hidden until told otherwise.
    for (QWidget *part : {static_cast<QWidget *>(m_line1), static_cast<QWidget *>(m_image),
                          static_cast<QWidget *>(m_text1), static_cast<QWidget *>(m_text2),
                          static_cast<QWidget *>(m_text3)})
        part->show();
}

// The parts are children of home, not of this object, so they must be deleted here. If home has
// already destroyed them, the QPointer members are null and the deletes do nothing.
TSensor::~TSensor()
{
    delete m_image;
    delete m_line1;
    delete m_line2;
    delete m_text1;
    delete m_text2;
    delete m_text3;
    delete m_state;
}

void TSensor::probeStarted()
{
    // Only the picture changes; the mark's visibility stays as it was, so it is still hidden
    // before the first probed.
    m_scale.picture(m_state, m_look.picture(QStringLiteral("notAnswered")), PlaceTile(m_k).state);
}

void TSensor::probed(bool answered, const TMeterEntry &entry)
{
    // A probe with no answer leaves the previous model text in place.
    if (answered)
        m_text2->setText(MeterLabel(entry.Model, entry.Modification));
    m_answered = answered;
    // showsAnswered lets a lost link override a positive answer, so answered=true while the link
    // is down still draws not answered.
    m_scale.picture(m_state, showsAnswered() ? m_look.picture(QStringLiteral("answered")) : m_look.picture(QStringLiteral("notAnswered")), PlaceTile(m_k).state);
    m_state->show();
    // raise keeps the mark above sibling widgets on home that were created later.
    m_state->raise();
}

void TSensor::setLinkLost(bool lost)
{
    m_linkLost = lost;
    // Only the picture changes. Visibility is untouched, so a mark still hidden before the first
    // probed stays hidden. With answered=true, losing the link shows not answered and regaining it
    // shows answered again.
    m_state->setPicture(showsAnswered() ? m_look.picture(QStringLiteral("answered")) : m_look.picture(QStringLiteral("notAnswered")), true);
}

} // namespace zef
