#pragma once
// The archive page of the panel-management screen (TabSheet5, "Архивы").
//
// The reading half (Panel17): the check list of the panel's meters (GridView2), the options
// "Обновлять старые записи" and "Загружать часовой архив", and "Считать архивы", "Отменить
// чтение", "Очистить архивы", "Выгрузка в файл *.vd5" and "Показать архивы".
// The view (Panel27, hidden until "Показать архивы"): the meter selector (ComboBox6), the date
// range (date pickers with skin 0, date fields with the pop-up calendar with the large-button
// skins), "Обновить", "Назад", and the five pages of the archive kinds with their grids.
//
// The page shows what the core does: reading, clearing and export run in the archive
// operations of the core, the views are the core's view models. The dates of the range are
// kept in zef.ini by the program (setDates() / startDate(), endDate()). Status texts and
// messages go through the window's Shell; the check list follows the panel session's meter
// list; the date controls follow the Look.

#include <QDate>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <array>
#include <memory>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QTabWidget;
class QTableView;
class QToolButton;

namespace zef {

struct OperationResult;
class ArchiveReader;
class ArchiveStore;
class ExchangeButtons;
class ArchiveReadListModel;
class ArchiveViewModel;
class DateButtonEdit;
class LinkActivity;
class Look;
class PanelSession;
class PopupCalendar;
class ProgressDots;
class Shell;

// What the archive page works with: the panel session (its link and meter list), the link's
// activity, the store, the activity dots, and the program's folder (the export's default).
struct ArchivePageParts {
    PanelSession &session;
    LinkActivity &activity;
    ArchiveStore &store;
    ProgressDots &dots;
    QString programFolder;
};

class ArchivePage : public QWidget {
    Q_OBJECT
public:
    // Status texts and messages go to the window through `shell`.
    ArchivePage(ArchivePageParts parts, Shell &shell, Look &look, QWidget *parent = nullptr);
    ~ArchivePage() override;

    ArchiveReadListModel *readList() const { return m_readList; }
    ArchiveViewModel *viewModel(int kind) const { return m_views.at(size_t(kind - 1)); }
    ArchiveReader *reader() const { return m_reader.get(); }
    PopupCalendar *calendar() const { return m_calendar; }
    // The panel's meter list changed since the check list was built (true at start): the next
    // opening of the page rebuilds it.
    bool meterListStale() const { return m_meterListStale; }

    // The range of the view, as zef.ini keeps it; an invalid date is today.
    void setDates(const QDate &start, const QDate &end);
    QDate startDate() const;
    QDate endDate() const;

public Q_SLOTS:
    // "Архивы" (RxSpeedButton16): prepares the page each time it is opened: the check list
    // rebuilt when the panel's meter list changed, the meter selector refilled, the first
    // view page chosen, reading enabled.
    void RxSpeedButton16Click();
    void RxSpeedButton6Click();   // "Считать архивы"
    void RxSpeedButton11Click();  // "Отменить чтение"
    void RxSpeedButton2Click();   // "Очистить архивы"
    void RxSpeedButton37Click();  // "Выгрузка в файл *.vd5"
    void RxSpeedButton35Click();  // "Показать архивы"
    void RxSpeedButton36Click();  // "Назад"
    void RxSpeedButton7Click();   // "Обновить"

    // Refills the meter selector from "vd5.d"; the first meter is selected.
    void refillMeterSelector();

private:
    // The desktop look shows date pickers, the touch looks date fields with the calendar.
    void applyLook();
    bool usesDateFields() const;
    void buildReadingHalf();
    void buildView();
    void setStatus(const QString &text);
    void setReadingButtons(bool reading);
    void setOperationButtons(bool enabled);
    void applyButtons();
    void fitGridHeight();
    void openCalendar(DateButtonEdit *field);
    void takeCalendarDate(int tag, const QDate &date);
    void readingFinished(const OperationResult &result);
    void showError(const QString &text);

    ArchivePageParts m_parts;
    Look &m_look;
    Shell &m_shell;
    ArchiveReadListModel *m_readList;
    std::array<ArchiveViewModel *, 5> m_views{};
    std::unique_ptr<ArchiveReader> m_reader;
    bool m_busy = false;  // clearing or export in progress
    bool m_meterListStale = true;
    bool m_readingShown = false;     // the buttons show a reading in progress
    bool m_operationsAllowed = true;  // no clearing or export in progress
    ExchangeButtons *m_exchangeButtons = nullptr;

    QWidget *m_panel17 = nullptr;
    QWidget *m_panel27 = nullptr;
    QTableView *m_grid = nullptr;  // GridView2
    QCheckBox *m_replaceOld = nullptr;  // CheckBox6
    QCheckBox *m_hourly = nullptr;      // CheckBox5
    QToolButton *m_read = nullptr;      // RxSpeedButton6
    QToolButton *m_cancel = nullptr;    // RxSpeedButton11
    QToolButton *m_clear = nullptr;     // RxSpeedButton2
    QToolButton *m_export = nullptr;    // RxSpeedButton37
    QToolButton *m_show = nullptr;      // RxSpeedButton35
    QComboBox *m_meter = nullptr;       // ComboBox6
    QDateEdit *m_startDate = nullptr;   // StartDate
    QDateEdit *m_endDate = nullptr;     // EndDate
    DateButtonEdit *m_startField = nullptr;  // RzButtonEdit3
    DateButtonEdit *m_endField = nullptr;    // RzButtonEdit4
    QToolButton *m_refresh = nullptr;   // RxSpeedButton7
    QToolButton *m_back = nullptr;      // RxSpeedButton36
    QTabWidget *m_pages = nullptr;      // PageControl3
    std::array<QTableView *, 5> m_grids{};  // DBGridEh1..5
    PopupCalendar *m_calendar = nullptr;    // RzCalendar1
};

} // namespace zef
