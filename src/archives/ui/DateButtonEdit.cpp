/*
 * A line edit and a "..." tool button side by side make one date field. The text is read through
 * ParseDateText and written through DateText. The button reports the field itself through
 * buttonClicked, and a finished edit is reported as dateEdited only when its text parses.
 */
#include "archives/ui/DateButtonEdit.h"

#include "base/DateText.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>

namespace zef {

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
    // Ten characters is exactly one dd.MM.yyyy date.
    m_edit->setMaxLength(10);
    m_button->setText(QStringLiteral("..."));
    // Without focus, pressing the button leaves the caret in the edit.
    m_button->setFocusPolicy(Qt::NoFocus);
    connect(m_button, &QToolButton::clicked, this, [this] { Q_EMIT buttonClicked(this); });
    connect(m_edit, &QLineEdit::editingFinished, this, [this] {
        // A text that does not parse emits nothing, and date() still reports it as invalid to
        // whoever asks.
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
    return ParseDateText(m_edit->text());
}

void DateButtonEdit::setDate(const QDate &date)
{
    m_edit->setText(DateText(date));
}

} // namespace zef

namespace zef {

void DateButtonEdit::setLarge(int height, int points)
{
    QFont font = m_edit->font();
    font.setPointSize(points);
    m_edit->setFont(font);
    m_edit->setFixedHeight(height);
    m_button->setFixedSize(height, height);
    setFixedHeight(height);
    m_edit->setMinimumWidth(m_edit->fontMetrics().horizontalAdvance(QStringLiteral("00.00.00000")) + 12);
}

} // namespace zef
