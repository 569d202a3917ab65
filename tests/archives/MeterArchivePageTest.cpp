// "Архивы" of a meter's screen in the main window, offscreen, against the in-process simulated
// panel: the reading on demand with its progress panel and held menu, the grid it fills, the
// dates kept in zef.ini, the calendar of the touch looks, and closing the window meanwhile.
#include "app/AppCore.h"
#include "app/ui/FormMain.h"
#include "app/ui/PanelScreens.h"
#include "app/ui/ProgressPanel.h"
#include "archives/ArchiveReader.h"
#include "archives/ArchiveStore.h"
#include "archives/ArchiveViewModel.h"
#include "archives/MeterArchiveRead.h"
#include "archives/ui/DateButtonEdit.h"
#include "archives/ui/MeterArchivePage.h"
#include "archives/ui/PopupCalendar.h"
#include "controls/ui/Look.h"
#include "link/Bytes.h"
#include "link/Frames.h"
#include "meter/ui/MeterScreen.h"
#include "sim/PanelSimulator.h"
#include "support/SimTransport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using namespace zef;
using zef::test::SimTransport;

namespace {

// The serial of the scenario's one meter, also entered in the main window's meter table.
constexpr quint32 kSerial = 0x0A0001;

// One meter in cell 0 with only its second archive entry, the daily kind, filled. The refresh test
// later counts 40 rows from the panel and 4 more from the meter.
sim::Scenario MeterAhead()
{
    sim::Scenario sc = sim::DefaultScenario(11);
    sc.meters.clear();
    sim::ScenarioMeter m;
    m.cell = 0;
    m.serial = kSerial;
    m.archives = {sim::ArchiveFill{}, sim::ArchiveFill{100, 40, 0}, sim::ArchiveFill{}, sim::ArchiveFill{},
                  sim::ArchiveFill{}};
    m.archiveAhead = 4;
    m.meterRings = {25, 3};
    sc.meters << m;
    return sc;
}

class MeterArchivePageTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    sim::PanelSimulator simulator{MeterAhead(), 11};
    std::unique_ptr<TFormMain> form;
    MeterScreen *screen = nullptr;
    MeterArchivePage *page = nullptr;

    void SetUp() override
    {
        form = std::make_unique<TFormMain>(dir.path());
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        LinkSettings s;
        s.linkType = LinkType::Tcp;
        s.packTimer = 300;
        s.packWaitByte = 2;
        form->core().link().setSettings(s);
        // Every connection the link makes goes to a SimTransport over the simulator.
        form->core().link().setTransportFactory(
            [this](const LinkSettings &) { return std::make_unique<SimTransport>(&simulator); });
        form->core().meters()[0].Serial = kSerial;
        form->core().meters()[0].Cell = 0;
        // The store's first reading of the meter, from the panel.
        ArchiveReader reader(form->core().link(), form->core().meters(), form->core().archiveStore());
        ArchiveReadOptions o;
        o.cells = {0};
        ASSERT_TRUE(reader.read(o).isDone());

        form->panelScreens()->openMeter(0);
        screen = form->panelScreens()->meterScreen();
        screen->choose(MeterPage::Archives);
        page = qobject_cast<MeterArchivePage *>(screen->pageContent(MeterPage::Archives));
        ASSERT_NE(page, nullptr);
        // Kinds start at 1 and the box's indexes at 0, hence ArchDaily - 1.
        page->kindBox()->setCurrentIndex(ArchDaily - 1);
        // The range is wide enough to take every record in the scenario.
        page->setDates(QDate(2000, 1, 1), QDate(2049, 12, 31));
    }
    void TearDown() override
    {
        if (form && form->isVisible())
            form->close();
    }
};

} // namespace

TEST_F(MeterArchivePageTest, RefreshReadsThePanelAndTheMeterWithTheMenuHeldThenShowsTheRange)
{
    EXPECT_EQ(page->serial(), kSerial);
    struct During {
        bool seen = false;
        // Each default is the opposite of the expected value, so the checks fail unless the
        // snapshot was really taken.
        bool menu = true, refresh = true, kinds = true, grid = true, progress = false;
    } during;
    ProgressPanel *progress = form->panelScreens()->progressPanel();
    // Takes a snapshot of the widgets at the first frame sent while the page is reading; with the
    // page as context, the connection goes away with it.
    QObject::connect(&form->core().link(), &PanelLink::frameSent, page, [&](const QByteArray &) {
        if (during.seen || !page->isReading())
            return;
        during = {true, screen->menu()->isEnabled(), page->refreshButton()->isEnabled(), page->kindBox()->isEnabled(),
                  page->grid()->isVisible(), progress->isVisible()};
    });
    QSignalSpy done(page->reader(), &Operation::finished);
    QTest::mouseClick(page->refreshButton(), Qt::LeftButton);
    // Allows 30 seconds for the whole reading through the simulator.
    ASSERT_TRUE(QTest::qWaitFor([&] { return done.count() > 0; }, 30000));
    ASSERT_TRUE(during.seen);
    EXPECT_FALSE(during.menu);
    EXPECT_FALSE(during.refresh);
    EXPECT_FALSE(during.kinds);
    EXPECT_FALSE(during.grid);
    EXPECT_TRUE(during.progress);

    EXPECT_TRUE(page->reader()->result().isDone()) << page->reader()->result().message.toStdString();
    EXPECT_TRUE(screen->menu()->isEnabled());
    EXPECT_TRUE(page->refreshButton()->isEnabled());
    EXPECT_TRUE(page->grid()->isVisible());
    EXPECT_FALSE(progress->isVisible());
    EXPECT_EQ(page->grid()->model(), page->viewModel(ArchDaily));
    // 40 rows from the panel plus the 4 records read from the meter.
    EXPECT_EQ(page->viewModel(ArchDaily)->rowCount(), 40 + 4);
    EXPECT_EQ(page->reader()->stats().meterRecords, 4);
    EXPECT_EQ(form->statusText(1), kReadDoneText);

    // The range is kept in zef.ini.
    QString error;
    // Saving writes the page's dates into the ini file in dd.mm.yyyy form.
    ASSERT_TRUE(form->core().saveConfig(&error)) << error.toStdString();
    QFile ini(form->core().iniPath());
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    const QByteArray text = ini.readAll();
    EXPECT_TRUE(text.contains("StartDate1=01.01.2000")) << text.toStdString();
    EXPECT_TRUE(text.contains("EndDate1=31.12.2049")) << text.toStdString();
}

TEST_F(MeterArchivePageTest, TheTouchLooksTakeTheDatesFromTheFieldsAndTheCalendar)
{
    // Skin 1 is a touch look, in which text fields with a calendar button replace the date
    // pickers.
    form->look().setSkin(1);
    ASSERT_TRUE(page->startField()->isVisible());
    EXPECT_FALSE(page->startPicker()->isVisible());
    page->endField()->button()->click();
    ASSERT_TRUE(page->calendar()->isVisible());
    EXPECT_EQ(page->calendar()->tag(), 1);
    EXPECT_EQ(page->calendar()->pos(), PopupCalendar::PlaceFor(1));
    page->calendar()->setDate(QDate(2049, 12, 30));
    // OK copies the chosen date to both the picker and the field and hides the calendar.
    page->calendar()->okButton()->click();
    EXPECT_FALSE(page->calendar()->isVisible());
    EXPECT_EQ(page->endPicker()->date(), QDate(2049, 12, 30));
    EXPECT_EQ(page->endField()->date(), QDate(2049, 12, 30));

    // A field that holds no date stops "Обновить" before anything is asked, with a message.
    page->startField()->setText(QStringLiteral("31.02.2024"));
    QStringList boxes;
    QTimer closer;
    // The message box runs modally inside the click handler, so this timer, started before the
    // click, reads and closes it every 20 ms.
    QObject::connect(&closer, &QTimer::timeout, [&boxes] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            boxes << box->text();
            box->close();
        }
    });
    closer.start(20);
    QSignalSpy started(page->reader(), &Operation::started);
    // Returns once the box is closed; the reader never starts and the button stays enabled.
    page->RxSpeedButton26Click();
    closer.stop();
    EXPECT_EQ(boxes, QStringList{QStringLiteral("«31.02.2024» — неверная дата")});
    EXPECT_EQ(started.count(), 0);
    EXPECT_TRUE(page->refreshButton()->isEnabled());
}

TEST_F(MeterArchivePageTest, ClosingTheWindowDuringAReadingAsksAndStopsItAtOnce)
{
    // The daily bookkeeping as the first reading in SetUp left it.
    const auto before = [&] {
        qint64 end = 0;
        double date = 0;
        form->core().archiveStore().Bookkeeping(kSerial, ArchDaily, &end, &date);
        return std::make_pair(end, date);
    }();
    QString question;
    QObject::connect(&form->core().link(), &PanelLink::frameSent, page, [&](const QByteArray &f) {
        // At the meter's first record request: the window asks what quitting would break off.
        if (question.isEmpty() && f.size() == kMeterRequestSize && U8At(f, 4) == 0x44) {
            question = form->panelScreens()->quitQuestion();
            form->panelScreens()->abortForQuit();
        }
    });
    QSignalSpy done(page->reader(), &Operation::finished);
    page->RxSpeedButton26Click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return done.count() > 0; }, 30000));
    EXPECT_EQ(question, QStringLiteral("Прервать чтение архива прибора?"));
    EXPECT_TRUE(page->reader()->result().isCancelled());
    // Once the reading has been stopped, no quit question is left.
    EXPECT_TRUE(form->panelScreens()->quitQuestion().isEmpty());
    qint64 end = 0;
    double date = 0;
    form->core().archiveStore().Bookkeeping(kSerial, ArchDaily, &end, &date);
    // The bookkeeping is unchanged: the cancelled reading stored none of its progress.
    EXPECT_EQ(std::make_pair(end, date), before);
    // Nothing of the meter's walk cut short was stored; the grid shows the store as it is.
    EXPECT_EQ(page->viewModel(ArchDaily)->rowCount(), 40);
    EXPECT_TRUE(screen->menu()->isEnabled());
}
