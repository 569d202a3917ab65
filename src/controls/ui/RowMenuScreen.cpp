/*
 * Builds a screen's menu column and work-area pages from a table of MenuRow entries, keeping each
 * row's button, page and built content in a Slot found by its choice, and the choices in menu
 * order in m_order. buildRows must run before layOutMenu, which walks m_order and uses each button
 * it finds. A button's click goes to the subclass's buttonClicked(). mayLeave(), runningQuestion()
 * and abortRunning() walk the rows in menu order, passing each row's callbacks the content that
 * row built. checkButton() and releaseButtons() let buttons be unchecked by briefly taking the
 * group out of exclusive mode.
 */
#include "controls/ui/RowMenuScreen.h"

#include "controls/ui/FlatButton.h"
#include "controls/ui/Shell.h"

#include <QButtonGroup>
#include <QVBoxLayout>

namespace zef {

RowMenuScreen::RowMenuScreen(Look &look, Look::Menu metrics, Shell &shell, QWidget *parent)
    : QWidget(parent)
    , m_look(look)
    , m_shell(shell)
    , m_metrics(metrics)
{
    // The column has no layout: layOutMenu() places each button on it with move().
    m_menu = new QWidget(this);
    m_menu->setAutoFillBackground(true);
    m_group = new QButtonGroup(this);
    m_group->setExclusive(true);
}

RowMenuScreen::~RowMenuScreen() = default;

void RowMenuScreen::buildRows(std::vector<MenuRow> rows, QWidget *pageParent)
{
    for (MenuRow &row : rows) {
        const int choice = row.choice;
        // A repeated choice adds a second entry to m_order and replaces the earlier slot in
        // m_slots.
        m_order.push_back(choice);
        Slot &slot = m_slots[choice];
        slot.row = std::move(row);
        auto *button = new FlatButton(QString::fromUtf16(slot.row.caption), m_menu);
        button->setObjectName(QString::fromLatin1(slot.row.buttonName));
        button->setCheckable(true);
        // The group id is the choice itself, so the group's ids map straight back to rows.
        m_group->addButton(button, choice);
        slot.button = button;
        // The choice is captured by value because `row` has just been moved into the slot.
        connect(button, &QToolButton::clicked, this, [this, choice] { buttonClicked(choice); });
        // A row without pageName gets only a button; page() and pageContent() then return nullptr
        // for it.
        if (!slot.row.pageName)
            continue;
        slot.page = new QWidget(pageParent);
        slot.page->setObjectName(QString::fromLatin1(slot.row.pageName));
        auto *pageLayout = new QVBoxLayout(slot.page);
        pageLayout->setContentsMargins(0, 0, 0, 0);
        pageLayout->setSpacing(0);
        // Without `create` the page stays an empty container, and content is null when handed to
        // the row's callbacks.
        if (slot.row.create) {
            slot.content = slot.row.create(slot.page);
            pageLayout->addWidget(slot.content);
        }
    }
}

const RowMenuScreen::Slot *RowMenuScreen::slotOf(int choice) const
{
    const auto it = m_slots.find(choice);
    return it == m_slots.end() ? nullptr : &it->second;
}

QToolButton *RowMenuScreen::menuButton(int choice) const
{
    const Slot *slot = slotOf(choice);
    return slot ? slot->button : nullptr;
}

QWidget *RowMenuScreen::page(int choice) const
{
    const Slot *slot = slotOf(choice);
    return slot ? slot->page : nullptr;
}

QWidget *RowMenuScreen::pageContent(int choice) const
{
    const Slot *slot = slotOf(choice);
    return slot ? slot->content : nullptr;
}

const MenuRow *RowMenuScreen::row(int choice) const
{
    const Slot *slot = slotOf(choice);
    return slot ? &slot->row : nullptr;
}

QString RowMenuScreen::runningQuestion() const
{
    for (const int choice : m_order) {
        // at() finds every choice here, because buildRows inserts each one into m_slots as it
        // pushes it.
        const Slot &slot = m_slots.at(choice);
        if (slot.row.running && slot.row.running(slot.content))
            return slot.row.leaveQuestion ? slot.row.leaveQuestion(slot.content)
                                          : QStringLiteral("Прервать обмен с прибором?");
    }
    return QString();
}

void RowMenuScreen::abortRunning()
{
    for (const int choice : m_order) {
        const Slot &slot = m_slots.at(choice);
        // Unlike runningQuestion(), this goes on past the first running row and aborts every
        // running row that has an abort.
        if (slot.row.running && slot.row.running(slot.content) && slot.row.abort)
            slot.row.abort(slot.content);
    }
}

bool RowMenuScreen::mayLeave(int shownChoice, int choice)
{
    for (const int rowChoice : m_order) {
        const Slot &slot = m_slots.at(rowChoice);
        const MenuRow &row = slot.row;
        if (!row.running || !row.running(slot.content))
            continue;
        const bool shown = rowChoice == shownChoice;
        // Only the shown row asks, and only when another choice is made; with no leaveQuestion
        // ask() is never called. "Да" aborts the operation at once.
        if (shown && choice != rowChoice && row.leaveQuestion && m_shell.ask(row.leaveQuestion(slot.content))
            && row.abort)
            row.abort(slot.content);
        // running() is asked again after a possible abort: an aborted operation that is winding
        // down returns false and the loop goes on. A running row that is not shown also blocks
        // leaving, with no question. E.g. row 2 is shown and running, the user picks 3 and answers
        // "Нет": row 2 is still running, so its button is checked again and false is returned.
        if (row.running(slot.content)) {
            // The page stays, and so do its button and caption.
            if (shown) {
                // The click has already moved the exclusive group's check to the new button, so it
                // is put back here.
                slot.button->setChecked(true);
                m_shell.setStatusText(1, slot.button->text());
            }
            return false;
        }
    }
    return true;
}

void RowMenuScreen::leaveRow(int choice)
{
    const Slot *slot = slotOf(choice);
    // An unknown choice, or a row without a `leave` callback, does nothing.
    if (slot && slot->row.leave)
        slot->row.leave(slot->content);
}

void RowMenuScreen::checkButton(QToolButton *button, bool checked)
{
    // Unchecking a button of an exclusive group takes the group out of exclusive mode.
    m_group->setExclusive(false);
    button->setChecked(checked);
    m_group->setExclusive(true);
}

void RowMenuScreen::releaseButtons()
{
    // An exclusive group will not let its checked button be unchecked, hence the same toggling as
    // in checkButton().
    m_group->setExclusive(false);
    for (QAbstractButton *button : m_group->buttons())
        button->setChecked(false);
    m_group->setExclusive(true);
}

int RowMenuScreen::layOutMenu()
{
    const MenuMetrics m = m_look.menu(m_metrics);
    m_menu->setFixedWidth(m.width);
    // Buttons are centred in the column: a width of 200 and a button width of 160 give left = 20.
    const int left = (m.width - m.button.width()) / 2;
    int top = m.firstTop;
    for (const int choice : m_order) {
        QToolButton *button = menuButton(choice);
        button->setFixedSize(m.button);
        const MenuRow &row = m_slots.at(choice).row;
        // The style's standard icon is used directly, and is also the fallback handed to the Look
        // for a named picture.
        const QIcon standard = style()->standardIcon(row.glyph);
        button->setIcon(row.picture ? m_look.glyph(QString::fromLatin1(row.picture), standard) : standard);
        button->setIconSize(m_look.touch() ? QSize(48, 48) : QSize(32, 32));
        if (m_slots.at(choice).row.leavesScreen) {
            // A leavesScreen button is placed from the menu widget's current height and does not
            // advance `top`: a height of 600 and homeFromBottom 80 give y = 520.
            button->move(left, m_menu->height() - m.homeFromBottom);
        } else {
            button->move(left, top);
            // E.g. firstTop 10 and pitch 60 put the first three remaining rows at 10, 70 and 130.
            top += m.pitch;
        }
    }
    return m.width;
}

} // namespace zef
