/*
 * Builds the meter's mnemonic diagram as child widgets of one fixed-size canvas inside a scroll
 * area, one widget per element of DiagramElements(), each given the element's name as its object
 * name. piece() and label() find those widgets again by that name. applyLayout() uses them to move
 * and show or hide pieces for a modification, and updateTexts() uses them to write the readings.
 * The constructor runs build(), the layout for modification 0 and a first text update in that
 * order, because the later steps look up the widgets that build() creates. After that, live-value
 * signals refresh the texts and Look changes reload the pictures.
 */
#include "meter/ui/MeterDiagramPage.h"

#include "controls/ui/Look.h"
#include "meter/MeterDiagramLayout.h"
#include "meter/MeterDiagramTexts.h"
#include "meter/MeterLiveValues.h"
#include "meter/MeterSession.h"
#include "panel/NameTables.h"

#include <QLabel>
#include <QPainter>
#include <QStyle>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zef {

namespace {

const QColor kStaleText(0x90, 0x90, 0x90);

// A pipe, a wire or a frame of the drawing.
class DiagramShape : public QWidget {
public:
    DiagramShape(DiagramElement::Kind kind, const QColor &colour, QWidget *parent)
        : QWidget(parent)
        , m_kind(kind)
        , m_colour(colour)
    {
        // Clicks pass through the shapes to whatever lies beneath them on the canvas.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const QRect r = rect();
        if (m_kind == DiagramElement::Frame) {
            p.setPen(QPen(m_colour, 2));
            p.setBrush(Qt::NoBrush);
            // The 2-pixel pen is centred on the path, so drawing 1 pixel inside the widget keeps
            // the whole stroke within its bounds.
            p.drawRect(r.adjusted(1, 1, -1, -1));
            return;
        }
        p.fillRect(r, m_colour);
        // Wires get only the fill; a pipe gets an edge only when its thinner side is at least 6
        // pixels, since a thinner pipe would be all edge.
        if (m_kind == DiagramElement::Pipe && qMin(r.width(), r.height()) >= 6) {
            // A darker edge along the pipe gives it some body.
            p.setPen(m_colour.darker(140));
            p.drawRect(r.adjusted(0, 0, -1, -1));
        }
    }

private:
    DiagramElement::Kind m_kind;
    QColor m_colour;
};

} // namespace

MeterDiagramPage::MeterDiagramPage(MeterSession &session, Look &look, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
    , m_look(look)
{
    build();
    applyLayout(0);
    updateTexts();
    MeterLiveValues &live = m_session.live();
    for (auto signal : {&MeterLiveValues::sampleChanged, &MeterLiveValues::totalsChanged})
        connect(&live, signal, this, &MeterDiagramPage::updateTexts);
    connect(&live, &MeterLiveValues::staleChanged, this, &MeterDiagramPage::updateTexts);
    connect(&m_look, &Look::changed, this, &MeterDiagramPage::takePictures);
}

void MeterDiagramPage::build()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    layout->addWidget(scroll);
    m_canvas = new QWidget;
    m_canvas->setObjectName(QStringLiteral("DiagramCanvas"));
    m_canvas->setFixedSize(kDiagramSize);
    m_canvas->setAutoFillBackground(true);
    QPalette palette = m_canvas->palette();
    palette.setColor(QPalette::Window, Qt::white);
    palette.setColor(QPalette::WindowText, Qt::black);
    m_canvas->setPalette(palette);
    scroll->setWidget(m_canvas);

    for (const DiagramElement &e : DiagramElements()) {
        QWidget *w = nullptr;
        switch (e.kind) {
        case DiagramElement::Pipe:
        case DiagramElement::Wire:
        case DiagramElement::Frame:
            // The element's content is a colour name parsed by QColor.
            w = new DiagramShape(e.kind, QColor(QString::fromLatin1(e.content)), m_canvas);
            break;
        case DiagramElement::Picture: {
            auto *picture = new QLabel(m_canvas);
            picture->setScaledContents(true);
            w = picture;
            break;
        }
        case DiagramElement::Title:
        case DiagramElement::Value: {
            auto *text = new QLabel(m_canvas);
            // A value label taller than 40 pixels is taken to hold three lines and is centred;
            // shorter values are left-aligned.
            const bool threeLines = e.place.height() > 40;
            text->setAlignment(threeLines || e.kind == DiagramElement::Title ? Qt::AlignCenter
                                                                              : Qt::AlignLeft | Qt::AlignVCenter);
            if (e.kind == DiagramElement::Title)
                text->setText(QString::fromUtf8(e.content));
            else
                text->setStyleSheet(QStringLiteral("QLabel { font-weight: bold; } QLabel[stale=\"true\"] { color: %1; }")
                                        .arg(kStaleText.name()));
            w = text;
            break;
        }
        }
        // The object name is how piece(), label(), applyLayout() and takePictures() find this
        // widget later.
        w->setObjectName(QString::fromLatin1(e.name));
        w->setGeometry(e.place);
    }
    m_staleMark = new QLabel(MeterLiveValues::kNoLinkText, m_canvas);
    m_staleMark->setObjectName(QStringLiteral("StaleMark"));
    m_staleMark->setStyleSheet(QStringLiteral("QLabel { color: #c62828; font-weight: bold; }"));
    // The mark's place is fixed on the canvas, and it stays hidden until updateTexts() sees stale
    // readings.
    m_staleMark->setGeometry(550, 28, 260, 18);
    m_staleMark->hide();
    // Pictures are set only once every label exists, because takePictures() finds them by name.
    takePictures();
}

void MeterDiagramPage::takePictures()
{
    for (const DiagramElement &e : DiagramElements())
        if (e.kind == DiagramElement::Picture)
            if (QLabel *picture = label(e.name))
                picture->setPixmap(m_look.picture(QString::fromLatin1(e.content)));
}

QWidget *MeterDiagramPage::piece(const char *name) const
{
    // Only direct children of the canvas are searched, and that is where build() puts every piece.
    return m_canvas->findChild<QWidget *>(QString::fromLatin1(name), Qt::FindDirectChildrenOnly);
}

QLabel *MeterDiagramPage::label(const char *name) const
{
    // Returns null when the piece is missing or is not a QLabel.
    return qobject_cast<QLabel *>(piece(name));
}

void MeterDiagramPage::showMeter()
{
    applyLayout(m_session.meter().Modification);
    updateTexts();
}

void MeterDiagramPage::applyLayout(int modification)
{
    m_modification = modification;
    // Placements naming a piece that the canvas lacks are ignored.
    for (const DiagramPlacement &p : UpdateDiagramLayout(modification)) {
        if (QWidget *w = piece(p.name)) {
            w->setGeometry(p.place);
            w->setVisible(p.visible);
        }
    }
}

void MeterDiagramPage::updateTexts()
{
    const MeterLiveValues &live = m_session.live();
    const TMeterEntry &meter = m_session.meter();
    // With no open session the model text is empty.
    const QString model = m_session.isOpen() ? MeterLabel(meter.Model, meter.Modification) : QString();
    const bool stale = live.isStale();
    for (const DiagramText &t : MeterDiagramTexts(model, live.totals(), live.current())) {
        QLabel *text = label(t.label);
        if (!text)
            continue;
        text->setText(t.text);
        // Only live readings are greyed while stale; titles and other fixed texts keep their
        // colour.
        const bool greyed = stale && t.live;
        // Style sheets do not re-evaluate property selectors on their own, so the label is
        // unpolished and repolished, and only when the flag actually changes, to avoid restyling
        // on every sample.
        if (text->property("stale").toBool() != greyed) {
            text->setProperty("stale", greyed);
            text->style()->unpolish(text);
            text->style()->polish(text);
        }
    }
    m_staleMark->setVisible(stale);
}

} // namespace zef
