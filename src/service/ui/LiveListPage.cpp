/*
 * Builds one of two live lists, chosen by Kind. Each list is a header label over a read-only,
 * unwrapped, monospaced text area, with boxes for following the newest line and for writing to a
 * file, and, for the ADC list only, one for microvolts. Readings arrive from the session's live
 * values through adcReadingAdded or monitorLineAdded, each of which formats one line and hands it
 * to addLine. addLine trims the list, follows or keeps the scroll position and, while the file box
 * is ticked, appends the line through a MonitorFile. That MonitorFile is created again whenever
 * the file path changes. Opening another meter drops the file and clears the list.
 */
#include "service/ui/LiveListPage.h"

#include "controls/ui/MonospacedFont.h"
#include "controls/ui/Shell.h"
#include "meter/MeterLiveLines.h"
#include "meter/MeterLiveValues.h"
#include "meter/MeterSession.h"
#include "service/MonitorFile.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>

namespace zef {

namespace {

// The heat meter's nine-column line keeps its long-standing header.
const QString kNineColumnHeader = QStringLiteral(
    " Дата       Время        G1,т/ч        G2,т/ч      t1,град.С     t2,град.С     tx,град.С      P1,атм        "
    "P2,атм       W,ГКал/ч      Tпр,град.С");

} // namespace

LiveListPage::LiveListPage(Kind kind, MeterSession &session, Shell &shell, QWidget *parent)
    : QWidget(parent)
    , m_kind(kind)
    , m_session(session)
    , m_shell(shell)
{
    const bool adc = kind == AdcList;
    setObjectName(adc ? QStringLiteral("tsADC") : QStringLiteral("tsMonTable"));
    auto *layout = new QVBoxLayout(this);
    m_header = new QLabel(this);
    m_header->setObjectName(adc ? QStringLiteral("AdcHeader") : QStringLiteral("MonitorHeader"));
    m_header->setTextFormat(Qt::PlainText);
    m_header->setFont(MonospacedFont());
    layout->addWidget(m_header);
    m_memo = new QPlainTextEdit(this);
    m_memo->setObjectName(adc ? QStringLiteral("Memo1") : QStringLiteral("Memo2"));
    m_memo->setReadOnly(true);
    m_memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_memo->setFont(MonospacedFont());
    layout->addWidget(m_memo, 1);
    auto *boxes = new QHBoxLayout;
    m_scroll = new QCheckBox(QStringLiteral("Со скроллингом"), this);
    m_scroll->setObjectName(adc ? QStringLiteral("CheckBox1") : QStringLiteral("RbCheckBox2"));
    m_scroll->setChecked(true);
    boxes->addWidget(m_scroll);
    if (adc) {
        m_microvolts = new QCheckBox(QStringLiteral("В микровольтах"), this);
        m_microvolts->setObjectName(QStringLiteral("MMvoltBox"));
        m_microvolts->setChecked(true);
        boxes->addWidget(m_microvolts);
        // Only the header is rewritten; lines already listed keep the form they were added in.
        connect(m_microvolts, &QCheckBox::toggled, this, [this] { m_header->setText(headerText()); });
    }
    m_file = new QCheckBox(QStringLiteral("Записывать в файл"), this);
    m_file->setObjectName(adc ? QStringLiteral("RbCheckBox1") : QStringLiteral("RbCheckBox4"));
    boxes->addWidget(m_file);
    boxes->addStretch(1);
    layout->addLayout(boxes);

    MeterLiveValues &live = session.live();
    if (adc)
        connect(&live, &MeterLiveValues::adcReadingAdded, this, &LiveListPage::adcReadingAdded);
    else
        connect(&live, &MeterLiveValues::monitorLineAdded, this, &LiveListPage::monitorLineAdded);
    // The file path carries the meter's serial, so dropping the file here makes the next line open
    // the new meter's file.
    connect(&session, &MeterSession::meterOpened, this, [this] {
        m_output.reset();
        clear();
    });
    clear();
}

LiveListPage::~LiveListPage() = default;

QString LiveListPage::headerText() const
{
    // The ADC header is the same for every meter.
    if (m_kind == AdcList)
        return kAdcHeader;
    const MeterLiveValues &live = m_session.live();
    // Lists of nine channels use the fixed header; others build theirs from the channel titles
    // after the date and time columns.
    if (MonitorChannels(live.model(), live.modification()).size() == 9)
        return kNineColumnHeader;
    return QStringLiteral(" Дата       Время     ") + MonitorHeader(live.model(), live.modification());
}

void LiveListPage::clear()
{
    m_memo->clear();
    m_header->setText(headerText());
}

void LiveListPage::adcReadingAdded(const AdcReading &reading)
{
    addLine(reading.text(m_microvolts->isChecked()));
}

void LiveListPage::monitorLineAdded(const MonitorLine &line)
{
    addLine(line.text());
}

void LiveListPage::addLine(const QString &line)
{
    const bool follow = m_scroll->isChecked();
    // While not following, repainting waits until the line is added and the old position is
    // restored, so the view does not jump.
    if (!follow)
        m_memo->setUpdatesEnabled(false);
    const int scroll = m_memo->verticalScrollBar()->value();
    // One old line goes per new line once the list is over kLineLimit, so it holds at most
    // kLineLimit + 1 = 1025 lines.
    if (m_memo->blockCount() > kLineLimit) {
        QTextCursor first(m_memo->document()->firstBlock());
        first.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor);
        first.removeSelectedText();
    }
    // An empty document still has one empty block; setPlainText fills it instead of leaving a
    // blank first line.
    if (m_memo->document()->isEmpty())
        m_memo->setPlainText(line);
    else
        m_memo->appendPlainText(line);
    if (follow) {
        m_memo->verticalScrollBar()->setValue(m_memo->verticalScrollBar()->maximum());
    } else {
        m_memo->verticalScrollBar()->setValue(scroll);
        m_memo->setUpdatesEnabled(true);
    }

    if (!m_file->isChecked())
        return;
    // The ADC file's header says whether its lines are in microvolts or raw codes.
    const QString header = m_kind == AdcList
                               ? headerText() + (m_microvolts->isChecked() ? QStringLiteral("   [мкВ]")
                                                                           : QStringLiteral("   [коды]"))
                               : headerText();
    const QString path = MonitorFilePath(m_folder, m_kind == AdcList ? QStringLiteral("ADC_") : QStringLiteral("Monitor_"),
                                         m_session.serial());
    // A new file object is made only when the path differs, e.g. another serial; setHeader passes
    // the current header, which the microvolts box may have changed.
    if (!m_output || m_output->path() != path)
        m_output = std::make_unique<MonitorFile>(path, header);
    m_output->setHeader(header);
    QString error;
    // A failed append unticks the box, so later lines are not written until the user ticks it
    // again.
    if (!m_output->append(line, &error)) {
        m_file->setChecked(false);
        m_shell.showMessage(error);
    }
}

} // namespace zef
