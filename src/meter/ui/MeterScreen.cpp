#include "meter/ui/MeterScreen.h"

#include "controls/ui/Look.h"
#include "controls/ui/Shell.h"
#include "link/Frames.h"
#include "meter/MeterCaptions.h"
#include "meter/MeterConsole.h"
#include "meter/MeterSession.h"
#include "meter/TVD5Y.h"
#include "meter/ui/MeterPicture.h"
#include "meter/ui/MeterSettingsWindow.h"
#include "meter/ui/TVD5_Form.h"
#include "panel/MeterTable.h"
#include "panel/NameTables.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace zef {

namespace {

constexpr int kLabelWidth = 100;
constexpr QPoint kConsolePlace{100, 100};
constexpr int kSettingsWindowGap = 10;

QLabel *MeterLabelText(QWidget *menu, const char *name, int top)
{
    auto *label = new QLabel(menu);
    label->setObjectName(QString::fromLatin1(name));
    label->setAlignment(Qt::AlignCenter);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    label->setGeometry(10, top, kLabelWidth, 22);
    return label;
}

} // namespace

MeterScreen::MeterScreen(MeterSession &session, Shell &shell, Look &look, std::vector<MeterPage> pages,
                         QWidget *parent, const SettingsWindowFactory &makeSettingsWindow)
    : RowMenuScreen(look, Look::Menu::Meter, shell, parent)
    , m_session(session)
{
    setObjectName(QStringLiteral("Panel13"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    menu()->setObjectName(QStringLiteral("Panel14"));
    layout->addWidget(menu());

    m_label34 = MeterLabelText(menu(), "Label34", 8);
    m_label40 = MeterLabelText(menu(), "Label40", 32);
    m_label41 = MeterLabelText(menu(), "Label41", 56);

    // The work area places its views itself: the console where it was put (and dragged),
    // the others filling it.
    m_workArea = new QWidget(this);
    m_workArea->setObjectName(QStringLiteral("Panel4"));
    m_workArea->installEventFilter(this);
    layout->addWidget(m_workArea, 1);

    m_console = new TVD5_Form(session, shell, look.meterKeySet(), m_workArea);
    m_console->setLook(&look);
    m_console->hide();
    connect(m_console, &TVD5_Form::settingsKeyClicked, this, &MeterScreen::menu_BtnClick);
    m_settings = makeSettingsWindow ? makeSettingsWindow(m_workArea) : new MeterSettingsWindow(m_workArea);
    // Closing the settings window, however it happens, gives the console its menu back.
    connect(m_settings, &MeterSettingsWindow::closed, m_console, [this] { m_console->setPopupMenuEnabled(true); });

    std::vector<MenuRow> rows;
    for (MeterPage &page : pages) {
        rows.push_back(std::move(page.row));
        page.row = MenuRow{.choice = rows.back().choice};
        m_pages.emplace(page.row.choice, page);
    }
    buildRows(std::move(rows), m_workArea);
    for (const int choice : m_order)
        if (QWidget *own = page(choice))
            own->hide();
    connect(&look, &Look::changed, this, &MeterScreen::applyLook);
    Panel13Resize();
}

MeterScreen::~MeterScreen()
{
    // The windows go with the screen (the settings window too while it is a window of its
    // own), and the cycle stops: nothing of it is shown after this.
    delete m_settings;
    m_session.console().stop();
}

void MeterScreen::showMeter(const TMeterEntry &entry)
{
    m_label34->setText(SystemName(entry.System));
    m_label40->setText(MeterLabel(entry.Model, entry.Modification));
    m_label41->setText(QStringLiteral("№") + SerialText(entry.Serial));
    for (QLabel *label : {m_label34, m_label40, m_label41})
        label->resize(kLabelWidth, label->height());
    // No view until a button is chosen; the cycle runs idle on the meter meanwhile.
    hideViews();
    releaseButtons();
    m_current = 0;
    m_session.open(entry);
}

void MeterScreen::choose(int choice)
{
    const auto it = m_pages.find(choice);
    if (it == m_pages.end())
        return;
    const MeterPage &chosen = it->second;
    // A view whose operation runs keeps the screen until the user agrees to break it off.
    if (m_current != 0 && !mayLeave(m_current, choice))
        return;
    if (m_current != 0 && m_current != choice)
        leaveRow(m_current);
    if (chosen.view == MeterPage::NoView) {
        leave();
        return;
    }
    if (!m_session.isOpen())
        return;
    QToolButton *button = menuButton(choice);
    if (!button->isChecked())
        button->setChecked(true);
    // The console chosen again stays as it is (it is not shown afresh).
    hideViews(chosen.view == MeterPage::ConsoleWindow);
    if (const MenuRow *menuRow = row(choice); menuRow && menuRow->chosen)
        menuRow->chosen(pageContent(choice));
    switch (chosen.view) {
    case MeterPage::ConsoleWindow:
        m_console->showMeterFamily();
        placeConsole();
        m_console->show();
        m_console->raise();
        break;
    case MeterPage::SettingsWindow:
        m_settings->setCaption(chosen.settingsMode == MeterSettingsWindow::MonitoringMode
                                   ? kMonitoringCaption
                                   : SettingsScreenCaption(m_session.meter().Model, m_session.serial()));
        m_settings->setMode(chosen.settingsMode);
        m_settings->showIn(m_workArea);
        break;
    case MeterPage::OwnPage:
        page(choice)->setGeometry(m_workArea->rect());
        page(choice)->show();
        break;
    case MeterPage::NoView:
        break;
    }
    m_current = choice;
    m_session.console().setMode(chosen.consoleMode);
    if (!m_session.console().isRunning())
        m_session.console().start();
}

void MeterScreen::leave()
{
    releaseButtons();
    for (const int choice : m_order)
        if (QWidget *own = page(choice))
            own->hide();
    m_shell.setStatusText(1, QString());
    // Console mode 0, the cycle stopped, everything pending for the meter dropped.
    m_session.leave();
    closeSettingsWindow();
    m_console->hide();
    m_current = 0;
    Q_EMIT homeRequested();
}

void MeterScreen::hideViews(bool keepConsole)
{
    if (!keepConsole)
        m_console->hide();
    closeSettingsWindow();
    for (const int choice : m_order)
        if (QWidget *own = page(choice))
            own->hide();
}

void MeterScreen::closeSettingsWindow()
{
    m_settings->closeWindow();
}

void MeterScreen::menu_BtnClick()
{
    if (!m_settings->isHidden()) {
        closeSettingsWindow();
        return;
    }
    m_settings->setCaption(SettingsKeyCaption(m_session.serial()));
    // PopupMenu1 is the console's again once the settings window closes.
    m_console->setPopupMenuEnabled(false);
    m_settings->setMode(MeterSettingsWindow::SettingsMode);
    m_settings->showAsWindow(this);
    // Beside the meter's picture, so that its keys (this one too) stay in reach; within the
    // screen it is on.
    const QSize picture = meterpicture::LayoutOf(m_console->keySet()).picture;
    QPoint at = m_console->mapToGlobal(QPoint(picture.width() + kSettingsWindowGap, 0));
    if (const QScreen *shown = m_console->screen()) {
        const QRect available = shown->availableGeometry();
        at.setX(qBound(available.left(), at.x(), qMax(available.left(), available.right() - m_settings->width())));
        at.setY(qBound(available.top(), at.y(), qMax(available.top(), available.bottom() - m_settings->height())));
    }
    m_settings->move(at);
}

void MeterScreen::applyLook()
{
    m_console->setKeySet(m_look.meterKeySet());
    Panel13Resize();
    if (m_console->isVisible())
        placeConsole();
}

void MeterScreen::Panel13Resize()
{
    const int width = layOutMenu();
    // The part of the screen right of the menu, in the screen's coordinates.
    Q_EMIT workAreaChanged(QRect(width, 0, this->width() - width, height()));
}

void MeterScreen::placeConsole()
{
    // At its place, moved up and left as far as the larger touch pictures need to be whole.
    const QSize picture = meterpicture::LayoutOf(m_console->keySet()).picture;
    const QSize room = m_workArea->size() - picture;
    m_console->move(qBound(0, room.width(), kConsolePlace.x()), qBound(0, room.height(), kConsolePlace.y()));
}

void MeterScreen::placeViews()
{
    if (m_console->isVisible())
        placeConsole();
    for (const int choice : m_order)
        if (QWidget *own = page(choice))
            own->setGeometry(m_workArea->rect());
    if (!m_settings->isWindow())
        m_settings->setGeometry(QRect(QPoint(1, 1), m_workArea->size() - QSize(1, 1)));
}

void MeterScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    Panel13Resize();
}

bool MeterScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_workArea && event->type() == QEvent::Resize)
        placeViews();
    return QWidget::eventFilter(watched, event);
}

} // namespace zef
