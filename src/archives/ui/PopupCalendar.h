#pragma once
// The pop-up calendar of the date fields (RzCalendar1): a month calendar with "Ок" (take the
// date) and "Отмена" (close without change) below it. It lies hidden on a screen until a date
// field's button opens it; its tag remembers which field did (the field's own tag).

#include <QDate>
#include <QFrame>

class QCalendarWidget;
class QPushButton;

namespace zef {

class DateButtonEdit;

class PopupCalendar : public QFrame {
    Q_OBJECT
public:
    explicit PopupCalendar(QWidget *parent = nullptr);

    int tag() const { return m_tag; }
    QDate date() const;
    void setDate(const QDate &date);
    QCalendarWidget *calendar() const { return m_calendar; }
    QPushButton *okButton() const { return m_ok; }
    QPushButton *cancelButton() const { return m_cancel; }

    // Where the calendar goes for a field tag: on the archive screen (tags 2, 3) 108 pixels
    // from the top and 263 × tag − 484 from the left; on the meter console's archive panel
    // (tags 0, 1) 108 from the top and 263 × tag + 42 from the left. Both give 42 for a start
    // field and 305 for an end field.
    static QPoint PlaceFor(int tag);

    // Opens the calendar for a date field (RzButtonEdit…ButtonClick): takes the field's tag
    // and date, moves onto `host` at PlaceFor(tag) and shows itself above its siblings. A
    // field whose text is not a date is refused: false, and the calendar stays closed.
    bool openFor(DateButtonEdit *field, QWidget *host);

Q_SIGNALS:
    // "Ок" (RzCalendar1Today): the calendar's date for the field with this tag; the calendar
    // has hidden itself.
    void dateTaken(int tag, const QDate &date);
    // "Отмена" (RzCalendar1Clear): hidden, nothing changes.
    void cancelled();

private:
    QCalendarWidget *m_calendar;
    QPushButton *m_ok;
    QPushButton *m_cancel;
    int m_tag = 0;
};

} // namespace zef
