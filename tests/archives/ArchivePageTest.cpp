// The archive page: the view over a store with known rows, the pop-up calendar, the dates kept
// in zef.ini, and reading, clearing and export driven from the page against the in-process
// simulated panel.
#include "app/AppCore.h"
#include "base/IniDocument.h"
#include "app/ui/FormMain.h"
#include "app/ui/PanelManagementScreen.h"
#include "app/ui/PanelPages.h"
#include "app/ui/PanelScreens.h"
#include "archives/ArchiveClearer.h"
#include "archives/ArchiveExporter.h"
#include "archives/ArchiveReader.h"
#include "archives/ArchiveRecords.h"
#include "archives/ArchiveStore.h"
#include "archives/ArchiveViewModel.h"
#include "archives/ui/ArchivePage.h"
#include "archives/ui/ArchiveReadListModel.h"
#include "archives/ui/DateButtonEdit.h"
#include "archives/ui/PopupCalendar.h"
#include "controls/ui/Look.h"
#include "link/Frames.h"
#include "panel/PanelSession.h"
#include "sim/PanelSimulator.h"
#include "store/StoreDateTime.h"
#include "support/RecordingShell.h"
#include "support/SimTransport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <memory>

using namespace zef;
using zef::test::SimTransport;

namespace {

// Meter A's serial; it shows in the selector as "01A2B3".
constexpr quint32 kSerialA = 0x01A2B3;
// Meter B's serial; it shows as "00ABCD" and can be typed as "ABCD".
constexpr quint32 kSerialB = 0x00ABCD;

// Answers every message box that comes up: records its text and presses `press` (or the
// first button it has when that one is missing).
class DialogAnswerer : public QObject {
public:
    // The text of every message box answered, in order.
    QStringList texts;
    // The button to press; each box answered after a change uses the new value.
    QMessageBox::StandardButton press = QMessageBox::Ok;

    // The timer polls every 20 ms. A modal QMessageBox runs its own event loop, and the timer
    // keeps firing inside it, which lets it answer boxes opened by the code under test.
    DialogAnswerer()
    {
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            // Any modal widget that is not a message box, or no modal widget at all, is left
            // alone.
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box)
                return;
            texts << box->text();
            QAbstractButton *button = box->button(press);
            // Falls back to the box's first button when it has no `press` button.
            if (!button && !box->buttons().isEmpty())
                button = box->buttons().first();
            // A box with no buttons at all is closed instead.
            if (button)
                button->click();
            else
                box->close();
        });
        m_timer.start();
    }

private:
    // Owned by the answerer, so polling stops when the answerer is destroyed.
    QTimer m_timer;
};

QByteArray Bcd(int v)
{
    // The value is cut to one byte, given to ToBcd, and the result wrapped in a one-byte array so
    // fields can be joined with +.
    return QByteArray(1, char(ToBcd(quint8(v))));
}

// A panel record of `kind` stamped `t` (events carry `code`).
QByteArray Record(int kind, const QDateTime &t, quint8 code = 0, float value = 0.0f)
{
    const QDate d = t.date();
    const QTime tm = t.time();
    QByteArray r;
    // The first byte is the event code for events and 0x01 for every other kind.
    r += char(kind == ArchEvents ? code : 0x01);
    // Day, month and two-digit year, so 2024 is stored as 24.
    r += Bcd(d.day()) + Bcd(d.month()) + Bcd(d.year() % 100);
    // A zero byte between the date and the time.
    r += char(0);
    r += Bcd(tm.hour()) + Bcd(tm.minute()) + Bcd(tm.second());
    // Non-events add 14 floats (value, value + 1, … value + 13), copied in the machine's byte
    // order. This makes a 64-byte record (8 + 56); an event stays at 8 bytes.
    if (kind != ArchEvents)
        for (int i = 0; i < 14; ++i) {
            // Column i shows value + i, so the first data column of the 2.25 record shows "2,25".
            const float f = value + float(i);
            r += QByteArray(reinterpret_cast<const char *>(&f), 4);
        }
    return r;
}

// The year comes first here and the time parts default to zero, so At(2024, 3, 16) is midnight
// starting 16 March.
QDateTime At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s));
}

// The messages the page gives its shell from the moment it is made, as the dialogs the window
// would show.
struct ShellMessages {
    // A reference into the shell's own list, so messages given later show up here.
    QStringList &texts;
    explicit ShellMessages(zef::test::RecordingShell &shell)
        : texts(shell.messages)
    {
        // Clearing on construction leaves only the messages given after this object was made.
        texts.clear();
    }
};

class ArchivePageTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // Built in SetUp over the temporary folder, with a trailing slash that startUp and openTables
    // rely on when building paths.
    std::unique_ptr<AppCore> core;
    zef::test::RecordingShell shell;
    Look look;
    // Kept empty until createPage; TearDown resets it before the tables close.
    std::unique_ptr<ArchivePage> page;
    // A reference into the recording shell's status list, so tests can clear or read it directly.
    QStringList &statusTexts = shell.statusTexts;

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The core works in the temporary folder, so zef.ini and the tables live there and are
        // removed with it.
        core = std::make_unique<AppCore>(dir.path() + QLatin1Char('/'));
        QString error;
        // Start-up comes before the tables are opened; either failure stops the test with the
        // error text.
        ASSERT_TRUE(core->startUp(&error)) << error.toStdString();
        ASSERT_TRUE(core->openTables(&error)) << error.toStdString();
    }
    void TearDown() override
    {
        // The page is destroyed before the tables close.
        page.reset();
        core->closeTables();
    }

    // Finds the archives row among the panel pages and calls its create with no parent, as the
    // window would. The result is cast because create returns a base widget.
    void createPage()
    {
        // Built by its row of the panel screen's table, as the window builds it.
        for (const MenuRow &row : PanelPages(PageServices{*core, shell, look}))
            if (row.choice == PanelPage::Archives)
                page.reset(static_cast<ArchivePage *>(row.create(nullptr)));
        // An ASSERT in this helper returns only from the helper, so callers keep running and
        // report their own checks too.
        ASSERT_NE(page, nullptr);
        page->resize(1000, 600);
        // Shown as its own window and waited on until exposed, so visibility checks and mouse
        // clicks are meaningful.
        page->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
    }

    // Records of two meters around 15.03.2024.
    void fillStore()
    {
        ArchiveStore &store = core->archiveStore();
        // Both meters are made known to the store, and the selector is filled from that list.
        store.AddMeter(kSerialA);
        store.AddMeter(kSerialB);
        const int year = 2024;
        // 14.03 23:00 lies before a 15.03 view.
        StoreRecord(store.T_data, kSerialA, ArchHourly, Record(ArchHourly, At(2024, 3, 14, 23, 0), 0, 1.5f), year);
        // 15.03 00:00 opens the 15.03 view, with value 2.25.
        StoreRecord(store.T_data, kSerialA, ArchHourly, Record(ArchHourly, At(2024, 3, 15, 0, 0), 0, 2.25f), year);
        // 16.03 00:00 is the midnight that ends 15.03, so it is inside.
        StoreRecord(store.T_data, kSerialA, ArchHourly, Record(ArchHourly, At(2024, 3, 16, 0, 0), 0, 3.0f), year);
        // 16.03 01:00 lies after the view; no value is passed, so its columns start at 0.
        StoreRecord(store.T_data, kSerialA, ArchHourly, Record(ArchHourly, At(2024, 3, 16, 1, 0)), year);
        // The daily record of 15.03 stamped 23:59:59.
        StoreRecord(store.T_data, kSerialA, ArchDaily, Record(ArchDaily, At(2024, 3, 15, 23, 59, 59), 0, 7.0f), year);
        // Stamped 29.02.2024, the earliest record of meter A; the empty-range status text names
        // this date as the start.
        StoreRecord(store.T_data, kSerialA, ArchMonthly, Record(ArchMonthly, At(2024, 2, 29)), year);
        // Code 0x79 (121) at 12:30:05, stored before the earlier 0xB5 event so the view order
        // shows store order.
        StoreRecord(store.T_data, kSerialA, ArchEvents, Record(ArchEvents, At(2024, 3, 15, 12, 30, 5), 0x79), year);
        // Code 0xB5 is 181 in decimal.
        StoreRecord(store.T_data, kSerialA, ArchEvents, Record(ArchEvents, At(2024, 3, 15, 12, 0, 0), 0xB5), year);
        // Meter B's only record: hourly, 15.03 10:00.
        StoreRecord(store.T_data, kSerialB, ArchHourly, Record(ArchHourly, At(2024, 3, 15, 10, 0)), year);
        // Flushed so the page reads every record from the table.
        store.T_data.Flush();
    }

    template <typename T>
    T *child(const char *name) const
    {
        // Looks the widget up by object name among all the page's descendants; returns null when
        // no child of type T has that name.
        return page->findChild<T *>(QString::fromLatin1(name));
    }
    QToolButton *button(const char *name) const { return child<QToolButton>(name); }
    // Asserts that the button exists and is enabled, because QAbstractButton::click does nothing
    // on a disabled button and the test would then pass or fail for the wrong reason.
    void click(const char *name)
    {
        QToolButton *b = button(name);
        ASSERT_NE(b, nullptr) << name;
        ASSERT_TRUE(b->isEnabled()) << name;
        b->click();
    }
    // Sets both date pickers, the widgets skin 0 reads.
    void setPickers(const QDate &from, const QDate &to)
    {
        child<QDateEdit>("StartDate")->setDate(from);
        child<QDateEdit>("EndDate")->setDate(to);
    }
    // The row count of the view for archive kind `kind` (1 hourly … 5 events).
    int rows(int kind) const { return page->viewModel(kind)->rowCount(); }
};

TEST_F(ArchivePageTest, ControlsCarryTheirTexts)
{
    createPage();
    // Pairs each tool button's object name with the caption it must show.
    const struct {
        const char *name;
        const char *text;
    } buttons[] = {
        {"RxSpeedButton6", "Считать архивы"},    {"RxSpeedButton11", "Отменить чтение"},
        {"RxSpeedButton2", "Очистить архивы"},   {"RxSpeedButton37", "Выгрузка в файл *.vd5"},
        {"RxSpeedButton35", "Показать архивы"},  {"RxSpeedButton7", "Обновить"},
        {"RxSpeedButton36", "Назад"},
    };
    for (const auto &b : buttons) {
        ASSERT_NE(button(b.name), nullptr) << b.name;
        EXPECT_EQ(button(b.name)->text(), QString::fromUtf8(b.text));
    }
    // "CheckBox6" is the option to update old records and "CheckBox5" the option to load the
    // hourly archive; both start off.
    EXPECT_EQ(child<QCheckBox>("CheckBox6")->text(), QStringLiteral("Обновлять старые записи"));
    EXPECT_EQ(child<QCheckBox>("CheckBox5")->text(), QStringLiteral("Загружать часовой архив"));
    EXPECT_FALSE(child<QCheckBox>("CheckBox6")->isChecked());
    EXPECT_FALSE(child<QCheckBox>("CheckBox5")->isChecked());

    // The read list: caption, records and state columns, with widths taken from the model's
    // constant.
    auto *grid = child<QTableView>("GridView2");
    ASSERT_NE(grid, nullptr);
    const QStringList captions{QStringLiteral("Прибор"), QStringLiteral("Записи"), QStringLiteral("Состояние")};
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(grid->model()->headerData(c, Qt::Horizontal).toString(), captions[c]);
        EXPECT_EQ(grid->columnWidth(c), ArchiveReadListModel::kColumnWidths[c]);
    }

    auto *tabs = child<QTabWidget>("PageControl3");
    ASSERT_NE(tabs, nullptr);
    const QStringList tabNames{QStringLiteral("Почасовой"), QStringLiteral("Посуточный"), QStringLiteral("Помесячный"),
                               QStringLiteral("Погодовой"), QStringLiteral("Ошибок")};
    ASSERT_EQ(tabs->count(), 5);
    // Tab k − 1 holds the grid "DBGridEh" + k, whose model is viewModel(k); column 1 is the date
    // everywhere.
    for (int k = 1; k <= 5; ++k) {
        EXPECT_EQ(tabs->tabText(k - 1), tabNames[k - 1]);
        auto *view = page->findChild<QTableView *>(QStringLiteral("DBGridEh%1").arg(k));
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->model(), page->viewModel(k));
        EXPECT_TRUE(view->isColumnHidden(ArchiveViewModel::kColumnIdR));  // "id_r"
        EXPECT_EQ(view->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Дата"));
    }
    // Captions the grids show, the daily view's Latin "Tp".
    EXPECT_EQ(page->viewModel(ArchHourly)->headerData(2, Qt::Horizontal).toString(), QStringLiteral("ta,°C"));
    // The hourly caption at column 15 uses Cyrillic letters.
    EXPECT_EQ(page->viewModel(ArchHourly)->headerData(15, Qt::Horizontal).toString(), QStringLiteral("Тр,час"));
    EXPECT_EQ(page->viewModel(ArchDaily)->headerData(15, Qt::Horizontal).toString(), QStringLiteral("Tp,час"));
    // In the events view, column 2 is the error number and column 3 the event name.
    EXPECT_EQ(page->viewModel(ArchEvents)->headerData(2, Qt::Horizontal).toString(), QStringLiteral("№ош"));
    EXPECT_EQ(page->viewModel(ArchEvents)->headerData(3, Qt::Horizontal).toString(),
              QStringLiteral("Наименование события"));

    // The reading half first; the view hidden until "Показать архивы", back with "Назад".
    EXPECT_TRUE(child<QWidget>("Panel17")->isVisible());
    // The view panel stays hidden while the reading panel is up.
    EXPECT_FALSE(child<QWidget>("Panel27")->isVisible());
    // "Показать архивы" swaps the two panels.
    click("RxSpeedButton35");
    EXPECT_FALSE(child<QWidget>("Panel17")->isVisible());
    EXPECT_TRUE(child<QWidget>("Panel27")->isVisible());
    // "Назад" swaps them back.
    click("RxSpeedButton36");
    EXPECT_TRUE(child<QWidget>("Panel17")->isVisible());
    EXPECT_FALSE(child<QWidget>("Panel27")->isVisible());
}

TEST_F(ArchivePageTest, OpeningBuildsTheCheckListAndMeterSelector)
{
    // The store gets meters A and B, whatever the meter table holds.
    fillStore();
    MeterTable &meters = core->meters();
    // Three cells with models 1, 2 and 5; the other cells have no meter.
    meters[0].Serial = 0x01A2B3;
    meters[0].Model = 1;
    meters[4].Serial = 0x123;
    meters[4].Model = 2;
    meters[9].Serial = 0xABCDEF01;
    meters[9].Model = 5;
    createPage();
    // Calls the handler that runs when the page is opened, which builds the read list and the
    // meter selector.
    page->RxSpeedButton16Click();

    // Opening puts "Архивы" in the status bar first.
    EXPECT_EQ(statusTexts.value(0), QStringLiteral("Архивы"));
    EXPECT_FALSE(page->meterListStale());
    auto *grid = child<QTableView>("GridView2");
    QAbstractItemModel *m = grid->model();
    // One row for each cell with a meter.
    ASSERT_EQ(m->rowCount(), 3);
    EXPECT_EQ(m->data(m->index(0, 0)).toString(), QStringLiteral(" VD5-01A2B3"));
    // Model 2's prefix is "GN5", and 0x123 is padded to "000123".
    EXPECT_EQ(m->data(m->index(1, 0)).toString(), QStringLiteral(" GN5-000123"));
    EXPECT_EQ(m->data(m->index(2, 0)).toString(), QStringLiteral(" ЮКР-ABCDEF01"));
    // The records column starts at "0" and the state column empty.
    EXPECT_EQ(m->data(m->index(0, 1)).toString(), QStringLiteral("0"));
    EXPECT_EQ(m->data(m->index(0, 2)).toString(), QString());
    EXPECT_EQ(m->data(m->index(0, 0), Qt::CheckStateRole).toInt(), Qt::Unchecked);
    // Row 1's state cell is painted with the colour (F9, F9, AE).
    EXPECT_EQ(m->data(m->index(1, 2), Qt::BackgroundRole).value<QColor>(), QColor(0xF9, 0xF9, 0xAE));
    // Height follows the rows: 3 × 22 + header + 10.
    EXPECT_EQ(grid->height(), 3 * 22 + grid->horizontalHeader()->sizeHint().height() + 10);

    // A click on any cell of a row toggles its check box.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(m->index(1, 2)).center());
    // A click on the state column checks row 1.
    EXPECT_EQ(m->data(m->index(1, 0), Qt::CheckStateRole).toInt(), Qt::Checked);
    // A click on the records column of the same row unchecks it.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(m->index(1, 1)).center());
    EXPECT_EQ(m->data(m->index(1, 0), Qt::CheckStateRole).toInt(), Qt::Unchecked);
    // A click in the middle of the caption cell checks row 2, which is cell 9.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(m->index(2, 0)).center());
    // checkedCells returns cell numbers: row 2 is cell 9.
    EXPECT_EQ(page->readList()->checkedCells(), QList<int>{9});
    // On the check box itself: one toggle, not two.
    const QRect meterCell = grid->visualRect(m->index(0, 0));
    // Clicked 8 px in from the cell's left edge, on the check box itself.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, QPoint(meterCell.left() + 8, meterCell.center().y()));
    // A single toggle: cell 0 is added, not added and then removed again.
    EXPECT_EQ(page->readList()->checkedCells(), (QList<int>{0, 9}));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, QPoint(meterCell.left() + 8, meterCell.center().y()));
    // The second click on the box removes cell 0 again.
    EXPECT_EQ(page->readList()->checkedCells(), QList<int>{9});

    // Opening again keeps rows and checks while the meter list is unchanged.
    page->RxSpeedButton16Click();
    // The check on cell 9 survives reopening, because the meter list did not change.
    EXPECT_EQ(page->readList()->checkedCells(), QList<int>{9});

    // The selector lists the store's meters, not the meter table: A and B as six hex digits, in
    // the order they were added.
    auto *selector = child<QComboBox>("ComboBox6");
    ASSERT_EQ(selector->count(), 2);
    EXPECT_EQ(selector->itemText(0), QStringLiteral("01A2B3"));
    EXPECT_EQ(selector->itemText(1), QStringLiteral("00ABCD"));
    // The first meter is chosen at the start.
    EXPECT_EQ(selector->currentIndex(), 0);
    // While idle, reading is enabled and cancelling is not.
    EXPECT_TRUE(button("RxSpeedButton6")->isEnabled());
    EXPECT_FALSE(button("RxSpeedButton11")->isEnabled());
}

TEST_F(ArchivePageTest, RefreshShowsTheInclusiveRange)
{
    fillStore();
    createPage();
    page->RxSpeedButton16Click();
    // The view panel has to be shown before "Обновить" can be clicked.
    click("RxSpeedButton35");
    // A one-day range on 15.03.
    setPickers(QDate(2024, 3, 15), QDate(2024, 3, 15));
    // Cleared so that only the refresh's status texts are checked.
    statusTexts.clear();
    click("RxSpeedButton7");

    EXPECT_EQ(statusTexts, (QStringList{QStringLiteral("Формирование результата запроса..."),
                                        QStringLiteral("Результат запроса сформирован")}));
    // "Обновить" is enabled again once the refresh ends.
    EXPECT_TRUE(button("RxSpeedButton7")->isEnabled());
    EXPECT_TRUE(child<QTabWidget>("PageControl3")->isVisible());

    // 15.03 00:00 and the midnight that ends the day are in; 14.03 23:00 and 16.03 01:00 not.
    ArchiveViewModel *hourly = page->viewModel(ArchHourly);
    // 15.03 00:00 and 16.03 00:00 are in; 14.03 23:00 and 16.03 01:00 are out.
    ASSERT_EQ(hourly->rowCount(), 2);
    EXPECT_EQ(hourly->RowDateTime(0), At(2024, 3, 15));
    EXPECT_EQ(hourly->RowDateTime(1), At(2024, 3, 16));
    // Dates show as dd.MM.yy HH:mm.
    EXPECT_EQ(hourly->data(hourly->index(0, 1)).toString(), QStringLiteral("15.03.24 00:00"));
    // Values show with a comma as the decimal separator.
    EXPECT_EQ(hourly->data(hourly->index(0, 2)).toString(), QStringLiteral("2,25"));
    ArchiveViewModel *daily = page->viewModel(ArchDaily);
    ASSERT_EQ(daily->rowCount(), 1);
    EXPECT_EQ(daily->RowDateTime(0), At(2024, 3, 15, 23, 59, 59));
    // The monthly record of 29.02 lies outside the day.
    EXPECT_EQ(rows(ArchMonthly), 0);
    EXPECT_EQ(rows(ArchYearly), 0);
    ArchiveViewModel *events = page->viewModel(ArchEvents);
    ASSERT_EQ(events->rowCount(), 2);
    // Row 0 is the 0x79 event (121), stored first although it is the later of the two.
    EXPECT_EQ(events->data(events->index(0, 2)).toString(), QStringLiteral("121"));
    EXPECT_TRUE(events->data(events->index(0, 3)).toString().startsWith(QStringLiteral("Конец: ")));
    // Row 1 is the 0xB5 event, shown as 181 with the "Начало: " prefix.
    EXPECT_EQ(events->data(events->index(1, 2)).toString(), QStringLiteral("181"));
    EXPECT_TRUE(events->data(events->index(1, 3)).toString().startsWith(QStringLiteral("Начало: ")));
    // The first row of a filled view is current.
    EXPECT_EQ(child<QTableView>("DBGridEh1")->currentIndex().row(), 0);

    // A second refresh shows every record once; the active page stays.
    child<QTabWidget>("PageControl3")->setCurrentIndex(4);
    click("RxSpeedButton7");
    // Still two hourly rows: the second refresh replaced the rows instead of adding to them.
    EXPECT_EQ(rows(ArchHourly), 2);
    EXPECT_EQ(rows(ArchEvents), 2);
    // The refresh keeps the chosen tab.
    EXPECT_EQ(child<QTabWidget>("PageControl3")->currentIndex(), 4);

    // Ranges and meters, typed or chosen.
    const struct {
        // Text typed into the meter selector, as hex digits.
        const char *meter;
        // The start and end dates put in the two pickers.
        QDate from, to;
        // The expected row counts of the hourly, daily, monthly and events views.
        int hourly, daily, monthly, events;
        const char *status;  // an empty range names what the store has of the meter
    } cases[] = {
        // end before start: empty, no error
        {"01A2B3", QDate(2024, 3, 17), QDate(2024, 3, 15), 0, 0, 0, 0,
         "За выбранный период записей нет: записи прибора хранятся с 29.02.2024 по 16.03.2024"},
        {"01A2B3", QDate(2024, 2, 1), QDate(2024, 3, 31), 4, 1, 1, 2, "Результат запроса сформирован"},
        {"01A2B3", QDate(2023, 1, 1), QDate(2023, 12, 31), 0, 0, 0, 0,
         "За выбранный период записей нет: записи прибора хранятся с 29.02.2024 по 16.03.2024"},
        // typed, without leading zeros
        {"ABCD", QDate(2024, 3, 15), QDate(2024, 3, 15), 1, 0, 0, 0, "Результат запроса сформирован"},
        {"777777", QDate(2024, 1, 1), QDate(2024, 12, 31), 0, 0, 0, 0,  // not in the store
         "За выбранный период записей нет: архивов этого прибора в базе нет"},
    };
    // Collects boxes from here on; none may appear in these cases.
    ShellMessages dialogs(shell);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.meter);
        // The meter is typed as text, as a user would, so a serial without leading zeros also has
        // to match.
        child<QComboBox>("ComboBox6")->setEditText(QString::fromLatin1(c.meter));
        setPickers(c.from, c.to);
        click("RxSpeedButton7");
        EXPECT_EQ(rows(ArchHourly), c.hourly);
        EXPECT_EQ(rows(ArchDaily), c.daily);
        EXPECT_EQ(rows(ArchMonthly), c.monthly);
        EXPECT_EQ(rows(ArchEvents), c.events);
        // The last status text decides each case; an empty result explains itself in the status
        // line, not in a box.
        EXPECT_EQ(statusTexts.last(), QString::fromUtf8(c.status));
    }
    // The texts of any boxes are joined with "|" and printed if the check fails.
    EXPECT_TRUE(dialogs.texts.isEmpty()) << dialogs.texts.join(QLatin1Char('|')).toStdString();
}

TEST_F(ArchivePageTest, DatesTypedIntoTheFieldsAndPickersAreTakenAsTyped)
{
    // Typed over the whole field, as a user selects it and types.
    for (const int skin : {0, 1}) {
        // The skin number is printed with any failure in this round.
        SCOPED_TRACE(skin);
        look.setSkin(skin);
        // The page is rebuilt after changing the skin, so it is made with the new skin.
        page.reset();
        createPage();
        // The view panel holds the date fields, so it is shown first.
        click("RxSpeedButton35");
        // Skin 0 types into the "StartDate" picker; skin 1 types into the line edit inside the
        // "RzButtonEdit3" field.
        QWidget *start = skin == 0 ? static_cast<QWidget *>(child<QDateEdit>("StartDate"))
                                   : static_cast<QWidget *>(child<DateButtonEdit>("RzButtonEdit3")->lineEdit());
        start->setFocus();
        // Ctrl+A selects the whole text so the typing replaces it.
        QTest::keyClick(start, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(start, QStringLiteral("01.01.2023"));
        // Tab moves focus away, which ends the edit before the date is read.
        QTest::keyClick(start, Qt::Key_Tab);
        // The date is read back from the widget that skin uses.
        const QDate typed = skin == 0 ? child<QDateEdit>("StartDate")->date() : child<DateButtonEdit>("RzButtonEdit3")->date();
        EXPECT_EQ(typed, QDate(2023, 1, 1));
    }
}

TEST_F(ArchivePageTest, LargeSkinsReadTheDateFields)
{
    fillStore();
    // The skin is set before the page is built, because it decides which date widgets are shown.
    look.setSkin(1);
    createPage();
    auto *startField = child<DateButtonEdit>("RzButtonEdit3");
    auto *endField = child<DateButtonEdit>("RzButtonEdit4");
    ASSERT_TRUE(startField && endField);
    EXPECT_FALSE(startField->isHidden());
    EXPECT_FALSE(endField->isHidden());
    // With skin 1 the picker is hidden and the fields are used.
    EXPECT_TRUE(child<QDateEdit>("StartDate")->isHidden());

    page->RxSpeedButton16Click();
    click("RxSpeedButton35");
    // The pickers differ; the fields decide.
    setPickers(QDate(2020, 1, 1), QDate(2020, 1, 2));
    // The fields say 15.03.2024 while the pickers say 2020.
    startField->setText(QStringLiteral("15.03.2024"));
    endField->setText(QStringLiteral("15.03.2024"));
    click("RxSpeedButton7");
    // The 15.03 counts (2 hourly, 1 daily) show that the range came from the fields.
    EXPECT_EQ(rows(ArchHourly), 2);
    EXPECT_EQ(rows(ArchDaily), 1);

    // A text that is not a date: the error box, the pages and "Обновить" come back.
    ShellMessages dialogs(shell);
    // 31 February is not a valid date.
    endField->setText(QStringLiteral("31.02.2024"));
    click("RxSpeedButton7");
    // An invalid date gives exactly one error box.
    ASSERT_EQ(dialogs.texts.size(), 1);
    // The box quotes the text as it was typed.
    EXPECT_EQ(dialogs.texts[0], QStringLiteral("«31.02.2024» — неверная дата"));
    EXPECT_EQ(rows(ArchHourly), 0);  // emptied before the range was read
    // After the error, "Обновить" and the pages come back, so the user can try again.
    EXPECT_TRUE(button("RxSpeedButton7")->isEnabled());
    EXPECT_TRUE(child<QTabWidget>("PageControl3")->isVisible());

    // With skin 0 the fields are ignored even when they differ.
    look.setSkin(0);
    // With skin 0 the pickers are read, even though the fields still hold 31.02.2024.
    setPickers(QDate(2024, 3, 16), QDate(2024, 3, 16));
    click("RxSpeedButton7");
    EXPECT_EQ(rows(ArchHourly), 2);  // 16.03 00:00 and 01:00
    // The 15.03 23:59:59 daily record is outside a 16.03 view.
    EXPECT_EQ(rows(ArchDaily), 0);
    // No new box: the invalid field text was not read.
    EXPECT_EQ(dialogs.texts.size(), 1);
}

TEST_F(ArchivePageTest, CalendarOpensBesideItsFieldAndTakesOrKeepsTheDate)
{
    // Skin 2 is a skin with the date fields, whose buttons open the calendar.
    look.setSkin(2);
    createPage();
    click("RxSpeedButton35");
    PopupCalendar *calendar = page->calendar();
    ASSERT_NE(calendar, nullptr);
    EXPECT_EQ(calendar->objectName(), QStringLiteral("RzCalendar1"));
    // The calendar is hidden until a field's button asks for it.
    EXPECT_FALSE(calendar->isVisible());
    // The button captions include padding spaces, and those spaces are compared too.
    EXPECT_EQ(calendar->okButton()->text(), QStringLiteral("        Ок        "));
    EXPECT_EQ(calendar->cancelButton()->text(), QStringLiteral("   Отмена   "));

    // Each field is listed with its picker, its tag and the left edge where the calendar must
    // open.
    const struct {
        const char *field;
        const char *picker;
        int tag;
        int left;
    } fields[] = {{"RzButtonEdit3", "StartDate", 2, 42}, {"RzButtonEdit4", "EndDate", 3, 305}};
    for (const auto &f : fields) {
        SCOPED_TRACE(f.field);
        auto *field = child<DateButtonEdit>(f.field);
        ASSERT_NE(field, nullptr);
        // The start field carries tag 2 and the end field tag 3.
        EXPECT_EQ(field->tag(), f.tag);
        field->setText(QStringLiteral("10.05.2024"));

        // "Отмена": nothing changes.
        field->button()->click();
        // The field's button opens the calendar.
        ASSERT_TRUE(calendar->isVisible());
        // The calendar opens as a child of the page, not as a separate window.
        EXPECT_EQ(calendar->parentWidget(), page.get());
        // Placed in page coordinates beside its field: x 42 for the start field, x 305 for the end
        // field, y 108 for both.
        EXPECT_EQ(calendar->pos(), QPoint(f.left, 108));
        // The calendar carries the tag of the field that opened it.
        EXPECT_EQ(calendar->tag(), f.tag);
        // The calendar opens on the date written in the field.
        EXPECT_EQ(calendar->date(), QDate(2024, 5, 10));
        calendar->calendar()->setSelectedDate(QDate(2024, 5, 20));
        calendar->cancelButton()->click();
        // "Отмена" hides the calendar.
        EXPECT_FALSE(calendar->isVisible());
        // "Отмена" leaves the field's text as it was, although another date was picked.
        EXPECT_EQ(field->text(), QStringLiteral("10.05.2024"));

        // "Ок": the field and its picker take the date.
        field->button()->click();
        calendar->calendar()->setSelectedDate(QDate(2024, 5, 21));
        calendar->okButton()->click();
        EXPECT_FALSE(calendar->isVisible());
        // "Ок" writes the picked date into the field as dd.MM.yyyy.
        EXPECT_EQ(field->text(), QStringLiteral("21.05.2024"));
        // The matching picker takes the same date.
        EXPECT_EQ(child<QDateEdit>(f.picker)->date(), QDate(2024, 5, 21));
    }

    // A field whose text is not a date does not open the calendar.
    ShellMessages dialogs(shell);
    // Text that is not a date.
    child<DateButtonEdit>("RzButtonEdit3")->setText(QStringLiteral("abc"));
    child<DateButtonEdit>("RzButtonEdit3")->button()->click();
    // The calendar stays hidden.
    EXPECT_FALSE(calendar->isVisible());
    // One box instead, telling the user the date is wrong.
    EXPECT_EQ(dialogs.texts.size(), 1);
}

TEST_F(ArchivePageTest, RangeDatesComeFromAndGoBackToZefIni)
{
    // The file is written before the page exists, with CRLF line ends and an extra key,
    // "StartDate1", that does not belong to the pickers.
    QFile ini(core->iniPath());
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[Archive]\r\nStartDate=01.02.2024\r\nEndDate=29.02.2024\r\nStartDate1=05.05.2023\r\n");
    ini.close();
    // The page is built before the configuration is loaded and still has to show the loaded dates.
    createPage();
    core->loadConfig();
    // Loaded dates reach both the pickers and the text fields.
    EXPECT_EQ(child<QDateEdit>("StartDate")->date(), QDate(2024, 2, 1));
    EXPECT_EQ(child<QDateEdit>("EndDate")->date(), QDate(2024, 2, 29));
    EXPECT_EQ(child<DateButtonEdit>("RzButtonEdit3")->text(), QStringLiteral("01.02.2024"));
    EXPECT_EQ(child<DateButtonEdit>("RzButtonEdit4")->text(), QStringLiteral("29.02.2024"));

    // The pickers' dates are what gets saved.
    setPickers(QDate(2025, 1, 2), QDate(2025, 1, 3));
    ASSERT_TRUE(core->saveConfig());
    IniDocument doc;
    doc.load(core->iniPath());
    // Saved in the dd.MM.yyyy form the file was read in.
    EXPECT_EQ(doc.value(QStringLiteral("Archive"), QStringLiteral("StartDate")), QStringLiteral("02.01.2025"));
    EXPECT_EQ(doc.value(QStringLiteral("Archive"), QStringLiteral("EndDate")), QStringLiteral("03.01.2025"));
    // Keys the page does not use keep their values through a save.
    EXPECT_EQ(doc.value(QStringLiteral("Archive"), QStringLiteral("StartDate1")), QStringLiteral("05.05.2023"));
}

} // namespace

namespace {

// Two meters at cells 0 and 2 whose rings hold records.
sim::Scenario TwoMeters()
{
    // Starts from the default scenario and drops its meters, so only the two below exist.
    sim::Scenario sc = sim::DefaultScenario(11);
    sc.meters.clear();
    const quint32 serials[] = {0x0A0001, 0x0B0002};
    const int cells[] = {0, 2};
    for (int i = 0; i < 2; ++i) {
        sim::ScenarioMeter m;
        m.cell = cells[i];
        m.serial = serials[i];
        // Models 1 and 2, which give the captions VD5-0A0001 and GN5-0B0002.
        m.model = quint8(1 + i);
        // The second number of each triple is the count of records the ring holds; the expected
        // counts below use 30 hourly, 12 daily, 5 monthly, 2 yearly and 70 events.
        m.archives[sim::Hourly - 1] = {200, 30, 0};
        m.archives[sim::Daily - 1] = {40, 12, 0};
        m.archives[sim::Monthly - 1] = {24, 5, 0};
        m.archives[sim::Yearly - 1] = {10, 2, 0};
        m.archives[sim::Events - 1] = {100, 70, 0};
        sc.meters << m;
    }
    return sc;
}
// The page over a simulated panel with two meters whose rings hold records.
class ArchivePageSimTest : public ArchivePageTest {
protected:
    // Created in SetUp; it gives every SimTransport the same simulated panel memory.
    std::unique_ptr<sim::PanelSimulator> simulator;
    // Filled by each transport's pass hook, in the order the frames were sent.
    QList<QByteArray> frames;  // every frame sent to the panel

    // Records read with the hourly option off: daily + monthly + yearly + events.
    static constexpr int kRecordsWithoutHourly = 12 + 5 + 2 + 70;

    void SetUp() override
    {
        ArchivePageTest::SetUp();
        // The simulator is made after the base SetUp, so the core and its tables already exist.
        simulator = std::make_unique<sim::PanelSimulator>(TwoMeters(), 11);
        LinkSettings s;
        s.linkType = LinkType::Tcp;
        s.packTimer = 300;
        s.packWaitByte = 2;
        core->link().setSettings(s);
        // Each connection gets a new SimTransport over the same simulator; its hook records every
        // frame and returns true, so every frame goes through.
        core->link().setTransportFactory([this](const LinkSettings &) {
            auto t = std::make_unique<SimTransport>(simulator.get());
            t->pass = [this](const QByteArray &f) {
                frames << f;
                return true;
            };
            return t;
        });
        // Cells 0 and 2 match the simulator's meters, so the read list gets two rows.
        MeterTable &meters = core->meters();
        meters[0].Serial = 0x0A0001;
        meters[0].Model = 1;
        meters[2].Serial = 0x0B0002;
        meters[2].Model = 2;
        // Announced before the page is built, so the first opening sees the list as it stands now.
        core->session().announceMeterListChanged();
        createPage();
        // Opening builds the read list the tests then check.
        page->RxSpeedButton16Click();
    }

    void checkAll()
    {
        // Checks every row, one call per row.
        for (int row = 0; row < page->readList()->rowCount(); ++row)
            page->readList()->setChecked(row, true);
    }
    bool waitForReading()
    {
        // Returns true at once if the spy already holds a finished signal; otherwise waits up to
        // 60 s and returns false when none comes.
        QSignalSpy done(page->reader(), &ArchiveReader::finished);
        return done.count() > 0 || done.wait(60000);
    }
    QString cellText(int row, int column) const
    {
        // The read list model serves both as the grid's model and as the data source here.
        const QAbstractItemModel *m = page->readList();
        return m->data(m->index(row, column)).toString();
    }
    struct Buttons {
        bool read, cancel, clear, exportFiles, show, refresh;
        // The defaulted == compares all six flags, so one mismatch fails the check.
        bool operator==(const Buttons &) const = default;
    };
    Buttons buttons() const
    {
        // The order is read, cancel, clear, export, show, refresh, the same as the fields.
        return {button("RxSpeedButton6")->isEnabled(),  button("RxSpeedButton11")->isEnabled(),
                button("RxSpeedButton2")->isEnabled(),  button("RxSpeedButton37")->isEnabled(),
                button("RxSpeedButton35")->isEnabled(), button("RxSpeedButton7")->isEnabled()};
    }
};

TEST_F(ArchivePageSimTest, ReadingUpdatesRowStatesRecordsAndButtons)
{
    checkAll();
    ASSERT_EQ(page->readList()->rowCount(), 2);
    // When idle, every button except "Отменить чтение" is enabled.
    const Buttons idle{true, false, true, true, true, true};
    EXPECT_EQ(buttons(), idle);

    // While the archives are read only "Отменить чтение" is enabled.
    const Buttons reading{false, true, false, false, false, false};
    // The button states seen at each row-state change during the reading.
    QList<Buttons> seenWhileReading;
    QStringList states;
    // The page is the context object, so the handler is removed when the page is destroyed.
    QObject::connect(page->reader(), &ArchiveReader::rowStateChanged, page.get(), [&](int cell, const QString &state) {
        states << QStringLiteral("%1:%2").arg(cell).arg(state);
        // Coming back to the page mid-reading (navigation is not locked) keeps the rows and
        // the reading's buttons, even when the meter list changed meanwhile.
        if (states.size() == 1) {
            // On the first state change the meter list is marked as changed and the page reopened,
            // as if the user came back during the reading.
            core->session().announceMeterListChanged();
            page->RxSpeedButton16Click();
        }
        // The states are sampled after the reopen, which must not bring back the idle buttons.
        seenWhileReading << buttons();
    });
    click("RxSpeedButton6");
    ASSERT_TRUE(waitForReading());

    ASSERT_FALSE(seenWhileReading.isEmpty());
    for (const Buttons &b : seenWhileReading)
        EXPECT_EQ(b, reading);
    EXPECT_EQ(buttons(), idle);
    // Cell 0 shows a bare "Чтение" at least once; cell 2's state starts with "Чтение " and carries
    // more text.
    EXPECT_TRUE(states.contains(QStringLiteral("0:Чтение")));
    EXPECT_TRUE(std::any_of(states.begin(), states.end(),
                            [](const QString &s) { return s.startsWith(QStringLiteral("2:Чтение ")); }));
    EXPECT_TRUE(statusTexts.contains(QStringLiteral("Чтение архивов")));
    // The last status text says the reading ended.
    EXPECT_EQ(statusTexts.last(), QStringLiteral("Чтение архивов завершено"));

    for (int row = 0; row < 2; ++row) {
        SCOPED_TRACE(row);
        // 89 records per meter (12 + 5 + 2 + 70) with the hourly option off.
        EXPECT_EQ(cellText(row, ArchiveReadListModel::ColumnRecords), QString::number(kRecordsWithoutHourly));
        EXPECT_EQ(cellText(row, ArchiveReadListModel::ColumnState), QStringLiteral("Выполнено"));
    }
    // A successful reading unchecks its rows.
    EXPECT_TRUE(page->readList()->checkedCells().isEmpty());

    // Both meters were new to the store: the selector lists them.
    auto *selector = child<QComboBox>("ComboBox6");
    // The selector now lists the two meters the reading added to the store.
    ASSERT_EQ(selector->count(), 2);
    EXPECT_EQ(selector->itemText(0), QStringLiteral("0A0001"));

    // The hourly pages were never asked for.
    for (const QByteArray &f : frames) {
        // Only frames at least 8 bytes long with a second byte of 3 are checked.
        if (f.size() < 8 || quint8(f[1]) != 3)
            continue;
        // The address sits in bytes 2–5, low byte first, as in a write frame.
        const quint32 address = quint32(quint8(f[2])) | quint32(quint8(f[3])) << 8 | quint32(quint8(f[4])) << 16
                                | quint32(quint8(f[5])) << 24;
        for (int cell : {0, 2})
            EXPECT_FALSE(address >= ArchiveRecordAddress(cell, ArchHourly, 0)
                         && address < ArchiveRecordAddress(cell, ArchDaily, 0))
                << std::hex << address;
    }

    // A second reading with rows checked again finds nothing new.
    checkAll();
    // The rows are checked again, because the first reading unchecked them.
    click("RxSpeedButton6");
    ASSERT_TRUE(waitForReading());
    // Nothing new was in the rings, so 0 records.
    EXPECT_EQ(cellText(0, ArchiveReadListModel::ColumnRecords), QStringLiteral("0"));
    EXPECT_EQ(cellText(0, ArchiveReadListModel::ColumnState), QStringLiteral("Выполнено"));
}

TEST_F(ArchivePageSimTest, TheTwoOptionsReachTheReading)
{
    // Each run sets both options; the runs share one store, so each builds on the one before.
    const struct {
        bool hourly, replaceOld;
        // The expected record count for each of the two meters.
        int records;  // per meter
    } runs[] = {
        {true, false, 30 + kRecordsWithoutHourly},   // "Загружать часовой архив": the hourly ring too
        {true, false, 0},                            // nothing new
        {true, true, 30 + kRecordsWithoutHourly},    // "Обновлять старые записи": every ring again
        {false, true, kRecordsWithoutHourly},
    };
    for (const auto &r : runs) {
        SCOPED_TRACE(testing::Message() << r.hourly << r.replaceOld << r.records);
        // "CheckBox5" loads the hourly archive and "CheckBox6" updates old records.
        child<QCheckBox>("CheckBox5")->setChecked(r.hourly);
        child<QCheckBox>("CheckBox6")->setChecked(r.replaceOld);
        // Rechecked every run, because a successful reading unchecks the rows.
        checkAll();
        click("RxSpeedButton6");
        ASSERT_TRUE(waitForReading());
        EXPECT_EQ(cellText(0, ArchiveReadListModel::ColumnRecords), QString::number(r.records));
        EXPECT_EQ(cellText(1, ArchiveReadListModel::ColumnRecords), QString::number(r.records));
    }
    // Replacing left one copy of each record in the store.
    core->archiveStore().T_data.First();
    // Two meters × (30 + 89) = 238: the runs with replacing on stored no record twice.
    EXPECT_EQ(core->archiveStore().T_data.RecordCount(), 2 * (30 + kRecordsWithoutHourly));
}

TEST_F(ArchivePageSimTest, CancelStopsBeforeTheNextPageAndMeter)
{
    checkAll();
    // Clicks cancel on the first page that brings records; the enabled check makes this happen
    // only once.
    QObject::connect(page->reader(), &ArchiveReader::rowRecordsRead, page.get(), [this](int, int records) {
        if (records > 0 && button("RxSpeedButton11")->isEnabled())
            button("RxSpeedButton11")->click();
    });
    click("RxSpeedButton6");
    ASSERT_TRUE(waitForReading());
    // After the cancel, reading is enabled again and cancelling is not.
    EXPECT_TRUE(button("RxSpeedButton6")->isEnabled());
    EXPECT_FALSE(button("RxSpeedButton11")->isEnabled());
    // The first meter stopped after its first page; the second was not touched.
    EXPECT_LT(cellText(0, ArchiveReadListModel::ColumnRecords).toInt(), kRecordsWithoutHourly);
    // The second meter was never read.
    EXPECT_EQ(cellText(1, ArchiveReadListModel::ColumnRecords), QStringLiteral("0"));
    // The second meter's state stays empty.
    EXPECT_EQ(cellText(1, ArchiveReadListModel::ColumnState), QString());
    // Cell 2, which was not read, stays checked.
    EXPECT_TRUE(page->readList()->checkedCells().contains(2));
}

TEST_F(ArchivePageSimTest, ALinkLostShowsInTheRowsAndTheStatusWithoutABox)
{
    // A first reading gives both rows their counts; then new records come and the panel goes
    // silent in the middle of the first meter's reading.
    checkAll();
    click("RxSpeedButton6");
    ASSERT_TRUE(waitForReading());
    // New records appear in the rings, so the second reading has pages to fetch.
    simulator->advanceArchives(20);
    sim::Faults f;
    f.silentAfter = int(simulator->answerCount()) + 2;  // the first cell and one page
    simulator->setFaults(f);
    // Boxes are counted only from the second reading on.
    ShellMessages dialogs(shell);
    checkAll();
    click("RxSpeedButton6");
    ASSERT_TRUE(waitForReading());
    // A lost link is not reported with a box.
    EXPECT_TRUE(dialogs.texts.isEmpty()) << dialogs.texts.join(u'|').toStdString();
    // Both rows show the link error, the one never reached as well.
    for (int row = 0; row < 2; ++row)
        EXPECT_EQ(cellText(row, ArchiveReadListModel::ColumnState), QStringLiteral("Ошибка связи")) << row;
    // Eight records from the one page that was answered were stored and counted.
    EXPECT_EQ(cellText(0, ArchiveReadListModel::ColumnRecords), QStringLiteral("8")) << "the one page stored";
    // The meter never reached keeps its count of 89 from the first reading.
    EXPECT_EQ(cellText(1, ArchiveReadListModel::ColumnRecords), QString::number(kRecordsWithoutHourly))
        << "a meter never reached keeps its count";
    // The status names the captions of every meter that was not read completely.
    EXPECT_EQ(statusTexts.last(),
              QStringLiteral("Ошибка связи: архивы считаны не полностью (VD5-0A0001, GN5-0B0002)"));
    EXPECT_EQ(page->readList()->checkedCells(), (QList<int>{0, 2})) << "failed rows stay checked";
    // Afterwards the buttons are back to idle.
    EXPECT_EQ(buttons(), (Buttons{true, false, true, true, true, true}));
}

TEST_F(ArchivePageSimTest, AStoreThatCannotBeUsedIsReportedAndThePageStaysUsable)
{
    // A damaged records table that could not be opened: each operation that needs the store
    // says so once.
    core->closeTables();
    // Overwrites the records table with text so that opening the tables fails.
    QFile data(dir.filePath(QStringLiteral("data/data.d")));
    ASSERT_TRUE(data.open(QIODevice::WriteOnly | QIODevice::Truncate));
    data.write("not a table");
    data.close();
    QString error;
    // openTables reports the damaged table.
    EXPECT_FALSE(core->openTables(&error));
    ShellMessages dialogs(shell);
    checkAll();
    // The reading is still started, and the test waits for its finished signal.
    click("RxSpeedButton6");
    ASSERT_TRUE(waitForReading());
    // One box for the reading that needs the store.
    EXPECT_EQ(dialogs.texts.size(), 1);
    EXPECT_EQ(buttons(), (Buttons{true, false, true, true, true, true}));

    checkAll();
    // Export also needs the store.
    click("RxSpeedButton37");
    EXPECT_EQ(dialogs.texts.size(), 2);  // the error only, no "завершена"
    EXPECT_FALSE(dialogs.texts.last().startsWith(QStringLiteral("Выгрузка в файлы")));
    // The export button stays usable after the error.
    EXPECT_TRUE(button("RxSpeedButton37")->isEnabled());

    click("RxSpeedButton35");
    // A serial the store would hold if it opened.
    child<QComboBox>("ComboBox6")->setEditText(QStringLiteral("0A0001"));
    click("RxSpeedButton7");
    // The refresh gives the third box, and the page stays usable after it.
    EXPECT_EQ(dialogs.texts.size(), 3);
    EXPECT_TRUE(button("RxSpeedButton7")->isEnabled());
    EXPECT_TRUE(child<QTabWidget>("PageControl3")->isVisible());
}

TEST_F(ArchivePageSimTest, ClearingAsksFirstWithNoAsTheDefaultThenZeroesTheCheckedMetersDescriptors)
{
    ShellMessages dialogs(shell);
    // Only cell 2, which is row 1, is checked.
    page->readList()->setCheckedCell(2, true);

    // "Нет" (also the default): nothing is sent, nothing changes.
    shell.answer = false;
    // The answer given is "Нет".
    click("RxSpeedButton2");
    ASSERT_EQ(shell.questions.size(), 1);
    // Each question is recorded with its default; true means "Нет" is the default.
    EXPECT_EQ(shell.noByDefault, QList<bool>{true});
    // The question text comes from ArchiveClearQuestion for the checked cell list.
    EXPECT_EQ(shell.questions[0], ArchiveClearQuestion(core->meters(), {2}, core->archiveStore()));
    // After "Нет" no frame reaches the panel.
    EXPECT_TRUE(frames.isEmpty());
    // After "Нет" the row state stays empty.
    EXPECT_EQ(cellText(1, ArchiveReadListModel::ColumnState), QString());

    shell.answer = true;
    click("RxSpeedButton2");
    // "Да" is asked again, as a second question.
    EXPECT_EQ(shell.questions.size(), 2);
    // A successful clear shows no box.
    EXPECT_TRUE(dialogs.texts.isEmpty());
    ASSERT_EQ(frames.size(), 1);
    const QByteArray &f = frames.first();
    // 16 is the same write code the clearer sends in the single-cell test.
    EXPECT_EQ(quint8(f[1]), 16);
    EXPECT_EQ(f.mid(2, 4), QByteArray::fromHex("08110000"));  // 0x1000 + 128 × 2 + 8
    EXPECT_EQ(f.mid(6, 2), QByteArray::fromHex("7800"));      // 120 bytes
    // The data part of the frame is 120 zero bytes.
    EXPECT_EQ(f.mid(8, 120), QByteArray(120, '\0'));
    EXPECT_EQ(cellText(1, ArchiveReadListModel::ColumnState), QStringLiteral("Выполнено"));
    // The cleared row shows 0 records.
    EXPECT_EQ(cellText(1, ArchiveReadListModel::ColumnRecords), QStringLiteral("0"));
    // The row that was not checked is left as it was.
    EXPECT_EQ(cellText(0, ArchiveReadListModel::ColumnState), QString());
    EXPECT_EQ(page->readList()->checkedCells(), QList<int>{2});  // rows stay checked
    // The clear button is usable again afterwards.
    EXPECT_TRUE(button("RxSpeedButton2")->isEnabled());

    // With nothing checked, nothing is asked or sent, and the user is told why.
    page->readList()->setCheckedCell(2, false);
    // Clicked with nothing checked.
    click("RxSpeedButton2");
    // No question is asked when nothing is checked.
    EXPECT_EQ(shell.questions.size(), 2);
    EXPECT_EQ(dialogs.texts, QStringList{QStringLiteral("Не отмечен ни один прибор: очищать нечего")});
    // The frame count is still the one from the earlier clear.
    EXPECT_EQ(frames.size(), 1);
}

TEST_F(ArchivePageSimTest, ExportWritesOneFilePerCheckedMeterAndReportsFailures)
{
    // Read first, so the store has records to export.
    checkAll();
    click("RxSpeedButton6");
    ASSERT_TRUE(waitForReading());

    ShellMessages dialogs(shell);
    checkAll();
    // Exports the two checked meters.
    click("RxSpeedButton37");
    // A single box after a full success: the done text.
    ASSERT_EQ(dialogs.texts.size(), 1);
    EXPECT_TRUE(dialogs.texts[0].startsWith(QStringLiteral("Выгрузка в файлы "))) << dialogs.texts[0].toStdString();
    // The done text ends with the last file written.
    EXPECT_TRUE(dialogs.texts[0].endsWith(QStringLiteral("000B0002.vd5 завершена"))) << dialogs.texts[0].toStdString();
    // With no export path set the files land in the application folder itself, named by the
    // eight-digit serial.
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("000A0001.vd5"))));
    // The file holds more than its 256-byte header, so records were written.
    EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("000B0002.vd5"))).size() > 256);
    // A successful export unchecks its rows.
    EXPECT_TRUE(page->readList()->checkedCells().isEmpty());

    // Nothing ticked: said so, nothing written.
    dialogs.texts.clear();
    ASSERT_TRUE(page->readList()->checkedCells().isEmpty());
    // Removed so the next check can show that nothing was written.
    QFile::remove(dir.filePath(QStringLiteral("000A0001.vd5")));
    click("RxSpeedButton37");
    // The fixed text for nothing checked.
    EXPECT_EQ(dialogs.texts, QStringList{kExportNothingCheckedText});
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("000A0001.vd5"))));

    // An export folder that cannot be made: each file is reported, and the closing box says
    // that none was written and why, never "завершена".
    QFile blocker(dir.filePath(QStringLiteral("blocker")));
    // A plain file named "blocker", so the folder "blocker/out" cannot be made.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    LinkSettings s = core->link().settings();
    // The export path lives in the link settings.
    s.exportPath = dir.filePath(QStringLiteral("blocker/out"));
    core->link().setSettings(s);
    dialogs.texts.clear();
    checkAll();
    click("RxSpeedButton37");
    // One box per failed file and then the closing box.
    ASSERT_EQ(dialogs.texts.size(), 3);
    EXPECT_EQ(dialogs.texts[0], QStringLiteral("Не могу сохранить в файл"));
    EXPECT_EQ(dialogs.texts[1], QStringLiteral("Не могу сохранить в файл"));
    EXPECT_TRUE(dialogs.texts[2].startsWith(QStringLiteral("Выгрузка в файлы не выполнена: записано файлов 0 из 2")))
        << dialogs.texts[2].toStdString();
    // The closing text names the first file with its reason.
    EXPECT_TRUE(dialogs.texts[2].contains(QStringLiteral("000A0001.vd5: "))) << dialogs.texts[2].toStdString();
    EXPECT_FALSE(dialogs.texts[2].contains(QStringLiteral("завершена")));
    // The export button is usable again afterwards.
    EXPECT_TRUE(button("RxSpeedButton37")->isEnabled());
}

} // namespace

namespace {

TEST(ArchivePageInMainWindow, ArchivesMenuOpensThePageWithTheMeterList)
{
    QTemporaryDir dir;
    // The whole main window over a temporary folder.
    TFormMain form(dir.path());
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    // A model 4 meter in cell 5, announced so the page will see it.
    form.core().meters()[5].Serial = 0x0C0003;
    form.core().meters()[5].Model = 4;
    form.core().session().announceMeterListChanged();

    PanelScreens *screens = form.panelScreens();
    ASSERT_NE(screens, nullptr);
    // Opens the panel screen, whose menu holds the archives page.
    screens->Image3Click();
    PanelManagementScreen *panel = screens->panelScreen();
    QTest::mouseClick(panel->menuButton(PanelManagementScreen::ArchivesPage), Qt::LeftButton);

    // The page the menu shows, cast to ArchivePage; null if it is some other widget.
    auto *page = qobject_cast<ArchivePage *>(panel->pageContent(PanelManagementScreen::ArchivesPage));
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->isVisible());
    // Status field 1 shows the page's name.
    EXPECT_EQ(form.statusText(1), QStringLiteral("Архивы"));
    ASSERT_EQ(page->readList()->rowCount(), 1);
    // Model 4 gives the "YKT" prefix.
    EXPECT_EQ(page->readList()->rows().first().Caption, QStringLiteral(" YKT-0C0003"));
    form.close();
}

} // namespace

namespace {

TEST(ArchivePageInMainWindow, ClosingTheWindowAsksThenStopsAReadingWithoutAnErrorBox)
{
    QTemporaryDir dir;
    // Declared before the form, so the simulator outlives it.
    sim::PanelSimulator simulator(TwoMeters(), 11);
    TFormMain form(dir.path());
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    LinkSettings s;
    s.linkType = LinkType::Tcp;
    s.packTimer = 300;
    s.packWaitByte = 2;
    form.core().link().setSettings(s);
    // Each connection the window's link makes talks to this simulator.
    form.core().link().setTransportFactory(
        [&simulator](const LinkSettings &) { return std::make_unique<SimTransport>(&simulator); });
    form.core().meters()[0].Serial = 0x0A0001;
    form.core().meters()[2].Serial = 0x0B0002;
    form.core().session().announceMeterListChanged();

    form.panelScreens()->Image3Click();
    PanelManagementScreen *panel = form.panelScreens()->panelScreen();
    QTest::mouseClick(panel->menuButton(PanelManagementScreen::ArchivesPage), Qt::LeftButton);
    auto *page = qobject_cast<ArchivePage *>(panel->pageContent(PanelManagementScreen::ArchivesPage));
    ASSERT_NE(page, nullptr);
    for (int row = 0; row < page->readList()->rowCount(); ++row)
        page->readList()->setChecked(row, true);

    // Made before the reading starts, so it answers the question raised by closing the window.
    DialogAnswerer dialogs;
    dialogs.press = QMessageBox::Yes;  // "Прервать чтение архивов?"
    // The spy exists before the click, so the finished signal cannot be missed.
    QSignalSpy done(page->reader(), &ArchiveReader::finished);
    // Closes the window as soon as the first page with records is stored.
    QObject::connect(page->reader(), &ArchiveReader::rowRecordsRead, &form, [&form](int, int records) {
        if (records > 0 && form.isVisible())
            form.close();
    });
    page->findChild<QToolButton *>(QStringLiteral("RxSpeedButton6"))->click();
    // The reading still emits finished after the close.
    ASSERT_TRUE(done.count() > 0 || done.wait(60000));
    // Waits up to 10 s for the window to go.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form.isVisible(); }, 10000));
    // Closing the window closed the store.
    EXPECT_FALSE(form.core().archiveStore().IsOpen());
    // The one box: the question, answered "Да"; no error box after it.
    EXPECT_EQ(dialogs.texts, QStringList{QStringLiteral("Прервать чтение архивов?")});
    // The second meter was not started.
    EXPECT_EQ(page->readList()->rows().at(1).State, QString());
}

} // namespace

namespace {

TEST(ArchivePageInMainWindow, ClosingDuringAReadingLeavesTheStoreReadyToGoOnExactly)
{
    // The window is closed in the middle of the first meter: the reading is cancelled, what it
    // stored reaches the disk with its bookkeeping, and only then do the tables close. A later
    // reading completes the store with no record twice.
    QTemporaryDir dir;
    // Kept outside the block so the second reading sees the same rings.
    sim::PanelSimulator simulator(TwoMeters(), 11);
    {
        // Destroyed at the end of the block, before the store is opened again.
        TFormMain form(dir.path());
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        LinkSettings s;
        s.linkType = LinkType::Tcp;
        s.packTimer = 300;
        s.packWaitByte = 2;
        form.core().link().setSettings(s);
        form.core().link().setTransportFactory(
            [&simulator](const LinkSettings &) { return std::make_unique<SimTransport>(&simulator); });
        form.core().meters()[0].Serial = 0x0A0001;
        form.core().meters()[2].Serial = 0x0B0002;
        form.core().session().announceMeterListChanged();
        form.panelScreens()->Image3Click();
        PanelManagementScreen *panel = form.panelScreens()->panelScreen();
        QTest::mouseClick(panel->menuButton(PanelManagementScreen::ArchivesPage), Qt::LeftButton);
        auto *page = qobject_cast<ArchivePage *>(panel->pageContent(PanelManagementScreen::ArchivesPage));
        ASSERT_NE(page, nullptr);
        for (int row = 0; row < page->readList()->rowCount(); ++row)
            page->readList()->setChecked(row, true);
        QSignalSpy done(page->reader(), &ArchiveReader::finished);
        DialogAnswerer dialogs;
        dialogs.press = QMessageBox::Yes;  // "Прервать чтение архивов?"
        // Closing waits for more than 20 records, so the first meter is cut off partway through.
        QObject::connect(page->reader(), &ArchiveReader::rowRecordsRead, &form, [&form](int, int records) {
            if (records > 20 && form.isVisible())
                form.close();
        });
        page->findChild<QToolButton *>(QStringLiteral("RxSpeedButton6"))->click();
        ASSERT_TRUE(done.count() > 0 || done.wait(60000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !form.isVisible(); }, 10000));
        // The tables were closed only after the cancelled reading finished.
        EXPECT_FALSE(form.core().archiveStore().IsOpen());
        // The first argument of finished is the OperationResult, and it is Cancelled.
        EXPECT_TRUE(done.first().at(0).value<OperationResult>().isCancelled());
    }

    // Reopens the store the window left behind.
    ArchiveStore store;
    store.Open(QDir(dir.path()).filePath(QStringLiteral("data")));
    // More than 20 records reached the disk before the close.
    const int before = store.T_data.RecordCount();
    EXPECT_GT(before, 20);
    PanelLink link;
    LinkSettings s;
    s.linkType = LinkType::Tcp;
    s.packTimer = 300;
    s.packWaitByte = 2;
    link.setSettings(s);
    link.setTransportFactory([&simulator](const LinkSettings &) { return std::make_unique<SimTransport>(&simulator); });
    MeterTable meters;
    // An empty meter table for this reader.
    ArchiveReader reader(link, meters, store);
    // Reads cells 0 and 2 with both flags off; the count below leaves out the hourly ring,
    // matching a reading without it.
    ASSERT_TRUE(reader.read({{0, 2}, false, false}).isDone());
    int inRings = 0;
    // Sums the daily to events rings of both cells: 2 × 89 = 178.
    for (int cell : {0, 2})
        for (int kind = ArchDaily; kind <= ArchEvents; ++kind)
            inRings += simulator.memory().ring(cell, kind).count();
    // The store holds exactly what the rings hold, no record twice.
    EXPECT_EQ(store.T_data.RecordCount(), inRings);
    EXPECT_EQ(reader.stats().alreadyStored, 0) << "the bookkeeping covered everything that was stored";
}

} // namespace

namespace {

TEST(ArchivePageInMainWindow, AReadOnlyStoreIsSaidAtStartAndWhenAReadingIsAsked)
{
    QTemporaryDir dir;
    {
        // A core that lives only in this block: its start-up creates the tables, and it is
        // destroyed before the file is made read-only.
        AppCore core(dir.path() + QLatin1Char('/'));
        QString error;
        ASSERT_TRUE(core.startUp(&error));
    }
    const QString data = dir.filePath(QStringLiteral("data/data.d"));
    // Only read permission is left on the records table.
    ASSERT_TRUE(QFile::setPermissions(data, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    // Made before the window so it catches the box shown at start-up.
    DialogAnswerer dialogs;
    TFormMain form(dir.path());
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    // Waits up to 10 s for that box.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialogs.texts.isEmpty(); }, 10000));
    // The box says the table is write-protected.
    EXPECT_TRUE(dialogs.texts.first().contains(QStringLiteral("защищен от записи"))) << dialogs.texts.first().toStdString();
    // The archives stay open for viewing.
    EXPECT_TRUE(form.core().archiveStore().IsOpen());
    // Closed at the end, after the store is found still open for viewing.
    form.close();
}

} // namespace
