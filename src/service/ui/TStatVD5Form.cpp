/*
 * Builds the meter settings window: a bar of open, save, read and write buttons over seven tab
 * pages, with a progress panel floating over them while a session request runs. Every read or
 * write goes through startRequest, which marks the window busy and records what was asked. The
 * session's requestFinished clears that state, lets the pages take the result and reports
 * failures. applyButtons keeps the buttons, tab bar and pages' busy state in line with m_busy, the
 * model and the current page. pageChanged chooses what live monitoring polls and the console's
 * mode for the page shown.
 */
#include "service/ui/TStatVD5Form.h"

#include "controls/ui/Look.h"
#include "controls/ui/Shell.h"
#include "meter/MeterConsole.h"
#include "meter/MeterLiveValues.h"
#include "meter/MeterLocks.h"
#include "meter/MeterSession.h"
#include "meter/TVD5Y.h"
#include "service/CalibrationFile.h"
#include "service/ParameterFile.h"
#include "service/SettingsButtons.h"
#include "service/ui/CalibrationPage.h"
#include "service/ui/ParameterPage.h"
#include "service/ui/LiveListPage.h"
#include "service/ui/MonitorChartPage.h"
#include "service/ui/StatePage.h"
#include "service/ui/ValueTablePage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTabBar>
#include <QHeaderView>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace zef {

namespace {

// Object name and tab caption of one page.
struct PageInfo {
    const char *name;
    const char16_t *caption;
};

// Indexed by tab number, so this order has to match m_page and the tab constants used throughout
// the window.
const PageInfo kPages[SettingsTabCount] = {
    {"tsState", u"   Состояние   "},
    {"tsGrade", u"   Градуировка   "},
    {"tsParam", u"   Параметры расчета   "},
    {"tsMon", u"   Таблица значений параметров   "},
    {"tsMonGraph", u"   Осциллограмма параметров   "},
    {"tsADC", u"   Коды АЦП   "},
    {"tsMonTable", u"   Мониторинг параметров   "},
};

const QString kDatFilter = QStringLiteral("Формат ГРИ (*.DAT *.dat)");
const QString kEepFilter = QStringLiteral("ЕЕПРОМ (*.EEP *.eep)");

// The page's own format is listed first: DAT on the calibration page, EEP on every other.
QString FileFilter(int page)
{
    return page == CalibrationTab ? kDatFilter + QStringLiteral(";;") + kEepFilter
                                   : kEepFilter + QStringLiteral(";;") + kDatFilter;
}

// The page's own extension, whatever the user picked.
QString WithPageExtension(const QString &path, int page)
{
    // Only the last suffix of the file name is replaced: "a.b.txt" becomes "a.b.DAT" on the
    // calibration page, and a name without a suffix gets one appended.
    const QFileInfo info(path);
    QString base = path;
    if (!info.suffix().isEmpty())
        base.chop(info.suffix().size() + 1);
    return base + (page == CalibrationTab ? QStringLiteral(".DAT") : QStringLiteral(".EEP"));
}

QPushButton *BarButton(QWidget *parent, const char *name, const QString &text)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setMinimumHeight(36);
    return button;
}

} // namespace

TStatVD5Form::TStatVD5Form(MeterSession &session, Shell &shell, QWidget *parent)
    : MeterSettingsWindow(parent)
    , m_session(session)
    , m_shell(shell)
{
    auto *layout = new QVBoxLayout(body());
    layout->setContentsMargins(0, 0, 0, 0);
    auto *bar = new QFrame(body());
    bar->setObjectName(QStringLiteral("Panel16"));
    auto *barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(0, 0, 0, 0);
    m_open = BarButton(bar, "LoadFromFile", QStringLiteral("Открыть данные"));
    m_save = BarButton(bar, "SaveToFileBtn", QStringLiteral("Сохранить данные"));
    m_read = BarButton(bar, "ReadFromVD5YBtn", QStringLiteral("Считать данные"));
    m_write = BarButton(bar, "SaveToVD5YBtn", QStringLiteral("Записать данные"));
    // Write starts disabled; applyButtons sets it when setMode runs pageChanged at the end of the
    // constructor.
    m_write->setEnabled(false);
    for (QPushButton *button : {m_open, m_save, m_read, m_write})
        barLayout->addWidget(button);
    barLayout->addStretch(1);
    layout->addWidget(bar);

    m_pages = new QTabWidget(body());
    m_pages->setObjectName(QStringLiteral("PageControl1"));
    TVD5Y &model = session.model();
    m_statePage = new StatePage(model, m_pages);
    m_calibrationPage = new CalibrationPage(model, shell, m_pages);
    m_parameterPage = new ParameterPage(model, shell, m_pages);
    m_valueTablePage = new ValueTablePage(model, m_pages);
    m_chartPage = new MonitorChartPage(session.live(), m_pages);
    m_adcPage = new LiveListPage(LiveListPage::AdcList, session, shell, m_pages);
    m_monitorPage = new LiveListPage(LiveListPage::MonitorList, session, shell, m_pages);
    // m_page holds the pages in tab order, matching kPages.
    m_page = {m_statePage, m_calibrationPage, m_parameterPage, m_valueTablePage, m_chartPage, m_adcPage, m_monitorPage};
    for (int i = 0; i < SettingsTabCount; ++i) {
        m_pages->addTab(m_page[i], QString::fromUtf16(kPages[i].caption));
    }
    layout->addWidget(m_pages, 1);

    // The progress panel floats over the pages while an operation runs.
    m_progress = new QFrame(this);
    m_progress->setObjectName(QStringLiteral("Panel8"));
    m_progress->setFrameShape(QFrame::Panel);
    m_progress->setFrameShadow(QFrame::Raised);
    m_progress->setAutoFillBackground(true);
    auto *progressLayout = new QVBoxLayout(m_progress);
    m_progressText = new QLabel(QStringLiteral("Чтение данных"), m_progress);
    m_progressText->setObjectName(QStringLiteral("InformationLab"));
    m_progressText->setAlignment(Qt::AlignCenter);
    m_progressBar = new QProgressBar(m_progress);
    m_progressBar->setObjectName(QStringLiteral("ProgressBar1"));
    m_progressBar->setRange(0, 100);
    m_cancel = new QPushButton(QStringLiteral("Прервать операцию"), m_progress);
    m_cancel->setObjectName(QStringLiteral("CancelBtn"));
    progressLayout->addWidget(m_progressText);
    progressLayout->addWidget(m_progressBar);
    progressLayout->addWidget(m_cancel, 0, Qt::AlignHCenter);
    // The panel has no place in a layout; placeProgress centres it over the pages when it is shown
    // and on every resize.
    m_progress->resize(360, 110);
    m_progress->hide();

    connect(m_open, &QPushButton::clicked, this, &TStatVD5Form::LoadFromFileClick);
    connect(m_save, &QPushButton::clicked, this, &TStatVD5Form::SaveToFileBtnClick);
    connect(m_read, &QPushButton::clicked, this, &TStatVD5Form::ReadFromVD5YBtnClick);
    connect(m_write, &QPushButton::clicked, this, &TStatVD5Form::SaveToVD5YBtnClick);
    connect(m_cancel, &QPushButton::clicked, this, &TStatVD5Form::CancelBtnClick);
    connect(m_pages, &QTabWidget::currentChanged, this, &TStatVD5Form::pageChanged);

    connect(&session, &MeterSession::requestFinished, this, &TStatVD5Form::requestFinished);
    connect(&session, &MeterSession::operationStarted, this, &TStatVD5Form::followOperation);
    // Each opened meter resets the calibration page and marks the value table unread. The chart is
    // cleared and its tab hidden only when the serial differs from the meter the chart was last
    // drawn for.
    connect(&session, &MeterSession::meterOpened, this, [this](quint32 serial) {
        m_calibrationPage->reset();
        if (serial != m_chartMeter) {
            // The chart's curves belong to the meter they were drawn for.
            m_chartPage->clear();
            m_pages->setTabVisible(ChartTab, false);
            m_chartMeter = serial;
        }
        m_valuesNotRead = true;
        applyButtons();
    });
    // The value table follows the live readings once its read started the polling.
    MeterLiveValues &live = session.live();
    // Each live sample copies channels 1..16 into the model for the value table; a sample without
    // a current reading is ignored.
    connect(&live, &MeterLiveValues::sampleChanged, this, [this, &live] {
        if (!live.current())
            return;
        for (int k = 1; k <= 16; ++k)
            m_session.model().setChannel(k, live.current()->channel(k));
    });
    connect(&live, &MeterLiveValues::stateChanged, this, [this, &live] {
        if (!live.state())
            return;
        // Channels 17 and 18 take the state words: word 1 keeps only its low 16 bits, word 2 goes
        // in as it is.
        m_session.model().setChannel(17, live.state()->word1 & 0xFFFF);
        m_session.model().setChannel(18, live.state()->word2);
    });
    connect(&live, &MeterLiveValues::staleChanged, m_valueTablePage, &ValueTablePage::setStale);
    connect(&model, &TVD5Y::lockChanged, this, &TStatVD5Form::applyButtons);
    connect(&model, &TVD5Y::stateWordsChanged, this, &TStatVD5Form::applyButtons);
    connect(&model, &TVD5Y::parameterChanged, this, &TStatVD5Form::applyButtons);
    connect(m_calibrationPage, &CalibrationPage::rowsChanged, this, &TStatVD5Form::applyButtons);
    // A single-parameter write: read code 0 with a non-negative index makes startRequest call
    // requestParameterWrite.
    connect(m_parameterPage, &ParameterPage::parameterWriteAsked, this,
            [this](int index) { startRequest(0, TVD5Y::kWriteParameter, index); });
    // Closing the window stops what runs; the console goes back to idle.
    connect(this, &MeterSettingsWindow::closed, this, [this] {
        m_session.cancel();
        // While a request is running the console mode is left alone.
        if (!m_busy)
            m_session.console().setMode(MeterConsole::Idle);
    });
    // Settings mode shows the settings tabs, selects the state page and runs pageChanged, which
    // sets the buttons.
    setMode(SettingsMode);
}

void TStatVD5Form::setMode(Mode mode)
{
    MeterSettingsWindow::setMode(mode);
    const bool monitoring = mode == MonitoringMode;
    for (int i = 0; i < SettingsTabCount; ++i) {
        // Tabs up to ParameterTab belong to settings mode and the rest to monitoring mode. The
        // chart's tab is hidden in both until a completed value-table read shows it in
        // requestFinished.
        const bool settingsPage = i <= ParameterTab;
        // The chart's tab comes with a read of the value table.
        m_pages->setTabVisible(i, i == ChartTab ? false : settingsPage != monitoring);
    }
    m_pages->setCurrentIndex(monitoring ? ValueTableTab : StateTab);
    pageChanged();
}

void TStatVD5Form::pageChanged()
{
    // While busy nothing here runs, so polling, console mode and buttons stay as they were when
    // the request started.
    if (m_busy)
        return;
    const int page = m_pages->currentIndex();
    MeterConsole &console = m_session.console();
    // What the monitoring polls ask for on this page.
    m_session.live().setMonitoringParts(page == AdcTab       ? MeterLiveValues::Parts(MeterLiveValues::Adc)
                                        : page == MonitorTab ? MeterLiveValues::Parts(MeterLiveValues::Lines)
                                                             : MeterLiveValues::Values | MeterLiveValues::State);
    // The console's mode is the shown window's; a hidden one leaves it to the screen.
    if (!isHidden()) {
        // Settings pages idle the console, and the ADC and monitor pages switch it to monitoring.
        // On the value-table and chart pages it is idled only while the value table is unread;
        // after a read the mode stays as it was.
        if (page <= ParameterTab)
            console.setMode(MeterConsole::Idle);
        else if (page == AdcTab || page == MonitorTab)
            console.setMode(MeterConsole::Monitoring);
        else if (m_valuesNotRead)
            console.setMode(MeterConsole::Idle);
    }
    applyButtons();
    // The calibration page is checked each time it becomes current.
    if (page == CalibrationTab)
        m_calibrationPage->check(true);
}

void TStatVD5Form::applyButtons()
{
    // The pages hear of the busy state first, so their own controls are disabled even when the
    // code below returns early.
    m_parameterPage->setBusy(m_busy);
    m_calibrationPage->setBusy(m_busy);
    m_pages->tabBar()->setEnabled(!m_busy);
    if (m_busy) {
        for (QPushButton *button : {m_open, m_save, m_read, m_write})
            button->setEnabled(false);
        return;
    }
    const TVD5Y &model = m_session.model();
    SettingsWriteReadiness readiness;
    // Without held state, word 2 is passed as 0.
    readiness.stateWord2 = model.stateHeld() ? model.StateWord2() : 0;
    readiness.calibrationWritable = m_calibrationPage->writeProblem().isEmpty();
    readiness.parametersWritable = m_parameterPage->bulkWritable();
    const SettingsButtonStates states =
        SettingsButtonsFor(m_pages->currentIndex(), mode() == MonitoringMode, readiness);
    m_open->setEnabled(states.open);
    m_save->setEnabled(states.save);
    m_read->setEnabled(states.read);
    m_write->setEnabled(states.write);
}

void TStatVD5Form::ReadFromVD5YBtnClick()
{
    if (m_busy)
        return;
    const int page = m_pages->currentIndex();
    // A zero read code means the page has nothing to read, so nothing happens.
    const int code = SettingsReadCode(page);
    if (code == 0)
        return;
    // m_requestCode holds the page for a read and page + 1 for a write.
    m_requestCode = page;
    if (page == ValueTableTab) {
        // A value-table read clears the unread mark, so pageChanged stops idling the console on
        // these pages. The table and chart are both prepared before the read starts.
        m_valuesNotRead = false;
        m_valueTablePage->prepare();
        m_chartPage->prepare();
    }
    startRequest(code, 0);
}

void TStatVD5Form::SaveToVD5YBtnClick()
{
    if (m_busy)
        return;
    const int page = m_pages->currentIndex();
    if (page != CalibrationTab && page != ParameterTab)
        return;
    const TVD5Y &model = m_session.model();
    const MeterWriteKind kind = page == CalibrationTab ? MeterWriteKind::Calibration : MeterWriteKind::Parameters;
    // The first refusal wins, checked in order: the lock rules on word 2 (0 when the state is
    // unknown), then the calibration rows, then whether every bulk-written parameter is held.
    QString refusal = MeterLockRefusal(kind, model.stateHeld() ? model.StateWord2() : 0);
    if (refusal.isEmpty() && page == CalibrationTab)
        refusal = m_calibrationPage->writeProblem();
    if (refusal.isEmpty() && page == ParameterTab && !m_parameterPage->bulkWritable())
        refusal = QStringLiteral("Не все параметры считаны из прибора, загружены или введены: запись не выполнена");
    if (!refusal.isEmpty()) {
        m_shell.showMessage(refusal);
        // Buttons are recomputed after a refusal so the bar matches the state behind it.
        applyButtons();
        return;
    }
    if (!m_shell.ask(kWriteQuestion))
        return;
    m_requestCode = page + 1;
    if (page == CalibrationTab) {
        const std::optional<QList<TVD5Y::Point>> points = m_calibrationPage->writablePoints();
        // shsHeld stays true only when every row has a Shs value, and an empty row list also gives
        // true.
        bool shsHeld = true;
        for (const CalibrationRow &row : m_calibrationPage->rows())
            shsHeld = shsHeld && row.shs.has_value();
        // Shs goes only where the meter keeps it; the write reads the meter's mode itself.
        if (!points || !m_session.model().setCalibration(*points, shsHeld)) {
            m_shell.showMessage(m_calibrationPage->writeProblem());
            return;
        }
        startRequest(0, TVD5Y::kWriteCalibration);
    } else {
        startRequest(0, TVD5Y::kWriteParameters);
    }
}

void TStatVD5Form::startRequest(int readCode, int writeCode, int parameterIndex)
{
    // m_busy is set before the request is sent. followOperation and requestFinished ignore signals
    // while not busy, so they still accept the session's answer even if it arrives during the
    // request call.
    m_busy = true;
    m_pendingRead = readCode;
    m_pendingWrite = writeCode;
    m_pendingParameter = parameterIndex;
    applyButtons();
    // A non-zero read code wins. Otherwise a non-negative index writes one parameter, and a
    // negative one makes a write of writeCode.
    if (readCode)
        m_session.requestRead(readCode);
    else if (parameterIndex >= 0)
        m_session.requestParameterWrite(parameterIndex);
    else
        m_session.requestWrite(writeCode);
}

void TStatVD5Form::requestFinished(const OperationResult &result)
{
    // A finish that arrives while this window asked for nothing is ignored.
    if (!m_busy)
        return;
    m_busy = false;
    m_progress->hide();
    // Results are taken only when the request is done. A calibration read fills the calibration
    // page, and a value-table read shows the chart tab.
    if (result.isDone() && m_pendingRead == TVD5Y::kReadCalibration)
        m_calibrationPage->takeFromModel();
    if (result.isDone() && m_pendingRead == TVD5Y::kReadValueTable)
        m_pages->setTabVisible(ChartTab, true);
    // A single-parameter write reports its outcome to the parameter page, which restores the old
    // value unless the write was done.
    if (m_pendingParameter >= 0)
        m_parameterPage->parameterWriteEnded(result.isDone());
    // The kind of write is noted before the pending codes are cleared, for the cancellation
    // message below.
    const bool calibrationWrite = m_pendingWrite == TVD5Y::kWriteCalibration;
    m_pendingRead = m_pendingWrite = 0;
    m_pendingParameter = -1;
    applyButtons();
    // A failure with a message shows that message, and a cancelled calibration write shows
    // kPartialCalibrationText. Any other outcome shows nothing.
    if (result.isFailed() && !result.message.isEmpty())
        m_shell.showMessage(result.message);
    else if (result.isCancelled() && calibrationWrite)
        m_shell.showMessage(kPartialCalibrationText);
}

void TStatVD5Form::followOperation(Operation *operation)
{
    // Null operations, and any operation started while this window asked for nothing, are not
    // followed.
    if (!m_busy || !operation)
        return;
    // The label and bar are shared by all operations, so each one starts from the default text and
    // an empty 0..100 bar.
    m_progressText->setText(QStringLiteral("Чтение данных"));
    m_progressBar->setRange(0, 100);
    m_progressBar->setValue(0);
    connect(operation, &Operation::progressText, m_progressText, &QLabel::setText);
    connect(operation, &Operation::progress, m_progressBar, [this](int value, int maximum) {
        // A maximum of zero or less keeps the current range.
        if (maximum > 0)
            m_progressBar->setRange(0, maximum);
        m_progressBar->setValue(value);
    });
    placeProgress();
    m_progress->show();
    m_progress->raise();
}

void TStatVD5Form::CancelBtnClick()
{
    // The panel hides at once, but the busy state stays until the session reports the finish.
    m_progress->hide();
    m_session.cancel();
}

void TStatVD5Form::placeProgress()
{
    // The pages' geometry is relative to body(), so it is shifted by body's position into this
    // window's coordinates, where the panel lives.
    const QRect area = m_pages->geometry().translated(body()->pos());
    m_progress->move(area.center().x() - m_progress->width() / 2, area.center().y() - m_progress->height() / 2);
}

void TStatVD5Form::showEvent(QShowEvent *event)
{
    MeterSettingsWindow::showEvent(event);
    m_statePage->refresh();
    // Each show starts the ADC, monitor and chart pages empty and marks the value table unread.
    // pageChanged then sets the console mode and buttons for the current page.
    m_adcPage->clear();
    m_monitorPage->clear();
    m_chartPage->clear();
    m_valuesNotRead = true;
    pageChanged();
}

void TStatVD5Form::resizeEvent(QResizeEvent *event)
{
    MeterSettingsWindow::resizeEvent(event);
    // The parameter columns follow the whole window's width.
    m_parameterPage->setColumnWidths(width());
    placeProgress();
}

void TStatVD5Form::setMonitorFolder(const QString &folder)
{
    m_adcPage->setFolder(folder);
    m_monitorPage->setFolder(folder);
}

QString TStatVD5Form::defaultFileName() const
{
    const TVD5Y &model = m_session.model();
    if (!model.FileName().isEmpty())
        return model.FileName();
    // With no file name held, the default is the session serial in upper-case hex: 3054 gives
    // "BEE".
    return QString::number(m_session.serial(), 16).toUpper();
}

void TStatVD5Form::LoadFromFileClick()
{
    const int page = m_pages->currentIndex();
    if (m_busy || (page != CalibrationTab && page != ParameterTab))
        return;
    if (!m_shell.ask(kLoadQuestion))
        return;
    const QString path =
        m_shell.chooseOpenFile(QStringLiteral("Загрузка параметров"), FileFilter(page), m_session.model().Directory());
    if (path.isEmpty())
        return;
    // The chosen path gets the page's extension, so picking an EEP file on the calibration page
    // loads the DAT file of the same name.
    LoadParameterFile(page, WithPageExtension(path, page));
}

void TStatVD5Form::LoadParameterFile(int page, const QString &path)
{
    if (!QFile::exists(path)) {
        m_shell.showMessage(QStringLiteral("Файл ") + path + QStringLiteral("\r\nне найден"));
        return;
    }
    TVD5Y &model = m_session.model();
    // The directory is stored before the content is checked, so a file that fails to read still
    // sets the next dialog's start folder.
    model.setDirectory(QFileInfo(path).absolutePath());
    if (page == CalibrationTab) {
        const CalibrationFileContent content = ReadCalibrationFile(path);
        if (!content.ok()) {
            m_shell.showMessage(content.problem);
            return;
        }
        // Rows go to the calibration page only; the model gets points when a calibration write is
        // asked.
        m_calibrationPage->setRows(content.rows());
        QStringList notes;
        if (content.skipped > 0)
            notes << QStringLiteral("Строк файла, не прочитанных как точки: %1").arg(content.skipped);
        if (model.SHS_Active() && !content.withShs)
            notes << QStringLiteral("В файле нет значений Shs, а прибор их хранит: введите Shs перед записью");
        // The notes are joined into one information message.
        if (!notes.isEmpty())
            m_shell.showMessage(notes.join(QStringLiteral("\r\n")), QMessageBox::Information);
        return;
    }
    const ParameterFileContent content = ReadParameterFile(path);
    if (!content.ok()) {
        m_shell.showMessage(content.problem);
        return;
    }
    const QList<ParameterModelClash> clashes = ParameterModelClashes(model, content);
    // A model clash asks with No as the default answer; declining returns before
    // HoldParameterFile, so the model is not changed.
    if (!clashes.isEmpty()
        && !m_shell.ask(QStringLiteral("Файл параметров записан для другой модели прибора:\r\n")
                        + ParameterModelClashText(clashes) + QStringLiteral("\r\nЗагрузить его?"),
                        QString(), Shell::DefaultAnswer::No))
        return;
    HoldParameterFile(model, content);
    // Entries of content.refused are shown one per line after the file is held.
    if (!content.refused.isEmpty())
        m_shell.showMessage(content.refused.join(QStringLiteral("\r\n")));
}

void TStatVD5Form::SaveToFileBtnClick()
{
    const int page = m_pages->currentIndex();
    if (m_busy || (page != CalibrationTab && page != ParameterTab))
        return;
    // The save dialog starts in the model's directory, with the held file name or the serial plus
    // the page's extension.
    const QString start = QDir(m_session.model().Directory()).filePath(
        WithPageExtension(defaultFileName(), page));
    const QString path = m_shell.chooseSaveFile(QStringLiteral("Сохранение параметров"), FileFilter(page), start);
    if (path.isEmpty())
        return;
    SaveParameterFile(page, WithPageExtension(path, page));
}

void TStatVD5Form::SaveParameterFile(int page, const QString &path)
{
    TVD5Y &model = m_session.model();
    QString error;
    bool saved = false;
    if (page == CalibrationTab)
        saved = WriteCalibrationFile(path, m_calibrationPage->rows(), model.SHS_Active(), &error);
    else
        saved = zef::SaveParameterFile(path, model, &error);
    if (!saved) {
        m_shell.showMessage(error);
        return;
    }
    // Directory and file name are updated only after a successful save; completeBaseName keeps
    // everything before the last dot.
    model.setDirectory(QFileInfo(path).absolutePath());
    model.setFileName(QFileInfo(path).completeBaseName());
}

} // namespace zef

namespace zef {

// Applies the look's tab height, less 6 pixels as the tab's minimum height, and the parameter
// grid's row height, now and again on every Look::changed.
void TStatVD5Form::followLook(const Look &look)
{
    const auto apply = [this, &look] {
        // Taller tabs and rows for a finger on the touch skins.
        m_pages->tabBar()->setStyleSheet(QStringLiteral("QTabBar::tab { min-height: %1px; }").arg(look.serviceTabHeight() - 6));
        // The grid is found by object name among this window's children; without it only the tab
        // height changes.
        if (auto *grid = findChild<QTableView *>(QStringLiteral("EEPROM_Grid")))
            grid->verticalHeader()->setDefaultSectionSize(look.serviceRowHeight());
    };
    apply();
    connect(&look, &Look::changed, this, apply);
}

} // namespace zef
