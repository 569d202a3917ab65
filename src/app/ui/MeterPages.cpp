#include "app/ui/MeterPages.h"

#include "meter/MeterConsole.h"

namespace zef {

std::vector<MeterPage> MeterPages(PageServices)
{
    return {
        {
            .row = {.choice = MeterPage::Console,
                    .buttonName = "RxSpeedButton17",
                    .caption = u"Пульт \r\nсчетчика",
                    .glyph = QStyle::SP_ComputerIcon},
            .view = MeterPage::ConsoleWindow,
            .consoleMode = MeterConsole::DisplayMode,
        },
        {
            // The diagram of the meter's circuit comes with the live values; its page is
            // empty until then.
            .row = {.choice = MeterPage::Diagram,
                    .buttonName = "RxSpeedButton29",
                    .caption = u"Мнемосхема",
                    .glyph = QStyle::SP_DirLinkIcon,
                    .pageName = "Panel19"},
            .view = MeterPage::OwnPage,
            .consoleMode = MeterConsole::Diagram,
        },
        {
            .row = {.choice = MeterPage::Readings,
                    .buttonName = "RxSpeedButton22",
                    .caption = u"Текущие показания",
                    .glyph = QStyle::SP_FileDialogInfoView},
            .view = MeterPage::SettingsWindow,
            .consoleMode = MeterConsole::Idle,
            .settingsMode = MeterSettingsWindow::MonitoringMode,
        },
        {
            .row = {.choice = MeterPage::Settings,
                    .buttonName = "RxSpeedButton24",
                    .caption = u"Параметры и настройки",
                    .glyph = QStyle::SP_FileDialogContentsView},
            .view = MeterPage::SettingsWindow,
            .consoleMode = MeterConsole::Idle,
            .settingsMode = MeterSettingsWindow::SettingsMode,
        },
        {
            // The meter's archives come with their on-demand reading; the page is empty until
            // then. The console's display is not polled behind it.
            .row = {.choice = MeterPage::Archives,
                    .buttonName = "RxSpeedButton23",
                    .caption = u"Архивы",
                    .glyph = QStyle::SP_DriveHDIcon,
                    .pageName = "Panel20"},
            .view = MeterPage::OwnPage,
            .consoleMode = MeterConsole::Idle,
        },
        {
            .row = {.choice = MeterPage::Home,
                    .buttonName = "RxSpeedButton21",
                    .caption = u"Главное\r\nменю",
                    .glyph = QStyle::SP_ArrowBack,
                    .leavesScreen = true},
        },
    };
}

} // namespace zef
