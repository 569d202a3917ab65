/*
 * Wires the panel's screens together in the main window. It creates the home diagram, the
 * management screen (filling its archive page), the meter screen, the progress panel and the home
 * screen's N11 context action. It routes "Подключить", diagram clicks and N11 to them. runConnect
 * hooks the session's connect sequence to the progress panel, diagram and status line only for the
 * length of connectPanel(), then unhooks it all. m_sequence is non-null only during that call,
 * which blocks a second connect and lets closing the window cancel the running one. Event filters
 * on the screen area and the form keep the progress panel centred.
 */
#include "panel/ui/PanelScreens.h"

#include "app/AppCore.h"
#include "app/ui/FormMain.h"
#include "archives/ui/ArchivePage.h"
#include "controls/ui/CenteredMessageDlg.h"
#include "panel/ConnectSequence.h"
#include "panel/PanelSession.h"
#include "panel/NameTables.h"
#include "panel/ui/HomeDiagram.h"
#include "panel/ui/MeterListPage.h"
#include "panel/ui/MeterScreen.h"
#include "panel/ui/PanelConsolePage.h"
#include "panel/ui/PanelManagementScreen.h"
#include "panel/ui/ProgressPanel.h"
#include "panel/ui/TSensor.h"

#include <QAction>
#include <QEvent>
#include <QLayout>
#include <QToolButton>

namespace zef {

// The form is the QObject parent, so this object lives as long as the window.
PanelScreens::PanelScreens(TFormMain &form)
    : QObject(&form)
    , m_form(form)
{
    setObjectName(QStringLiteral("PanelScreens"));
    QWidget *home = form.homeScreen();
    m_diagram = new HomeDiagram(home);

    m_panelScreen = new PanelManagementScreen(form);
    form.addScreen(m_panelScreen);
    // The archive page (TabSheet5): "Архивы" prepares it each time it becomes the chosen page.
    auto *archives = new ArchivePage(form.core(), m_panelScreen->page(1));
    m_panelScreen->page(1)->layout()->addWidget(archives);
    QToolButton *archivesButton = m_panelScreen->menuButton(PanelManagementScreen::ArchivesPage);
    // The management screen connected this button's clicked signal in its own constructor, so
    // ShowPanelPage runs first. If an upload holds the firmware page, the archives button is
    // unchecked again by then and the archive is not prepared.
    connect(archivesButton, &QToolButton::clicked, archives, [archives, archivesButton] {
        if (archivesButton->isChecked())
            archives->RxSpeedButton16Click();
    });
    // The meter list (TabSheet4) gets all 14 rows while the connect reads the list; the panel
    // console (TabSheet8) takes the picture and keys of the panel once its state is read.
    if (auto *meterList = m_panelScreen->page(0)->findChild<MeterListPage *>())
        connect(this, &PanelScreens::meterCellRead, meterList, &MeterListPage::showAllRows);
    if (auto *console = m_panelScreen->page(4)->findChild<PanelConsolePage *>())
        connect(this, &PanelScreens::panelStateRead, console, &PanelConsolePage::PreparePanelConsole);
    m_meterScreen = new MeterScreen(form);
    form.addScreen(m_meterScreen);

    m_progress = new ProgressPanel(form.screenArea());

    // Its caption is replaced by "Настройки " + panel name once a connect reads the panel's state.
    m_n11 = new QAction(QStringLiteral("Настройки ЗЕФ-1"), home);
    m_n11->setObjectName(QStringLiteral("N11"));
    home->addAction(m_n11);
    home->setContextMenuPolicy(Qt::ActionsContextMenu);

    connect(&form, &TFormMain::connectRequested, this, &PanelScreens::RxSpeedButton18Click);
    connect(m_diagram, &HomeDiagram::panelClicked, this, &PanelScreens::Image3Click);
    connect(m_n11, &QAction::triggered, this, &PanelScreens::Image3Click);
    connect(m_diagram, &HomeDiagram::meterClicked, this, &PanelScreens::openMeter);
    connect(m_meterScreen, &MeterScreen::homeRequested, &form, &TFormMain::showHomeScreen);
    connect(m_meterScreen, &MeterScreen::workAreaChanged, this, [this] { placeProgress(); });
    // "Отмена" is shared with the reading of one meter's archive: it raises the cancel flag
    // that both look at between their steps.
    connect(m_progress, &ProgressPanel::cancelRequested, this, [this] { m_form.core().session().connectSequence().cancel(); });
    form.screenArea()->installEventFilter(this);
    form.installEventFilter(this);
}

PanelScreens::~PanelScreens() = default;

bool PanelScreens::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_form.screenArea() && event->type() == QEvent::Resize)
        placeProgress();
    // Closing the window ends a running connect at its next step.
    if (watched == &m_form && event->type() == QEvent::Close && m_sequence)
        m_sequence->cancel();
    // The base result is returned, so the watched objects still get every event.
    return QObject::eventFilter(watched, event);
}

void PanelScreens::placeProgress()
{
    // Centred on the home screen, or on the part of the meter screen right of its menu.
    QRect area = m_form.screenArea()->rect();
    // For example, an 800x600 area with a 137-wide meter menu gives the rectangle (137, 0, 663,
    // 600).
    if (m_form.currentScreen() == m_meterScreen) {
        const int menu = m_meterScreen->menu()->width();
        area = QRect(menu, 0, area.width() - menu, area.height());
    }
    m_progress->centreIn(area);
}

void PanelScreens::RxSpeedButton18Click()
{
    // The sequence waits for the panel with the window alive; a second press meanwhile
    // would start a second sequence inside the first.
    if (m_sequence)
        return;
    AppCore &core = m_form.core();
    // The connection settings panel, if present, is hidden before connecting.
    if (QWidget *settings = m_form.findChild<QWidget *>(QStringLiteral("Panel9")))
        settings->hide();

    if (core.link().settings().configured == 0) {
        if (CenteredMessageDlg(QStringLiteral("Программа была запущена с настройками по умолчанию.\r"
                                              "Хотите проверить настройки подключения?"),
                               MsgDlgType::Confirmation, QMessageBox::Yes | QMessageBox::No)
            == mrYes)
            Q_EMIT m_form.connectionSettingsRequested();
        // With unconfigured settings this press never connects; at most it asks for the settings
        // to be opened.
        return;
    }
    runConnect();
}

void PanelScreens::runConnect()
{
    AppCore &core = m_form.core();
    ConnectSequence &sequence = core.session().connectSequence();
    // Set before any signal can arrive; as a QPointer it reads null if the sequence object is
    // destroyed.
    m_sequence = &sequence;
    QList<QMetaObject::Connection> links;

    links << connect(&sequence, &ConnectSequence::started, this, [this] {
        placeProgress();
        m_progress->setProgress(0);
        m_progress->show();
        m_progress->raise();
        m_diagram->clear();
        Q_EMIT connectStarted();
        // repaint paints at once, so the cleared diagram and the progress panel show before the
        // connect goes on.
        m_form.repaint();
    });
    links << connect(&sequence, &ConnectSequence::progress, m_progress, [this](int value) { m_progress->setProgress(value); });
    links << connect(&sequence, &ConnectSequence::progressText, m_progress, &ProgressPanel::setText);
    links << connect(&sequence, &ConnectSequence::statusText, this, [this](const QString &text) { m_form.setStatusText(1, text); });
    links << connect(&sequence, &ConnectSequence::stateRead, this, [this] {
        const PanelState &panel = m_form.core().panel();
        m_diagram->showPanel(panel);
        // The same title goes to the management screen's label and to N11. panelStateRead follows,
        // which makes the console page call PreparePanelConsole.
        const QString title = QStringLiteral("Настройки ") + PanelName(panel.FPanelKind);
        m_panelScreen->setTitle(title);
        m_n11->setText(title);
        Q_EMIT panelStateRead();
    });
    links << connect(&sequence, &ConnectSequence::cellDecoded, this, &PanelScreens::meterCellRead);
    links << connect(&sequence, &ConnectSequence::listReadFailed, this, [] {
        CenteredMessageDlg(QStringLiteral("Ошибка чтения данных"), MsgDlgType::Error, QMessageBox::Ok);
    });
    links << connect(&sequence, &ConnectSequence::tilesReady, this, [this] { m_diagram->buildTiles(m_form.core().meters()); });
    links << connect(&sequence, &ConnectSequence::meterProbeStarted, this, [this](int, int k) {
        if (TSensor *tile = m_diagram->tile(k))
            tile->probeStarted();
    });
    // `k` selects the tile and `cell` the meter record whose data the tile shows.
    links << connect(&sequence, &ConnectSequence::meterProbed, this, [this](int cell, int k, bool answered) {
        if (TSensor *tile = m_diagram->tile(k))
            tile->probed(answered, m_form.core().meters()[cell]);
    });

    const OperationResult result = core.session().connectPanel();
    // Every hook is removed after each connect, so the next connect does not see duplicate
    // handlers.
    for (const QMetaObject::Connection &c : std::as_const(links))
        disconnect(c);
    m_progress->hide();
    m_progress->setText(QStringLiteral("..."));
    // Cleared before the error dialog, so a new connect is allowed again from that point on.
    // connectFinished is emitted last, whatever the result.
    m_sequence = nullptr;
    if (!core.session().storeError().isEmpty())
        CenteredMessageDlg(core.session().storeError(), MsgDlgType::Error, QMessageBox::Ok);
    Q_EMIT connectFinished(result);
}

void PanelScreens::Image3Click()
{
    // The console stops polling and the meter screen hides before the management screen opens with
    // its pages hidden.
    m_form.core().console().stop();
    m_meterScreen->hide();
    m_panelScreen->open();
}

void PanelScreens::openMeter(int cell)
{
    // Any cell outside 0..kMeterCells-1 is ignored.
    if (cell < 0 || cell >= kMeterCells)
        return;
    AppCore &core = m_form.core();
    m_form.showScreen(m_meterScreen);
    m_meterScreen->show();
    core.console().stop();
    m_panelScreen->hide();
    m_meterScreen->showMeter(core.meters()[cell]);
    // The selection is recorded only after the meter screen has shown that meter.
    core.meters().selectedCell = cell;
}

} // namespace zef
