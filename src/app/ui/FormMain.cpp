#include "app/ui/FormMain.h"

#include "app/Version.h"
#include "app/ui/FormAbout.h"
#include "app/ui/HelpWindow.h"
#include "app/ui/PanelScreens.h"
#include "controls/ui/Pictures.h"
#include "app/ui/ScreenArea.h"
#include "controls/ui/CenteredMessageDlg.h"
#include "controls/ui/FlatButton.h"
#include "controls/ui/PictureLabel.h"
#include "link/ui/ConnectionSettingsPanel.h"
#include "link/ui/ExchangeButtons.h"
#include "link/ui/ProtocolForm.h"
#include "panel/ConnectSequence.h"
#include "panel/ui/HomeDiagram.h"

#include <QCloseEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLabel>
#include <QScreen>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolButton>

#include <cstdio>

namespace zef {

namespace {

constexpr int kHomeButtonsTop = 10;

struct HomeButton {
    const char *smallName;
    const char *largeName;
    const char16_t *text;
    int smallFromRight;  // left edge = window width - this
    int largeFromRight;
    const char *glyph;   // the desktop skin's picture; the touch skins have their own
};

constexpr HomeButton kHomeButtons[] = {
    {"RxSpeedButton18", "RxSpeedButton30", u"Подключить", 510, 685, "play"},
    {"RxSpeedButton8", "RxSpeedButton31", u"Параметры соединения", 410, 550, "server_client_exchange1"},
    {"RxSpeedButton1", "RxSpeedButton32", u"Помощь", 310, 415, "help1"},
    {"RxSpeedButton14", "RxSpeedButton33", u"О программе", 210, 280, "information1"},
    {"RxSpeedButton3", "RxSpeedButton34", u"Выход", 110, 145, "exit1"},
};


} // namespace

TFormMain::TFormMain(const QString &programFolder, QWidget *parent)
    : QMainWindow(parent)
    , m_core(programFolder)
{
    setObjectName(QStringLiteral("FormMain"));
    setWindowTitle(QStringLiteral("ЗЕФ-Мастер. Версия: ") + ProgramVersion());
    setMinimumSize(m_look.minimumWindowSize());
    resize(minimumSize());

    QString error;
    if (!m_core.startUp(&error))
        m_startUpError = error;

    m_screenArea = new ScreenArea(this);
    m_screenArea->setObjectName(QStringLiteral("ScreenArea"));
    auto *areaLayout = new QGridLayout(m_screenArea);
    areaLayout->setContentsMargins(0, 0, 0, 0);
    m_screens = new QStackedWidget(m_screenArea);
    areaLayout->addWidget(m_screens, 0, 0);
    setCentralWidget(m_screenArea);
    buildHomeScreen();
    connect(&m_look, &Look::changed, this, &TFormMain::applyLook);
    m_connectionSettings = new TConnectionSettingsPanel(m_core.link(), m_core.activity(), *this, m_screenArea);
    connect(&m_core, &AppCore::configLoaded, m_connectionSettings, &TConnectionSettingsPanel::fillFields);
    connect(&m_core, &AppCore::configLoaded, m_connectionSettings,
            [this] { m_connectionSettings->showSkin(m_core.config().skin); });
    connect(m_connectionSettings, &TConnectionSettingsPanel::skinChosen, this, &TFormMain::chooseSkin);
    // The database a reading's archives go to is kept for zef.ini (without a password).
    connect(&m_core, &AppCore::configLoaded, m_connectionSettings,
            [this] { m_connectionSettings->showDatabase(m_core.config().pushDatabase); });
    connect(m_connectionSettings, &TConnectionSettingsPanel::databaseChosen, this,
            [this](const QString &address) { m_core.config().pushDatabase = address; });
    // Settings applied to the link are kept for zef.ini; the broker's packet of a former far
    // end is not.
    connect(m_connectionSettings, &TConnectionSettingsPanel::settingsApplied, this, [this](const LinkSettings &s) {
        m_core.config().link = s;
        m_core.config().link.broker.Packet.clear();
    });
    connect(this, &TFormMain::connectionSettingsRequested, m_connectionSettings,
            &TConnectionSettingsPanel::RxSpeedButton8Click);
    connect(m_connectionSettings, &TConnectionSettingsPanel::statusText, this, &TFormMain::setStatusText);
    // A settings block read before new connection settings may be another panel's.
    connect(m_connectionSettings, &TConnectionSettingsPanel::settingsApplied, &m_core.panelSettings(),
            &PanelSettings::dropBlock);
    buildStatusBar();

    // The screens of the panel and its pages, assembled from the table of pages.
    m_panelScreens = std::make_unique<PanelScreens>(*this);
    connect(this, &TFormMain::connectRequested, m_panelScreens.get(), &PanelScreens::RxSpeedButton18Click);
    connect(m_panelScreens.get(), &PanelScreens::connectionSettingsRequested, this,
            &TFormMain::connectionSettingsRequested);
    connect(m_screenArea, &ScreenArea::resized, m_panelScreens.get(), &PanelScreens::placeProgress);
    // A double click on the home picture opens the connection settings too.
    connect(m_panelScreens->homeDiagram()->Image7(), &PictureLabel::doubleClicked, m_connectionSettings,
            &TConnectionSettingsPanel::Image7DblClick);
    // What the panel session does (connecting, reading the meter list) goes to status panel 1.
    connect(&m_core.session(), &PanelSession::statusText, this, [this](const QString &text) { setStatusText(1, text); });
    connect(&m_core.session(), &PanelSession::connectStarted, this, [this] { m_connectedOnce = true; });
    // "Подключить" starts exchanges, and "Параметры соединения" changes where they go: only
    // while the link is free.
    m_connectButtons = new ExchangeButtons(m_core.activity(), this);
    for (const int k : {0, 1}) {
        m_connectButtons->add(m_smallButtons[k]);
        m_connectButtons->add(m_largeButtons[k]);
    }
    // Timer3: the activity mark runs for the whole life of the window.
    m_core.progressDots().start();

    // The link reports why it failed just before the status text of that failure; the reason
    // stays as the panel's tip until the next status text that has none.
    connect(&m_core.link(), &PanelLink::linkStatus, this, [this](const QString &text) {
        setStatusText(0, text);
        // Painted at once: opening a port may block before the event loop runs again, and
        // "Открытие COM1..." must be on screen while it does.
        m_statusPanels[0]->repaint();
        if (!m_linkProblemPending)
            m_statusPanels[0]->setToolTip(QString());
        m_linkProblemPending = false;
    });
    connect(&m_core.link(), &PanelLink::linkProblem, this, [this](const QString &reason) {
        m_statusPanels[0]->setToolTip(reason);
        m_linkProblemPending = true;
    });
}

TFormMain::~TFormMain()
{
    // Settings are written back only when they were read: a run that never showed the window
    // (a failed start) must not replace the user's settings by defaults. The pages are still
    // there to hand in their values.
    if (m_core.isConfigLoaded()) {
        m_core.config().placement = currentPlacement();
        QString error;
        if (!m_core.saveConfig(&error))
            qWarning("zef.ini not written: %s", qUtf8Printable(error));
    }
    // The screens and pages hold references to the core and to this window: they go first,
    // while both are whole, and nothing of theirs watches the window as it is taken apart.
    QStatusBar *bar = statusBar();
    bar->removeEventFilter(this);
    for (QLabel *panel : m_statusPanels)
        panel->removeEventFilter(this);
    m_panelScreens.reset();
    delete m_screenArea;
    m_screenArea = nullptr;
    m_screens = nullptr;
    m_home = nullptr;
    m_connectionSettings = nullptr;
    delete m_connectButtons;
    m_connectButtons = nullptr;
    m_smallButtons.clear();
    m_largeButtons.clear();
}

void TFormMain::buildStatusBar()
{
    QStatusBar *bar = statusBar();
    bar->setObjectName(QStringLiteral("StatusBar1"));
    bar->setSizeGripEnabled(true);
    for (int i = 0; i < 2; ++i) {
        auto *panel = new QLabel(bar);
        panel->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        // Panel 0 keeps its width; panel 1 (the screen or operation, often a long text) gets
        // the bar's free space besides, and its whole text is in its tip when cut.
        if (i == 0) {
            panel->setFixedWidth(m_look.statusPanelWidth());
        } else {
            panel->setMinimumWidth(m_look.statusPanelWidth());
            panel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        }
        panel->setFrameShape(QFrame::Panel);
        panel->setFrameShadow(QFrame::Sunken);
        panel->installEventFilter(this);
        bar->addWidget(panel, i);
        m_statusPanels[i] = panel;
    }
    bar->installEventFilter(this);
}

void TFormMain::buildHomeScreen()
{
    m_home = new QWidget;
    m_home->setObjectName(QStringLiteral("Panel7"));
    m_home->setAutoFillBackground(true);
    for (const HomeButton &info : kHomeButtons) {
        for (const bool large : {false, true}) {
            auto *button = new FlatButton(QString::fromUtf16(info.text), m_home);
            button->setObjectName(QString::fromLatin1(large ? info.largeName : info.smallName));
            button->setFixedSize(large ? QSize(130, 105) : QSize(95, 75));
            button->setIconSize(large ? QSize(48, 48) : QSize(32, 32));
            // The captions are written on the home screen's dark background (FlatButton then
            // keeps its hover and pressed panels dark enough for them).
            QPalette palette = button->palette();
            palette.setColor(QPalette::ButtonText, pictures::HomeTextColor());
            button->setPalette(palette);
            button->setVisible(!large);
            (large ? m_largeButtons : m_smallButtons).append(button);
        }
    }
    for (int set = 0; set < 2; ++set) {
        const QList<QToolButton *> &buttons = set == 0 ? m_smallButtons : m_largeButtons;
        connect(buttons[0], &QToolButton::clicked, this, &TFormMain::connectRequested);
        connect(buttons[1], &QToolButton::clicked, this, &TFormMain::connectionSettingsRequested);
        connect(buttons[2], &QToolButton::clicked, this, &TFormMain::RxSpeedButton1Click);
        connect(buttons[3], &QToolButton::clicked, this, &TFormMain::RxSpeedButton14Click);
        connect(buttons[4], &QToolButton::clicked, this, &TFormMain::RxSpeedButton3Click);
    }
    m_screens->addWidget(m_home);
    m_screens->setCurrentWidget(m_home);
}

void TFormMain::setProtocolForm(TProtocolForm *form)
{
    m_protocolForm = form;
    if (form)
        form->attachTo(&m_core.link());
}

void TFormMain::setStatusText(int panel, const QString &text_)
{
    if (panel < 0 || panel >= 2)
        return;
    // Until the first connect, an empty second panel invites the first step.
    const QString text = panel == 1 && text_.isEmpty() && !m_connectedOnce ? kFirstStepText : text_;
    m_statusPanels[panel]->setText(text);
    // Panel 0's tip holds the link's problem (see linkProblem).
    if (panel == 1)
        m_statusPanels[1]->setToolTip(text);
}

QString TFormMain::statusText(int panel) const
{
    return panel >= 0 && panel < 2 ? m_statusPanels[panel]->text() : QString();
}

void TFormMain::showMessage(const QString &text, QMessageBox::Icon icon, const QString &caption)
{
    MsgDlgType type = MsgDlgType::Custom;
    switch (icon) {
    case QMessageBox::Critical:
        type = MsgDlgType::Error;
        break;
    case QMessageBox::Warning:
        type = MsgDlgType::Warning;
        break;
    case QMessageBox::Information:
        type = MsgDlgType::Information;
        break;
    case QMessageBox::Question:
        type = MsgDlgType::Confirmation;
        break;
    case QMessageBox::NoIcon:
        break;
    }
    CenteredMessageDlg(text, type, QMessageBox::Ok, 0, caption);
}

bool TFormMain::ask(const QString &text, const QString &caption, DefaultAnswer defaultAnswer)
{
    return CenteredMessageDlg(text, MsgDlgType::Confirmation, QMessageBox::Yes | QMessageBox::No, 0, caption,
                              defaultAnswer == DefaultAnswer::No ? QMessageBox::No : QMessageBox::Yes)
        == mrYes;
}

std::optional<QString> TFormMain::askText(const QString &prompt, const QString &initial, const QString &caption)
{
    QInputDialog dialog(this);
    dialog.setWindowTitle(caption.isEmpty() ? QStringLiteral("Ввод") : caption);
    dialog.setLabelText(prompt);
    dialog.setTextValue(initial);
    dialog.setOkButtonText(QStringLiteral("ОК"));
    dialog.setCancelButtonText(QStringLiteral("Отмена"));
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.textValue();
}

QString TFormMain::chooseOpenFile(const QString &caption, const QString &filter, const QString &start)
{
    return QFileDialog::getOpenFileName(this, caption, start, filter);
}

QString TFormMain::chooseSaveFile(const QString &caption, const QString &filter, const QString &start)
{
    return QFileDialog::getSaveFileName(this, caption, start, filter);
}

QString TFormMain::chooseFolder(const QString &caption, const QString &start)
{
    // Qt's own dialog: the same on every desktop, and one a test can answer.
    QFileDialog dialog(this, caption, start);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

QWidget *TFormMain::dialogParent() const
{
    return const_cast<TFormMain *>(this);
}

QWidget *TFormMain::screenArea() const
{
    return m_screenArea;
}

void TFormMain::addScreen(QWidget *screen)
{
    if (m_screens->indexOf(screen) < 0)
        m_screens->addWidget(screen);
}

void TFormMain::showScreen(QWidget *screen)
{
    addScreen(screen);
    m_screens->setCurrentWidget(screen);
}

QWidget *TFormMain::currentScreen() const
{
    return m_screens->currentWidget();
}

void TFormMain::applyLook()
{
    // The touch looks have the large home buttons.
    const bool large = m_look.touch();
    for (QToolButton *button : std::as_const(m_smallButtons))
        button->setVisible(!large);
    for (QToolButton *button : std::as_const(m_largeButtons))
        button->setVisible(large);
    setMinimumSize(m_look.minimumWindowSize());
    for (int i = 0; i < m_smallButtons.size(); ++i) {
        const QIcon glyph = m_look.glyph(QString::fromLatin1(kHomeButtons[i].glyph));
        m_smallButtons[i]->setIcon(glyph);
        m_largeButtons[i]->setIcon(glyph);
    }
    // The status bar: taller with a larger font on the touch skins.
    QStatusBar *bar = statusBar();
    bar->setFixedHeight(m_look.statusBarHeight());
    QFont font = bar->font();
    font.setPointSize(m_look.statusFontPoints());
    for (QLabel *panel : m_statusPanels) {
        panel->setFont(font);
        panel->setMinimumWidth(m_look.statusPanelWidth());
    }
    m_statusPanels[0]->setFixedWidth(m_look.statusPanelWidth());
    Panel7Resize();
}

bool TFormMain::LoadSkin(int index)
{
    QString error;
    if (m_look.loadSkin(index, &error))
        return true;
    if (m_skinError.isEmpty() && !m_shownOnce) {
        // The first showing: without its pictures the program does not start.
        m_skinError = error;
        std::fprintf(stderr, "zef-master: %s\n", qUtf8Printable(error));
        QTimer::singleShot(0, this, [this] {
            const QString platform = QGuiApplication::platformName();
            if (platform != QLatin1String("offscreen") && platform != QLatin1String("minimal"))
                CenteredMessageDlg(m_skinError, MsgDlgType::Error, QMessageBox::Ok);
            close();
        });
        return false;
    }
    CenteredMessageDlg(error, MsgDlgType::Error, QMessageBox::Ok);
    return false;
}

void TFormMain::chooseSkin(int index)
{
    if (LoadSkin(index))
        m_core.config().skin = index;
    else
        m_connectionSettings->showSkin(m_look.skin());
}

void TFormMain::Panel7Resize()
{
    const int w = width();
    for (int i = 0; i < m_smallButtons.size(); ++i) {
        m_smallButtons[i]->move(w - kHomeButtons[i].smallFromRight, kHomeButtonsTop);
        m_largeButtons[i]->move(w - kHomeButtons[i].largeFromRight, kHomeButtonsTop);
    }
}

void TFormMain::StatusBar1DblClick()
{
    if (!m_protocolForm)
        return;
    m_protocolForm->show();
    m_protocolForm->raise();
    m_protocolForm->activateWindow();
}

void TFormMain::RxSpeedButton1Click()
{
    // One guide window, raised again when it is already open.
    if (!m_help) {
        m_help = new HelpWindow(this);
        m_help->setAttribute(Qt::WA_DeleteOnClose);
    }
    m_help->show();
    m_help->raise();
    m_help->activateWindow();
}

void TFormMain::RxSpeedButton14Click()
{
    if (m_formAbout)
        m_formAbout->exec();
}

void TFormMain::RxSpeedButton3Click()
{
    close();
}

void TFormMain::showEvent(QShowEvent *event)
{
    if (!m_shown) {
        m_shown = true;
        QString error;
        if (!m_core.openTables(&error)) {
            // Reported once the window is up; the window stays usable.
            QTimer::singleShot(0, this, [error] { CenteredMessageDlg(error, MsgDlgType::Error, QMessageBox::Ok); });
        } else if (const QString reason = m_core.archiveStore().NotWritableReason(); !reason.isEmpty()) {
            // A read-only or damaged table file: the archives can be viewed, not read into it.
            QTimer::singleShot(0, this, [reason] { CenteredMessageDlg(reason, MsgDlgType::Warning, QMessageBox::Ok); });
        }
        m_core.loadConfig();
        LoadSkin(m_core.config().skin);
        m_shownOnce = true;
        applyLook();
        if (statusText(1).isEmpty())
            setStatusText(1, QString());
        restorePlacement(m_core.config().placement);
        showHomeScreen();
        QMainWindow::showEvent(event);
        Q_EMIT formShown();
        return;
    }
    QMainWindow::showEvent(event);
}

void TFormMain::closeEvent(QCloseEvent *event)
{
    // Quitting breaks off what runs only when the user agrees, with the question leaving its
    // page would ask; then the window waits for the operations to wind up (a reading puts what
    // it stored on disk with its bookkeeping) and closes by itself.
    if (!m_quitting && m_panelScreens) {
        const QString question = m_panelScreens->quitQuestion();
        if (!question.isEmpty()) {
            if (!ask(question)) {
                event->ignore();
                return;
            }
            m_quitting = true;
            m_panelScreens->abortForQuit();
        }
    }
    // A connect still running ends at its next step; what it meets then in the closed store is
    // not entered.
    m_core.session().connectSequence().cancel();
    // What the user agreed to break off winds up first; a connect ends at its next step and
    // enters nothing in the closed store.
    if (m_quitting && m_core.activity().isOperationRunning()) {
        if (!m_closeWhenIdle) {
            m_closeWhenIdle = true;
            connect(&m_core.activity(), &LinkActivity::idleChanged, this, [this](bool idle) {
                if (idle && m_closeWhenIdle && !m_core.activity().isOperationRunning())
                    QTimer::singleShot(0, this, &QWidget::close);
            });
        }
        event->ignore();
        return;
    }
    m_quitting = false;
    m_closeWhenIdle = false;
    m_core.closeTables();
    if (m_protocolForm)
        m_protocolForm->close();
    event->accept();
}

void TFormMain::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    Panel7Resize();
    rememberNormalGeometry();
}

void TFormMain::moveEvent(QMoveEvent *event)
{
    QMainWindow::moveEvent(event);
    rememberNormalGeometry();
}

void TFormMain::rememberNormalGeometry()
{
    if (isVisible() && !(windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized)))
        m_normalGeometry = geometry();
}

void TFormMain::restorePlacement(const WindowPlacement &placement)
{
    if (placement.geometry.isValid()) {
        QRect rect = placement.geometry;
        rect.setSize(rect.size().expandedTo(minimumSize()));
        // A placement from a screen that is no longer there lands on the primary screen.
        bool onScreen = false;
        for (const QScreen *screen : QGuiApplication::screens())
            onScreen = onScreen || screen->availableGeometry().intersects(rect);
        if (!onScreen) {
            if (const QScreen *primary = QGuiApplication::primaryScreen())
                rect.moveTopLeft(primary->availableGeometry().topLeft());
        }
        setGeometry(rect);
        m_normalGeometry = rect;
    }
    if (placement.maximized)
        setWindowState(windowState() | Qt::WindowMaximized);
}

WindowPlacement TFormMain::currentPlacement() const
{
    WindowPlacement placement;
    placement.geometry = m_normalGeometry.isValid() ? m_normalGeometry : geometry();
    placement.maximized = windowState().testFlag(Qt::WindowMaximized);
    return placement;
}

bool TFormMain::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonDblClick
        && (watched == statusBar() || watched == m_statusPanels[0] || watched == m_statusPanels[1])) {
        StatusBar1DblClick();
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

} // namespace zef
