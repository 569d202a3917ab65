#include "app/ui/PanelPages.h"

#include "app/AppCore.h"
#include "archives/ArchiveReader.h"
#include "archives/ui/ArchivePage.h"
#include "firmware/FirmwareUpload.h"
#include "firmware/ui/FirmwarePage.h"
#include "panel/SettingsWriteOperation.h"
#include "panel/ui/MeterListPage.h"
#include "panel/ui/PanelConsolePage.h"
#include "panel/ui/PanelSettingsPage.h"

namespace zef {

namespace {

// An operation that holds its page: it runs and nobody has asked it to stop. A cancelled one
// may still be winding up inside its exchange; the page is free to go then.
bool Holds(const Operation *operation)
{
    return operation && operation->isRunning() && !operation->isCancelRequested();
}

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

const std::vector<PanelPage> &PanelPages()
{
    static const std::vector<PanelPage> pages = {
        {
            .choice = PanelPage::MeterList,
            .menuButtonName = "RxSpeedButton9",
            .caption = u"Список приборов",
            .glyph = QStyle::SP_FileDialogDetailedView,
            .pageName = "TabSheet4",
            .create = [](PageServices &s, QWidget *parent) -> QWidget * { return new MeterListPage(s.core, parent); },
        },
        {
            .choice = PanelPage::Archives,
            .menuButtonName = "RxSpeedButton16",
            .caption = u"Архивы",
            .glyph = QStyle::SP_DriveHDIcon,
            .pageName = "TabSheet5",
            .create = [](PageServices &s, QWidget *parent) -> QWidget * {
                return new ArchivePage(s.core, s.shell, parent);
            },
            // The check list rebuilt when the meter list changed, the first view page chosen.
            .chosen = [](QWidget *page, PageServices &) { static_cast<ArchivePage *>(page)->RxSpeedButton16Click(); },
            // A reading keeps the page: it stores each meter's pages under the serial it
            // read, and leaving midway would leave the user unaware that it goes on.
            .running = [](QWidget *page, PageServices &) { return Holds(ReaderOf(page)); },
            .leaveQuestion = [](QWidget *, PageServices &) { return QStringLiteral("Прервать чтение архивов?"); },
            .abort = [](QWidget *page, PageServices &) { ReaderOf(page)->cancel(); },
        },
        {
            .choice = PanelPage::Settings,
            .menuButtonName = "RxSpeedButton19",
            .caption = u"Параметры и настройки",
            .glyph = QStyle::SP_FileDialogContentsView,
            .pageName = "TabSheet6",
            // A write that moves the panel to another Modbus address keeps the link's new
            // address in zef.ini at once.
            // Its reads, writes and service commands count as the link's activity.
            .create = [](PageServices &s, QWidget *parent) -> QWidget * {
                AppCore &core = s.core;
                auto *page = new PanelSettingsPage(
                    core.link(), core.panel(), core.panelSettings(), s.shell,
                    [&core](QString *error) { return core.saveConfig(error); }, parent);
                QObject::connect(page, &PanelSettingsPage::operationStarted, &core.activity(),
                                 [&core](Operation &operation) { core.activity().track(operation); });
                return page;
            },
            // A settings write (or a read, a service command) keeps the page while it runs.
            .running = [](QWidget *page, PageServices &) { return Holds(SettingsOperationOf(page)); },
            .leaveQuestion =
                [](QWidget *page, PageServices &) {
                    return qobject_cast<SettingsWriteOperation *>(SettingsOperationOf(page))
                        ? QStringLiteral("Прервать запись настроек в прибор?")
                        : AnyExchangeQuestion();
                },
            .abort =
                [](QWidget *page, PageServices &) {
                    if (Operation *operation = SettingsOperationOf(page))
                        operation->cancel();
                },
        },
        {
            .choice = PanelPage::Firmware,
            .menuButtonName = "RxSpeedButton4",
            .caption = u"Обновление ПО",
            .glyph = QStyle::SP_ArrowUp,
            .pageName = "TabSheet7",
            .create = [](PageServices &s, QWidget *parent) -> QWidget * {
                return new FirmwarePage(s.core.firmware(), s.shell, parent);
            },
            // The upload waits for a file read on this visit.
            .chosen = [](QWidget *page, PageServices &) { static_cast<FirmwarePage *>(page)->pageEntered(); },
            // A running firmware upload, programming or version read keeps the page until the
            // user agrees to abort it; the exchange under way then ends at once. Programming
            // that was sent goes on in the panel: only the wait for its result ends.
            .running =
                [](QWidget *, PageServices &s) {
                    FirmwareUpdate &f = s.core.firmware();
                    return s.core.uploadGuard().FUploadRunning || Holds(&f.programming())
                        || Holds(&f.versionRead()) || Holds(&f.firstBootloader());
                },
            .leaveQuestion =
                [](QWidget *, PageServices &s) {
                    FirmwareUpdate &f = s.core.firmware();
                    if (s.core.uploadGuard().FUploadRunning)
                        return QStringLiteral("Прервать загрузку ПО в прибор?");
                    if (Holds(&f.programming()))
                        return QStringLiteral("Прервать ожидание окончания обновления ПО? "
                                              "Прибор завершит его сам, итог не будет проверен.");
                    if (Holds(&f.versionRead()))
                        return QStringLiteral("Прервать чтение версии ПО?");
                    return AnyExchangeQuestion();
                },
            .abort =
                [](QWidget *, PageServices &s) {
                    s.core.uploadGuard().abort();
                    FirmwareUpdate &f = s.core.firmware();
                    for (Operation *operation : std::initializer_list<Operation *>{
                             &f.upload(), &f.programming(), &f.versionRead(), &f.firstBootloader()})
                        operation->cancel();
                },
        },
        {
            .choice = PanelPage::Console,
            .menuButtonName = "RxSpeedButton39",
            .caption = u" Пульт  прибора",
            .glyph = QStyle::SP_ComputerIcon,
            .pageName = "TabSheet8",
            .create = [](PageServices &s, QWidget *parent) -> QWidget * { return new PanelConsolePage(s.core, parent); },
            // Timer2 polls the panel's display only while this page is chosen.
            .chosen = [](QWidget *, PageServices &s) { s.core.console().start(); },
            .leave = [](QWidget *, PageServices &s) { s.core.console().stop(); },
        },
        {
            .choice = PanelPage::Home,
            .menuButtonName = "RxSpeedButton20",
            .caption = u"Главное\r\nменю",
            .glyph = QStyle::SP_ArrowBack,
            .pageName = nullptr,
        },
    };
    return pages;
}

const PanelPage *PanelPageOf(int choice)
{
    for (const PanelPage &page : PanelPages())
        if (page.choice == choice)
            return &page;
    return nullptr;
}

} // namespace zef
