/*
 * Builds and drives the archive page: a reading half with the meter check list and the read,
 * cancel, clear, export and show buttons, and a view half, hidden at first, with the meter
 * selector, the date range and one tab per archive kind. Reading runs through the owned
 * ArchiveReader, whose signals update rows of ArchiveReadListModel by meter cell. Clearing and
 * export run to completion inside their click handlers, in local ArchiveClearer and
 * ArchiveExporter objects, while m_busy is set. The flags m_readingShown and m_operationsAllowed
 * feed applyButtons, which enables the buttons and has ExchangeButtons re-check read and clear.
 * RxSpeedButton16Click is meant to run each time the page is opened, so the check list and
 * selector follow the session and the store.
 */
#include "archives/ui/ArchivePage.h"

#include "base/DateText.h"
#include "controls/ui/Look.h"
#include "controls/ui/Shell.h"
#include "archives/ArchiveClearer.h"
#include "archives/ArchiveExporter.h"
#include "archives/ArchiveReader.h"
#include "archives/ArchiveStore.h"
#include "archives/ArchiveViewer.h"
#include "archives/ArchiveViewModel.h"
#include "archives/ui/ArchiveReadListModel.h"
#include "archives/ui/ArchiveWidgets.h"
#include "archives/ui/DateButtonEdit.h"
#include "archives/ui/PopupCalendar.h"
#include "controls/ui/FlatButton.h"
#include "link/Frames.h"
#include "link/LinkActivity.h"
#include "link/ui/ExchangeButtons.h"
#include "panel/PanelSession.h"
#include "store/StoreError.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace zef {

ArchivePage::ArchivePage(ArchivePageParts parts, Shell &shell, Look &look, QWidget *parent)
    : QWidget(parent)
    , m_parts(parts)
    , m_look(look)
    , m_shell(shell)
    , m_readList(new ArchiveReadListModel(this))
    , m_reader(std::make_unique<ArchiveReader>(parts.session.link(), parts.session.meters(), parts.store))
{
    setObjectName(QStringLiteral("Panel5"));
    // The view models must exist before buildView, which hands each one to its grid. Kind k,
    // counted from 1, is stored at index k - 1.
    for (int kind = 1; kind <= kArchiveKindCount; ++kind)
        m_views[size_t(kind - 1)] = new ArchiveViewModel(kind, this);
    m_reader->setProgressDots(&parts.dots);
    // Queries are prepared only on an open store. A closed store is left alone, and
    // refillMeterSelector then leaves the selector empty.
    if (parts.store.IsOpen())
        parts.store.PrepareQueries();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_panel17 = new QWidget(this);
    m_panel17->setObjectName(QStringLiteral("Panel17"));
    m_panel27 = new QWidget(this);
    m_panel27->setObjectName(QStringLiteral("Panel27"));
    layout->addWidget(m_panel17);
    layout->addWidget(m_panel27);
    // Both halves must be built before ExchangeButtons is given m_read and m_clear, and before
    // applyButtons touches every button.
    buildReadingHalf();
    buildView();
    // The page opens on the reading half; the view half appears only through "Показать архивы".
    m_panel27->hide();
    // "Считать архивы" and "Очистить архивы" start exchanges: only while the link is free.
    m_exchangeButtons = new ExchangeButtons(parts.activity, this);
    // Each predicate reads the two flags when applyButtons calls update(), so the flags must be
    // set before that call.
    m_exchangeButtons->add(m_read, [this] { return !m_readingShown && m_operationsAllowed; });
    m_exchangeButtons->add(m_clear, [this] { return !m_readingShown && m_operationsAllowed; });

    m_calendar = new PopupCalendar(this);
    connect(m_calendar, &PopupCalendar::dateTaken, this, &ArchivePage::takeCalendarDate);

    // Reading reports row by row; the list follows.
    connect(m_reader.get(), &ArchiveReader::statusText, this, &ArchivePage::setStatus);
    connect(m_reader.get(), &ArchiveReader::rowStateChanged, m_readList, &ArchiveReadListModel::setState);
    connect(m_reader.get(), &ArchiveReader::rowRecordsRead, m_readList, &ArchiveReadListModel::setRecordsRead);
    // A finished row is unticked and marked done, so the next reading skips it unless it is ticked
    // again.
    connect(m_reader.get(), &ArchiveReader::rowFinished, this, [this](int cell) {
        m_readList->setCheckedCell(cell, false);
        m_readList->setState(cell, kStateDone);
    });
    connect(m_reader.get(), &ArchiveReader::finished, this, &ArchivePage::readingFinished);

    connect(&look, &Look::changed, this, &ArchivePage::applyLook);
    // The check list is rebuilt from the panel's meter list the next time the page is opened.
    connect(&parts.session, &PanelSession::meterListChanged, this, [this] { m_meterListStale = true; });
    // applyLook picks pickers or fields first. Invalid dates put today into both pairs, and the
    // buttons start in the idle state.
    applyLook();
    setDates(QDate(), QDate());
    setReadingButtons(false);
}

ArchivePage::~ArchivePage()
{
    // A reading still running ends at its next page.
    if (m_reader)
        m_reader->cancel();
}

void ArchivePage::buildReadingHalf()
{
    m_grid = new QTableView(m_panel17);
    m_grid->setObjectName(QStringLiteral("GridView2"));
    m_grid->setModel(m_readList);
    m_grid->verticalHeader()->hide();
    // A fixed row height keeps each row at kRowHeight, which is what fitGridHeight counts on.
    m_grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_grid->verticalHeader()->setDefaultSectionSize(ArchiveReadListModel::kRowHeight);
    for (int c = 0; c < ArchiveReadListModel::ColumnCount; ++c)
        m_grid->setColumnWidth(c, ArchiveReadListModel::kColumnWidths[c]);
    m_grid->setSelectionMode(QAbstractItemView::NoSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setFocusPolicy(Qt::NoFocus);
    m_grid->setSizeAdjustPolicy(QAbstractScrollArea::AdjustIgnored);
    // The grid is never narrower than its three columns plus 4 pixels: 120 + 60 + 120 + 4 = 304.
    m_grid->setMinimumWidth(ArchiveReadListModel::kColumnWidths[0] + ArchiveReadListModel::kColumnWidths[1]
                            + ArchiveReadListModel::kColumnWidths[2] + 4);
    // A click anywhere in a row toggles its check box (the check box itself included).
    connect(m_grid, &QTableView::clicked, this, [this](const QModelIndex &index) {
        if (index.isValid())
            m_readList->toggle(index.row());
    });
    // setRows resets the model, so the grid height is refitted each time the list is rebuilt.
    connect(m_readList, &QAbstractItemModel::modelReset, this, &ArchivePage::fitGridHeight);

    m_replaceOld = new QCheckBox(QStringLiteral("Обновлять старые записи"), m_panel17);
    m_replaceOld->setObjectName(QStringLiteral("CheckBox6"));
    m_hourly = new QCheckBox(QStringLiteral("Загружать часовой архив"), m_panel17);
    m_hourly->setObjectName(QStringLiteral("CheckBox5"));

    m_read = MakeArchiveButton("RxSpeedButton6", QStringLiteral("Считать архивы"), QStyle::SP_ArrowDown, m_panel17);
    m_cancel = MakeArchiveButton("RxSpeedButton11", QStringLiteral("Отменить чтение"), QStyle::SP_BrowserStop, m_panel17);
    m_clear = MakeArchiveButton("RxSpeedButton2", QStringLiteral("Очистить архивы"), QStyle::SP_TrashIcon, m_panel17);
    m_export = MakeArchiveButton("RxSpeedButton37", QStringLiteral("Выгрузка в файл *.vd5"), QStyle::SP_DialogSaveButton,
                          m_panel17);
    m_show = MakeArchiveButton("RxSpeedButton35", QStringLiteral("Показать архивы"), QStyle::SP_FileDialogDetailedView,
                        m_panel17);
    connect(m_read, &QToolButton::clicked, this, &ArchivePage::RxSpeedButton6Click);
    connect(m_cancel, &QToolButton::clicked, this, &ArchivePage::RxSpeedButton11Click);
    connect(m_clear, &QToolButton::clicked, this, &ArchivePage::RxSpeedButton2Click);
    connect(m_export, &QToolButton::clicked, this, &ArchivePage::RxSpeedButton37Click);
    connect(m_show, &QToolButton::clicked, this, &ArchivePage::RxSpeedButton35Click);

    auto *buttons = new QVBoxLayout;
    buttons->addWidget(m_replaceOld);
    buttons->addWidget(m_hourly);
    for (QToolButton *b : {m_read, m_cancel, m_clear, m_export, m_show})
        buttons->addWidget(b);
    buttons->addStretch(1);

    auto *gridColumn = new QVBoxLayout;
    gridColumn->addWidget(m_grid);
    gridColumn->addStretch(1);

    auto *layout = new QHBoxLayout(m_panel17);
    layout->addLayout(gridColumn);
    layout->addLayout(buttons);
    layout->addStretch(1);
    // With no rows yet, the grid is sized for one row.
    fitGridHeight();
}

void ArchivePage::buildView()
{
    m_meter = new QComboBox(m_panel27);
    m_meter->setObjectName(QStringLiteral("ComboBox6"));
    // NoInsert keeps a typed serial only as the current text; RxSpeedButton7Click reads that text
    // as hex.
    m_meter->setEditable(true);  // a serial number may also be typed
    m_meter->setInsertPolicy(QComboBox::NoInsert);
    m_meter->setMinimumContentsLength(10);

    m_startDate = MakeDatePicker("StartDate", m_panel27);
    m_endDate = MakeDatePicker("EndDate", m_panel27);
    // Tags 2 and 3 let takeCalendarDate tell which field the calendar was opened for.
    m_startField = new DateButtonEdit(2, m_panel27);
    m_startField->setObjectName(QStringLiteral("RzButtonEdit3"));
    m_endField = new DateButtonEdit(3, m_panel27);
    m_endField->setObjectName(QStringLiteral("RzButtonEdit4"));
    for (DateButtonEdit *field : {m_startField, m_endField}) {
        field->setMinimumWidth(130);
        connect(field, &DateButtonEdit::buttonClicked, this, &ArchivePage::openCalendar);
        // A date typed by hand is kept like one taken from the calendar.
        connect(field, &DateButtonEdit::dateEdited, this,
                [this, field](const QDate &date) { (field == m_startField ? m_startDate : m_endDate)->setDate(date); });
    }

    m_refresh = MakeArchiveButton("RxSpeedButton7", QStringLiteral("Обновить"), QStyle::SP_BrowserReload, m_panel27);
    m_back = MakeArchiveButton("RxSpeedButton36", QStringLiteral("Назад"), QStyle::SP_ArrowBack, m_panel27);
    connect(m_refresh, &QToolButton::clicked, this, &ArchivePage::RxSpeedButton7Click);
    connect(m_back, &QToolButton::clicked, this, &ArchivePage::RxSpeedButton36Click);

    auto *top = new QHBoxLayout;
    top->addWidget(m_meter);
    top->addWidget(m_startDate);
    top->addWidget(m_startField);
    top->addWidget(m_endDate);
    top->addWidget(m_endField);
    top->addWidget(m_refresh);
    top->addWidget(m_back);
    top->addStretch(1);

    m_pages = new QTabWidget(m_panel27);
    m_pages->setObjectName(QStringLiteral("PageControl3"));
    // Tab k shows m_views[k - 1]. The grids are created without a parent, and addTab reparents
    // them into the tab widget.
    for (int kind = 1; kind <= kArchiveKindCount; ++kind) {
        auto *grid = new QTableView;
        grid->setObjectName(QStringLiteral("DBGridEh%1").arg(kind));
        ShowArchiveView(grid, m_views[size_t(kind - 1)]);
        m_grids[size_t(kind - 1)] = grid;
        m_pages->addTab(grid, ArchiveTabName(kind));
    }

    auto *layout = new QVBoxLayout(m_panel27);
    layout->addLayout(top);
    layout->addWidget(m_pages, 1);
}

bool ArchivePage::usesDateFields() const
{
    // Touch looks use the text fields with the pop-up calendar; other looks use the date pickers.
    return m_look.touch();
}

void ArchivePage::applyLook()
{
    // Exactly one pair of date controls is visible at a time. Both pairs are kept holding the same
    // dates, so a change of look keeps the range.
    const bool pickers = !usesDateFields();
    m_startDate->setVisible(pickers);
    m_endDate->setVisible(pickers);
    m_startField->setVisible(!pickers);
    m_endField->setVisible(!pickers);
    // The fields are sized even while hidden, so they are right as soon as the look turns them on.
    for (DateButtonEdit *field : {m_startField, m_endField})
        field->setLarge(m_look.dateFieldHeight(), m_look.dateFieldFontPoints());
}

void ArchivePage::setStatus(const QString &text)
{
    // Every page status goes to slot 1 of the shell's status texts.
    m_shell.setStatusText(1, text);
}

void ArchivePage::setReadingButtons(bool reading)
{
    // Each setter changes one flag and then recomputes every button from both flags.
    m_readingShown = reading;
    applyButtons();
}

void ArchivePage::setOperationButtons(bool enabled)
{
    m_operationsAllowed = enabled;
    applyButtons();
}

void ArchivePage::applyButtons()
{
    // During a reading only cancel is on, while read and clear are held back by their predicates.
    // During clearing or export, cancel and export are off, while show and refresh stay on.
    m_cancel->setEnabled(m_readingShown);
    m_export->setEnabled(!m_readingShown && m_operationsAllowed);
    m_show->setEnabled(!m_readingShown);
    m_refresh->setEnabled(!m_readingShown);
    m_exchangeButtons->update();  // "Считать архивы", "Очистить архивы"
}

void ArchivePage::fitGridHeight()
{
    // Example: 3 rows and a 24-pixel header give 3 * 22 + 24 + 10 = 100 pixels. An empty list
    // counts as one row.
    const int rows = std::max(1, m_readList->rowCount());
    const int header = m_grid->horizontalHeader()->sizeHint().height();
    m_grid->setFixedHeight(rows * ArchiveReadListModel::kRowHeight + header + 10);
}

void ArchivePage::showError(const QString &text)
{
    m_shell.showMessage(text, QMessageBox::Critical);
}

void ArchivePage::RxSpeedButton16Click()
{
    setStatus(QStringLiteral("Архивы"));
    // A running reading keeps its rows: it reports by cell into them.
    if (m_meterListStale && !m_reader->isRunning()) {
        m_readList->setRows(BuildReadList(m_parts.session.meters()));
        m_meterListStale = false;
    }
    refillMeterSelector();
    m_pages->setCurrentIndex(0);
    // The buttons are reset to idle only when nothing runs, so reopening the page during a reading
    // keeps cancel enabled.
    if (!m_reader->isRunning() && !m_busy)
        setReadingButtons(false);
}

void ArchivePage::refillMeterSelector()
{
    // The selector is cleared first, so a closed store leaves it empty. On a StoreError, the
    // serials added before the throw stay listed.
    m_meter->clear();
    ArchiveStore &store = m_parts.store;
    if (!store.IsOpen())
        return;
    try {
        for (quint32 serial : store.StoredSerials())
            m_meter->addItem(Vd5SelectorText(serial));
    } catch (const StoreError &e) {
        showError(e.message());
    }
    if (m_meter->count() > 0)
        m_meter->setCurrentIndex(0);
}

void ArchivePage::RxSpeedButton6Click()
{
    // One exchange at a time: a reading, a clearing or an export in progress, or other link
    // activity, makes the click do nothing.
    if (m_reader->isRunning() || m_busy || !m_parts.activity.isIdle())
        return;
    // Nothing ticked: nothing is asked of the panel, and the user is told why.
    if (m_readList->checkedCells().isEmpty()) {
        setStatus(kNothingToReadText);
        m_shell.showMessage(kNothingToReadText, QMessageBox::Warning);
        return;
    }
    // The buttons switch to the reading state before the deferred start, so a second click is
    // already refused.
    setReadingButtons(true);
    ArchiveReadOptions options;
    options.cells = m_readList->checkedCells();
    options.hourly = m_hourly->isChecked();
    options.replaceOld = m_replaceOld->isChecked();
    m_reader->setOptions(options);
    // The reader starts from the event loop, after this handler returns. The local connection
    // records whether the reader emitted finished. If it did not, readingFinished never runs, so
    // the page restores the buttons and shows the returned message itself. The connection is
    // removed before `reported` goes out of scope.
    QTimer::singleShot(0, this, [this] {
        bool reported = false;
        const QMetaObject::Connection seen =
            connect(m_reader.get(), &ArchiveReader::finished, this, [&reported] { reported = true; });
        const OperationResult result = m_reader->exec();
        disconnect(seen);
        // Refused without a word (another exchange holds the link): the page says so itself.
        if (!reported) {
            setReadingButtons(false);
            setStatus(result.message);
            showError(result.message);
        }
    });
}

void ArchivePage::RxSpeedButton11Click()
{
    // The outcome of a cancelled reading still arrives through finished and readingFinished.
    m_reader->cancel();
}

void ArchivePage::readingFinished(const OperationResult &result)
{
    // A reading that stored a new meter refills the selector, so that meter can be viewed.
    if (m_reader->meterAdded())
        refillMeterSelector();
    setReadingButtons(false);
    // A failure of the store is shown in a box; one of the link is in the rows and the status.
    if (result.isFailed() && m_reader->failedOnStore())
        showError(result.message);
}

void ArchivePage::RxSpeedButton2Click()
{
    if (m_reader->isRunning() || m_busy || !m_parts.activity.isIdle())
        return;
    const QList<int> cells = m_readList->checkedCells();
    if (cells.isEmpty()) {
        m_shell.showMessage(QStringLiteral("Не отмечен ни один прибор: очищать нечего"), QMessageBox::Warning);
        return;
    }
    // Clearing erases the panel's archives for good: the meters are named, with the records
    // the store does not have yet, and "Нет" is the default.
    if (!m_shell.ask(ArchiveClearQuestion(m_parts.session.meters(), cells, m_parts.store), QString(),
                     Shell::DefaultAnswer::No))
        return;
    // m_busy makes reading, clearing and export refuse clicks until the clearer returns.
    m_busy = true;
    setOperationButtons(false);
    // The clearer lives on the stack: its connections to the list end with it.
    ArchiveClearer clearer(m_parts.session.link());
    clearer.setCells(cells);
    connect(&clearer, &ArchiveClearer::rowStateChanged, m_readList, &ArchiveReadListModel::setState);
    connect(&clearer, &ArchiveClearer::rowRecordsRead, m_readList, &ArchiveReadListModel::setRecordsRead);
    clearer.exec();  // a cell the panel did not confirm keeps "Очистка архива"
    m_busy = false;
    setOperationButtons(true);
}

void ArchivePage::RxSpeedButton37Click()
{
    // Unlike reading and clearing, export is not held back by other link activity.
    if (m_reader->isRunning() || m_busy)
        return;
    // Nothing ticked: nothing is written, and the user is told why.
    if (m_readList->checkedCells().isEmpty()) {
        m_shell.showMessage(kExportNothingCheckedText, QMessageBox::Warning);
        return;
    }
    m_busy = true;
    setOperationButtons(false);
    // The folder comes from the link's export path, with the program's folder passed as the
    // fallback.
    const QString folder = Vd5ExportFolder(m_parts.session.link().settings().exportPath, m_parts.programFolder);
    ArchiveExporter exporter(m_parts.session.meters(), m_parts.store);
    exporter.setJob(m_readList->checkedCells(), folder);
    // Any file that fails shows the same error text. Each row that finishes is unticked.
    connect(&exporter, &ArchiveExporter::fileFailed, this,
            [this](int, const QString &, const QString &) { showError(kExportFailedText); });
    connect(&exporter, &ArchiveExporter::rowFinished, m_readList,
            [this](int cell) { m_readList->setCheckedCell(cell, false); });
    const OperationResult result = exporter.exec();
    m_busy = false;
    setOperationButtons(true);
    // A result that is neither failed nor done shows no message.
    if (result.isFailed())
        showError(result.message);
    else if (result.isDone())
        m_shell.showMessage(result.message, QMessageBox::Information);
}

void ArchivePage::RxSpeedButton35Click()
{
    m_panel17->hide();
    m_panel27->show();
}

void ArchivePage::RxSpeedButton36Click()
{
    // The calendar is hidden with the view, since it is opened for the view's date fields.
    m_calendar->hide();
    m_panel27->hide();
    m_panel17->show();
}

void ArchivePage::RxSpeedButton7Click()
{
    // The pages are hidden and refresh is disabled while the query runs. Every model is cleared
    // first, so an error leaves the pages empty.
    m_pages->hide();
    m_refresh->setEnabled(false);
    for (ArchiveViewModel *model : m_views)
        model->Clear();
    setStatus(kViewQueryText);

    QDate first;
    QDate last;
    if (usesDateFields()) {
        first = m_startField->date();
        last = m_endField->date();
        // The start date is checked first: if both texts are bad, only the start is named.
        const DateButtonEdit *bad = !first.isValid() ? m_startField : !last.isValid() ? m_endField : nullptr;
        if (bad) {
            showError(NotADateText(bad->text()));
            // The screen stays usable: the pages come back as they were.
            m_refresh->setEnabled(!m_reader->isRunning());
            m_pages->show();
            return;
        }
    } else {
        first = m_startDate->date();
        last = m_endDate->date();
    }

    const quint32 serial = HexTextToInt(m_meter->currentText());
    QString status = kViewDoneText;
    try {
        FillArchiveViews(m_parts.store, serial, ArchiveViewRange(first, last), m_views);
        // The range counts as empty only when every view model has no rows.
        bool empty = true;
        for (const ArchiveViewModel *model : m_views)
            empty = empty && model->rowCount() == 0;
        if (empty) {
            QDateTime firstStored;
            QDateTime lastStored;
            // StoredSpan tells whether the store has any records for this serial, and their span,
            // so the message can say where data exists.
            const bool any = m_parts.store.StoredSpan(serial, &firstStored, &lastStored);
            status = EmptyRangeText(any, firstStored, lastStored);
        }
    } catch (const StoreError &e) {
        showError(e.message());
        m_refresh->setEnabled(!m_reader->isRunning());
        m_pages->show();
        return;
    }
    // In each non-empty grid, the first row becomes current, at the date column.
    for (int k = 0; k < kArchiveKindCount; ++k) {
        ArchiveViewModel *model = m_views[size_t(k)];
        if (model->rowCount() > 0)
            m_grids[size_t(k)]->setCurrentIndex(model->index(0, ArchiveViewModel::kColumnDate));
    }
    setStatus(status);
    m_refresh->setEnabled(!m_reader->isRunning());
    m_pages->show();
}

void ArchivePage::openCalendar(DateButtonEdit *field)
{
    // openFor returns false when the field's text is not a date; the error names that text.
    if (!m_calendar->openFor(field, this))
        showError(NotADateText(field->text()));
}

void ArchivePage::takeCalendarDate(int tag, const QDate &date)
{
    // The tag picks the pair. Field and picker both get the date, so either look shows it. An
    // unknown tag is ignored.
    if (tag == m_startField->tag()) {
        m_startField->setDate(date);
        m_startDate->setDate(date);
    } else if (tag == m_endField->tag()) {
        m_endField->setDate(date);
        m_endDate->setDate(date);
    }
}

void ArchivePage::setDates(const QDate &startDate, const QDate &endDate)
{
    const QDate today = QDate::currentDate();
    // Example: an invalid start with a valid end gives today to end. Both pairs receive the same
    // two dates.
    const QDate start = startDate.isValid() ? startDate : today;
    const QDate end = endDate.isValid() ? endDate : today;
    m_startDate->setDate(start);
    m_endDate->setDate(end);
    m_startField->setDate(start);
    m_endField->setDate(end);
}

QDate ArchivePage::startDate() const
{
    // The pickers are read under either look, because typed and calendar dates are also copied
    // into them.
    return m_startDate->date();
}

QDate ArchivePage::endDate() const
{
    return m_endDate->date();
}

} // namespace zef
