/*
 * Builds the on-screen front of the meter from several parts: a picture label for each meter
 * family, three identity plates, a display frame with overlaid text and cursor labels, and one set
 * of hot-spot buttons for each key set, of which only the current set is visible. applyLayout
 * positions and dresses all of these from the key set's layout and the skin, and it reruns
 * whenever the key set, skin or meter family changes. Clicked keys and released keyboard keys
 * become pressKey calls on the session's console, and console signals refresh the display and the
 * plates. Mouse events on the picture arrive through an event filter and drag the window, which
 * holds at the edges of the work area.
 */
#include "meter/ui/TVD5_Form.h"

#include "controls/ui/Shell.h"
#include "meter/MeterConsole.h"
#include "meter/MeterSession.h"
#include "meter/ui/MeterPicture.h"
#include "controls/ui/Look.h"

#include <QAbstractButton>
#include <QAction>
#include <QBitmap>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>

namespace zef {

namespace {

// Windows colours of the form, given as BGR values.
QColor Bgr(quint32 bgr)
{
    // The low byte is red, the next byte green and the third blue. For example, 0x0000FF gives
    // QColor(255, 0, 0).
    return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
}

const QColor kFormColour = Bgr(6507834);
const QColor kPlateColour = Bgr(10593959);
const QColor kShownPlateColour = Bgr(13421773);
constexpr int kPressedMs = 100;

void SetBackground(QWidget *w, const QColor &colour)
{
    QPalette palette = w->palette();
    palette.setColor(QPalette::Window, colour);
    w->setPalette(palette);
    // Without autoFillBackground, a child widget does not paint its palette's Window colour.
    w->setAutoFillBackground(true);
}

// A hot spot over a key of the picture: nothing of its own to see but the press.
class KeyHotSpot : public QAbstractButton {
public:
    using QAbstractButton::QAbstractButton;

protected:
    // Besides the icon, a pressed key gets a translucent dark rounded rectangle inset by one
    // pixel, with corners of 18% of the height; a 50-pixel key gets 9-pixel corners.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // The key's own picture when the skin gives one; otherwise the front shows the key.
        if (!icon().isNull())
            icon().paint(&p, rect());
        if (!isDown())
            return;
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 70));
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), height() * 0.18, height() * 0.18);
    }
};

// Only the look of the plate is set here. Its geometry comes from applyLayout and its font size
// from FitPlateText.
QLabel *Plate(QWidget *parent, const char *name, const QString &hint)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setToolTip(hint);
    label->setAlignment(Qt::AlignCenter);
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    SetBackground(label, kPlateColour);
    return label;
}

// The plate's font: as large as its height allows, smaller when the text is wider than it.
void FitPlateText(QLabel *plate)
{
    QFont font = plate->font();
    // Starts at two thirds of the height, never below 7, and shrinks one pixel at a time until the
    // text fits within width minus 2. A 30-pixel plate tries 20, 19 and so on, and stops at 7 even
    // if the text still overflows.
    int pixels = qMax(7, plate->height() * 2 / 3);
    for (;; --pixels) {
        font.setPixelSize(pixels);
        if (pixels <= 7 || QFontMetrics(font).horizontalAdvance(plate->text()) <= plate->width() - 2)
            break;
    }
    plate->setFont(font);
}

} // namespace

TVD5_Form::TVD5_Form(MeterSession &session, Shell &shell, int keySet, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
    , m_shell(shell)
{
    setObjectName(QStringLiteral("TVD5_Form"));
    // Without a parent, the form is its own frameless window; with one, it is a child placed
    // inside it.
    if (!parent)
        setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setFixedSize(kClientWidth, kClientHeight);
    SetBackground(this, kFormColour);
    setFocusPolicy(Qt::StrongFocus);

    m_imgVD5 = new QLabel(this);
    m_imgVD5->setObjectName(QStringLiteral("imgVD5"));
    m_imgYKT = new QLabel(this);
    m_imgYKT->setObjectName(QStringLiteral("imgYKT"));
    m_imgYKT->hide();
    // Mouse events on either picture pass through eventFilter, which drives the drag.
    for (QLabel *picture : {m_imgVD5, m_imgYKT})
        picture->installEventFilter(this);

    m_modelST = Plate(this, "ModelST", QStringLiteral("Модель"));
    m_numST = Plate(this, "NumST", QStringLiteral("Номер прибора"));
    m_verST = Plate(this, "VerST", QStringLiteral("Версия прошивки "));

    m_displayPnl = new QFrame(this);
    m_displayPnl->setObjectName(QStringLiteral("DisplayPnl"));
    SetBackground(m_displayPnl, Qt::yellow);
    m_text = new QLabel(m_displayPnl);
    m_text->setObjectName(QStringLiteral("StaticText1"));
    SetBackground(m_text, Qt::yellow);
    m_cursor = new QLabel(m_displayPnl);
    m_cursor->setObjectName(QStringLiteral("StaticText4"));
    // The cursor label lies exactly over the text label, so it must let clicks through and be
    // raised above the text for its mark to be drawn.
    m_cursor->setAttribute(Qt::WA_TransparentForMouseEvents);
    for (QLabel *label : {m_text, m_cursor}) {
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    }
    m_cursor->raise();

    // Every button must exist before setKeySet, which walks all of m_keys.
    buildKeys();

    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("PopupMenu1"));
    m_timeSync = m_menu->addAction(QStringLiteral("Синхронизация времени"));
    m_timeSync->setObjectName(QStringLiteral("N1"));
    m_startCounting = m_menu->addAction(QStringLiteral("Запуск счета"));
    m_startCounting->setObjectName(QStringLiteral("NStartCounters"));
    m_startCounting->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    // Ctrl+S belongs to this console only, and only while it has the focus.
    m_startCounting->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // The action has to belong to the form for Ctrl+S to work while the menu is closed.
    addAction(m_startCounting);
    connect(m_timeSync, &QAction::triggered, this, &TVD5_Form::N1Click);
    connect(m_startCounting, &QAction::triggered, this, &TVD5_Form::NStartCountersClick);

    MeterConsole &console = m_session.console();
    connect(&console, &MeterConsole::displayChanged, this, &TVD5_Form::showDisplay);
    connect(&console, &MeterConsole::identityChanged, this, &TVD5_Form::showIdentity);
    // Session status texts go to the shell's status field 1.
    connect(&m_session, &MeterSession::statusText, this, [this](const QString &text) { m_shell.setStatusText(1, text); });
    connect(&m_session, &MeterSession::meterOpened, this, &TVD5_Form::showMeterFamily);

    // setKeySet lays the form out, showMeterFamily lays it out again for the session's meter, and
    // showDisplay fills the display before any console signal arrives.
    setKeySet(keySet);
    showMeterFamily();
    showDisplay();
}

void TVD5_Form::buildKeys()
{
    using namespace meterpicture;
    // Every set's buttons are made once; switching sets later only shows or hides them.
    for (int set = 0; set < kKeySets; ++set) {
        for (int key = 0; key < kKeyCount; ++key) {
            auto *button = new KeyHotSpot(this);
            button->setObjectName(KeyName(key, set));
            // The settings key is tagged 10 instead of a key code because its click goes to
            // settingsKeyClicked, not to the meter.
            button->setProperty("tag", key == SettingsKey ? 10 : KeyCode(key));
            button->setFocusPolicy(Qt::NoFocus);
            button->setGeometry(LayoutOf(set).keys[key]);
            button->setCursor(Qt::PointingHandCursor);
            connect(button, &QAbstractButton::clicked, this, [this, key] {
                if (key == SettingsKey)
                    Q_EMIT settingsKeyClicked();
                else
                    LeftBtnClick(KeyCode(key));
            });
            m_keys[set][key] = button;
        }
    }
}

QAbstractButton *TVD5_Form::keyButton(int key, int set) const
{
    // Returns null for any out-of-range set or key instead of indexing m_keys.
    if (set < 0 || set >= meterpicture::kKeySets || key < 0 || key >= meterpicture::kKeyCount)
        return nullptr;
    return m_keys[set][key];
}

void TVD5_Form::setKeySet(int set)
{
    // An out-of-range set falls back to 0; setKeySet(5) shows set 0.
    m_keySet = set >= 0 && set < meterpicture::kKeySets ? set : 0;
    for (int s = 0; s < meterpicture::kKeySets; ++s)
        for (QAbstractButton *button : m_keys[s])
            button->setVisible(s == m_keySet);
    applyLayout();
}

void TVD5_Form::setLook(const Look *look)
{
    m_look = look;
    applyLayout();
}

void TVD5_Form::showMeterFamily()
{
    // A YkFamily of 1 selects the imgYKT picture; any other value selects imgVD5.
    m_ykFamily = m_session.meter().YkFamily == 1;
    applyLayout();
}

void TVD5_Form::applyLayout()
{
    const meterpicture::Layout &layout = meterpicture::LayoutOf(m_keySet);
    // The skin's front and keys, each at the size this key set shows it; all or none of them.
    static const char *const kKeyPictures[meterpicture::kKeyCount] = {"VDcancel", "VDsys",  "VDenter", "VDleft",
                                                                      "VDdown",   "VDright", "VDsh"};
    QPixmap front;
    std::array<QIcon, meterpicture::kKeyCount> keyGlyphs;
    if (m_look) {
        front = m_look->picture(m_ykFamily ? QStringLiteral("imgYKT") : QStringLiteral("imgVD5"), layout.picture);
        // A missing glyph clears front, which both ends the loop and sends the code to the drawn
        // front below, so skin keys never mix with a drawn front.
        for (int k = 0; k < meterpicture::kKeyCount && !front.isNull(); ++k) {
            keyGlyphs[size_t(k)] = m_look->glyph(QString::fromLatin1(kKeyPictures[k]));
            if (keyGlyphs[size_t(k)].isNull())
                front = QPixmap();
        }
    }
    if (front.isNull()) {
        front = meterpicture::MeterFront(m_ykFamily, m_keySet);
        keyGlyphs = {};
    }
    // Only the current set receives icons, since the other sets are hidden.
    for (int k = 0; k < meterpicture::kKeyCount; ++k)
        m_keys[size_t(m_keySet)][size_t(k)]->setIcon(keyGlyphs[size_t(k)]);
    QLabel *shown = m_ykFamily ? m_imgYKT : m_imgVD5;
    QLabel *hidden = m_ykFamily ? m_imgVD5 : m_imgYKT;
    shown->setPixmap(front);
    shown->setGeometry(QRect(QPoint(0, 0), layout.picture));
    shown->show();
    hidden->hide();
    // Lowered so that the plates, display and keys are drawn over the picture.
    shown->lower();
    // The window has the meter's shape.
    setMask(QRegion(QBitmap::fromImage(front.toImage().createAlphaMask())));

    m_modelST->setGeometry(layout.modelPlate);
    m_numST->setGeometry(layout.numberPlate);
    m_verST->setGeometry(layout.versionPlate);
    m_displayPnl->setGeometry(layout.display);
    QFont font(QStringLiteral("Courier New"));
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    font.setBold(true);
    font.setPixelSize(layout.displayFontPixels);
    // The text runs from displayText to the right and bottom edges of the display. For example, a
    // 300×60 display with displayText (10, 5) gives 290×55 at (10, 5).
    const QRect textRect(layout.displayText, layout.display.size() - QSize(layout.displayText.x(), layout.displayText.y()));
    // Text and cursor share one fixed-pitch font and one rectangle, so a mark in the cursor label
    // falls over the matching character.
    for (QLabel *label : {m_text, m_cursor}) {
        label->setFont(font);
        label->setGeometry(textRect);
    }
    // Plates are refitted because their sizes may have just changed.
    for (QLabel *plate : {m_modelST, m_numST, m_verST})
        FitPlateText(plate);
}

void TVD5_Form::showDisplay()
{
    const MeterConsole &console = m_session.console();
    m_text->setText(console.displayText());
    m_cursor->setText(console.cursorMark());
}

void TVD5_Form::showIdentity()
{
    const MeterConsole &console = m_session.console();
    m_modelST->setText(console.modelText());
    m_numST->setText(console.numberText());
    m_verST->setText(console.versionText());
    // Refitted because a new text may be wider or narrower than the old one.
    for (QLabel *plate : {m_modelST, m_numST, m_verST})
        FitPlateText(plate);
}

void TVD5_Form::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Taken once per show; every drag uses this stored rectangle.
    m_workArea = workArea();
    // Shown afresh: the plates are cleared, so the console asks the meter who it is again.
    for (QLabel *plate : {m_modelST, m_numST, m_verST}) {
        plate->clear();
        SetBackground(plate, kShownPlateColour);
    }
    m_cursor->clear();
    m_session.console().clearIdentity();
    // Focus is needed for keyboard keys and for Ctrl+S to reach the form.
    setFocus(Qt::OtherFocusReason);
}

QRect TVD5_Form::workArea() const
{
    // When embedded, the work area is the parent's rectangle, in the same coordinates that move()
    // uses for a child. When it is a window, the work area is the available geometry of its own
    // screen, then of the primary screen, and finally the form's own size at the origin.
    if (!isWindow() && parentWidget())
        return parentWidget()->rect();
    const QScreen *s = screen() ? screen() : QGuiApplication::primaryScreen();
    return s ? s->availableGeometry() : QRect(0, 0, kClientWidth, kClientHeight);
}

void TVD5_Form::LeftBtnClick(int code)
{
    m_session.console().pressKey(quint8(code));
}

void TVD5_Form::clickKey(int key)
{
    QAbstractButton *button = m_keys[m_keySet][key];
    // Shown pressed for a moment, without holding up the window meanwhile.
    button->setDown(true);
    // The timer uses the button as its context, so Qt drops it if the button is destroyed first.
    QTimer::singleShot(kPressedMs, button, [button] { button->setDown(false); });
    LeftBtnClick(meterpicture::KeyCode(key));
}

void TVD5_Form::keyReleaseEvent(QKeyEvent *event)
{
    // Auto-repeat releases are swallowed, so a held key is sent once, on its real release.
    if (event->isAutoRepeat()) {
        event->accept();
        return;
    }
    using namespace meterpicture;
    int key = -1;
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: key = EnterKey; break;
    case Qt::Key_Escape: key = EscKey; break;
    case Qt::Key_Space: key = SysKey; break;
    case Qt::Key_Left: key = LeftKey; break;
    case Qt::Key_Right: key = RightKey; break;
    case Qt::Key_Down: key = DownKey; break;
    default: break;
    }
    // Keys that have no meter key go on to the base class.
    if (key < 0) {
        QWidget::keyReleaseEvent(event);
        return;
    }
    clickKey(key);
    event->accept();
}

void TVD5_Form::setPopupMenuEnabled(bool enabled)
{
    m_popupEnabled = enabled;
    // Disabling the action also silences its Ctrl+S shortcut.
    m_timeSync->setEnabled(enabled);
    m_startCounting->setEnabled(enabled);
}

void TVD5_Form::contextMenuEvent(QContextMenuEvent *event)
{
    if (m_popupEnabled)
        m_menu->popup(event->globalPos());
    // Accepted even while disabled, so the right click never reaches a parent widget.
    event->accept();
}

void TVD5_Form::N1Click()
{
    if (m_shell.ask(kTimeSyncQuestion))
        m_session.console().requestTimeSync();
}

void TVD5_Form::NStartCountersClick()
{
    // Starting the count cannot be taken back: asked first, "Нет" the default.
    if (m_shell.ask(kStartCountingQuestion, QString(), Shell::DefaultAnswer::No))
        m_session.console().requestStartCounting();
}

bool TVD5_Form::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_imgVD5 && watched != m_imgYKT)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *e = static_cast<QMouseEvent *>(event);
        pictureMouseDown(e->position(), e->button());
        // Returning false lets the picture handle the mouse event as well.
        return false;
    }
    case QEvent::MouseMove:
        pictureMouseMove(static_cast<QMouseEvent *>(event)->position());
        return false;
    case QEvent::MouseButtonRelease:
        pictureMouseUp();
        return false;
    default:
        return QWidget::eventFilter(watched, event);
    }
}

void TVD5_Form::pictureMouseDown(const QPointF &at, Qt::MouseButton button)
{
    // Only a left press changes the cursor, but a press of any button starts a drag.
    if (button == Qt::LeftButton)
        setCursor(Qt::ClosedHandCursor);
    m_dragging = true;
    m_moveX = m_moveY = true;
    m_drag = at;
}

void TVD5_Form::pictureMouseMove(const QPointF &at)
{
    if (!m_dragging)
        return;
    // The offset is taken from the press point in picture coordinates. While the window follows,
    // the mouse returns near that point; while an edge holds the window, the offset grows until it
    // exceeds kSnapDistance, and the next move releases the window.
    const int dx = qRound(at.x() - m_drag.x());
    const int dy = qRound(at.y() - m_drag.y());
    int left = x();
    int top = y();
    if (m_moveX)
        left += dx;
    if (m_moveY)
        top += dy;
    // Each edge holds the window until the mouse is more than 10 pixels from where the drag
    // began.
    const QRect &wa = m_workArea;
    // Only the top, left and right edges hold the window. A held axis is released when the offset
    // passes 10, for example at dx 11.
    if (top > wa.top() - kSnapDistance && top < wa.top() + kSnapDistance) {
        top = wa.top();
        m_moveY = qAbs(dy) > kSnapDistance;
    }
    if (left > wa.left() - kSnapDistance && left < wa.left() + kSnapDistance) {
        left = wa.left();
        m_moveX = qAbs(dx) > kSnapDistance;
    }
    // Example: in a 1920-wide work area starting at 0, the 702-wide form has right at 1218, so any
    // left from 1209 to 1227 snaps to 1218.
    const int right = wa.left() + wa.width() - width();
    if (left > right - kSnapDistance && left < right + kSnapDistance) {
        left = right;
        m_moveX = qAbs(dx) > kSnapDistance;
    }
    move(left, top);
}

void TVD5_Form::pictureMouseUp()
{
    // Restores the cursor inherited from the parent.
    unsetCursor();
    m_dragging = false;
}

} // namespace zef
