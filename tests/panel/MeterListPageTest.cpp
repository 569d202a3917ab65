// The meter list page and its edit dialog against the in-process simulated panel.
#include "app/AppCore.h"
#include "controls/ui/Look.h"
#include "link/Bytes.h"
#include "link/Frames.h"
#include "panel/MeterListModel.h"
#include "panel/MeterTable.h"
#include "panel/NameTables.h"
#include "panel/PanelSession.h"
#include "panel/ui/MeterListPage.h"
#include "panel/ui/TFormAddVD.h"
#include "sim/PanelSimulator.h"
#include "support/SimTransport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <functional>

using namespace zef;
using zef::test::SimTransport;

namespace {

// Fills a scenario meter from its six fields; archives stay at the scenario's defaults unless they
// are set afterwards.
sim::ScenarioMeter Meter(int cell, quint32 serial, quint8 model, quint8 modification, quint8 system, quint8 status)
{
    sim::ScenarioMeter m;
    m.cell = cell;
    m.serial = serial;
    m.model = model;
    m.modification = modification;
    m.system = system;
    m.status = status;
    return m;
}

// Cells 0, 1, 2, 5, 9, 11 and 12 hold meters; cell 5's system and the models of cells 11
// and 12 have no name.
sim::Scenario ListScenario()
{
    sim::Scenario sc = sim::DefaultScenario(3);
    sc.meters.clear();
    sc.meters << Meter(0, 0x2A0015, 1, 2, 1, 1) << Meter(1, 0x1B, 2, 1, 2, 0) << Meter(2, 0xABCDEF01, 5, 0, 5, 1)
              << Meter(5, 0x777, 4, 7, 9, 0) << Meter(9, 0x90009, 1, 0, 3, 1) << Meter(11, 0xB, 3, 2, 1, 1)
              << Meter(12, 0xC, 6, 2, 1, 1);
    // The second number of each of the five triples is what the grid's five archive columns show:
    // 41, 100, 0, 10, 17 for cell 0 and 5, 0, 2, 0, 1 for cell 2. Cells without archives show
    // zeros.
    sc.meters[0].archives = {{{1464, 41, 0}, {100, 100, 3}, {48, 0, 0}, {10, 10, 0}, {500, 17, 0}}};
    sc.meters[2].archives = {{{1464, 5, 0}, {366, 0, 0}, {48, 2, 0}, {10, 0, 0}, {500, 1, 0}}};
    return sc;
}

class MeterListPageTest : public ::testing::Test {
protected:
    // home is declared before core, so the temporary directory exists when core is built on its
    // path and is removed only after core is destroyed.
    QTemporaryDir home;
    sim::PanelSimulator simulator{ListScenario(), 3};
    AppCore core{home.path()};
    Look look;
    MeterListPage *page = nullptr;
    std::function<bool(const QByteArray &)> pass;
    QStringList statusTexts;
    // Each entry is an address and a byte count; a test reads them to see whether an edit reached
    // the panel and how many bytes it wrote.
    QList<QPair<quint32, int>> writes;  // what reached the panel's memory

    void SetUp() override
    {
        LinkSettings s;
        s.linkType = LinkType::Tcp;
        s.packTimer = 150;
        s.packWaitByte = 5;
        s.packPovt = 2;
        core.link().setSettings(s);
        // The factory runs whenever the link opens a transport. Each transport talks to the same
        // simulator and consults the fixture's pass at send time, so a test may set pass after
        // SetUp; while pass is empty every frame goes through.
        core.link().setTransportFactory([this](const LinkSettings &) {
            auto t = std::make_unique<SimTransport>(&simulator);
            t->pass = [this](const QByteArray &f) { return !pass || pass(f); };
            return t;
        });
        QObject::connect(&simulator, &sim::PanelSimulator::memoryWritten,
                         [this](quint32 address, int length) { writes.append({address, length}); });
        // The page is a raw pointer owned by the test and deleted in TearDown. It is built only
        // after the transport factory is in place.
        page = new MeterListPage(core.session(), core.activity(), look);
        // The list's texts are the panel session's; the window shows them in status panel 1.
        QObject::connect(&core.session(), &PanelSession::statusText, [this](const QString &t) { statusTexts << t; });
        page->resize(900, 500);
        page->show();
        // paintedColor's grab and the key and mouse tests need a shown, exposed window.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(page));
    }
    void TearDown() override { delete page; }

    QString text(int row, int column) const
    {
        // The text comes from the grid's model, so this checks what the model hands the view, not
        // what is painted.
        return page->grid()->model()->index(row, column).data().toString();
    }

    // The colour the grid paints a row in, taken from its "Система" cell beside the text.
    QRgb paintedColor(int row) const
    {
        QTableView *grid = page->grid();
        const QImage image = grid->viewport()->grab().toImage();
        const QRect cell = grid->visualRect(grid->model()->index(row, MeterListModel::ColCell));
        // The sample is taken 3 px in from the cell's left edge at mid-height, clear of the text.
        // Masking with 0xFFFFFF drops the alpha byte so the value compares with plain RGB numbers.
        return image.pixel(cell.left() + 3, cell.center().y()) & 0xFFFFFF;
    }

    void readList()
    {
        // The read runs to its end inside click(), so the tests check its results as soon as this
        // returns.
        page->readButton()->click();
    }

    // Opens the dialog on a row; while it is up, `inDialog` works it.
    void editRow(int row, const std::function<void(TFormAddVD *)> &inDialog)
    {
        page->grid()->setCurrentIndex(page->grid()->model()->index(row, 0));
        bool seen = false;
        // The edit click runs the dialog modally and does not return until the dialog closes. The
        // work is therefore queued on a zero timer, which fires inside the dialog's own event
        // loop; seen shows that the dialog was really found there.
        QTimer::singleShot(0, [&] {
            auto *dialog = qobject_cast<TFormAddVD *>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            seen = true;
            inDialog(dialog);
        });
        QTimer safety;  // never hang in a modal loop
        safety.setSingleShot(true);
        // If a test leaves a dialog or message box open, this closes every modal widget after 10
        // s, so the click below returns and the failure shows up instead of a hang.
        QObject::connect(&safety, &QTimer::timeout, [] {
            while (QWidget *modal = QApplication::activeModalWidget())
                modal->close();
        });
        safety.start(10000);
        page->editButton()->click();
        EXPECT_TRUE(seen);
    }

    static void typeAndOk(TFormAddVD *dialog, const QString &serial, int system)
    {
        dialog->serialEdit()->setText(serial);
        // system is an index into the box; -1 leaves nothing selected.
        dialog->systemBox()->setCurrentIndex(system);
        dialog->okButton()->click();
    }
};

TEST_F(MeterListPageTest, ReadFillsGridTextsAndRowColours)
{
    readList();
    EXPECT_EQ(statusTexts,
              QStringList({QStringLiteral("Чтение информации с прибора..."), QStringLiteral("Информация с прибора считана")}));
    EXPECT_TRUE(page->readButton()->isEnabled());
    EXPECT_TRUE(page->editButton()->isEnabled());
    // After a full read there is a row for every cell, empty ones included; a refused block leaves
    // only 8 rows.
    ASSERT_EQ(page->grid()->model()->rowCount(), kMeterCells);
    // Rows are 20 px on the default skin; the touch skin test checks 34.
    EXPECT_EQ(page->grid()->verticalHeader()->defaultSectionSize(), 20);

    struct Row {
        int row;
        QStringList texts;  // the nine columns
    };
    const Row rows[] = {
        {0, {"0", "2A0015", "RO-5-3", "ОТП", "41", "100", "0", "10", "17"}},
        {1, {"1", "1B", "DE-5-Б1", "ГВС", "0", "0", "0", "0", "0"}},
        {2, {"2", "ABCDEF01", "ZO-Z-Т", "ГВ и ХВ", "5", "0", "2", "0", "1"}},
        {5, {"5", "777", "ZI-D-0", "", "0", "0", "0", "0", "0"}},  // modification 7 wraps to 0
        {9, {"9", "90009", "RO-5-1", "ХВС", "0", "0", "0", "0", "0"}},
        {11, {"11", "B", "", "ОТП", "0", "0", "0", "0", "0"}},
        {12, {"12", "C", "", "ОТП", "0", "0", "0", "0", "0"}},
        {3, {"3", "", "", "", "", "", "", "", ""}},
        {13, {"13", "", "", "", "", "", "", "", ""}},
    };
    for (const Row &r : rows) {
        QStringList got;
        for (int column = 0; column < MeterListModel::ColumnCount; ++column)
            got << text(r.row, column);
        EXPECT_EQ(got, r.texts) << "row " << r.row;
    }

    // Status 1 (cells 0 and 9) paints 0xB8FFB8, status 0 (cells 1 and 5) paints 0xFFAAAA, and an
    // empty cell keeps the grid's base colour.
    EXPECT_EQ(paintedColor(0), 0xB8FFB8u);
    EXPECT_EQ(paintedColor(1), 0xFFAAAAu);
    EXPECT_EQ(paintedColor(5), 0xFFAAAAu);
    EXPECT_EQ(paintedColor(9), 0xB8FFB8u);
    EXPECT_EQ(paintedColor(3), page->grid()->palette().color(QPalette::Base).rgb() & 0xFFFFFF);
}

TEST_F(MeterListPageTest, GridFillsPanel3LessItsMargins)
{
    auto *panel3 = page->findChild<QWidget *>(QStringLiteral("Panel3"));
    ASSERT_NE(panel3, nullptr);
    // Two sizes show that the grid follows a resize: 10 px in at left, top and right, and 15 px
    // below, since the height loses 10 + 15 = 25.
    for (QSize size : {QSize(900, 500), QSize(1400, 820)}) {
        page->resize(size);
        // Lets the layout apply the new size before the geometry is read.
        QCoreApplication::processEvents();
        EXPECT_EQ(page->grid()->geometry(), QRect(10, 10, panel3->width() - 20, panel3->height() - 25));
    }
}

TEST_F(MeterListPageTest, RefusedBlockStopsTheReadAndKeepsCellsSoFar)
{
    // The third block (cells 8..11) never gets an answer.
    pass = [](const QByteArray &f) { return !(U8At(f, 1) == 3 && U32At(f, 2) == 0x1400); };
    readList();
    EXPECT_EQ(statusTexts.last(), QStringLiteral("Ошибка чтения"));
    // Only the rows for cells 0..7 from the first two blocks are there: the model shows as many
    // rows as cells read.
    EXPECT_EQ(page->grid()->model()->rowCount(), 8);
    EXPECT_EQ(text(2, MeterListModel::ColSerial), QStringLiteral("ABCDEF01"));
    // Both buttons are enabled again after the failure, so the read can be tried again.
    EXPECT_TRUE(page->readButton()->isEnabled());
    EXPECT_TRUE(page->editButton()->isEnabled());
}

TEST_F(MeterListPageTest, DialogShowsTheFocusedCell)
{
    readList();
    struct Case {
        int row;
        QString serial;
        int system;  // -1: nothing selected
        QString systemText;
    };
    const Case cases[] = {
        {0, "2A0015", 1, "ОТП"},
        {3, "0", 0, " "},  // empty cell
        {5, "777", -1, ""},  // system 9 has no name
    };
    for (const Case &c : cases) {
        editRow(c.row, [&](TFormAddVD *dialog) {
            EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Изменение списка приборов"));
            // The whole title fits beside the title bar's buttons, in a bold title font.
            QFont bold = dialog->font();
            bold.setBold(true);
            // 120 px is the room the check leaves beside the title for the title bar's buttons.
            EXPECT_GE(dialog->width(), QFontMetrics(bold).horizontalAdvance(dialog->windowTitle()) + 120);
            EXPECT_EQ(dialog->cellEdit()->text(), QString::number(c.row));
            EXPECT_TRUE(dialog->cellEdit()->isReadOnly());
            EXPECT_EQ(dialog->serialEdit()->text(), c.serial);
            EXPECT_EQ(dialog->serialEdit()->maxLength(), 10);
            // Six entries. For the empty cell 3, index 0 is selected, and its text is " ".
            EXPECT_EQ(dialog->systemBox()->count(), 6);
            EXPECT_EQ(dialog->systemBox()->currentIndex(), c.system);
            EXPECT_EQ(dialog->systemBox()->currentText(), c.systemText);
            dialog->cancelButton()->click();
        });
        // The focused row is stored as selectedCell even though the dialog was cancelled.
        EXPECT_EQ(core.meters().selectedCell, c.row);
    }
    EXPECT_TRUE(writes.isEmpty());
}

TEST_F(MeterListPageTest, WriteRuleReachesThePanel)
{
    struct Case {
        const char *name;
        int row;
        QString serialText;
        int system;
        int written;           // bytes that reach the panel; 0 for none
        quint32 serial;        // what the entry and the panel cell hold afterwards
        quint8 systemAfter;
        bool archivesKept;
    };
    // The cases run one after another on the same panel, so after the "other system" case row 0
    // carries system 4. Leading zeros and a lowercase "a" parse to the same serial, so they write
    // nothing.
    const Case cases[] = {
        {"same serial and system", 0, "2A0015", 1, 0, 0x2A0015, 1, true},
        {"leading zeros, same meter", 0, "002a0015", 1, 0, 0x2A0015, 1, true},
        {"other system", 0, "2A0015", 4, 6, 0x2A0015, 4, true},
        {"other serial", 2, "abc12", 5, 128, 0xABC12, 5, false},
        {"new meter in an empty cell", 7, "FFFFFFFF", 2, 128, 0xFFFFFFFF, 2, false},
        {"unnamed system kept", 5, "777", -1, 0, 0x777, 9, true},
    };
    readList();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        writes.clear();
        // Bytes from offset 8 on are copied before the edit, so a write that keeps the archives
        // can be shown to have left them byte for byte.
        const QByteArray descriptorsBefore = simulator.memory().cell(c.row).sliced(8).toByteArray();
        editRow(c.row, [&](TFormAddVD *dialog) { typeAndOk(dialog, c.serialText, c.system); });
        if (c.written == 0) {
            EXPECT_TRUE(writes.isEmpty());
        } else {
            ASSERT_EQ(writes.size(), 1);
            EXPECT_EQ(writes[0].first, MeterCellAddress(c.row));
            EXPECT_EQ(writes[0].second, c.written);
        }
        const QByteArrayView cell = simulator.memory().cell(c.row);
        EXPECT_EQ(U32At(cell, 0), c.serial);
        EXPECT_EQ(U8At(cell, 5) & 0x0F, c.systemAfter);
        EXPECT_EQ(core.meters()[c.row].Serial, c.serial);
        EXPECT_EQ(core.meters()[c.row].System, c.systemAfter);
        // A serial change zeroes everything from offset 6 on, the version included. A system
        // change writes only 6 bytes and so leaves the bytes from 8 on untouched.
        if (c.archivesKept)
            EXPECT_EQ(cell.sliced(8).toByteArray(), descriptorsBefore);
        else
            EXPECT_EQ(cell.sliced(6).toByteArray(), QByteArray(kCellSize - 6, '\0'));
        // The grid shows the new values straight after OK, without another read.
        EXPECT_EQ(text(c.row, MeterListModel::ColSerial), SerialText(c.serial));
        EXPECT_EQ(text(c.row, MeterListModel::ColSystem), SystemName(c.systemAfter));
    }
    // The next read shows the new meter's cleared archives.
    readList();
    // After the next read, the new meter in cell 2 shows 0 in every archive column, while cell 0,
    // changed only in its system, still shows 41.
    for (int column = MeterListModel::ColHourly; column <= MeterListModel::ColEvents; ++column)
        EXPECT_EQ(text(2, column), QStringLiteral("0"));
    EXPECT_EQ(text(0, MeterListModel::ColHourly), QStringLiteral("41"));
}

TEST_F(MeterListPageTest, BadSerialIsRefusedAndTheDialogStaysOpen)
{
    readList();
    // Nine hex digits are too many for a 32-bit serial. The others are a non-hex letter, an empty
    // text, spaces only, a sign and a 0x prefix.
    const QString bad[] = {"123456789", "12G4", "", "  ", "-1", "0x12"};
    for (const QString &serial : bad) {
        SCOPED_TRACE(serial.toStdString());
        writes.clear();
        QString message;
        bool stayedOpen = false;
        editRow(0, [&](TFormAddVD *dialog) {
            dialog->serialEdit()->setText(serial);
            // The OK click below opens a message box modally and blocks, so this timer is set
            // first and finds the box. The inner zero timer runs once the box's loop has ended and
            // checks that the dialog is still the active modal widget before cancelling it.
            QTimer::singleShot(50, [&] {
                auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
                ASSERT_NE(box, nullptr);
                message = box->text();
                box->button(QMessageBox::Ok)->click();
                QTimer::singleShot(0, [&, dialog] {
                    stayedOpen = dialog->isVisible() && QApplication::activeModalWidget() == dialog;
                    dialog->cancelButton()->click();
                });
            });
            dialog->okButton()->click();
        });
        EXPECT_FALSE(message.isEmpty());
        EXPECT_TRUE(stayedOpen);
        EXPECT_TRUE(writes.isEmpty());
        // Cell 0 keeps its serial after every refused text.
        EXPECT_EQ(core.meters()[0].Serial, 0x2A0015u);
    }
}

TEST_F(MeterListPageTest, FailedWriteChangesNothing)
{
    readList();
    // Frames whose byte 1 is 16 are dropped, so the write to cell 1 gets no answer; the entry, the
    // grid and the panel memory all keep 0x1B.
    pass = [](const QByteArray &f) { return U8At(f, 1) != 16; };
    editRow(1, [&](TFormAddVD *dialog) { typeAndOk(dialog, "1C", 2); });
    EXPECT_EQ(core.meters()[1].Serial, 0x1Bu);
    EXPECT_EQ(text(1, MeterListModel::ColSerial), QStringLiteral("1B"));
    EXPECT_EQ(U32At(simulator.memory().cell(1), 0), 0x1Bu);
}

TEST_F(MeterListPageTest, EnterAndDoubleClickOpenTheDialog)
{
    readList();
    int opened = 0;
    // Polling every 10 ms, it rejects any edit dialog it finds and counts it, whether the dialog
    // was opened by a key or by the mouse.
    QTimer closer;  // closes the dialog whenever it is up
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto *dialog = qobject_cast<TFormAddVD *>(QApplication::activeModalWidget())) {
            ++opened;
            dialog->reject();
        }
    });
    closer.start(10);
    page->grid()->setFocus();
    page->grid()->setCurrentIndex(page->grid()->model()->index(4, 2));
    // Return on row 4, column 2 opens the dialog; keyClick returns only after the modal loop ends,
    // so opened is already 1.
    QTest::keyClick(page->grid(), Qt::Key_Return);
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(core.meters().selectedCell, 4);
    const QRect cell = page->grid()->visualRect(page->grid()->model()->index(9, 1));
    // The first click moves the current row to 9 and the double-click opens the dialog. qWaitFor
    // allows up to 5 s in case the dialog opens only after mouseDClick returns.
    QTest::mouseClick(page->grid()->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(page->grid()->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_TRUE(QTest::qWaitFor([&] { return opened == 2; }, 5000));
    EXPECT_EQ(opened, 2);
    EXPECT_EQ(core.meters().selectedCell, 9);
}

TEST_F(MeterListPageTest, TouchSkinsHaveTallerRowsAndHeader)
{
    // Skin 2 gives 34 px rows and a header of twice 36 px. Switching back to skin 0 restores 20 px
    // rows and twice 23 px, so the change works in both directions.
    look.setSkin(2);
    EXPECT_EQ(page->grid()->verticalHeader()->defaultSectionSize(), 34);
    EXPECT_EQ(page->grid()->horizontalHeader()->height(), 2 * 36);
    look.setSkin(0);
    EXPECT_EQ(page->grid()->verticalHeader()->defaultSectionSize(), 20);
    EXPECT_EQ(page->grid()->horizontalHeader()->height(), 2 * 23);
}

} // namespace
