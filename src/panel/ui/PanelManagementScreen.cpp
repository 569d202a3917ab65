/*
 * Builds the panel-management screen: a fixed-width menu of checkable buttons in one exclusive
 * button group, beside a stacked widget of five empty page containers. A menu click goes through
 * menuButtonClicked to ShowPanelPage. ShowPanelPage stops the console's polling and holds the
 * firmware page while an upload runs. Otherwise it switches the page, or leaves for the home
 * screen. Console polling starts again only when the console page is chosen. Panel8Resize places
 * the buttons by hand from the configured skin's metrics, at construction and after each resize.
 */
#include "panel/ui/PanelManagementScreen.h"

#include "app/AppCore.h"
#include "app/ui/FormMain.h"
#include "controls/ui/CenteredMessageDlg.h"
#include "controls/ui/FlatButton.h"
#include "panel/ui/MeterListPage.h"
#include "panel/ui/PanelConsolePage.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QStyle>
#include <QVBoxLayout>

namespace zef {

namespace {

// One menu button. `choice` is at once its Choice value, its index in m_buttons and its id in the
// button group.
struct MenuEntry {
    int choice;
    const char *name;
    const char16_t *caption;
    QStyle::StandardPixmap glyph;
};

// In the order they stand in the menu; "Главное\r\nменю" sits at the menu's bottom.
constexpr MenuEntry kMenu[] = {
    {PanelManagementScreen::MeterListPage, "RxSpeedButton9", u"Список приборов", QStyle::SP_FileDialogDetailedView},
    {PanelManagementScreen::ArchivesPage, "RxSpeedButton16", u"Архивы", QStyle::SP_DriveHDIcon},
    {PanelManagementScreen::SettingsPage, "RxSpeedButton19", u"Параметры и настройки", QStyle::SP_FileDialogContentsView},
    {PanelManagementScreen::FirmwarePage, "RxSpeedButton4", u"Обновление ПО", QStyle::SP_ArrowUp},
    {PanelManagementScreen::ConsolePage, "RxSpeedButton39", u" Пульт  прибора", QStyle::SP_ComputerIcon},
    {PanelManagementScreen::HomeScreen, "RxSpeedButton20", u"Главное\r\nменю", QStyle::SP_ArrowBack},
};

// Index i names page container i; ShowPanelPage maps MeterListPage..ConsolePage to indexes 0, 1,
// 2, kFirmwarePageIndex and 4.
constexpr const char *kPageNames[PanelManagementScreen::kPageCount] = {"TabSheet4", "TabSheet5", "TabSheet6",
                                                                      "TabSheet7", "TabSheet8"};

// `pitch` is the vertical step between successive buttons other than "Главное\r\nменю".
struct MenuMetrics {
    int width;
    QSize button;
    int pitch;
    int homeFromBottom;  // "Главное\r\nменю" lies this far above the menu's bottom
};

// Skin 0 gets the small set and any other value the large one. Skin 0 centres a 110-wide button in
// 120 pixels at left (120 - 110) / 2 = 5; the large set gives (137 - 125) / 2 = 6.
MenuMetrics MetricsForSkin(int skin)
{
    if (skin == 0)
        return {120, QSize(110, 78), 84, 90};
    return {137, QSize(125, 103), 108, 109};
}

// The first button sits 6 pixels below the title, at 34 + 6 = 40.
constexpr int kTitleHeight = 34;

} // namespace

PanelManagementScreen::PanelManagementScreen(TFormMain &form, QWidget *parent)
    : QWidget(parent)
    , m_form(form)
{
    setObjectName(QStringLiteral("Panel8"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_menu = new QWidget(this);
    m_menu->setObjectName(QStringLiteral("Panel12"));
    m_menu->setAutoFillBackground(true);
    layout->addWidget(m_menu);

    m_title = new QLabel(QStringLiteral("Настройки ЗЕФ-1"), m_menu);
    m_title->setObjectName(QStringLiteral("Label33"));
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setWordWrap(true);
    QFont titleFont = m_title->font();
    titleFont.setBold(true);
    m_title->setFont(titleFont);

    m_group = new QButtonGroup(this);
    m_group->setExclusive(true);
    for (const MenuEntry &entry : kMenu) {
        auto *button = new FlatButton(QString::fromUtf16(entry.caption), m_menu);
        button->setObjectName(QString::fromLatin1(entry.name));
        button->setCheckable(true);
        button->setIcon(style()->standardIcon(entry.glyph));
        button->setIconSize(QSize(32, 32));
        m_group->addButton(button, entry.choice);
        m_buttons[static_cast<size_t>(entry.choice)] = button;
        const int choice = entry.choice;
        // Each button reports its own choice; the value is captured by copy, so the lambda does
        // not depend on the loop reference.
        connect(button, &QToolButton::clicked, this, [this, choice] { menuButtonClicked(choice); });
    }
    // The connection settings' own menu button is kept in the group but never shown: it
    // only takes the "down" state while the settings are open over this screen.
    m_linkSettingsButton = new FlatButton(QStringLiteral("Параметры соединения"), m_menu);
    m_linkSettingsButton->setObjectName(QStringLiteral("LinkSettingsMenuButton"));
    m_linkSettingsButton->setCheckable(true);
    m_linkSettingsButton->hide();
    // Added without an id, so it has no choice. Being in the exclusive group, checking it releases
    // whichever menu button was down.
    m_group->addButton(m_linkSettingsButton);

    m_pageControl = new QStackedWidget(this);
    m_pageControl->setObjectName(QStringLiteral("PageControl2"));
    for (int i = 0; i < kPageCount; ++i) {
        auto *pageWidget = new QWidget(m_pageControl);
        pageWidget->setObjectName(QString::fromLatin1(kPageNames[i]));
        auto *pageLayout = new QVBoxLayout(pageWidget);
        pageLayout->setContentsMargins(0, 0, 0, 0);
        pageLayout->setSpacing(0);
        m_pageControl->addWidget(pageWidget);
        m_pages[static_cast<size_t>(i)] = pageWidget;
    }
    layout->addWidget(m_pageControl, 1);

    // TabSheet4: the meter list; TabSheet8: the panel console.
    auto *meterList = new zef::MeterListPage(form.core(), m_pages[0]);
    m_pages[0]->layout()->addWidget(meterList);
    connect(meterList, &zef::MeterListPage::statusText, this, [this](const QString &text) { m_form.setStatusText(1, text); });
    m_pages[4]->layout()->addWidget(new PanelConsolePage(form.core(), m_pages[4]));

    // Nothing is shown until a menu choice is made.
    m_pageControl->hide();
    // The home button's place depends on the menu's height, which is not final yet, so each
    // resizeEvent places it again.
    Panel8Resize();
}

QWidget *PanelManagementScreen::page(int index) const
{
    // Any index outside 0..kPageCount-1 gives null.
    return index >= 0 && index < kPageCount ? m_pages[static_cast<size_t>(index)] : nullptr;
}

QToolButton *PanelManagementScreen::menuButton(int choice) const
{
    // Only choices 1..6 have buttons; NoPage and anything else give null.
    return choice >= 1 && choice <= 6 ? m_buttons[static_cast<size_t>(choice)] : nullptr;
}

void PanelManagementScreen::setTitle(const QString &text)
{
    m_title->setText(text);
}

bool PanelManagementScreen::firmwarePageVisible() const
{
    // True only while the whole screen is visible, its page control is shown and the firmware page
    // is current.
    return isVisible() && m_pageControl->isVisible() && m_pageControl->currentIndex() == kFirmwarePageIndex;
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
    m_form.setStatusText(1, button->text());
    ShowPanelPage(choice);
}

void PanelManagementScreen::ShowPanelPage(int choice)
{
    AppCore &core = m_form.core();
    // Stopped before anything else, so every path through here, including the early return, leaves
    // the console not polling until the ConsolePage case starts it.
    core.console().stop();

    UploadGuard &guard = core.uploadGuard();
    // The question is asked only when leaving a visible firmware page during an upload. Whether
    // the screen then changes depends on FUploadRunning as it stands after the answer.
    if (firmwarePageVisible() && choice != FirmwarePage && guard.FUploadRunning) {
        if (CenteredMessageDlg(QStringLiteral("Прервать загрузку ПО в прибор?"), MsgDlgType::Confirmation,
                               QMessageBox::Yes | QMessageBox::No)
            == mrYes)
            guard.abort();
    }
    if (guard.FUploadRunning) {
        // The firmware page stays, and so do its button and caption.
        if (firmwarePageVisible()) {
            // The click has already moved the group's check to the clicked button, and
            // menuButtonClicked has shown its caption, so both go back to the firmware page's.
            m_buttons[FirmwarePage]->setChecked(true);
            m_form.setStatusText(1, m_buttons[FirmwarePage]->text());
        }
        return;
    }

    m_pageControl->show();
    if (m_linkSettingsButton->isChecked()) {
        // An exclusive group does not let its checked button be unchecked, so exclusivity is
        // lifted for that one step.
        m_group->setExclusive(false);
        m_linkSettingsButton->setChecked(false);
        m_group->setExclusive(true);
    }

    // NoPage and unknown values fall to default: the page control is shown and the link-settings
    // button released, but the current page is kept.
    switch (choice) {
    case MeterListPage:
        m_pageControl->setCurrentIndex(0);
        break;
    case ArchivesPage:
        m_pageControl->setCurrentIndex(1);
        break;
    case SettingsPage:
        m_pageControl->setCurrentIndex(2);
        // With index 2 now current, Panel8Resize also emits settingsPageLayoutRequested.
        Panel8Resize();
        break;
    case FirmwarePage:
        m_pageControl->setCurrentIndex(kFirmwarePageIndex);
        Q_EMIT firmwarePageChosen();
        break;
    case HomeScreen:
        // "Главное\r\nменю" pops up again; the page last chosen stays down for the next visit.
        m_group->setExclusive(false);
        m_buttons[HomeScreen]->setChecked(false);
        m_group->setExclusive(true);
        m_form.setStatusText(1, QString());
        hide();
        m_form.showHomeScreen();
        break;
    case ConsolePage:
        m_pageControl->setCurrentIndex(4);
        // The only place where console polling is started.
        core.console().start();
        break;
    default:
        break;
    }
}

void PanelManagementScreen::open()
{
    m_pageControl->hide();
    m_form.setStatusText(1, m_title->text());
    m_form.core().console().stop();
    m_form.showScreen(this);
    show();
}

void PanelManagementScreen::Panel8Resize()
{
    // Skin 0 traced: title at (2, 2) sized 116x34. The five other buttons go to (5, 40), (5, 124),
    // (5, 208), (5, 292) and (5, 376). "Главное\r\nменю" goes 90 above the menu's bottom.
    const MenuMetrics m = MetricsForSkin(m_form.core().config().skin);
    m_menu->setFixedWidth(m.width);
    const int left = (m.width - m.button.width()) / 2;
    m_title->setGeometry(2, 2, m.width - 4, kTitleHeight);
    int top = kTitleHeight + 6;
    for (const MenuEntry &entry : kMenu) {
        QToolButton *button = m_buttons[static_cast<size_t>(entry.choice)];
        button->setFixedSize(m.button);
        if (entry.choice == HomeScreen) {
            button->move(left, m_menu->height() - m.homeFromBottom);
        } else {
            button->move(left, top);
            top += m.pitch;
        }
    }
    // The layout request is sent whenever the settings page is the current index, whether or not
    // the page control is shown.
    if (m_pageControl->currentIndex() == 2)
        Q_EMIT settingsPageLayoutRequested(m_pages[2]->size());
}

void PanelManagementScreen::resizeEvent(QResizeEvent *event)
{
    // The base handler runs first, so m_menu->height() already reflects the new size when the home
    // button is placed.
    QWidget::resizeEvent(event);
    Panel8Resize();
}

} // namespace zef
