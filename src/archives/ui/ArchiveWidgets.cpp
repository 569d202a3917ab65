#include "archives/ui/ArchiveWidgets.h"

#include "archives/ArchiveViewModel.h"
#include "base/DateText.h"
#include "controls/ui/FlatButton.h"

#include <QDateEdit>
#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStyle>
#include <QTableView>

#include <algorithm>

namespace zef {

namespace {

// A date typed over the whole selected text of a picker ("01.01.2023") would otherwise be
// refused digit by digit until the first separator, leaving the old day in place. Typed over
// the whole text, the picker takes the typed text as a whole: it shows what is typed and takes
// the date once the text is one (or when the typing ends: Tab, Enter, leaving the field).
class WholeDateTyping : public QObject {
public:
    explicit WholeDateTyping(QDateEdit *picker)
        : QObject(picker)
        , m_picker(picker)
    {
        picker->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_picker)
            return QObject::eventFilter(watched, event);
        if (event->type() == QEvent::FocusOut && m_typing) {
            finish();
            return QObject::eventFilter(watched, event);
        }
        if (event->type() != QEvent::KeyPress)
            return QObject::eventFilter(watched, event);
        const auto *key = static_cast<QKeyEvent *>(event);
        QLineEdit *edit = m_picker->findChild<QLineEdit *>();
        const QString text = key->text();
        const bool typed = text.size() == 1 && (text.at(0).isDigit() || text.at(0) == u'.');
        if (!edit)
            return QObject::eventFilter(watched, event);
        if (!m_typing) {
            if (!typed || !text.at(0).isDigit() || edit->selectedText() != edit->text() || edit->text().isEmpty())
                return QObject::eventFilter(watched, event);
            m_typing = true;
            m_buffer.clear();
        }
        if (typed && m_buffer.size() < 10) {
            m_buffer += text;
        } else if (key->key() == Qt::Key_Backspace) {
            m_buffer.chop(1);
        } else {
            finish();
            return QObject::eventFilter(watched, event);
        }
        edit->setText(m_buffer);
        edit->setCursorPosition(int(m_buffer.size()));
        if (m_buffer.size() == 10 && ParseDateText(m_buffer).isValid())
            finish();
        return true;
    }

private:
    void finish()
    {
        m_typing = false;
        const QDate date = ParseDateText(m_buffer);
        // A text that is no date leaves the date as it was.
        m_picker->setDate(date.isValid() ? date : m_picker->date());
        if (QLineEdit *edit = m_picker->findChild<QLineEdit *>())
            edit->setText(m_picker->date().toString(m_picker->displayFormat()));
    }

    QDateEdit *m_picker;
    bool m_typing = false;
    QString m_buffer;
};

} // namespace

FlatButton *MakeArchiveButton(const char *name, const QString &text, QStyle::StandardPixmap glyph, QWidget *parent)
{
    auto *button = new FlatButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setIcon(parent->style()->standardIcon(glyph));
    button->setIconSize(QSize(32, 32));
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setMinimumWidth(110);
    return button;
}

QDateEdit *MakeDatePicker(const char *name, QWidget *parent)
{
    auto *picker = new QDateEdit(parent);
    picker->setObjectName(QString::fromLatin1(name));
    picker->setCalendarPopup(true);
    picker->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    new WholeDateTyping(picker);
    return picker;
}

void ShowArchiveView(QTableView *grid, ArchiveViewModel *model)
{
    grid->setModel(model);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->verticalHeader()->hide();
    grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 6);
    // Widths are given in characters; the columns hold digits, so a digit is the measure.
    const int charWidth = grid->fontMetrics().horizontalAdvance(QLatin1Char('0'));
    for (int c = 0; c < model->columnCount(); ++c) {
        const int chars = model->headerData(c, Qt::Horizontal, ArchiveViewModel::kWidthRole).toInt();
        const int caption = grid->fontMetrics().horizontalAdvance(model->headerData(c, Qt::Horizontal).toString());
        grid->setColumnWidth(c, std::max(chars * charWidth, caption) + 12);
        grid->setColumnHidden(c, model->isColumnHidden(c));
    }
}

QString NotADateText(const QString &text)
{
    return QStringLiteral("«%1» — неверная дата").arg(text);
}

} // namespace zef
