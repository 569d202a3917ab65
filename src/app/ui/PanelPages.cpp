#include "app/ui/PanelPages.h"

#include "app/AppCore.h"
#include "archives/ArchiveReader.h"
#include "archives/ui/ArchivePage.h"
#include "controls/ui/Shell.h"
#include "fleet/PushAfterReading.h"
#include "firmware/FirmwareUpload.h"
#include "firmware/ui/FirmwarePage.h"
#include "panel/PanelSession.h"
#include "panel/SettingsWriteOperation.h"
#include "panel/ui/MeterListPage.h"
#include "panel/ui/PanelConsolePage.h"
#include "panel/ui/PanelSettingsPage.h"

namespace zef {

namespace {

QString AnyExchangeQuestion()
{
    return QStringLiteral("Прервать обмен с прибором?");
}

ArchiveReader *ReaderOf(QWidget *content)
{
    return static_cast<ArchivePage *>(content)->reader();
}

Operation *SettingsOperationOf(QWidget *content)
{
    return static_cast<PanelSettingsPage *>(content)->runningOperation();
}

} // namespace

bool OperationHolds(const Operation *operation)
{
    return operation && operation->isRunning() && !operation->isCancelRequested();
}

std::vector<MenuRow> PanelPages(PageServices s)
{
    return {
        {
            .choice = PanelPage::MeterList,
            .buttonName = "RxSpeedButton9",
            .caption = u"Список приборов",
            .picture = "note1",
            .glyph = QStyle::SP_FileDialogDetailedView,
            .pageName = "TabSheet4",
            .create = [s](QWidget *parent) -> QWidget * {
                return new MeterListPage(s.core.session(), s.core.activity(), s.look, parent);
            },
        },
        {
            .choice = PanelPage::Archives,
            .buttonName = "RxSpeedButton16",
            .caption = u"Архивы",
            .picture = "data1",
            .glyph = QStyle::SP_DriveHDIcon,
            .pageName = "TabSheet5",
            .create = [s](QWidget *parent) -> QWidget * {
                AppCore &core = s.core;
                auto *page = new ArchivePage(
                    ArchivePageParts{core.session(), core.activity(), core.archiveStore(), core.progressDots(),
                                     core.programFolder()},
                    s.shell, s.look, parent);
                // The range's dates are kept in zef.ini.
                const auto loadDates = [page, &core] { page->setDates(core.config().startDate, core.config().endDate); };
                QObject::connect(&core, &AppCore::configLoaded, page, loadDates);
                QObject::connect(&core, &AppCore::configAboutToBeSaved, page, [page, &core] {
                    core.config().startDate = page->startDate();
                    core.config().endDate = page->endDate();
                });
                loadDates();
                // A reading that ended well is pushed into the database the connection settings
                // name, if any; the status bar tells how it went.
                auto *pushing = new PushAfterReading(
                    page->reader(), [&core] { return core.config().pushDatabase; },
                    [&core] { return core.dataFolder(); }, page);
                Shell &shell = s.shell;
                QObject::connect(&pushing->push(), &Operation::progressText, page,
                                 [&shell](const QString &text) { shell.setStatusText(1, text); });
                QObject::connect(&pushing->push(), &Operation::finished, page, [&shell](const OperationResult &r) {
                    if (r.isDone())
                        shell.setStatusText(1, QStringLiteral("База данных: ") + r.message);
                    else if (r.isFailed())
                        shell.setStatusText(1, QStringLiteral("Архивы не отправлены в базу данных: ") + r.message);
                });
                return page;
            },
            // The check list rebuilt when the meter list changed, the first view page chosen.
            .chosen = [](QWidget *page) { static_cast<ArchivePage *>(page)->RxSpeedButton16Click(); },
            // A reading keeps the page: it stores each meter's pages under the serial it
            // read, and leaving midway would leave the user unaware that it goes on.
            .running = [](QWidget *page) { return OperationHolds(ReaderOf(page)); },
            .leaveQuestion = [](QWidget *) { return QStringLiteral("Прервать чтение архивов?"); },
            .abort = [](QWidget *page) { ReaderOf(page)->cancel(); },
        },
        {
            .choice = PanelPage::Settings,
            .buttonName = "RxSpeedButton19",
            .caption = u"Параметры и настройки",
            .picture = "wrench1",
            .glyph = QStyle::SP_FileDialogContentsView,
            .pageName = "TabSheet6",
            // A write that moves the panel to another Modbus address keeps the link's new
            // address in zef.ini at once.
            .create = [s](QWidget *parent) -> QWidget * {
                AppCore &core = s.core;
                auto *page = new PanelSettingsPage(
                    core.link(), core.panel(), core.panelSettings(), s.shell,
                    [&core](QString *error) { return core.saveConfig(error); }, parent);
                return page;
            },
            // A settings write (or a read, a service command) keeps the page while it runs.
            .running = [](QWidget *page) { return OperationHolds(SettingsOperationOf(page)); },
            .leaveQuestion =
                [](QWidget *page) {
                    return qobject_cast<SettingsWriteOperation *>(SettingsOperationOf(page))
                        ? QStringLiteral("Прервать запись настроек в прибор?")
                        : AnyExchangeQuestion();
                },
            .abort =
                [](QWidget *page) {
                    if (Operation *operation = SettingsOperationOf(page))
                        operation->cancel();
                },
        },
        {
            .choice = PanelPage::Firmware,
            .buttonName = "RxSpeedButton4",
            .caption = u"Обновление ПО",
            .picture = "cpu1",
            .glyph = QStyle::SP_ArrowUp,
            .pageName = "TabSheet7",
            .create = [s](QWidget *parent) -> QWidget * {
                return new FirmwarePage(s.core.firmware(), s.shell, parent);
            },
            // The upload waits for a file read on this visit.
            .chosen = [](QWidget *page) { static_cast<FirmwarePage *>(page)->pageEntered(); },
            // A running firmware upload, programming or version read keeps the page until the
            // user agrees to abort it; the exchange under way then ends at once. Programming
            // that was sent goes on in the panel: only the wait for its result ends.
            .running =
                [s](QWidget *) {
                    FirmwareUpdate &f = s.core.firmware();
                    return s.core.uploadGuard().FUploadRunning || OperationHolds(&f.programming())
                        || OperationHolds(&f.versionRead()) || OperationHolds(&f.firstBootloader());
                },
            .leaveQuestion =
                [s](QWidget *) {
                    FirmwareUpdate &f = s.core.firmware();
                    if (s.core.uploadGuard().FUploadRunning)
                        return QStringLiteral("Прервать загрузку ПО в прибор?");
                    if (OperationHolds(&f.programming()))
                        return QStringLiteral("Прервать ожидание окончания обновления ПО? "
                                              "Прибор завершит его сам, итог не будет проверен.");
                    if (OperationHolds(&f.versionRead()))
                        return QStringLiteral("Прервать чтение версии ПО?");
                    return AnyExchangeQuestion();
                },
            .abort = [s](QWidget *) { s.core.firmware().cancel(); },
        },
        {
            .choice = PanelPage::Console,
            .buttonName = "RxSpeedButton39",
            .caption = u" Пульт  прибора",
            .picture = "pult1",
            .glyph = QStyle::SP_ComputerIcon,
            .pageName = "TabSheet8",
            .create = [s](QWidget *parent) -> QWidget * {
                auto *page = new PanelConsolePage(s.core.console(), s.core.panel(), s.look, parent);
                // The picture and keys follow the panel once a connect has read its state.
                QObject::connect(&s.core.session(), &PanelSession::stateRead, page,
                                 &PanelConsolePage::PreparePanelConsole);
                return page;
            },
            // Timer2 polls the panel's display only while this page is chosen.
            .chosen = [s](QWidget *) { s.core.console().start(); },
            .leave = [s](QWidget *) { s.core.console().stop(); },
        },
        {
            .choice = PanelPage::Home,
            .buttonName = "RxSpeedButton20",
            .caption = u"Главное\r\nменю",
            .picture = "arrow_left_blue1",
            .glyph = QStyle::SP_ArrowBack,
            .leavesScreen = true,
        },
    };
}

} // namespace zef
