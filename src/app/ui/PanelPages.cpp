#include "app/ui/PanelPages.h"

#include "app/AppCore.h"
#include "archives/ui/ArchivePage.h"
#include "firmware/FirmwareUpload.h"
#include "firmware/ui/FirmwarePage.h"
#include "panel/ui/MeterListPage.h"
#include "panel/ui/PanelConsolePage.h"
#include "panel/ui/PanelSettingsPage.h"

namespace zef {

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
        },
        {
            .choice = PanelPage::Settings,
            .menuButtonName = "RxSpeedButton19",
            .caption = u"Параметры и настройки",
            .glyph = QStyle::SP_FileDialogContentsView,
            .pageName = "TabSheet6",
            // A write that moves the panel to another Modbus address keeps the link's new
            // address in zef.ini at once.
            .create = [](PageServices &s, QWidget *parent) -> QWidget * {
                AppCore &core = s.core;
                return new PanelSettingsPage(
                    core.link(), core.panel(), core.panelSettings(), s.shell,
                    [&core](QString *error) { return core.saveConfig(error); }, parent);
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
            // A running firmware upload keeps the page until the user agrees to abort it; the
            // block under way then ends at once.
            .running = [](PageServices &s) { return s.core.uploadGuard().FUploadRunning; },
            .leaveQuestion = u"Прервать загрузку ПО в прибор?",
            .abort =
                [](PageServices &s) {
                    s.core.uploadGuard().abort();
                    s.core.firmware().upload().cancel();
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
