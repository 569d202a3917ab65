#include "panel/ui/PanelConsolePage.h"

#include "controls/ui/Look.h"
#include "controls/ui/Pictures.h"
#include "controls/ui/PictureLabel.h"
#include "panel/PanelConsole.h"
#include "panel/PanelState.h"

#include <QFont>
#include <QLabel>
#include <QTimer>
#include <QKeyEvent>
#include <QToolButton>

namespace zef {

namespace {

constexpr int kTopMargin = 20;
constexpr int kDisplayLabelWidth = 270;

QRect Scaled(const QRect &r, double scale)
{
    return QRect(qRound(r.left() * scale), qRound(r.top() * scale), qRound(r.width() * scale),
                 qRound(r.height() * scale));
}

pictures::ConsolePicture PictureOf(PanelConsolePage::Background background)
{
    switch (background) {
    case PanelConsolePage::Image25:
        return pictures::ConsolePicture::YkDu;
    case PanelConsolePage::Image26:
        return pictures::ConsolePicture::Zef1Gen2;
    case PanelConsolePage::Image1:
    default:
        return pictures::ConsolePicture::Zef1;
    }
}

// Where the key of a tag sits: the first set on the first-generation picture (two columns
// right of the display), the second set on the wide pictures (two rows right of it).
QRect KeyPlace(int set, int tag)
{
    if (set == 0) {
        // rows: Menu System / Vibor Cancel / Left Right / Down Enter
        static constexpr int kRow[8] = {0, 1, 2, 3, 2, 1, 0, 3};
        static constexpr int kColumn[8] = {0, 0, 0, 0, 1, 1, 1, 1};
        return QRect(420 + 70 * kColumn[tag - 1], 40 + 70 * kRow[tag - 1], 56, 56);
    }
    // rows: Menu Vibor System Cancel / Left Down Right Enter
    static constexpr int kRow[8] = {0, 0, 1, 1, 1, 0, 0, 1};
    static constexpr int kColumn[8] = {0, 1, 0, 1, 2, 3, 2, 3};
    return QRect(440 + 84 * kColumn[tag - 1], 70 + 84 * kRow[tag - 1], 64, 64);
}

} // namespace

PanelConsolePage::PanelConsolePage(PanelConsole &console, const PanelState &panel, Look &look, QWidget *parent)
    : QWidget(parent)
    , m_console(console)
    , m_panel(panel)
    , m_look(look)
{
    setObjectName(QStringLiteral("PanelConsolePage"));
    setFocusPolicy(Qt::StrongFocus);
    m_panel2 = new QWidget(this);
    m_panel2->setObjectName(QStringLiteral("Panel2"));

    const char *imageNames[3] = {"Image1", "Image25", "Image26"};
    for (int i = 0; i < 3; ++i) {
        auto *image = new PictureLabel(QString::fromLatin1(imageNames[i]), m_panel2);
        image->setScaledContents(true);
        image->move(0, 0);
        image->hide();
        m_images[size_t(i)] = image;
    }

    for (int set = 0; set < 2; ++set) {
        for (int tag = 1; tag <= 8; ++tag) {
            auto *button = new QToolButton(m_panel2);
            button->setObjectName(QStringLiteral("SpeedButton%1").arg(set == 0 ? tag : 12 + tag));
            button->setProperty("tag", tag);
            button->setAutoRaise(true);
            button->setFocusPolicy(Qt::NoFocus);
            button->hide();
            connect(button, &QToolButton::clicked, this, &PanelConsolePage::SpeedButton1Click);
            m_keys[size_t(set)][size_t(tag - 1)] = button;
        }
    }

    auto makeLabel = [&](const char *name) {
        auto *label = new QLabel(m_panel2);
        label->setObjectName(QString::fromLatin1(name));
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        label->setStyleSheet(QStringLiteral("color: #101808; background: transparent;"));
        return label;
    };
    m_label15 = makeLabel("Label15");
    m_label19 = makeLabel("Label19");
    m_label18 = makeLabel("Label18");

    connect(&m_console, &PanelConsole::displayChanged, this, &PanelConsolePage::showDisplay);
    // The touch looks enlarge the first-generation picture and its font.
    connect(&look, &Look::changed, this, &PanelConsolePage::PreparePanelConsole);
    PreparePanelConsole();
    showDisplay();
}

PanelConsolePage::Background PanelConsolePage::BackgroundFor(const PanelState &panel)
{
    if (panel.FPanelKind == 1)
        return Image25;
    return panel.FFirmwareV2 ? Image26 : Image1;
}

QToolButton *PanelConsolePage::key(int set, int tag) const
{
    if (set < 0 || set > 1 || tag < 1 || tag > 8)
        return nullptr;
    return m_keys[size_t(set)][size_t(tag - 1)];
}

void PanelConsolePage::PreparePanelConsole()
{
    m_background = BackgroundFor(m_panel);
    const int shownSet = m_background == Image1 ? 0 : 1;
    // Sizes: the first-generation picture grows with the touch skins, its keys and labels with it.
    const bool image1 = m_background == Image1;
    const QSize baseSize = pictures::ConsoleSize(PictureOf(m_background));
    const QSize size = image1 ? m_look.panelConsoleImage1Size() : baseSize;
    const double scale = double(size.width()) / baseSize.width();

    // The shown picture and keys are the skin's, drawn at the size they are shown.
    static const char *const kPictureNames[3] = {"Image1", "ImageA", "Image26"};
    m_images[size_t(m_background)]->setPicture(m_look.picture(QString::fromLatin1(kPictureNames[m_background]), size));
    for (int i = 0; i < 3; ++i)
        m_images[size_t(i)]->setVisible(i == m_background);
    for (int set = 0; set < 2; ++set)
        for (QToolButton *button : m_keys[size_t(set)])
            button->setVisible(set == shownSet);
    // Keys of tags 1..8; the ЮК-ДУ has its own ("MenuA", ...), the second-generation ЗЕФ-1 the
    // first panel's on its wide picture.
    static const char *const kKeyNames[8] = {"Menu", "Vibor", "Left", "Down", "Rigth", "Cancel", "System", "Enter"};
    for (int tag = 1; tag <= 8; ++tag) {
        const QString name = QString::fromLatin1(kKeyNames[tag - 1]);
        key(0, tag)->setIcon(m_look.glyph(name));
        key(1, tag)->setIcon(m_look.glyph(m_background == Image25 ? name + QLatin1Char('A') : name));
    }
    m_images[size_t(m_background)]->resize(size);
    m_panel2->resize(size);
    for (int tag = 1; tag <= 8; ++tag) {
        QToolButton *button = key(shownSet, tag);
        const QRect place = Scaled(KeyPlace(shownSet, tag), shownSet == 0 ? scale : 1.0);
        button->setGeometry(place);
        button->setIconSize(place.size() - QSize(4, 4));
    }

    // Display labels: first line, second line, and the cursor two pixels below the second line so
    // that its underscore sits under the character.
    QFont displayFont(QStringLiteral("DejaVu Sans Mono"));
    displayFont.setStyleHint(QFont::Monospace);
    displayFont.setFixedPitch(true);
    displayFont.setPixelSize(m_look.panelConsoleFontPixels(image1));
    displayFont.setBold(true);
    const QFontMetrics metrics(displayFont);
    const QSize labelSize(qMax(qRound(kDisplayLabelWidth * scale), metrics.horizontalAdvance(QString(16, u'Ж')) + 2),
                          metrics.height() + 2);
    const int left = qRound((image1 ? 108 : 78) * scale);
    const int top = qRound((image1 ? 124 : 104) * scale);
    const int secondLine = qRound(40 * scale);
    for (QLabel *label : {m_label15, m_label18, m_label19}) {
        label->setFont(displayFont);
        label->resize(labelSize);
    }
    m_label15->move(left, top);
    m_label19->move(left, top + secondLine - 2);
    m_label18->move(left, top + secondLine);
    m_label15->raise();
    m_label19->raise();
    m_label18->raise();
    placePanel2();
}

void PanelConsolePage::SpeedButton1Click()
{
    const QVariant tag = sender() ? sender()->property("tag") : QVariant();
    if (tag.isValid())
        m_console.pressKey(tag.toInt());
}

int PanelConsolePage::TagOfKey(int qtKey)
{
    switch (qtKey) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return 8;   // Enter
    case Qt::Key_Escape: return 6;  // Cancel
    case Qt::Key_Space: return 7;   // System
    case Qt::Key_Left: return 3;
    case Qt::Key_Down: return 4;
    case Qt::Key_Right: return 5;
    default: return 0;
    }
}

void PanelConsolePage::keyPressEvent(QKeyEvent *event)
{
    // Taken here so that the arrows do not move the focus; the key goes on its release.
    if (TagOfKey(event->key()) != 0) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void PanelConsolePage::keyReleaseEvent(QKeyEvent *event)
{
    const int tag = TagOfKey(event->key());
    if (tag == 0) {
        QWidget::keyReleaseEvent(event);
        return;
    }
    event->accept();
    if (event->isAutoRepeat())
        return;
    // The key on the picture is shown pressed for a moment, as if it had been clicked.
    QToolButton *button = m_keys[0][size_t(tag - 1)];
    if (button->isHidden())
        button = m_keys[1][size_t(tag - 1)];
    button->setDown(true);
    QTimer::singleShot(150, button, [button] { button->setDown(false); });
    m_console.pressKey(tag);
}

void PanelConsolePage::showDisplay()
{
    m_label15->setText(m_console.line1());
    m_label19->setText(m_console.line2());
    m_label18->setText(m_console.cursorText());
}

void PanelConsolePage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The keyboard reaches the console as soon as its page is shown.
    setFocus(Qt::OtherFocusReason);
    if (BackgroundFor(m_panel) != m_background)
        PreparePanelConsole();
}

void PanelConsolePage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placePanel2();
}

void PanelConsolePage::placePanel2()
{
    m_panel2->move(qMax(0, (width() - m_panel2->width()) / 2), kTopMargin);
}

} // namespace zef
