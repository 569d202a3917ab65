#pragma once
// "Panel8": the panel-management screen. A menu on the left ("Panel12", titled "Настройки " +
// panel name) switches the pages of "PageControl2": the meter list, archives, panel settings,
// firmware update and the panel console; its last button goes back to the home screen. The
// page control has no tabs of its own. A running firmware upload keeps the firmware page
// until the user agrees to abort it; the panel console polls only while its page is chosen.

#include <QWidget>

#include <array>

class QButtonGroup;
class QLabel;
class QStackedWidget;
class QToolButton;

namespace zef {

class TFormMain;

class PanelManagementScreen : public QWidget {
    Q_OBJECT
public:
    // Choices of ShowPanelPage.
    enum Choice {
        NoPage = 0,        // the connection settings were refreshed
        MeterListPage = 1,
        ArchivesPage = 2,
        SettingsPage = 3,
        FirmwarePage = 4,
        HomeScreen = 5,
        ConsolePage = 6,
    };
    // Pages of the page control: TabSheet4..TabSheet8.
    static constexpr int kPageCount = 5;
    static constexpr int kFirmwarePageIndex = 3;

    explicit PanelManagementScreen(TFormMain &form, QWidget *parent = nullptr);

    // The page container of an index 0..4 (TabSheet4..TabSheet8): an empty widget with a
    // zero-margin vertical layout that the page's owner fills.
    QWidget *page(int index) const;
    QStackedWidget *pageControl() const { return m_pageControl; }
    QWidget *menu() const { return m_menu; }
    QLabel *title() const { return m_title; }
    // Menu buttons by choice 1..6, and the hidden "Параметры соединения" button.
    QToolButton *menuButton(int choice) const;
    QToolButton *linkSettingsButton() const { return m_linkSettingsButton; }

    void ShowPanelPage(int choice);
    // Label33: "Настройки " + panel name after a connect.
    void setTitle(const QString &text);

    // Opening the screen (a click on the panel picture, N11): the pages stay hidden until a
    // menu choice, the console stops polling.
    void open();

    void Panel8Resize();

Q_SIGNALS:
    // The firmware page was chosen: its upload button goes disabled until a file is opened.
    void firmwarePageChosen();
    // The settings page was laid out again for the page's present size.
    void settingsPageLayoutRequested(const QSize &pageSize);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void menuButtonClicked(int choice);
    bool firmwarePageVisible() const;

    TFormMain &m_form;
    QWidget *m_menu = nullptr;
    QLabel *m_title = nullptr;
    QButtonGroup *m_group = nullptr;
    std::array<QToolButton *, 7> m_buttons{};  // by choice 1..6; [0] unused
    QToolButton *m_linkSettingsButton = nullptr;
    QStackedWidget *m_pageControl = nullptr;
    std::array<QWidget *, kPageCount> m_pages{};
};

} // namespace zef
