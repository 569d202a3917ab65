/*
 * Lists the meter screen's menu rows and supplies the factory for its settings window, all built
 * from one PageServices value. Each row pairs a MenuRow (button, caption, picture, glyph and
 * optional hooks) with the view it shows and the console mode it sets. Rows with their own page
 * give a create that builds the widget and a chosen hook run when the row is picked. The two
 * settings rows share the settings window and report the session's read or write through
 * WithMeterOperation, so leaving them asks first.
 */
#include "app/ui/MeterPages.h"

#include "app/ui/ButtonGlyphs.h"

#include "app/AppCore.h"
#include "archives/MeterArchiveRead.h"
#include "archives/ui/MeterArchivePage.h"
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
    // The row counts as busy while OperationHolds says the session's current operation holds; the
    // widget argument is ignored because that state lives in the session.
    row.running = [&session](QWidget *) { return OperationHolds(session.operation()); };
    // The question names what is under way: a writing session asks about breaking off the write,
    // any other session about the read.
    row.leaveQuestion = [&session](QWidget *) {
        return session.isWriting() ? QStringLiteral("Прервать запись параметров в прибор?")
                                   : QStringLiteral("Прервать чтение параметров из прибора?");
    };
    // Agreeing to break off cancels the session's operation, not anything on the page.
    row.abort = [&session](QWidget *) { session.cancel(); };
    return row;
}

// Only valid for widgets made by the Archives row's create, because the cast is unchecked; that
// row's chosen, running and abort hooks rely on it.
MeterArchivePage *ArchivePageOf(QWidget *content)
{
    return static_cast<MeterArchivePage *>(content);
}

} // namespace

std::vector<MeterPage> MeterPages(PageServices services)
{
    // Taken once by reference and captured by reference in the lambdas below, so the core's meter
    // session must outlive the returned rows.
    MeterSession &session = services.core.meterSession();
    return {
        {
            .row = {.choice = MeterPage::Console,
                    .buttonName = "RxSpeedButton17",
                    .caption = u"Пульт \r\nсчетчика",
                    .picture = "vd51",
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
                    .picture = "branch_view2",
                    .glyph = QStyle::SP_DirLinkIcon,
                    .pageName = "Panel19",
                    .create = [&session, &look = services.look](QWidget *parent) -> QWidget * {
                        // Each call makes a new diagram page over the shared session and look;
                        // chosen then calls showMeter every time the row is picked.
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
                                       .picture = "line_chart1",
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
                                       .picture = "wrench1",
                                       .glyph = QStyle::SP_FileDialogContentsView},
                                      session),
            .view = MeterPage::SettingsWindow,
            .consoleMode = MeterConsole::Idle,
            .settingsMode = MeterSettingsWindow::SettingsMode,
        },
        {
            // One archive kind of the meter for a range, read on demand from the panel's copy
            // and the meter. The console's display is not polled behind it.
            .row = {.choice = MeterPage::Archives,
                    .buttonName = "RxSpeedButton23",
                    .caption = u"Архивы",
                    .picture = "index1",
                    .glyph = QStyle::SP_DriveHDIcon,
                    .pageName = "Panel20",
                    .create = [services](QWidget *parent) -> QWidget * {
                        // services is a copy held by the closure, but core refers to the live
                        // AppCore, so the hooks below read and write its current configuration.
                        AppCore &core = services.core;
                        auto *page = new MeterArchivePage(
                            MeterArchivePageParts{core.session(), core.activity(), core.archiveStore()},
                            services.shell, services.look, parent);
                        // The range's dates are kept in zef.ini.
                        const auto loadDates = [page, &core] {
                            // Copies startDate1 and endDate1 from the configuration into the page;
                            // it runs once now and again on each configLoaded.
                            page->setDates(core.config().startDate1, core.config().endDate1);
                        };
                        // The page is the context object, so the connection ends when the page is
                        // destroyed.
                        QObject::connect(&core, &AppCore::configLoaded, page, loadDates);
                        // Before the configuration is saved, the page's current range is copied
                        // back so the user's dates are stored.
                        QObject::connect(&core, &AppCore::configAboutToBeSaved, page, [page, &core] {
                            core.config().startDate1 = page->startDate();
                            core.config().endDate1 = page->endDate();
                        });
                        // The configuration may already have been loaded before the page exists;
                        // without this call the page would show no stored range until the next
                        // configLoaded.
                        loadDates();
                        return page;
                    },
                    // The meter the screen serves, from its cell of the panel's list.
                    .chosen =
                        [&session](QWidget *page) {
                            // Every time the row is picked the page is pointed at the session's
                            // current meter by its Cell and Serial, so a change of meter since the
                            // last visit is taken up.
                            ArchivePageOf(page)->setMeter(session.meter().Cell, session.meter().Serial);
                        },
                    // A reading stores the meter's records: leaving (or closing) asks and stops
                    // it at once.
                    .running = [](QWidget *page) { return OperationHolds(ArchivePageOf(page)->reader()); },
                    .leaveQuestion = [](QWidget *) { return QStringLiteral("Прервать чтение архива прибора?"); },
                    .abort = [](QWidget *page) { ArchivePageOf(page)->cancel(); }},
            .view = MeterPage::OwnPage,
            .consoleMode = MeterConsole::Idle,
        },
        {
            .row = {.choice = MeterPage::Home,
                    .buttonName = "RxSpeedButton21",
                    .caption = u"Главное\r\nменю",
                    .picture = "arrow_left_blue1",
                    .glyph = QStyle::SP_ArrowBack,
                    .leavesScreen = true},
        },
    };
}

MeterScreen::SettingsWindowFactory MeterSettingsWindows(PageServices services)
{
    // Each call of the returned factory builds a fresh TStatVD5Form inside the given work area,
    // using the copy of services held by the closure.
    return [services](QWidget *workArea) -> MeterSettingsWindow * {
        auto *window = new TStatVD5Form(services.core.meterSession(), services.shell, workArea);
        window->setMonitorFolder(services.core.programFolder());
        FollowButtonGlyphs(window, services.look);
        window->followLook(services.look);
        return window;
    };
}

} // namespace zef
