#include "app/ui/MeterPages.h"

#include "app/AppCore.h"
#include "meter/MeterConsole.h"
#include "meter/MeterOperations.h"
#include "meter/MeterSession.h"
#include "meter/ui/MeterDiagramPage.h"
#include "service/ui/TStatVD5Form.h"

namespace zef {

namespace {

// The settings window's views: a read or write of the meter keeps them until the user agrees
// to break it off.
MenuRow WithMeterOperation(MenuRow row, MeterSession &session)
{
    row.running = [&session](QWidget *) { return OperationHolds(session.operation()); };
    row.leaveQuestion = [&session](QWidget *) {
        return session.isWriting() ? QStringLiteral("Прервать запись параметров в прибор?")
                                   : QStringLiteral("Прервать чтение параметров из прибора?");
    };
    row.abort = [&session](QWidget *) { session.cancel(); };
    return row;
}

} // namespace

std::vector<MeterPage> MeterPages(PageServices services)
{
    MeterSession &session = services.core.meterSession();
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
            // The diagram of the meter's circuit: console mode 5 polls its readings while it
            // is shown.
            .row = {.choice = MeterPage::Diagram,
                    .buttonName = "RxSpeedButton29",
                    .caption = u"Мнемосхема",
                    .glyph = QStyle::SP_DirLinkIcon,
                    .pageName = "Panel19",
                    .create = [&session, &look = services.look](QWidget *parent) -> QWidget * {
                        return new MeterDiagramPage(session, look, parent);
                    },
                    .chosen = [](QWidget *content) { static_cast<MeterDiagramPage *>(content)->showMeter(); }},
            .view = MeterPage::OwnPage,
            .consoleMode = MeterConsole::Diagram,
        },
        {
            .row = WithMeterOperation({.choice = MeterPage::Readings,
                                       .buttonName = "RxSpeedButton22",
                                       .caption = u"Текущие показания",
                                       .glyph = QStyle::SP_FileDialogInfoView},
                                      session),
            .view = MeterPage::SettingsWindow,
            .consoleMode = MeterConsole::Idle,
            .settingsMode = MeterSettingsWindow::MonitoringMode,
        },
        {
            .row = WithMeterOperation({.choice = MeterPage::Settings,
                                       .buttonName = "RxSpeedButton24",
                                       .caption = u"Параметры и настройки",
                                       .glyph = QStyle::SP_FileDialogContentsView},
                                      session),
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

MeterScreen::SettingsWindowFactory MeterSettingsWindows(PageServices services)
{
    return [services](QWidget *workArea) -> MeterSettingsWindow * {
        return new TStatVD5Form(services.core.meterSession(), services.shell, workArea);
    };
}

} // namespace zef
