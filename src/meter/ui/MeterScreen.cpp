#include "meter/ui/MeterScreen.h"

#include "app/AppCore.h"
#include "app/ui/Shell.h"
#include "controls/ui/FlatButton.h"
#include "link/Frames.h"
#include "meter/MeterCaptions.h"
#include "meter/MeterConsole.h"
#include "meter/MeterSession.h"
#include "meter/TVD5Y.h"
#include "meter/ui/MeterPicture.h"
#include "meter/ui/MeterSettingsWindow.h"
#include "meter/ui/TVD5_Form.h"
#include "panel/MeterTable.h"
#include "panel/NameTables.h"

#include <QButtonGroup>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

namespace zef {

namespace {

constexpr int kLabelWidth = 100;
constexpr QPoint kConsolePlace{100, 100};
constexpr int kSettingsWindowGap = 10;

struct MenuMetrics {
    int width;
    QSize button;
    int firstTop;        // the first view button, below the meter's three labels
    int pitch;
    int homeFromBottom;  // "Главное\r\nменю" lies this far above the screen's bottom
};

MenuMetrics MetricsForSkin(int skin)
{
    if (skin == 0)
        return {120, QSize(110, 78), 84, 82, 90};
    return {137, QSize(125, 103), 84, 104, 109};
}

QLabel *MeterLabelText(QWidget *menu, const char *name, int top)
{
    auto *label = new QLabel(menu);
    label->setObjectName(QString::fromLatin1(name));
    label->setAlignment(Qt::AlignCenter);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    label->setGeometry(10, top, kLabelWidth, 22);
    return label;
}

} // namespace

MeterScreen::MeterScreen(PageServices services, const std::vector<MeterPage> &pages, QWidget *parent)
    : QWidget(parent)
    , m_services(services)
{
    setObjectName(QStringLiteral("Panel13"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_menu = new QWidget(this);
    m_menu->setObjectName(QStringLiteral("Panel14"));
    m_menu->setAutoFillBackground(true);
    layout->addWidget(m_menu);

    m_label34 = MeterLabelText(m_menu, "Label34", 8);
    m_label40 = MeterLabelText(m_menu, "Label40", 32);
    m_label41 = MeterLabelText(m_menu, "Label41", 56);

    // The work area places its views itself: the console where it was put (and dragged),
    // the others filling it.
    m_workArea = new QWidget(this);
    m_workArea->setObjectName(QStringLiteral("Panel4"));
    m_workArea->installEventFilter(this);
    layout->addWidget(m_workArea, 1);

    m_console = new TVD5_Form(session(), services.shell, 0, m_workArea);
    m_console->hide();
    connect(m_console, &TVD5_Form::settingsKeyClicked, this, &MeterScreen::menu_BtnClick);
    m_settings = new MeterSettingsWindow(m_workArea);
    // Closing the settings window, however it happens, gives the console its menu back.
    connect(m_settings, &MeterSettingsWindow::closed, m_console, [this] { m_console->setPopupMenuEnabled(true); });

    m_group = new QButtonGroup(this);
    m_group->setExclusive(true);
    for (const MeterPage &row : pages) {
        Slot &slot = m_slots[row.choice];
        m_order.push_back(row.choice);
        slot.row = &row;
        auto *button = new FlatButton(QString::fromUtf16(row.caption), m_menu);
        button->setObjectName(QString::fromLatin1(row.buttonName));
        button->setCheckable(true);
        button->setIcon(style()->standardIcon(row.glyph));
        button->setIconSize(QSize(32, 32));
        m_group->addButton(button, row.choice);
        slot.button = button;
        const int choice = row.choice;
        connect(button, &QToolButton::clicked, this, [this, choice] { choose(choice); });
        if (row.view != MeterPage::OwnPage)
            continue;
        slot.page = new QWidget(m_workArea);
        slot.page->setObjectName(QString::fromLatin1(row.pageName));
        auto *pageLayout = new QVBoxLayout(slot.page);
        pageLayout->setContentsMargins(0, 0, 0, 0);
        if (row.create) {
            slot.content = row.create(m_services, slot.page);
            pageLayout->addWidget(slot.content);
        }
        slot.page->hide();
    }
    Panel13Resize();
}

MeterScreen::~MeterScreen()
{
    // The windows go with the screen (the settings window too while it is a window of its
    // own), and the cycle stops: nothing of it is shown after this.
    delete m_settings;
    session().console().stop();
}

MeterSession &MeterScreen::session() const
{
    return m_services.core.meterSession();
}

const MeterScreen::Slot *MeterScreen::slotOf(int choice) const
{
    const auto it = m_slots.find(choice);
    return it == m_slots.end() ? nullptr : &it->second;
}

QToolButton *MeterScreen::menuButton(int choice) const
{
    const Slot *slot = slotOf(choice);
    return slot ? slot->button : nullptr;
}

QWidget *MeterScreen::page(int choice) const
{
    const Slot *slot = slotOf(choice);
    return slot ? slot->page : nullptr;
}

QWidget *MeterScreen::pageContent(int choice) const
{
    const Slot *slot = slotOf(choice);
    return slot ? slot->content : nullptr;
}

void MeterScreen::showMeter(const TMeterEntry &entry)
{
    m_label34->setText(SystemName(entry.System));
    m_label40->setText(MeterLabel(entry.Model, entry.Modification));
    m_label41->setText(QStringLiteral("№") + SerialText(entry.Serial));
    for (QLabel *label : {m_label34, m_label40, m_label41})
        label->resize(kLabelWidth, label->height());
    // No view until a button is chosen; the cycle runs idle on the meter meanwhile.
    hideViews();
    releaseButtons();
    m_current = 0;
    session().open(entry);
}

void MeterScreen::choose(int choice)
{
    const Slot *slot = slotOf(choice);
    if (!slot)
        return;
    const MeterPage &row = *slot->row;
    if (row.view == MeterPage::NoView) {
        leave();
        return;
    }
    MeterSession &meter = session();
    if (!meter.isOpen())
        return;
    if (!slot->button->isChecked())
        slot->button->setChecked(true);
    // The console chosen again stays as it is (it is not shown afresh).
    hideViews(row.view == MeterPage::ConsoleWindow);
    if (row.chosen)
        row.chosen(*this, m_services);
    switch (row.view) {
    case MeterPage::ConsoleWindow:
        m_console->showMeterFamily();
        m_console->move(kConsolePlace);
        m_console->show();
        m_console->raise();
        break;
    case MeterPage::SettingsWindow:
        m_settings->showIn(m_workArea);
        break;
    case MeterPage::OwnPage:
        slot->page->setGeometry(m_workArea->rect());
        slot->page->show();
        break;
    case MeterPage::NoView:
        break;
    }
    m_current = choice;
    meter.console().setMode(row.consoleMode);
    if (!meter.console().isRunning())
        meter.console().start();
}

void MeterScreen::leave()
{
    releaseButtons();
    for (const auto &[choice, slot] : m_slots)
        if (slot.page)
            slot.page->hide();
    m_services.shell.setStatusText(1, QString());
    // Console mode 0, the cycle stopped, everything pending for the meter dropped.
    session().leave();
    closeSettingsWindow();
    m_console->hide();
    m_current = 0;
    Q_EMIT homeRequested();
}

void MeterScreen::hideViews(bool keepConsole)
{
    if (!keepConsole)
        m_console->hide();
    closeSettingsWindow();
    for (const auto &[choice, slot] : m_slots)
        if (slot.page)
            slot.page->hide();
}

void MeterScreen::closeSettingsWindow()
{
    m_settings->closeWindow();
}

void MeterScreen::releaseButtons()
{
    // Unchecking a button of an exclusive group takes the group out of exclusive mode.
    m_group->setExclusive(false);
    for (QAbstractButton *button : m_group->buttons())
        button->setChecked(false);
    m_group->setExclusive(true);
}

void MeterScreen::menu_BtnClick()
{
    if (!m_settings->isHidden()) {
        closeSettingsWindow();
        return;
    }
    m_settings->setCaption(SettingsKeyCaption(session().serial()));
    // PopupMenu1 is the console's again once the settings window closes.
    m_console->setPopupMenuEnabled(false);
    m_settings->setMode(MeterSettingsWindow::SettingsMode);
    m_settings->showAsWindow(this);
    // Beside the meter's picture, so that its keys (this one too) stay in reach; within the
    // screen it is on.
    const QSize picture = meterpicture::LayoutOf(m_console->keySet()).picture;
    QPoint at = m_console->mapToGlobal(QPoint(picture.width() + kSettingsWindowGap, 0));
    if (const QScreen *shown = m_console->screen()) {
        const QRect available = shown->availableGeometry();
        at.setX(qBound(available.left(), at.x(), qMax(available.left(), available.right() - m_settings->width())));
        at.setY(qBound(available.top(), at.y(), qMax(available.top(), available.bottom() - m_settings->height())));
    }
    m_settings->move(at);
}

void MeterScreen::applySkin(int skin)
{
    m_skin = skin;
    m_console->setKeySet(skin);
    Panel13Resize();
}

void MeterScreen::Panel13Resize()
{
    const MenuMetrics m = MetricsForSkin(m_skin);
    m_menu->setFixedWidth(m.width);
    const int left = (m.width - m.button.width()) / 2;
    int top = m.firstTop;
    for (const int choice : m_order) {
        QToolButton *button = menuButton(choice);
        button->setFixedSize(m.button);
        if (choice == MeterPage::Home) {
            button->move(left, height() - m.homeFromBottom);
        } else {
            button->move(left, top);
            top += m.pitch;
        }
    }
    // The part of the screen right of the menu, in the screen's coordinates.
    Q_EMIT workAreaChanged(QRect(m_menu->width(), 0, width() - m_menu->width(), height()));
}

void MeterScreen::placeViews()
{
    for (const auto &[choice, slot] : m_slots)
        if (slot.page)
            slot.page->setGeometry(m_workArea->rect());
    if (!m_settings->isWindow())
        m_settings->setGeometry(QRect(QPoint(1, 1), m_workArea->size() - QSize(1, 1)));
}

void MeterScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    Panel13Resize();
}

bool MeterScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_workArea && event->type() == QEvent::Resize)
        placeViews();
    return QWidget::eventFilter(watched, event);
}

} // namespace zef
