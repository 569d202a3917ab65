/*
 * A frame holding a month calendar with "Ок" and "Отмена" below it. openFor loads a field's date
 * and tag, then places and shows the frame. The buttons hide it and report the choice through
 * dateTaken, with the remembered tag, or through cancelled.
 */
#include "archives/ui/PopupCalendar.h"

#include "archives/ui/DateButtonEdit.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace zef {

PopupCalendar::PopupCalendar(QWidget *parent)
    : QFrame(parent)
    , m_calendar(new QCalendarWidget(this))
    , m_ok(new QPushButton(QStringLiteral("        Ок        "), this))
    , m_cancel(new QPushButton(QStringLiteral("   Отмена   "), this))
{
    setObjectName(QStringLiteral("RzCalendar1"));
    setFrameShape(QFrame::Box);
    setAutoFillBackground(true);
    m_calendar->setGridVisible(true);
    m_calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    m_ok->setObjectName(QStringLiteral("RzCalendar1Today"));
    m_cancel->setObjectName(QStringLiteral("RzCalendar1Clear"));

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(m_calendar);
    layout->addLayout(buttons);
    adjustSize();
    // Sized and then hidden at once, so it takes no room until a field opens it.
    hide();

    connect(m_ok, &QPushButton::clicked, this, [this] {
        // Hidden before the signal is emitted, so connected slots already see the calendar closed.
        hide();
        Q_EMIT dateTaken(m_tag, date());
    });
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        hide();
        Q_EMIT cancelled();
    });
}

QDate PopupCalendar::date() const
{
    return m_calendar->selectedDate();
}

void PopupCalendar::setDate(const QDate &date)
{
    m_calendar->setSelectedDate(date);
}

QPoint PopupCalendar::PlaceFor(int tag)
{
    if (tag >= 2)
        return QPoint(263 * tag - 484, 108);
    return QPoint(263 * tag + 42, 108);
}

bool PopupCalendar::openFor(DateButtonEdit *field, QWidget *host)
{
    const QDate d = field->date();
    // Refused before m_tag or the date changes, so a refused open keeps the tag of the last field
    // that opened it.
    if (!d.isValid())
        return false;
    m_tag = field->tag();
    setDate(d);
    // Reparenting makes the move below relative to the host. setParent hides a widget, and the
    // show() below makes it visible again.
    if (host && parentWidget() != host)
        setParent(host);
    move(PlaceFor(m_tag));
    show();
    raise();
    return true;
}

} // namespace zef
