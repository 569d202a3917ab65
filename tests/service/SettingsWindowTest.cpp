// The meter's settings window offscreen against the simulated meters: reading each page,
// editing one parameter and one calibration point, writing them and reading them back
// bit-exact, the locks and the checks that keep a write from being sent, and the way a
// cancelled or refused write is told.
#include "../meter/MeterRig.h"
#include "app/AppCore.h"
#include "controls/ui/StringGrid.h"
#include "controls/ui/TBitMask.h"
#include "controls/ui/TMyCheckList.h"
#include "controls/ui/TMyTable.h"
#include "meter/MeterLiveValues.h"
#include "meter/MeterProtocol.h"
#include "meter/MeterSession.h"
#include "meter/TVD5Y.h"
#include "panel/MeterTable.h"
#include "service/SettingsButtons.h"
#include "service/ui/CalibrationPage.h"
#include "service/ui/ParameterPage.h"
#include "service/ui/StatePage.h"
#include "service/ui/TStatVD5Form.h"
#include "service/ui/ValueTablePage.h"
#include "service/ui/LiveListPage.h"
#include "service/ui/MonitorChartPage.h"
#include "service/ui/MonitorChartView.h"
#include "controls/ui/TMStrGrid.h"
#include "support/RecordingShell.h"
#include "support/SimTransport.h"

#include <QComboBox>
#include <QFrame>
#include <QChart>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QCheckBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace zef;
using namespace zef::test;

namespace {

// The simulated panel answers for two meters, and the core keeps its files in a temporary folder.
// The recording shell answers dialogs from queued texts and answers, and keeps every question and
// message. Each frame the link sends is collected in sent.
struct Window : ::testing::Test {
    QTemporaryDir dir;
    sim::PanelSimulator sim{TwoMeters(), 7};
    AppCore core{dir.path()};
    RecordingShell shell;
    std::unique_ptr<TStatVD5Form> window;
    QList<QByteArray> sent;
    // When set, pass decides frame by frame whether the simulated transport lets a frame through.
    // As the cancel test uses it, false leaves the meter silent for that frame. When unset, every
    // frame passes.
    std::function<bool(const QByteArray &)> pass;

    void SetUp() override
    {
        LinkSettings s;
        // The link is TCP and kept open. The factory below replaces every real transport with the
        // simulator.
        s.linkType = LinkType::Tcp;
        s.packWaitByte = 5;
        s.packTimer = 150;
        s.packPovt = 1;
        s.keepOpen = true;
        core.link().setSettings(s);
        // Each transport the link opens is a SimTransport over the same simulator, filtered
        // through pass.
        core.link().setTransportFactory([this](const LinkSettings &) {
            auto t = std::make_unique<SimTransport>(&sim);
            t->pass = [this](const QByteArray &f) { return !pass || pass(f); };
            return t;
        });
        // Every frame sent is recorded here, so the test can count commands and check that nothing
        // was sent.
        QObject::connect(&core.link(), &PanelLink::frameSent, [this](const QByteArray &f) { sent << f; });
        // The status bar as the program wires it.
        QObject::connect(&session(), &MeterSession::statusText, [this](const QString &t) { shell.setStatusText(1, t); });
        // Cell 0 holds the heat meter and cell 1 the flow meter. open(cell) picks a meter by these
        // cells.
        MeterTable &table = core.meters();
        table[0].Serial = kHeatMeter;
        table[0].Model = 1;
        table[0].Modification = 2;
        table[1].Serial = kFlowMeter;
        table[1].Model = 2;
        table[1].Modification = 1;
        // Each item is tried twice before it fails. The cancel test sets 0 instead, to keep trying
        // until cancelled.
        session().setItemTries(2);
        // The window is built only after the session's status text is wired to the shell, so
        // status lines from its first exchange are caught.
        window = std::make_unique<TStatVD5Form>(session(), shell);
        window->resize(900, 700);
    }
    void TearDown() override
    {
        // The window goes before the session is left, so it is no longer there when the session
        // leaves.
        window.reset();
        session().leave();
    }

    MeterSession &session() { return core.meterSession(); }
    TVD5Y &model() { return session().model(); }
    sim::MeterDevice &meter(quint32 serial) { return *sim.meter(serial); }
    void open(int cell)
    {
        // Opens the session on the meter of that cell, then shows the window in the settings mode.
        session().open(core.meters()[cell]);
        window->setMode(MeterSettingsWindow::SettingsMode);
        window->show();
    }
    void page(int index) { window->pages()->setCurrentIndex(index); }
    // Starts the active page's read and waits for its end.
    void read()
    {
        ASSERT_TRUE(window->readButton()->isEnabled());
        window->ReadFromVD5YBtnClick();
        // Waits up to 20 seconds for the exchange to end. A read that hangs fails the test instead
        // of blocking it.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !window->busy(); }, 20000));
    }
    void waitIdle() { ASSERT_TRUE(QTest::qWaitFor([&] { return !window->busy(); }, 20000)); }
    int sentWith(quint8 command) const
    {
        int n = 0;
        for (const QByteArray &f : sent)
            n += f.size() == 16 && U8At(f, 4) == command;
        return n;
    }
    int writesSent() const
    {
        // All four write commands are counted, so a zero proves that no write of any kind went
        // out.
        return sentWith(MeterWriteParameter) + sentWith(MeterSetPointCount) + sentWith(MeterWritePoint)
               + sentWith(MeterWriteShs);
    }
    QString parameterCell(int index) const
    {
        ParameterPage *p = window->parameterPage();
        // Column 3 of the parameter's row holds the shown value.
        return p->grid()->cellText(p->rowOf(index), 3);
    }
    void typeInto(int row, int column, const QString &text)
    {
        // Sets the cell text directly, as if typed. Grid row i + 1 holds point i, and columns 1, 2
        // and 3 hold gi, ge and shs.
        window->calibrationPage()->grid()->item(row, column)->setText(text);
    }
};

} // namespace

TEST_F(Window, TheStatePageShowsTheWordsOnlyOnceRead)
{
    open(0);
    // Until the first read the page shows its "not read" label instead of the state words.
    EXPECT_TRUE(window->statePage()->notReadLabel()->isVisible());
    EXPECT_FALSE(window->writeButton()->isEnabled()) << "the state page never writes";
    EXPECT_FALSE(window->openButton()->isEnabled());
    read();
    EXPECT_FALSE(window->statePage()->notReadLabel()->isVisible());
    // These are the state words the simulated heat meter reports. Word 2, 0x41, has the
    // calibration lock set.
    EXPECT_EQ(quint32(window->statePage()->stateWord1()->longMask()), 0x10005u);
    EXPECT_EQ(quint32(window->statePage()->stateWord2()->longMask()), 0x41u);
    EXPECT_EQ(window->statePage()->setModeBox()->currentText(), QStringLiteral("АВТОМАТ")) << "set mode 5";
    EXPECT_EQ(window->statePage()->calcModeBox()->currentText(), QStringLiteral("ЛЕТО3"));
    // Reading the state page asks for the state exactly once.
    EXPECT_EQ(sentWith(MeterState), 1);
}

TEST_F(Window, OneParameterChangedIsWrittenAndReadBack)
{
    open(0);
    page(ParameterTab);
    EXPECT_FALSE(window->writeButton()->isEnabled()) << "nothing held yet";
    int flagLabels = 0;
    // The flag labels are counted only if their text is <P>, <N> or <G> and set as plain text, so
    // the angle brackets appear literally instead of being read as markup.
    for (const QLabel *label : window->parameterPage()->findChildren<QLabel *>())
        flagLabels += QStringList{"<P>", "<N>", "<G>"}.contains(label->text()) && label->textFormat() == Qt::PlainText;
    EXPECT_EQ(flagLabels, 3) << "the mode bytes' labels shown as typed";
    read();
    EXPECT_TRUE(window->writeButton()->isEnabled());
    const QString before = parameterCell(45);
    const double meterBefore = *meter(kHeatMeter).parameter(45);

    // The shell's queues answer the two dialogs in turn: the new value typed, then yes to writing
    // it.
    shell.texts << QStringLiteral("12,75");
    shell.answers << true;
    sent.clear();
    // editRow asks both questions and starts the write. The write runs on, so the window is busy
    // right after, and the cell still shows the old value.
    window->parameterPage()->editRow(window->parameterPage()->rowOf(45));
    EXPECT_TRUE(window->busy());
    EXPECT_EQ(parameterCell(45), before) << "the old value stays until the meter confirms the new one";
    waitIdle();
    EXPECT_EQ(shell.questions.mid(0, 2),
              (QStringList{QStringLiteral("Новое значение"), QStringLiteral("Записать параметр в прибор?")}));
    EXPECT_EQ(meter(kHeatMeter).parameter(45), 12.75);
    EXPECT_EQ(model().parameter(45), 12.75);
    EXPECT_NE(parameterCell(45), before);
    // A single state request comes before the write, to check the locks on the meter at that
    // moment.
    EXPECT_EQ(sentWith(MeterState), 1) << "the locks are asked first";
    EXPECT_EQ(sentWith(MeterWriteParameter), 1);
    EXPECT_NE(meterBefore, 12.75);

    // Another read gives the same value back, bit for bit.
    sent.clear();
    // Reading again after the write gives the same value, so the write stored the very float that
    // was typed.
    read();
    EXPECT_EQ(model().parameter(45), 12.75);
}

TEST_F(Window, ValuesThatCannotBeSentAreRefusedBeforeAnyQuestion)
{
    open(0);
    page(ParameterTab);
    read();
    struct Case {
        int index;
        QString typed;
    };
    // Each case is refused by the window's own checks: a byte out of range, a byte that is not
    // whole, a float out of range, text with no number, and 117 while the meter has no Shs.
    const Case cases[] = {
        {31, QStringLiteral("300")},    // one byte
        {31, QStringLiteral("2.5")},    // one byte, not whole
        {45, QStringLiteral("1e39")},   // beyond a 32-bit float
        {45, QStringLiteral("abc")},    // no number
        {117, QStringLiteral("5")},     // the shunting threshold while the meter has no Shs
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        shell.questions.clear();
        shell.messages.clear();
        shell.texts << c.typed;
        sent.clear();
        window->parameterPage()->editRow(window->parameterPage()->rowOf(c.index));
        // A refusal comes right after the value prompt. No write question is asked, one message is
        // shown, and not a single frame leaves.
        EXPECT_EQ(shell.questions, QStringList{QStringLiteral("Новое значение")});
        EXPECT_EQ(shell.messages.size(), 1);
        EXPECT_FALSE(window->busy());
        EXPECT_TRUE(sent.isEmpty());
    }
}

TEST_F(Window, AWriteThatDoesNotGoThroughShowsTheOldValueAndTheFailure)
{
    open(0);
    page(ParameterTab);
    read();
    const QString before = parameterCell(45);
    const std::optional<double> held = model().parameter(45);
    // The parameter lock was set on the meter after its state was last seen.
    meter(kHeatMeter).setStateWord2(0x42);
    shell.texts << QStringLiteral("99");
    shell.answers << true;
    sent.clear();
    window->parameterPage()->editRow(window->parameterPage()->rowOf(45));
    waitIdle();
    // The state check before the write finds the lock, so none of the four write commands is sent.
    EXPECT_EQ(writesSent(), 0);
    EXPECT_EQ(parameterCell(45), before);
    EXPECT_EQ(model().parameter(45), held);
    ASSERT_FALSE(shell.messages.isEmpty());
    // The failure message names the lock that stopped the write.
    EXPECT_TRUE(shell.messages.last().contains(QStringLiteral("запрет наладки (платф.)")));
    EXPECT_FALSE(window->writeButton()->isEnabled()) << "the lock now known disables the write";

    // With the lock known, an edit does not even start.
    shell.questions.clear();
    // With the lock known, editRow returns before the value prompt.
    window->parameterPage()->editRow(window->parameterPage()->rowOf(45));
    EXPECT_TRUE(shell.questions.isEmpty());
    // The flag masks of the parameter page are disabled by the same known lock.
    EXPECT_FALSE(window->parameterPage()->flagMask(28)->isEnabled());
}

TEST_F(Window, ACalibrationPointEditedIsWrittenAndReadBackBitExact)
{
    open(1);  // Shs on, no lock
    page(CalibrationTab);
    read();
    CalibrationPage *cal = window->calibrationPage();
    ASSERT_EQ(cal->rows().size(), 2);
    EXPECT_FALSE(window->writeButton()->isEnabled()) << "two points are not enough";
    // Raising the count to 3 adds an empty point, which must be filled before the write is
    // enabled.
    cal->countEdit()->setValue(3);
    EXPECT_FALSE(window->writeButton()->isEnabled()) << "an empty point";
    // The new point is grid row 3. The two typed values use different separators, and both are
    // accepted.
    typeInto(3, 1, QStringLiteral("30,5"));
    typeInto(3, 2, QStringLiteral("0.75"));
    EXPECT_FALSE(window->writeButton()->isEnabled()) << "Shs of the new point is missing";
    typeInto(3, 3, QStringLiteral("3.25"));
    // 0.2500001 differs from 0.25 only in a float's last digits, so the checks below show the
    // write keeps float precision.
    typeInto(1, 2, QStringLiteral("0.2500001"));
    ASSERT_TRUE(window->writeButton()->isEnabled());
    const CalibrationRows edited = cal->rows();

    shell.answers << true;
    sent.clear();
    // The click asks kWriteQuestion, answered yes from the queue. The write then sends the count
    // and each point.
    window->SaveToVD5YBtnClick();
    waitIdle();
    EXPECT_EQ(shell.questions.last(), TStatVD5Form::kWriteQuestion);
    ASSERT_EQ(meter(kFlowMeter).pointCount(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(meter(kFlowMeter).point(i).gi, *edited[i].gi);
        EXPECT_EQ(meter(kFlowMeter).point(i).ge, *edited[i].ge);
        EXPECT_EQ(meter(kFlowMeter).point(i).shs, *edited[i].shs);
    }
    // Row 1 is point 0, so its edited ge reached the meter as 0.2500001f.
    EXPECT_EQ(meter(kFlowMeter).point(0).ge, 0.2500001f);

    // After reset and a read, the page holds exactly the points the model read back, three of
    // them.
    cal->reset();
    read();
    EXPECT_EQ(cal->rows(), CalibrationRowsOf(model().points()));
    EXPECT_EQ(cal->rows().size(), 3);
}

TEST_F(Window, TheCalibrationLockDisablesItsWriteAndADeclinedWriteSendsNothing)
{
    open(0);  // state word 2 0x41: the calibration lock
    // Reading the state page first makes the lock in word 2 known to the window.
    read();   // the state page
    page(CalibrationTab);
    // The lock disables the write even with three points set, while opening a file stays allowed.
    window->calibrationPage()->setRows(CalibrationRowsOf({{1, 1, 0}, {2, 2, 0}, {3, 3, 0}}));
    EXPECT_FALSE(window->writeButton()->isEnabled());
    EXPECT_TRUE(window->openButton()->isEnabled());

    // The lock is cleared on the meter. The window learns of it only when it reads the state page
    // again, which is why it reads the calibration and then the state.
    meter(kHeatMeter).setStateWord2(0x40);
    read();  // the calibration
    page(StateTab);
    read();
    page(CalibrationTab);
    window->calibrationPage()->setRows(CalibrationRowsOf({{1, 1, 0}, {2, 2, 0}, {3, 3, 0}}));
    ASSERT_TRUE(window->writeButton()->isEnabled());
    const bool openEnabled = window->openButton()->isEnabled();
    const bool save = window->saveButton()->isEnabled();
    // The write question is answered no: nothing is sent, the window is not left busy, and every
    // button is as it was before the click.
    shell.answers << false;
    sent.clear();
    window->SaveToVD5YBtnClick();
    EXPECT_TRUE(sent.isEmpty());
    EXPECT_FALSE(window->busy());
    EXPECT_TRUE(window->writeButton()->isEnabled());
    EXPECT_EQ(window->openButton()->isEnabled(), openEnabled);
    EXPECT_EQ(window->saveButton()->isEnabled(), save);
    EXPECT_TRUE(window->readButton()->isEnabled());
}

TEST_F(Window, ACancelledCalibrationWriteSaysSoAndWarnsOfAPartialTable)
{
    open(1);
    page(CalibrationTab);
    window->calibrationPage()->setRows(
        CalibrationRowsOf({{1, 0.5f, 1}, {2, 1.5f, 2}, {3, 2.5f, 3}}));
    // 0 tries means the write retries each item until it is cancelled.
    session().setItemTries(0);  // until cancelled
    // The meter falls silent at the first point; the user breaks the write off then. The
    // click is queued: the write waits for its answer inside its own event loop.
    bool cancelQueued = false;
    // The first point frame queues a click on cancel. The click runs inside the write's own event
    // loop while it waits for an answer that never comes.
    pass = [&](const QByteArray &f) {
        const bool point = f.size() == 16 && U8At(f, 4) == MeterWritePoint;
        if (point && !cancelQueued) {
            cancelQueued = true;
            QMetaObject::invokeMethod(window.get(), [&] {
                EXPECT_TRUE(window->progressPanel()->isVisible());
                QTest::mouseClick(window->cancelButton(), Qt::LeftButton);
            }, Qt::QueuedConnection);
        }
        // Every point frame is withheld from the meter, so no point is ever confirmed.
        return !point;
    };
    shell.answers << true;
    window->SaveToVD5YBtnClick();
    waitIdle();
    EXPECT_TRUE(cancelQueued);
    // A cancel ends with the cancelled status instead of the done text, warns that the meter's
    // table may be partial, and hides the progress panel.
    EXPECT_EQ(shell.status[1], MeterSession::kCancelledText);
    EXPECT_FALSE(shell.statusTexts.contains(TVD5Y::kExchangeDoneText));
    ASSERT_FALSE(shell.messages.isEmpty());
    EXPECT_EQ(shell.messages.last(), TStatVD5Form::kPartialCalibrationText);
    EXPECT_FALSE(window->progressPanel()->isVisible());
}

TEST_F(Window, FilesRoundTripAndLoadingSendsNothing)
{
    open(1);
    page(ParameterTab);
    read();
    page(CalibrationTab);
    read();
    const CalibrationRows rows = window->calibrationPage()->rows();
    const QString dat = dir.filePath(QStringLiteral("meter.DAT"));
    const QString eep = dir.filePath(QStringLiteral("meter.EEP"));
    // The calibration goes to a .DAT file and the parameters to a .EEP file.
    window->SaveParameterFile(CalibrationTab, dat);
    window->SaveParameterFile(ParameterTab, eep);
    ASSERT_TRUE(QFile::exists(dat));
    ASSERT_TRUE(QFile::exists(eep));

    // The page is emptied and parameter 45 changed, so loading must bring both back.
    window->calibrationPage()->reset();
    const std::optional<double> p45 = model().parameter(45);
    model().setParameter(45, 1.0);
    sent.clear();
    window->LoadParameterFile(CalibrationTab, dat);
    window->LoadParameterFile(ParameterTab, eep);
    // Loading only fills the page and the model. No frame is sent to the meter.
    EXPECT_TRUE(sent.isEmpty());
    EXPECT_EQ(window->calibrationPage()->rows().size(), rows.size());
    ASSERT_TRUE(p45 && model().parameter(45));
    EXPECT_EQ(float(*model().parameter(45)), float(*p45)) << "the same 32-bit float the meter keeps";

    shell.messages.clear();
    // A missing file shows the same "not found" text as ReadParameterFile.
    window->LoadParameterFile(CalibrationTab, dir.filePath(QStringLiteral("none.DAT")));
    EXPECT_EQ(shell.messages, QStringList{QStringLiteral("Файл ") + dir.filePath(QStringLiteral("none.DAT"))
                                          + QStringLiteral("\r\nне найден")});
}

TEST_F(Window, TheValueTableShowsLimitsValuesAndFlagsOfTheRead)
{
    open(0);
    // The monitoring mode opens on the value table. It offers no files and no write.
    window->setMode(MeterSettingsWindow::MonitoringMode);
    EXPECT_EQ(window->pages()->currentIndex(), int(ValueTableTab));
    EXPECT_FALSE(window->openButton()->isEnabled()) << "no files in the monitoring mode";
    EXPECT_FALSE(window->writeButton()->isEnabled());
    read();
    ValueTablePage *table = window->valueTablePage();
    TMStrGrid *grid = table->grid();
    for (int row = 1; row <= 16; ++row) {
        ASSERT_TRUE(model().channel(row)) << row;
        // Rows 1..16 hold the channels. Column 1 shows each value as "%8.4f" of the model's value.
        EXPECT_EQ(grid->cellText(row, 1), QString::asprintf("%8.4f", *model().channel(row))) << row;
        EXPECT_FALSE(grid->cellText(row, 4).isEmpty()) << row;
    }
    // The meter's state word 2 is 0x41: the internal lock set shows its switch off.
    EXPECT_EQ(grid->cellText(27, 1), QStringLiteral("Off"));
    EXPECT_EQ(grid->cellText(28, 1), QStringLiteral("On"));
    EXPECT_EQ(table->rowState(28), ValueRowState::FlagSet);
    EXPECT_EQ(grid->cellColors(28, 4).background, QColor(Qt::yellow));
    EXPECT_EQ(grid->cellColors(27, 4).background, QColor(Qt::white));
    // The chart tab appears only once a value read has been done.
    EXPECT_TRUE(window->pages()->isTabVisible(ChartTab)) << "the chart's tab comes with the read";
}

TEST_F(Window, TheLiveListsTakeOneLinePerMeasurementAndWriteTheirFiles)
{
    open(0);
    // The monitor files go into the temporary folder.
    window->setMonitorFolder(dir.path());
    window->setMode(MeterSettingsWindow::MonitoringMode);
    page(MonitorTab);
    LiveListPage *list = window->monitorPage();
    auto lines = [](LiveListPage *page) {
        const QString text = page->memo()->toPlainText();
        // Counts the memo's lines: newlines plus one, or 0 when it is empty.
        return text.isEmpty() ? 0 : int(text.count(u'\n')) + 1;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return lines(list) >= 1; }, 20000));
    // The file box is checked after the first line, so the file starts with the header and then
    // the next line the memo takes.
    list->fileBox()->setChecked(true);
    const int before = lines(list);
    ASSERT_TRUE(QTest::qWaitFor([&] { return lines(list) >= before + 1; }, 20000));
    const QString path = dir.filePath(QStringLiteral("Monitor_12345.mon"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList fileLines = QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_GE(fileLines.size(), 2);
    EXPECT_EQ(fileLines.first(), list->headerText());
    // The first data line in the file is the memo line with index before: the first one taken
    // after the box was checked.
    EXPECT_EQ(fileLines.at(1), list->memo()->toPlainText().split(u'\n').at(before));

    page(AdcTab);
    // The ADC page fills its own list and shows its own header.
    ASSERT_TRUE(QTest::qWaitFor([&] { return lines(window->adcPage()) >= 1; }, 20000));
    EXPECT_EQ(window->adcPage()->header()->text(), LiveListPage::kAdcHeader);
}

TEST_F(Window, TheChartTakesOnePointPerMeasurementAndReadsOutTheShownCurves)
{
    open(0);
    window->setMode(MeterSettingsWindow::MonitoringMode);
    read();
    page(ChartTab);
    MonitorChartPage *chart = window->chartPage();
    // The chart is prepared by the value read, with one list item for each of the sixteen
    // channels.
    ASSERT_TRUE(chart->isPrepared());
    ASSERT_EQ(chart->channelList()->count(), 16);
    EXPECT_EQ(chart->channelList()->item(15)->text(), QStringLiteral("tгвс"));
    for (int channel = 1; channel <= 16; ++channel)
        EXPECT_EQ(chart->isShown(channel), channel == 1) << "only G1 at first: " << channel;
    EXPECT_EQ(chart->periodEdit()->value(), 2);

    ASSERT_TRUE(QTest::qWaitFor([&] { return chart->points(1).size() >= 3; }, 20000));
    const QList<QPointF> g1 = chart->points(1);
    for (qsizetype i = 1; i < g1.size(); ++i)
        EXPECT_LT(g1[i - 1].x(), g1[i].x()) << "one point per measurement, in time order";
    // Each measurement adds a point to all sixteen curves, shown or not.
    EXPECT_EQ(chart->points(16).size(), chart->points(1).size()) << "every curve gets each measurement";
    const LiveSample &last = session().live().history().last();
    // A curve's last point is the last sample of the session's history, compared at float
    // precision.
    EXPECT_FLOAT_EQ(float(chart->points(4).last().y()), last.channel(4));

    // List item 3 is channel 4. After G1 is unchecked and checked again, channels 1 and 4 are
    // shown.
    chart->channelList()->item(3)->setCheckState(Qt::Checked);
    EXPECT_TRUE(chart->isShown(4));
    chart->channelList()->item(0)->setCheckState(Qt::Unchecked);
    EXPECT_FALSE(chart->isShown(1));
    chart->channelList()->item(0)->setCheckState(Qt::Checked);

    // The mouse over the middle of the plot reads out both shown curves.
    MonitorChartView *view = chart->chartView();
    const QRectF plot = view->chart()->plotArea();
    // The plot's centre is mapped from chart coordinates through the scene to view coordinates, as
    // a mouse position would be.
    view->pointAt(view->mapFromScene(view->chart()->mapToScene(plot.center())));
    ASSERT_TRUE(view->readOut().has_value());
    // Both shown curves are read out, G1 first. Channel 4's line ends in °C.
    ASSERT_EQ(view->readOut()->lines.size(), 2);
    EXPECT_TRUE(view->readOut()->lines[0].startsWith(QStringLiteral("G1 "))) << view->readOut()->lines[0].toStdString();
    EXPECT_TRUE(view->readOut()->lines[1].endsWith(QStringLiteral(" °C")));
    view->pointAt(QPoint(1, 1));
    EXPECT_FALSE(view->readOut().has_value()) << "no read-out outside the plot";

    // A new width fixes the window again, now five minutes wide.
    chart->periodEdit()->setValue(5);
    EXPECT_TRUE(chart->window().isFixed());
    EXPECT_EQ(chart->window().span().to - chart->window().span().from, 5 * 60'000.0);

    // A silent meter: the chart says so until the answers come back.
    sim.meter(kHeatMeter)->faults().silentFor = {MeterCurrentValues, MeterState};
    ASSERT_TRUE(QTest::qWaitFor([&] { return chart->isStale(); }, 20000));
    EXPECT_EQ(view->chart()->title(), MeterLiveValues::kNoLinkText);
    sim.meter(kHeatMeter)->faults().silentFor.clear();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !chart->isStale(); }, 20000));
    EXPECT_TRUE(view->chart()->title().isEmpty());

    // Another meter: none of the first one's points stays to be continued by its values.
    session().open(core.meters()[1]);
    EXPECT_FALSE(chart->isPrepared());
    EXPECT_TRUE(chart->points(1).isEmpty());
    EXPECT_FALSE(window->pages()->isTabVisible(ChartTab)) << "the chart comes again with a read";
}
