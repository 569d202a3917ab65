#pragma once
// "Архивы" of a meter's screen (Panel20): one archive kind of the meter being served, for a date
// range, read on demand. The kind box (ComboBox8), the range (date pickers DateTimePicker1/2
// with the desktop look, date fields RzButtonEdit1/2 with the pop-up calendar with the touch
// looks), "Обновить" (RxSpeedButton26) and the grid of the chosen kind's view (DBGridEh11).
//
// "Обновить" brings the store up to date for the meter and kind as far as the range needs it
// (MeterArchiveRead: the panel's copy, then the meter itself), then shows the store's records
// of the range, whatever the reading came to (a failure is said in the status bar). While the
// reading runs the grid is hidden and "Обновить", the kind box and the dates are disabled; the
// program shows its progress panel with "Отмена" and holds the meter's menu (reader()'s
// started / finished). The range's dates are kept in zef.ini by the program (setDates() /
// startDate(), endDate()).

#include <QDate>
#include <QWidget>

#include <array>
#include <memory>

class QComboBox;
class QDateEdit;
class QTableView;
class QToolButton;

namespace zef {

struct OperationResult;
class ArchiveStore;
class ArchiveViewModel;
class DateButtonEdit;
class LinkActivity;
class Look;
class MeterArchiveRead;
class PanelSession;
class PopupCalendar;
class Shell;

// What the page works with: the panel session (its link and meter list), the link's activity
// and the store.
struct MeterArchivePageParts {
    PanelSession &session;
    LinkActivity &activity;
    ArchiveStore &store;
};

class MeterArchivePage : public QWidget {
    Q_OBJECT
public:
    MeterArchivePage(MeterArchivePageParts parts, Shell &shell, Look &look, QWidget *parent = nullptr);
    ~MeterArchivePage() override;

    // The meter served: its cell of the panel's list and its serial number.
    void setMeter(int cell, quint32 serial);
    int cell() const { return m_cell; }
    quint32 serial() const { return m_serial; }

    MeterArchiveRead *reader() const { return m_reader.get(); }
    bool isReading() const;
    // The kind chosen in the box, 1..5.
    int kind() const;
    ArchiveViewModel *viewModel(int kind) const { return m_views.at(size_t(kind - 1)); }

    QComboBox *kindBox() const { return m_kind; }
    QToolButton *refreshButton() const { return m_refresh; }
    QTableView *grid() const { return m_grid; }
    QDateEdit *startPicker() const { return m_startDate; }
    QDateEdit *endPicker() const { return m_endDate; }
    DateButtonEdit *startField() const { return m_startField; }
    DateButtonEdit *endField() const { return m_endField; }
    PopupCalendar *calendar() const { return m_calendar; }

    // The range, as zef.ini keeps it; an invalid date is today.
    void setDates(const QDate &start, const QDate &end);
    QDate startDate() const;
    QDate endDate() const;

public Q_SLOTS:
    // "Обновить" (RxSpeedButton26).
    void RxSpeedButton26Click();
    // "Отмена" of the progress panel, leaving the page, closing the window: the reading stops
    // at once.
    void cancel();

private:
    bool usesDateFields() const;
    void applyLook();
    void setReading(bool reading);
    void readingFinished(const OperationResult &result);
    // Fills the grid from the store; the status when the range holds no record.
    QString showView();
    void takeCalendarDate(int tag, const QDate &date);

    MeterArchivePageParts m_parts;
    Shell &m_shell;
    Look &m_look;
    std::unique_ptr<MeterArchiveRead> m_reader;
    std::array<ArchiveViewModel *, 5> m_views{};
    int m_cell = -1;
    quint32 m_serial = 0;
    int m_shownKind = 1;  // the kind the grid shows
    QDate m_first;        // the range of the reading under way
    QDate m_last;

    QComboBox *m_kind = nullptr;           // ComboBox8
    QDateEdit *m_startDate = nullptr;      // DateTimePicker1
    QDateEdit *m_endDate = nullptr;        // DateTimePicker2
    DateButtonEdit *m_startField = nullptr;  // RzButtonEdit1
    DateButtonEdit *m_endField = nullptr;    // RzButtonEdit2
    QToolButton *m_refresh = nullptr;      // RxSpeedButton26
    QTableView *m_grid = nullptr;          // DBGridEh11
    PopupCalendar *m_calendar = nullptr;   // RzCalendar1
};

} // namespace zef
