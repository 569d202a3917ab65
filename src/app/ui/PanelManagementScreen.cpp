#include "app/ui/PanelManagementScreen.h"

#include "app/AppCore.h"
#include "app/ui/Shell.h"
#include "controls/ui/FlatButton.h"
#include "firmware/ui/FirmwarePage.h"
#include "panel/ui/PanelSettingsPage.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace zef {

namespace {

struct MenuMetrics {
    int width;
    QSize button;
    int pitch;
    int homeFromBottom;  // "Главное\r\nменю" lies this far above the menu's bottom
};

MenuMetrics MetricsForSkin(int skin)
{
    if (skin == 0)
        return {120, QSize(110, 78), 84, 90};
    return {137, QSize(125, 103), 108, 109};
}

constexpr int kTitleHeight = 34;

} // namespace

PanelManagementScreen::PanelManagementScreen(AppCore &core, Shell &shell, QWidget *parent)
    : QWidget(parent)
    , m_core(core)
    , m_shell(shell)
    , m_services{core, shell}
{
    setObjectName(QStringLiteral("Panel8"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_menu = new QWidget(this);
    m_menu->setObjectName(QStringLiteral("Panel12"));
    m_menu->setAutoFillBackground(true);
    // At the left edge also while the pages are hidden (the screen has just been opened).
    layout->addWidget(m_menu, 0, Qt::AlignLeft);

    m_title = new QLabel(QStringLiteral("Настройки ЗЕФ-1"), m_menu);
    m_title->setObjectName(QStringLiteral("Label33"));
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setWordWrap(true);
    QFont titleFont = m_title->font();
    titleFont.setBold(true);
    m_title->setFont(titleFont);

    m_pageControl = new QStackedWidget(this);
    m_pageControl->setObjectName(QStringLiteral("PageControl2"));
    layout->addWidget(m_pageControl, 1);

    m_group = new QButtonGroup(this);
    m_group->setExclusive(true);
    for (const PanelPage &row : PanelPages()) {
        Slot &slot = m_slots[row.choice];
        slot.row = &row;
        auto *button = new FlatButton(QString::fromUtf16(row.caption), m_menu);
        button->setObjectName(QString::fromLatin1(row.menuButtonName));
        button->setCheckable(true);
        button->setIcon(style()->standardIcon(row.glyph));
        button->setIconSize(QSize(32, 32));
        m_group->addButton(button, row.choice);
        slot.button = button;
        const int choice = row.choice;
        connect(button, &QToolButton::clicked, this, [this, choice] { menuButtonClicked(choice); });
        if (!row.pageName)
            continue;
        slot.page = new QWidget(m_pageControl);
        slot.page->setObjectName(QString::fromLatin1(row.pageName));
        auto *pageLayout = new QVBoxLayout(slot.page);
        pageLayout->setContentsMargins(0, 0, 0, 0);
        pageLayout->setSpacing(0);
        m_pageControl->addWidget(slot.page);
        if (row.create) {
            slot.content = row.create(m_services, slot.page);
            pageLayout->addWidget(slot.content);
        }
    }
    // The connection settings' own menu button is kept in the group but never shown: it
    // only takes the "down" state while the settings are open over this screen.
    m_linkSettingsButton = new FlatButton(QStringLiteral("Параметры соединения"), m_menu);
    m_linkSettingsButton->setObjectName(QStringLiteral("LinkSettingsMenuButton"));
    m_linkSettingsButton->setCheckable(true);
    m_linkSettingsButton->hide();
    m_group->addButton(m_linkSettingsButton);

    // The firmware page's service menu opens on the settings page's top bar too.
    auto *settingsPage = qobject_cast<zef::PanelSettingsPage *>(pageContent(PanelPage::Settings));
    auto *firmwarePage = qobject_cast<zef::FirmwarePage *>(pageContent(PanelPage::Firmware));
    if (settingsPage && firmwarePage)
        connect(settingsPage, &PanelSettingsPage::topBarMenuRequested, firmwarePage,
                [firmwarePage](const QPoint &at) { firmwarePage->popupMenu()->popup(at); });

    // Nothing is shown until a menu choice is made.
    m_pageControl->hide();
    Panel8Resize();
}

PanelManagementScreen::~PanelManagementScreen() = default;

const PanelManagementScreen::Slot *PanelManagementScreen::slotOf(int choice) const
{
    const auto it = m_slots.find(choice);
    return it == m_slots.end() ? nullptr : &it->second;
}

QWidget *PanelManagementScreen::page(int choice) const
{
    const Slot *slot = slotOf(choice);
    return slot ? slot->page : nullptr;
}

QWidget *PanelManagementScreen::pageContent(int choice) const
{
    const Slot *slot = slotOf(choice);
    return slot ? slot->content : nullptr;
}

QToolButton *PanelManagementScreen::menuButton(int choice) const
{
    const Slot *slot = slotOf(choice);
    return slot ? slot->button : nullptr;
}

int PanelManagementScreen::currentChoice() const
{
    if (!m_pageControl->isVisible())
        return NoPage;
    for (const auto &[choice, slot] : m_slots)
        if (slot.page && slot.page == m_pageControl->currentWidget())
            return choice;
    return NoPage;
}

const PanelManagementScreen::Slot *PanelManagementScreen::shownSlot() const
{
    return isVisible() ? slotOf(currentChoice()) : nullptr;
}

void PanelManagementScreen::setTitle(const QString &text)
{
    m_title->setText(text);
}

void PanelManagementScreen::checkButton(QToolButton *button, bool checked)
{
    // Unchecking a button of an exclusive group takes the group out of exclusive mode.
    m_group->setExclusive(false);
    button->setChecked(checked);
    m_group->setExclusive(true);
}

void PanelManagementScreen::menuButtonClicked(int choice)
{
    QToolButton *button = menuButton(choice);
    if (choice == HomeScreen) {
        ShowPanelPage(HomeScreen);
        return;
    }
    if (!button->isChecked())
        return;
    m_shell.setStatusText(1, button->text());
    ShowPanelPage(choice);
}

void PanelManagementScreen::leaveCurrentPage()
{
    for (const auto &[choice, slot] : m_slots) {
        if (slot.page && slot.page == m_pageControl->currentWidget() && slot.row->leave)
            slot.row->leave(slot.content, m_services);
    }
}

void PanelManagementScreen::ShowPanelPage(int choice)
{
    leaveCurrentPage();

    // A page whose operation runs: leaving it asks first, and it stays while the operation runs.
    const Slot *shown = shownSlot();
    for (const auto &[rowChoice, slot] : m_slots) {
        const PanelPage &row = *slot.row;
        if (!row.running || !row.running(slot.content, m_services))
            continue;
        if (&slot == shown && choice != rowChoice && row.leaveQuestion
            && m_shell.ask(row.leaveQuestion(slot.content, m_services)) && row.abort)
            row.abort(slot.content, m_services);
        if (row.running(slot.content, m_services)) {
            // The page stays, and so do its button and caption.
            if (&slot == shown) {
                slot.button->setChecked(true);
                m_shell.setStatusText(1, slot.button->text());
            }
            return;
        }
    }

    m_pageControl->show();
    if (m_linkSettingsButton->isChecked())
        checkButton(m_linkSettingsButton, false);

    if (choice == HomeScreen) {
        // "Главное\r\nменю" pops up again; the page last chosen stays down for the next visit.
        checkButton(menuButton(HomeScreen), false);
        m_shell.setStatusText(1, QString());
        Q_EMIT homeRequested();
        return;
    }
    const Slot *slot = slotOf(choice);
    if (!slot || !slot->page)
        return;  // choice 0: the pages are shown again as they were
    m_pageControl->setCurrentWidget(slot->page);
    if (slot->row->chosen)
        slot->row->chosen(slot->content, m_services);
}

void PanelManagementScreen::open()
{
    leaveCurrentPage();
    m_pageControl->hide();
    m_shell.setStatusText(1, m_title->text());
    Q_EMIT showRequested();
}

void PanelManagementScreen::Panel8Resize()
{
    const MenuMetrics m = MetricsForSkin(m_core.config().skin);
    m_menu->setFixedWidth(m.width);
    const int left = (m.width - m.button.width()) / 2;
    m_title->setGeometry(2, 2, m.width - 4, kTitleHeight);
    int top = kTitleHeight + 6;
    for (const PanelPage &row : PanelPages()) {
        QToolButton *button = menuButton(row.choice);
        button->setFixedSize(m.button);
        if (row.choice == HomeScreen) {
            button->move(left, m_menu->height() - m.homeFromBottom);
        } else {
            button->move(left, top);
            top += m.pitch;
        }
    }
}

void PanelManagementScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    Panel8Resize();
}

} // namespace zef
