#include "app/ui/PanelManagementScreen.h"

#include "controls/ui/Shell.h"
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

constexpr int kTitleHeight = 34;

} // namespace

PanelManagementScreen::PanelManagementScreen(PageServices services, QWidget *parent)
    : RowMenuScreen(services.look, Look::Menu::Panel, services.shell, parent)
{
    setObjectName(QStringLiteral("Panel8"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    menu()->setObjectName(QStringLiteral("Panel12"));
    // At the left edge also while the pages are hidden (the screen has just been opened).
    layout->addWidget(menu(), 0, Qt::AlignLeft);

    m_title = new QLabel(QStringLiteral("Настройки ЗЕФ-1"), menu());
    m_title->setObjectName(QStringLiteral("Label33"));
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setWordWrap(true);
    QFont titleFont = m_title->font();
    titleFont.setBold(true);
    m_title->setFont(titleFont);

    m_pageControl = new QStackedWidget(this);
    m_pageControl->setObjectName(QStringLiteral("PageControl2"));
    layout->addWidget(m_pageControl, 1);

    buildRows(PanelPages(services), m_pageControl);
    for (const int choice : m_order)
        if (QWidget *shown = page(choice))
            m_pageControl->addWidget(shown);
    // The connection settings' own menu button is kept in the group but never shown: it
    // only takes the "down" state while the settings are open over this screen.
    m_linkSettingsButton = new FlatButton(QStringLiteral("Параметры соединения"), menu());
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
    connect(&m_look, &Look::changed, this, &PanelManagementScreen::Panel8Resize);

    // Nothing is shown until a menu choice is made.
    m_pageControl->hide();
    Panel8Resize();
}

PanelManagementScreen::~PanelManagementScreen() = default;

int PanelManagementScreen::currentChoice() const
{
    if (!m_pageControl->isVisible())
        return NoPage;
    for (const int choice : m_order)
        if (page(choice) && page(choice) == m_pageControl->currentWidget())
            return choice;
    return NoPage;
}

void PanelManagementScreen::setTitle(const QString &text)
{
    m_title->setText(text);
}

void PanelManagementScreen::buttonClicked(int choice)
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
    for (const int choice : m_order)
        if (page(choice) && page(choice) == m_pageControl->currentWidget())
            leaveRow(choice);
}

void PanelManagementScreen::ShowPanelPage(int choice)
{
    leaveCurrentPage();

    // A page whose operation runs: leaving it asks first, and it stays while the operation runs.
    if (!mayLeave(isVisible() ? currentChoice() : NoPage, choice))
        return;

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
    QWidget *shown = page(choice);
    if (!shown)
        return;  // choice 0: the pages are shown again as they were
    m_pageControl->setCurrentWidget(shown);
    if (const MenuRow *chosen = row(choice); chosen && chosen->chosen)
        chosen->chosen(pageContent(choice));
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
    const int width = layOutMenu();
    m_title->setGeometry(2, 2, width - 4, kTitleHeight);
}

void PanelManagementScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    Panel8Resize();
}

} // namespace zef
