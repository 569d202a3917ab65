/*
 * Builds the main window's screens and connects them to the core's panel session. The constructor
 * creates the home diagram, the panel-management and meter screens (both from one PageServices), a
 * single progress panel and the N11 action, then routes the connect sequence's, the link's and the
 * session's signals to the diagram tiles, the titles and the progress panel. RxSpeedButton18Click
 * starts a connect; while it runs, linkProblem keeps the link's reason in m_connectProblem, and
 * the click shows that reason only if connectPanel then fails. quitQuestion and abortForQuit
 * consult the panel screen and then the meter screen.
 */
#include "app/ui/PanelScreens.h"

#include "app/ui/ButtonGlyphs.h"

#include "app/AppCore.h"
#include "app/ui/FormMain.h"
#include "app/ui/MeterPages.h"
#include "app/ui/PanelManagementScreen.h"
#include "app/ui/ProgressPanel.h"
#include "archives/MeterArchiveRead.h"
#include "archives/ui/MeterArchivePage.h"
#include "link/PanelLink.h"
#include "link/ui/ConnectionSettingsPanel.h"
#include "meter/ui/MeterScreen.h"
#include "panel/ConnectSequence.h"
#include "panel/NameTables.h"
#include "panel/PanelSession.h"
#include "panel/ui/HomeDiagram.h"
#include "panel/ui/TSensor.h"

#include <QAction>

namespace zef {

PanelScreens::PanelScreens(TFormMain &form)
    : QObject(nullptr)
    , m_form(form)
    , m_core(form.core())
    , m_shell(form)
    , m_settings(form.connectionSettings())
{
    // m_settings may be null, so RxSpeedButton18Click checks it before hiding the panel.
    setObjectName(QStringLiteral("PanelScreens"));
    QWidget *home = form.homeScreen();
    m_diagram = new HomeDiagram(home, form.look());

    // The same services build both screens' pages, so every page gets the window's core, shell and
    // look by reference.
    const PageServices services{m_core, m_shell, form.look()};
    m_panelScreen = new PanelManagementScreen(services);
    form.addScreen(m_panelScreen);
    m_meterScreen = new MeterScreen(m_core.meterSession(), m_shell, form.look(), MeterPages(services), nullptr,
                                    MeterSettingsWindows(services));
    form.addScreen(m_meterScreen);
    FollowButtonGlyphs(m_panelScreen, form.look());
    FollowButtonGlyphs(m_meterScreen, form.look());
    // The connect and a meter's archive read share this one panel; it is parented to the screen
    // area, so it floats above whichever screen is shown.
    m_progress = new ProgressPanel(form.screenArea());

    m_n11 = new QAction(QStringLiteral("Настройки ЗЕФ-1"), home);
    m_n11->setObjectName(QStringLiteral("N11"));
    home->addAction(m_n11);
    // With ActionsContextMenu, N11 appears as the home screen's right-click menu.
    home->setContextMenuPolicy(Qt::ActionsContextMenu);

    connect(m_diagram, &HomeDiagram::panelClicked, this, &PanelScreens::Image3Click);
    connect(m_n11, &QAction::triggered, this, &PanelScreens::Image3Click);
    connect(m_diagram, &HomeDiagram::meterClicked, this, &PanelScreens::openMeter);
    connect(m_panelScreen, &PanelManagementScreen::showRequested, this, [this] { m_form.showScreen(m_panelScreen); });
    connect(m_panelScreen, &PanelManagementScreen::homeRequested, &form, &TFormMain::showHomeScreen);
    connect(m_meterScreen, &MeterScreen::homeRequested, &form, &TFormMain::showHomeScreen);
    connect(m_meterScreen, &MeterScreen::workAreaChanged, this, &PanelScreens::placeProgress);

    // The connect as the home screen shows it: the progress panel (whose "Отмена" cancels it),
    // the panel's picture and caption, one tile per meter and each meter's answer.
    PanelSession &session = m_core.session();
    ConnectSequence &sequence = session.connectSequence();
    // placeProgress is passed so that the panel is centred at each start on the screen current at
    // that moment.
    m_progress->follow(sequence, [this] { placeProgress(); });
    // A meter's archive read on demand shows on the same panel and holds the meter's menu.
    if (auto *archives = qobject_cast<MeterArchivePage *>(m_meterScreen->pageContent(MeterPage::Archives))) {
        // When the archives page is not a MeterArchivePage, the qobject_cast gives null and that
        // read gets no progress panel.
        MeterArchiveRead *reader = archives->reader();
        m_progress->follow(*reader, [this] { placeProgress(); });
        // The meter menu is disabled from start to finish, so the user cannot switch meter pages
        // while the read runs.
        connect(reader, &Operation::started, this, [this] { m_meterScreen->menu()->setEnabled(false); });
        connect(reader, &Operation::finished, this, [this] { m_meterScreen->menu()->setEnabled(true); });
    }
    // A lost link, or one that cannot be opened (linkProblem, below), shows on the diagram until
    // the panel answers again.
    connect(&m_core.link(), &PanelLink::answerReceived, this, [this] {
        // Checked first so that the steady stream of answers does not reset the diagram each time.
        if (m_diagram->linkLost())
            m_diagram->setLinkLost(false);
    });
    connect(&session, &PanelSession::connectStarted, this, [this] {
        m_diagram->clear();
        m_form.repaint();
    });
    connect(&session, &PanelSession::stateRead, this, &PanelScreens::showPanelState);
    connect(&m_core.link(), &PanelLink::linkProblem, this, [this](const QString &text) {
        m_diagram->setLinkLost(true);
        // The reason is kept only during a connect; RxSpeedButton18Click clears it before
        // connectPanel and reports it only if the connect fails.
        if (m_core.session().isConnecting())
            m_connectProblem = text;
    });
    connect(&sequence, &ConnectSequence::listReadFailed, this,
            [this] { m_shell.showMessage(QStringLiteral("Ошибка чтения данных"), QMessageBox::Critical); });
    connect(&sequence, &ConnectSequence::tilesReady, this, [this] { m_diagram->buildTiles(m_core.meters()); });
    connect(&sequence, &ConnectSequence::meterProbeStarted, this, [this](int, int k) {
        // tile(k) may be null, and then the signal is ignored; in meterProbed `cell` indexes the
        // meter table and `k` the tile.
        if (TSensor *tile = m_diagram->tile(k))
            tile->probeStarted();
    });
    connect(&sequence, &ConnectSequence::meterProbed, this, [this](int cell, int k, bool answered) {
        if (TSensor *tile = m_diagram->tile(k))
            tile->probed(answered, m_core.meters()[cell]);
    });
}

PanelScreens::~PanelScreens() = default;

void PanelScreens::showPanelState()
{
    const PanelState &panel = m_core.panel();
    m_diagram->showPanel(panel);
    // One text serves both the screen's title and the N11 menu item.
    const QString title = QStringLiteral("Настройки ") + PanelName(panel.FPanelKind);
    m_panelScreen->setTitle(title);
    m_n11->setText(title);
}

void PanelScreens::placeProgress()
{
    // Centred on the home screen, or on the part of the meter screen right of its menu.
    QRect area = m_form.screenArea()->rect();
    // Example: a screen area 1000 wide and a meter menu 200 wide give the rect x 200, width 800,
    // so the panel centres at x 600 instead of 500.
    if (m_form.currentScreen() == m_meterScreen) {
        const int menu = m_meterScreen->menu()->width();
        area = QRect(menu, 0, area.width() - menu, area.height());
    }
    m_progress->centreIn(area);
}

QString PanelScreens::quitQuestion() const
{
    // The panel screen's question wins; the meter screen is asked only when the panel screen's
    // question is empty.
    const QString panel = m_panelScreen->runningQuestion();
    return panel.isEmpty() ? m_meterScreen->runningQuestion() : panel;
}

void PanelScreens::abortForQuit()
{
    // Both screens abort whatever they run, whichever of them gave the question.
    m_panelScreen->abortRunning();
    m_meterScreen->abortRunning();
}

void PanelScreens::RxSpeedButton18Click()
{
    // The connect waits for the panel with the window alive; a second press meanwhile would
    // start a second connect inside the first.
    PanelSession &session = m_core.session();
    if (session.isConnecting())
        return;
    if (m_settings)
        m_settings->hide();

    // With the settings never configured, no connect is tried: the user is only asked whether to
    // open the connection settings.
    if (m_core.link().settings().configured == 0) {
        if (m_shell.ask(QStringLiteral("Программа была запущена с настройками по умолчанию.\r"
                                       "Хотите проверить настройки подключения?")))
            Q_EMIT connectionSettingsRequested();
        return;
    }
    m_connectProblem.clear();
    const OperationResult result = session.connectPanel();
    // A busy link is reported only in the status bar; any other failure gets a message box only if
    // the link reported a problem during this connect.
    if (result.isFailed() && result.message == kLinkBusyText)
        m_shell.setStatusText(1, result.message);
    else if (result.isFailed() && !m_connectProblem.isEmpty())
        m_shell.showMessage(m_connectProblem, QMessageBox::Critical);
    // The store error is shown whether or not the connect succeeded.
    if (!session.storeError().isEmpty())
        m_shell.showMessage(session.storeError(), QMessageBox::Critical);
}

void PanelScreens::Image3Click()
{
    m_panelScreen->open();
}

void PanelScreens::openMeter(int cell)
{
    // A cell outside 0..kMeterCells-1 is ignored.
    if (cell < 0 || cell >= kMeterCells)
        return;
    // The last chosen panel page is told it is left before the screen changes, so, for example,
    // the console page stops polling.
    m_panelScreen->leaveCurrentPage();
    m_core.meters().selectedCell = cell;
    m_form.showScreen(m_meterScreen);
    m_meterScreen->showMeter(m_core.meters()[cell]);
}

} // namespace zef
