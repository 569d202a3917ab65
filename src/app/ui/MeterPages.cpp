#include "app/ui/MeterPages.h"

#include "app/AppCore.h"
#include "meter/MeterCaptions.h"
#include "meter/MeterConsole.h"
#include "meter/MeterSession.h"
#include "meter/TVD5Y.h"
#include "meter/ui/MeterScreen.h"
#include "meter/ui/MeterSettingsWindow.h"

namespace zef {

const std::vector<MeterPage> &MeterPages()
{
    static const std::vector<MeterPage> pages = {
        {
            .choice = MeterPage::Console,
            .buttonName = "RxSpeedButton17",
            .caption = u"Пульт \r\nсчетчика",
            .glyph = QStyle::SP_ComputerIcon,
            .view = MeterPage::ConsoleWindow,
            .consoleMode = MeterConsole::DisplayMode,
        },
        {
            // The diagram of the meter's circuit comes with the live values; its page is
            // empty until then.
            .choice = MeterPage::Diagram,
            .buttonName = "RxSpeedButton29",
            .caption = u"Мнемосхема",
            .glyph = QStyle::SP_DirLinkIcon,
            .view = MeterPage::OwnPage,
            .consoleMode = MeterConsole::Diagram,
            .pageName = "Panel19",
        },
        {
            .choice = MeterPage::Readings,
            .buttonName = "RxSpeedButton22",
            .caption = u"Текущие показания",
            .glyph = QStyle::SP_FileDialogInfoView,
            .view = MeterPage::SettingsWindow,
            .consoleMode = MeterConsole::Idle,
            .chosen =
                [](MeterScreen &screen, PageServices &) {
                    screen.settingsWindow()->setCaption(kMonitoringCaption);
                    screen.settingsWindow()->setMode(MeterSettingsWindow::MonitoringMode);
                },
        },
        {
            .choice = MeterPage::Settings,
            .buttonName = "RxSpeedButton24",
            .caption = u"Параметры и настройки",
            .glyph = QStyle::SP_FileDialogContentsView,
            .view = MeterPage::SettingsWindow,
            .consoleMode = MeterConsole::Idle,
            .chosen =
                [](MeterScreen &screen, PageServices &s) {
                    MeterSession &session = s.core.meterSession();
                    screen.settingsWindow()->setCaption(SettingsScreenCaption(session.meter().Model, session.serial()));
                    screen.settingsWindow()->setMode(MeterSettingsWindow::SettingsMode);
                },
        },
        {
            // The meter's archives come with their on-demand reading; the page is empty until
            // then. The console's display is not polled behind it.
            .choice = MeterPage::Archives,
            .buttonName = "RxSpeedButton23",
            .caption = u"Архивы",
            .glyph = QStyle::SP_DriveHDIcon,
            .view = MeterPage::OwnPage,
            .consoleMode = MeterConsole::Idle,
            .pageName = "Panel20",
        },
        {
            .choice = MeterPage::Home,
            .buttonName = "RxSpeedButton21",
            .caption = u"Главное\r\nменю",
            .glyph = QStyle::SP_ArrowBack,
        },
    };
    return pages;
}

} // namespace zef
