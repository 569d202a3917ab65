#pragma once
// "Panel8": the panel-management screen. A menu on the left ("Panel12", titled "Настройки " +
// panel name) switches the pages of "PageControl2"; its last button goes back to the home
// screen. Menu and pages are built from the table of pages (PanelPages): one numbering, the
// menu choice. The page control has no tabs of its own. A page whose operation is running
// (a firmware upload) keeps the screen until the user agrees to abort it.

#include "app/ui/PanelPages.h"
#include "controls/ui/RowMenuScreen.h"

class QLabel;
class QStackedWidget;
class QToolButton;

namespace zef {

class PanelManagementScreen : public RowMenuScreen {
    Q_OBJECT
public:
    // Choices of ShowPanelPage (the table's).
    enum Choice {
        NoPage = PanelPage::NoPage,
        MeterListPage = PanelPage::MeterList,
        ArchivesPage = PanelPage::Archives,
        SettingsPage = PanelPage::Settings,
        FirmwarePage = PanelPage::Firmware,
        HomeScreen = PanelPage::Home,
        ConsolePage = PanelPage::Console,
    };

    // The pages are built from the table of pages with `services`.
    explicit PanelManagementScreen(PageServices services, QWidget *parent = nullptr);
    ~PanelManagementScreen() override;

    // The choice whose page is shown, or 0 while the pages are hidden.
    int currentChoice() const;
    QStackedWidget *pageControl() const { return m_pageControl; }
    QLabel *title() const { return m_title; }
    // The hidden "Параметры соединения" button.
    QToolButton *linkSettingsButton() const { return m_linkSettingsButton; }

    void ShowPanelPage(int choice);
    // Label33: "Настройки " + panel name after a connect.
    void setTitle(const QString &text);

    // Opening the screen (a click on the panel picture, N11): the pages stay hidden until a
    // menu choice.
    void open();
    // The shell moves away from what the screen shows (to the home screen or a meter's
    // screen): the page chosen last is told it is left.
    void leaveCurrentPage();

    void Panel8Resize();

Q_SIGNALS:
    // "Главное\r\nменю": the home screen is to be shown.
    void homeRequested();
    // The screen wants to be the one shown (opened).
    void showRequested();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void buttonClicked(int choice) override;

private:
    QLabel *m_title = nullptr;
    QToolButton *m_linkSettingsButton = nullptr;
    QStackedWidget *m_pageControl = nullptr;
};

} // namespace zef
