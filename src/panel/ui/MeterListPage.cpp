/*
 * Builds the meter list page: a button bar above Panel3, which holds the grid, laid out by hand
 * with fixed margins. The model shows the session's meter table; how many rows it shows follows
 * MeterListOps' signals and the session's meterCellRead. Both actions call m_ops between
 * setBusy(true) and setBusy(false), and ExchangeButtons enables the buttons from `activity` and
 * m_busy. A change of look retunes the row and header heights.
 */
#include "panel/ui/MeterListPage.h"

#include "controls/ui/FlatButton.h"
#include "controls/ui/Look.h"
#include "link/LinkActivity.h"
#include "link/ui/ExchangeButtons.h"
#include "panel/MeterListModel.h"
#include "panel/MeterListOps.h"
#include "panel/MeterTable.h"
#include "panel/PanelSession.h"
#include "panel/ui/MeterListHeader.h"
#include "panel/ui/MeterRowDelegate.h"
#include "panel/ui/TFormAddVD.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>

namespace zef {

namespace {

// The grid sits at (10,10), 20 narrower and 25 shorter than Panel3.
constexpr int kGridMargin = 10;        // left, top and right of the grid inside Panel3
constexpr int kGridBottomMargin = 15;

} // namespace

MeterListPage::MeterListPage(PanelSession &session, LinkActivity &activity, Look &look, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
    , m_activity(activity)
    , m_look(look)
    , m_ops(session.meterList())
{
    setObjectName(QStringLiteral("MeterListPage"));
    m_model = new MeterListModel(session.meters(), this);

    m_buttonBar = new QWidget(this);
    m_buttonBar->setObjectName(QStringLiteral("MeterListButtons"));
    auto makeButton = [this](const char *name, const QString &text, QStyle::StandardPixmap icon) {
        auto *button = new FlatButton(text, m_buttonBar);
        button->setObjectName(QString::fromLatin1(name));
        button->setIcon(style()->standardIcon(icon));
        button->setIconSize(QSize(32, 32));
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setMinimumWidth(110);
        return button;
    };
    m_readButton = makeButton("RxSpeedButton10", QStringLiteral("Считать список"), QStyle::SP_BrowserReload);
    m_editButton = makeButton("RxSpeedButton5", QStringLiteral("Изменить данные"), QStyle::SP_FileDialogDetailedView);
    auto *bar = new QHBoxLayout(m_buttonBar);
    bar->setContentsMargins(kGridMargin, 6, kGridMargin, 0);
    bar->addWidget(m_readButton);
    bar->addWidget(m_editButton);
    bar->addStretch();

    m_panel3 = new QWidget(this);
    m_panel3->setObjectName(QStringLiteral("Panel3"));
    m_panel3->installEventFilter(this);

    m_grid = new QTableView(m_panel3);
    m_grid->setObjectName(QStringLiteral("GridView1"));
    // The spanning heading covers the columns from ColHourly through ColEvents; the grid owns the
    // header.
    m_grid->setHorizontalHeader(new MeterListHeader(MeterListModel::ColHourly, MeterListModel::ColEvents,
                                                    MeterListModel::ArchivesHeading(), m_grid));
    m_grid->setModel(m_model);
    // The delegate reads each row's colour from RowColorRole.
    m_grid->setItemDelegate(new MeterRowDelegate(MeterListModel::RowColorRole, m_grid));
    // The grid is read-only; cells change only through the edit dialog.
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->verticalHeader()->hide();
    m_grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_grid->horizontalHeader()->setHighlightSections(false);
    m_grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    // The array has one width per model column, indexed by column number.
    const int widths[MeterListModel::ColumnCount] = {70, 110, 110, 110, 70, 70, 70, 70, 70};
    for (int column = 0; column < MeterListModel::ColumnCount; ++column)
        m_grid->setColumnWidth(column, widths[column]);
    // Filtered so that Enter in the grid opens the edit dialog.
    m_grid->installEventFilter(this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_buttonBar);
    // Panel3 takes all the height the button bar leaves.
    layout->addWidget(m_panel3, 1);

    // One dialog, made here and reused by every edit.
    m_formAddVD = new TFormAddVD(this);
    connect(&look, &Look::changed, this, &MeterListPage::applyLook);
    // Called after the grid and its header exist, because it sets their heights.
    applyLook();

    connect(m_readButton, &QToolButton::clicked, this, &MeterListPage::RxSpeedButton10Click);
    connect(m_editButton, &QToolButton::clicked, this, &MeterListPage::RxSpeedButton5Click);
    connect(m_grid, &QTableView::doubleClicked, this, &MeterListPage::RxSpeedButton5Click);
    // A cleared list empties the grid; each decoded cell shows the first `cells` rows.
    connect(&m_ops, &MeterListOps::listCleared, this, [this] { m_model->setRowsShown(0); });
    connect(&m_ops, &MeterListOps::cellDecoded, this, [this](int cells) {
        m_model->setRowsShown(cells);
        m_grid->viewport()->update();
    });
    // The grid gets all 14 rows while a connect reads the list.
    connect(&session, &PanelSession::meterCellRead, this, &MeterListPage::showAllRows);

    // Both buttons start an exchange: enabled only while the link is free and the page idle.
    m_exchangeButtons = new ExchangeButtons(activity, this);
    // The predicates read m_busy, so setBusy calls update() to have them evaluated again.
    m_exchangeButtons->add(m_readButton, [this] { return !m_busy; });
    m_exchangeButtons->add(m_editButton, [this] { return !m_busy; });
}

MeterListPage::~MeterListPage() = default;

void MeterListPage::RxSpeedButton10Click()
{
    // Nothing starts while another action of this page runs or the link is busy.
    if (m_busy || !m_activity.isIdle())
        return;
    setBusy(true);
    m_ops.readList();
    setBusy(false);
}

void MeterListPage::setBusy(bool busy)
{
    m_busy = busy;
    m_exchangeButtons->update();
}

void MeterListPage::RxSpeedButton5Click()
{
    // An empty grid has no row to edit.
    if (m_busy || m_model->rowCount() == 0 || !m_activity.isIdle())
        return;
    // The focused row; a grid nobody has clicked yet stands on its first row.
    auto focusedRow = [this] {
        const QModelIndex current = m_grid->currentIndex();
        return current.isValid() ? current.row() : 0;
    };
    MeterTable &table = m_session.meters();
    // The selected cell is set before the dialog opens, and the dialog is filled from that entry.
    table.selectedCell = focusedRow();
    const TMeterEntry &entry = table[table.selectedCell];
    m_formAddVD->fill(table.selectedCell, entry.Serial, entry.System);
    // A cancelled dialog writes nothing; selectedCell keeps the focused row.
    if (m_formAddVD->exec() != QDialog::Accepted)
        return;
    const auto serial = m_formAddVD->serial();
    // No serial from the dialog means nothing to write. The rows are checked again because they
    // may have changed while the modal dialog was open.
    if (!serial || m_model->rowCount() == 0)
        return;
    // The row is clamped to the rows now shown: a focused row 10 with only 6 rows gives cell 5.
    table.selectedCell = qMin(focusedRow(), m_model->rowCount() - 1);
    // A system without a name cannot be chosen in the list: the cell keeps its own then.
    const int chosen = m_formAddVD->systemIndex();
    const quint8 system = chosen >= 0 ? quint8(chosen) : table[table.selectedCell].System;

    setBusy(true);
    const auto result = m_ops.writeCell(table.selectedCell, *serial, system);
    setBusy(false);
    // The grid is refreshed only after a successful write.
    if (result == MeterListOps::WriteResult::Written)
        m_model->refresh();
}

void MeterListPage::applyLook()
{
    // The touch looks have taller rows and header.
    const bool touch = m_look.touch();
    // Rows are 20 pixels high, or 34 in touch looks; each of the header's two rows is 23, or 36.
    m_grid->verticalHeader()->setDefaultSectionSize(touch ? kTouchRowHeight : kRowHeight);
    // The cast checks that the header is the two-row one before its row height is set.
    if (auto *header = qobject_cast<MeterListHeader *>(m_grid->horizontalHeader()))
        header->setRowHeight(touch ? kTouchHeaderRowHeight : kHeaderRowHeight);
}

void MeterListPage::refreshGrid()
{
    m_model->refresh();
    m_grid->viewport()->update();
}

void MeterListPage::showAllRows()
{
    // All kMeterCells rows, whether or not they are read yet.
    m_model->setRowsShown(kMeterCells);
    m_grid->viewport()->update();
}

void MeterListPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The grid is refreshed each time the page is shown, because the table may have changed while
    // the page was hidden.
    refreshGrid();
}

void MeterListPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Page resizes and Panel3's own resizes (through the filter) both re-place the grid.
    Panel3Resize();
}

bool MeterListPage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_panel3 && event->type() == QEvent::Resize) {
        Panel3Resize();
    } else if (watched == m_grid && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Return and Enter are consumed here and open the edit dialog instead of reaching the
        // grid.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            RxSpeedButton5Click();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void MeterListPage::Panel3Resize()
{
    // Clamped at 0: a Panel3 15 pixels tall would give 15 − 25 = −10.
    m_grid->setGeometry(kGridMargin, kGridMargin, qMax(0, m_panel3->width() - 2 * kGridMargin),
                        qMax(0, m_panel3->height() - kGridMargin - kGridBottomMargin));
}

} // namespace zef
