/*
 * Builds one meter's archive page and runs its readings. Five view models, one per archive kind,
 * sit behind one grid, which shows only the model of m_shownKind. The range is held both by the
 * date pickers and by the date fields. Dates taken from the calendar, typed into a field or given
 * to setDates reach the pickers too, and startDate() and endDate() read the pickers. "Обновить"
 * fixes the range and kind, switches the grid to that kind's model, locks the controls and runs
 * MeterArchiveRead from the event loop. readingFinished, or the refused-read path, then fills the
 * grid from the store and unlocks the controls.
 */
#include "archives/ui/MeterArchivePage.h"

#include "archives/ArchiveStore.h"
#include "archives/ArchiveViewModel.h"
#include "archives/ArchiveViewer.h"
#include "archives/MeterArchiveRead.h"
#include "archives/ui/ArchiveWidgets.h"
#include "archives/ui/DateButtonEdit.h"
#include "archives/ui/PopupCalendar.h"
#include "controls/ui/FlatButton.h"
#include "controls/ui/Look.h"
#include "controls/ui/Shell.h"
#include "link/LinkActivity.h"
#include "panel/PanelSession.h"
#include "store/StoreError.h"

#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace zef {

MeterArchivePage::MeterArchivePage(MeterArchivePageParts parts, Shell &shell, Look &look, QWidget *parent)
    : QWidget(parent)
    , m_parts(parts)
    , m_shell(shell)
    , m_look(look)
    , m_reader(std::make_unique<MeterArchiveRead>(parts.session.link(), parts.session.meters(), parts.store))
{
    setObjectName(QStringLiteral("MeterArchivePage"));
    // The model of kind k sits at index k − 1, the same rule viewModel() uses.
    for (int kind = 1; kind <= kArchiveKindCount; ++kind)
        m_views[size_t(kind - 1)] = new ArchiveViewModel(kind, this);

    m_kind = new QComboBox(this);
    m_kind->setObjectName(QStringLiteral("ComboBox8"));
    for (int kind = 1; kind <= kArchiveKindCount; ++kind)
        m_kind->addItem(ArchiveKindName(kind));
    m_kind->setCurrentIndex(0);

    m_startDate = MakeDatePicker("DateTimePicker1", this);
    m_endDate = MakeDatePicker("DateTimePicker2", this);
    m_startField = new DateButtonEdit(0, this);
    m_startField->setObjectName(QStringLiteral("RzButtonEdit1"));
    m_endField = new DateButtonEdit(1, this);
    m_endField->setObjectName(QStringLiteral("RzButtonEdit2"));
    for (DateButtonEdit *field : {m_startField, m_endField}) {
        field->setMinimumWidth(130);
        // m_calendar is created further down; the lambda reads it only when a button is pressed,
        // after construction has set it. A field whose text is not a date keeps the calendar
        // closed and gets the same message as a refused refresh.
        connect(field, &DateButtonEdit::buttonClicked, this, [this](DateButtonEdit *f) {
            if (!m_calendar->openFor(f, this))
                m_shell.showMessage(NotADateText(f->text()), QMessageBox::Critical);
        });
        // A date typed by hand is kept like one taken from the calendar.
        connect(field, &DateButtonEdit::dateEdited, this,
                [this, field](const QDate &date) { (field == m_startField ? m_startDate : m_endDate)->setDate(date); });
    }
    m_refresh = MakeArchiveButton("RxSpeedButton26", QStringLiteral("Обновить"), QStyle::SP_BrowserReload, this);
    connect(m_refresh, &QToolButton::clicked, this, &MeterArchivePage::RxSpeedButton26Click);

    m_grid = new QTableView(this);
    m_grid->setObjectName(QStringLiteral("DBGridEh11"));
    // Until the first refresh, the grid shows the model of kind 1, since m_shownKind starts at 1.
    ShowArchiveView(m_grid, viewModel(m_shownKind));

    auto *top = new QHBoxLayout;
    top->addWidget(m_kind);
    top->addWidget(m_startDate);
    top->addWidget(m_startField);
    top->addWidget(m_endDate);
    top->addWidget(m_endField);
    top->addWidget(m_refresh);
    top->addStretch(1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_grid, 1);

    m_calendar = new PopupCalendar(this);
    connect(m_calendar, &PopupCalendar::dateTaken, this, &MeterArchivePage::takeCalendarDate);

    connect(m_reader.get(), &Operation::statusText, this, [this](const QString &text) { m_shell.setStatusText(1, text); });
    connect(m_reader.get(), &Operation::finished, this, &MeterArchivePage::readingFinished);
    connect(&look, &Look::changed, this, &MeterArchivePage::applyLook);
    // Run once here so that the visible pair of date controls matches the look from the start;
    // after that it follows Look::changed.
    applyLook();
    // Invalid dates mean today, so both pairs start at today until setDates is given the kept
    // range.
    setDates(QDate(), QDate());
}

MeterArchivePage::~MeterArchivePage()
{
    // Stops any reading still under way before m_reader is destroyed with the page.
    if (m_reader)
        m_reader->cancel();
}

void MeterArchivePage::setMeter(int cell, quint32 serial)
{
    // Choosing the meter already served keeps its rows; only a change of cell or serial clears
    // them.
    if (cell == m_cell && serial == m_serial)
        return;
    m_cell = cell;
    m_serial = serial;
    // Another meter's rows are never shown for this one.
    for (ArchiveViewModel *model : m_views)
        model->Clear();
}

bool MeterArchivePage::isReading() const
{
    return m_reader->isRunning();
}

int MeterArchivePage::kind() const
{
    // The box lists the kinds from 1 in order, so index 0 is kind 1.
    return m_kind->currentIndex() + 1;
}

bool MeterArchivePage::usesDateFields() const
{
    return m_look.touch();
}

void MeterArchivePage::applyLook()
{
    const bool pickers = !usesDateFields();
    m_startDate->setVisible(pickers);
    m_endDate->setVisible(pickers);
    m_startField->setVisible(!pickers);
    m_endField->setVisible(!pickers);
    // With the pickers shown the fields are hidden, so a calendar opened for a field is closed as
    // well.
    if (pickers)
        m_calendar->hide();
}

void MeterArchivePage::setReading(bool reading)
{
    for (QWidget *w : std::initializer_list<QWidget *>{m_refresh, m_kind, m_startDate, m_endDate, m_startField,
                                                       m_endField})
        w->setEnabled(!reading);
    // The calendar is not disabled with the other controls, so it is hidden to keep a date from
    // being taken while the reading runs.
    if (reading)
        m_calendar->hide();
    m_grid->setVisible(!reading);
}

void MeterArchivePage::RxSpeedButton26Click()
{
    if (isReading())
        return;
    // Another exchange holds the link, so the page says so in the status bar and starts nothing.
    if (!m_parts.activity.isIdle()) {
        m_shell.setStatusText(1, kLinkBusyText);
        return;
    }
    QDate first;
    QDate last;
    if (usesDateFields()) {
        first = m_startField->date();
        last = m_endField->date();
        // The start field is checked first, so when both texts are bad only the start field's text
        // is named.
        if (const DateButtonEdit *bad = !first.isValid() ? m_startField : !last.isValid() ? m_endField : nullptr) {
            m_shell.showMessage(NotADateText(bad->text()), QMessageBox::Critical);
            return;
        }
    } else {
        first = m_startDate->date();
        last = m_endDate->date();
    }
    // The range is kept here so that showView, run after the reading, shows the range that was
    // read.
    m_first = first;
    m_last = last;
    m_shownKind = kind();
    // The grid switches to the chosen kind's model before the reading, and showView fills that
    // same model afterwards.
    ShowArchiveView(m_grid, viewModel(m_shownKind));
    setReading(true);

    MeterArchiveRequest request;
    request.cell = m_cell;
    request.serial = m_serial;
    request.kind = m_shownKind;
    // The reader is given only the range's end, as ArchiveViewRange derives it from the two dates.
    request.until = ArchiveViewRange(first, last).to;
    m_reader->setRequest(request);
    // Run from the event loop, so that the click returns at once.
    QTimer::singleShot(0, this, [this] {
        bool reported = false;
        // exec() runs to its end inside this lambda. The temporary connection records whether it
        // sent finished, which also reached readingFinished through the constructor's connection.
        const QMetaObject::Connection seen =
            connect(m_reader.get(), &Operation::finished, this, [&reported] { reported = true; });
        const OperationResult result = m_reader->exec();
        // Disconnected at once, because the connection's lambda refers to `reported`, a local that
        // is gone when this lambda returns.
        disconnect(seen);
        // Refused without a word (another exchange holds the link): the page says so itself.
        if (!reported) {
            m_shell.setStatusText(1, result.message);
            // Without these steps the grid would stay hidden and the controls disabled, since
            // readingFinished never ran.
            showView();
            setReading(false);
        }
    });
}

void MeterArchivePage::cancel()
{
    m_reader->cancel();
}

void MeterArchivePage::readingFinished(const OperationResult &result)
{
    // The store's records of the range are shown whatever the reading came to.
    const QString status = showView();
    // A failure's message comes first. The empty-range text is shown only for a completed reading;
    // otherwise the status bar keeps what the reader last wrote.
    if (result.isFailed())
        m_shell.setStatusText(1, result.message);
    else if (result.isDone() && !status.isEmpty())
        m_shell.setStatusText(1, status);
    setReading(false);
}

QString MeterArchivePage::showView()
{
    ArchiveViewModel *model = viewModel(m_shownKind);
    QString status;
    try {
        FillArchiveView(m_parts.store, m_serial, ArchiveViewRange(m_first, m_last), *model);
        if (model->rowCount() > 0) {
            // The first row's date cell becomes current, so the grid opens at the top of the
            // range.
            m_grid->setCurrentIndex(model->index(0, ArchiveViewModel::kColumnDate));
        } else {
            QDateTime firstStored;
            QDateTime lastStored;
            // For an empty range, the status names what the store holds for this meter, using the
            // first and last times StoredSpan reports.
            status = EmptyRangeText(m_parts.store.StoredSpan(m_serial, &firstStored, &lastStored), firstStored,
                                    lastStored);
        }
    } catch (const StoreError &e) {
        // A store failure leaves the grid empty. The status stays empty, so readingFinished adds
        // no text of its own.
        model->Clear();
        m_shell.showMessage(e.message(), QMessageBox::Critical);
    }
    return status;
}

void MeterArchivePage::takeCalendarDate(int tag, const QDate &date)
{
    // Tags 0 and 1 are this page's fields, and a date for any other tag is ignored. Both the field
    // and its picker take the date, so either look shows it.
    if (tag == m_startField->tag()) {
        m_startField->setDate(date);
        m_startDate->setDate(date);
    } else if (tag == m_endField->tag()) {
        m_endField->setDate(date);
        m_endDate->setDate(date);
    }
}

void MeterArchivePage::setDates(const QDate &startDate, const QDate &endDate)
{
    const QDate today = QDate::currentDate();
    const QDate start = startDate.isValid() ? startDate : today;
    const QDate end = endDate.isValid() ? endDate : today;
    m_startDate->setDate(start);
    m_endDate->setDate(end);
    m_startField->setDate(start);
    m_endField->setDate(end);
}

QDate MeterArchivePage::startDate() const
{
    // The pickers hold the range in both looks, because dates from the fields and the calendar are
    // copied into them.
    return m_startDate->date();
}

QDate MeterArchivePage::endDate() const
{
    return m_endDate->date();
}

} // namespace zef
