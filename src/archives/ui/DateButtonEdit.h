#pragma once
// A date field with a button beside it (the large-button skins' replacement for a date
// picker): the text is the date in the short form day.month.year; the button asks for the
// pop-up calendar. Its tag says which of the program's date fields it is (0, 1 on the meter
// console's archive panel, 2, 3 on the archive screen).

#include <QDate>
#include <QWidget>

class QLineEdit;
class QToolButton;

namespace zef {

class DateButtonEdit : public QWidget {
    Q_OBJECT
public:
    explicit DateButtonEdit(int tag, QWidget *parent = nullptr);

    int tag() const { return m_tag; }
    QLineEdit *lineEdit() const { return m_edit; }
    QToolButton *button() const { return m_button; }

    QString text() const;
    void setText(const QString &text);
    // The date in the text; invalid when the text is not a date.
    QDate date() const;
    void setDate(const QDate &date);
    // The large field of the touch skins: `height` pixels high, its text of `points` points.
    void setLarge(int height, int points);

Q_SIGNALS:
    // The button was pressed (RzButtonEdit…ButtonClick).
    void buttonClicked(DateButtonEdit *field);
    // The user finished typing a text that is a valid date.
    void dateEdited(const QDate &date);

private:
    int m_tag;
    QLineEdit *m_edit;
    QToolButton *m_button;
};

} // namespace zef
