#include "archives/ui/DateButtonEdit.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>

namespace zef {

QString ShortDateText(const QDate &date)
{
    return date.toString(QStringLiteral("dd.MM.yyyy"));
}

QDate ParseShortDate(const QString &text)
{
    const QString trimmed = text.trimmed();
    QDate date = QDate::fromString(trimmed, QStringLiteral("d.M.yyyy"));
    if (!date.isValid()) {
        // Two-digit years are read as this century's.
        date = QDate::fromString(trimmed, QStringLiteral("d.M.yy"));
        if (date.isValid() && date.year() < 2000)
            date = date.addYears(100);
    }
    return date;
}

DateButtonEdit::DateButtonEdit(int tag, QWidget *parent)
    : QWidget(parent)
    , m_tag(tag)
    , m_edit(new QLineEdit(this))
    , m_button(new QToolButton(this))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_edit, 1);
    layout->addWidget(m_button);
    m_edit->setMaxLength(10);
    m_button->setText(QStringLiteral("..."));
    m_button->setFocusPolicy(Qt::NoFocus);
    connect(m_button, &QToolButton::clicked, this, [this] { Q_EMIT buttonClicked(this); });
    connect(m_edit, &QLineEdit::editingFinished, this, [this] {
        const QDate d = date();
        if (d.isValid())
            Q_EMIT dateEdited(d);
    });
}

QString DateButtonEdit::text() const
{
    return m_edit->text();
}

void DateButtonEdit::setText(const QString &text)
{
    m_edit->setText(text);
}

QDate DateButtonEdit::date() const
{
    return ParseShortDate(m_edit->text());
}

void DateButtonEdit::setDate(const QDate &date)
{
    m_edit->setText(ShortDateText(date));
}

} // namespace zef
