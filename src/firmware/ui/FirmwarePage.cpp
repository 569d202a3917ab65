/*
 * Builds the firmware page's widgets by hand and keeps them in step with FirmwareUpdate. The top
 * bar holds four fixed-size buttons, a Cancel button that is visible only while an operation runs,
 * and a faint label that opens the service menu. The read-only log mirrors FirmwareLog: it replays
 * the lines that already exist, then follows the log's signals for added lines, replaced lines and
 * clearing. Which controls are enabled is read from FirmwareUpdate's can* queries whenever its
 * state changes and each time the page is shown. Each click handler asks the same query again
 * before it starts anything.
 */
#include "firmware/ui/FirmwarePage.h"

#include "controls/ui/Shell.h"
#include "controls/ui/FlatButton.h"
#include "firmware/FirmwareUpdate.h"

#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStyle>
#include <QTextBlock>
#include <QTextCursor>

namespace zef {

namespace {

constexpr int kBarHeight = 96;
// Fixed so that Panel6Resize can place the buttons by arithmetic alone.
constexpr QSize kButtonSize(120, 84);
constexpr int kMemoMargin = 10;   // the log fills the page less this on each side
constexpr int kMemoBottom = 20;   // and this at the bottom

} // namespace

FirmwarePage::FirmwarePage(FirmwareUpdate &firmware, Shell &shell, QWidget *parent)
    : QWidget(parent)
    , m_firmware(firmware)
    , m_shell(shell)
{
    setObjectName(QStringLiteral("Panel6"));

    m_bar = new QWidget(this);
    m_bar->setObjectName(QStringLiteral("FirmwareTopBar"));
    m_bar->setAutoFillBackground(true);

    // Every button comes out the same: a 32×32 standard style icon over its caption, at
    // kButtonSize.
    auto makeButton = [this](const char *name, const QString &caption, QStyle::StandardPixmap glyph) {
        auto *button = new FlatButton(caption, m_bar);
        button->setObjectName(QString::fromLatin1(name));
        button->setIcon(style()->standardIcon(glyph));
        button->setIconSize(QSize(32, 32));
        button->setFixedSize(kButtonSize);
        return button;
    };
    m_open = makeButton("RxSpeedButton25", QStringLiteral("Открыть \r\nфайл с ПО"), QStyle::SP_DialogOpenButton);
    m_version = makeButton("RxSpeedButton27", QStringLiteral("Считать версию ПО"), QStyle::SP_FileDialogInfoView);
    m_upload = makeButton("RxSpeedButton28", QStringLiteral("Загрузить \r\nПО в прибор"), QStyle::SP_ArrowDown);
    m_update = makeButton("RxSpeedButton40", QStringLiteral("Обновить \r\nПО"), QStyle::SP_BrowserReload);
    connect(m_open, &QToolButton::clicked, this, &FirmwarePage::RxSpeedButton25Click);
    connect(m_version, &QToolButton::clicked, this, &FirmwarePage::RxSpeedButton27Click);
    connect(m_upload, &QToolButton::clicked, this, &FirmwarePage::RxSpeedButton28Click);
    connect(m_update, &QToolButton::clicked, this, &FirmwarePage::Bootloader1Click);
    m_cancel = makeButton("FirmwareCancelButton", QStringLiteral("Отмена"), QStyle::SP_DialogCancelButton);
    // Hidden until updateControls sees an operation running.
    m_cancel->hide();
    connect(m_cancel, &QToolButton::clicked, this, &FirmwarePage::cancelClick);

    // The service menu hides behind a label drawn almost in the bar's own colour.
    m_label32 = new QLabel(QStringLiteral(".."), m_bar);
    m_label32->setObjectName(QStringLiteral("Label32"));
    QPalette labelPalette = m_label32->palette();
    // Derived from the bar's own background colour, so it stays barely visible under any palette.
    labelPalette.setColor(QPalette::WindowText, m_bar->palette().color(QPalette::Window).darker(115));
    m_label32->setPalette(labelPalette);
    m_label32->setContextMenuPolicy(Qt::CustomContextMenu);

    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("PopupMenu1"));
    m_programAction = m_menu->addAction(QStringLiteral("Programm"));
    m_programAction->setObjectName(QStringLiteral("Bootloader1"));
    m_firstLoaderAction = m_menu->addAction(QStringLiteral("First bootloader"));
    m_firstLoaderAction->setObjectName(QStringLiteral("Firstbootloader1"));
    connect(m_programAction, &QAction::triggered, this, &FirmwarePage::Bootloader1Click);
    connect(m_firstLoaderAction, &QAction::triggered, this, &FirmwarePage::Firstbootloader1Click);
    // A right click on the label opens the menu at that point, mapped to screen coordinates.
    connect(m_label32, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { m_menu->popup(m_label32->mapToGlobal(at)); });

    m_memo = new QPlainTextEdit(this);
    m_memo->setObjectName(QStringLiteral("Memo1"));
    m_memo->setReadOnly(true);
    m_memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Lines logged before the page was built are replayed first, so the log shows the whole
    // history.
    for (const QString &line : m_firmware.log().lines())
        appendLine(line);

    FirmwareLog &log = m_firmware.log();
    connect(&log, &FirmwareLog::lineAdded, this, &FirmwarePage::appendLine);
    connect(&log, &FirmwareLog::lastLineReplaced, this, &FirmwarePage::replaceLastLine);
    connect(&log, &FirmwareLog::cleared, m_memo, &QPlainTextEdit::clear);
    connect(&m_firmware, &FirmwareUpdate::stateChanged, this, &FirmwarePage::updateControls);
    // All four operations report into status bar field 1, so the latest message from any of them
    // wins.
    const auto status = [this](const QString &text) { m_shell.setStatusText(1, text); };
    connect(&m_firmware.upload(), &Operation::statusText, this, status);
    connect(&m_firmware.programming(), &Operation::statusText, this, status);
    connect(&m_firmware.versionRead(), &Operation::statusText, this, status);
    connect(&m_firmware.firstBootloader(), &Operation::statusText, this, status);
    // The restart's countdown and each check of the update.
    connect(&m_firmware.programming(), &Operation::progressText, this, status);

    updateControls();
    Panel6Resize();
}

void FirmwarePage::appendLine(const QString &text)
{
    m_memo->appendPlainText(text);
    // Keeps the newest line in view after each append.
    m_memo->verticalScrollBar()->setValue(m_memo->verticalScrollBar()->maximum());
}

void FirmwarePage::replaceLastLine(const QString &text)
{
    // Selects the whole last block and types over it, so the line count stays the same; this lets
    // a progress line change in place.
    QTextCursor cursor(m_memo->document()->lastBlock());
    cursor.movePosition(QTextCursor::StartOfBlock);
    cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    cursor.insertText(text);
}

void FirmwarePage::updateControls()
{
    m_open->setEnabled(m_firmware.canOpenFile());
    m_version->setEnabled(m_firmware.canReadVersion());
    m_upload->setEnabled(m_firmware.canUpload());
    m_update->setEnabled(m_firmware.canUpdate());
    m_programAction->setEnabled(m_firmware.canProgram());
    m_firstLoaderAction->setEnabled(m_firmware.canRequestFirstBootloader());
    // Cancel is shown and enabled together, only while an operation runs.
    const bool running = m_firmware.isRunning();
    m_cancel->setVisible(running);
    m_cancel->setEnabled(running);
}

void FirmwarePage::pageEntered()
{
    m_firmware.pageEntered();
}

void FirmwarePage::showRefusal(const OperationResult &result)
{
    // An operation refused before it began (the link is busy) says so in the status bar;
    // every other outcome is in the log already.
    if (result.isFailed() && result.message == kLinkBusyText)
        m_shell.setStatusText(1, result.message);
}

void FirmwarePage::RxSpeedButton25Click()
{
    // The query is checked again because a click can arrive after the state changed.
    if (!m_firmware.canOpenFile())
        return;
    const QString path = m_shell.chooseOpenFile(QStringLiteral("Файл прошивки"), QStringLiteral("Файл прошивки (*.hex)"));
    if (path.isEmpty())
        return;
    // A failed open with an empty refusal text shows nothing; a refusal that has text goes to both
    // the status bar and a warning box.
    if (!m_firmware.openFile(path) && !m_firmware.fileRefusal().isEmpty()) {
        m_shell.setStatusText(1, m_firmware.fileRefusal());
        m_shell.showMessage(m_firmware.fileRefusal(), QMessageBox::Warning);
    }
}

void FirmwarePage::RxSpeedButton27Click()
{
    if (m_firmware.canReadVersion())
        showRefusal(m_firmware.readVersion());
}

void FirmwarePage::RxSpeedButton28Click()
{
    if (m_firmware.canUpload())
        showRefusal(m_firmware.uploadImage());
}

void FirmwarePage::Bootloader1Click()
{
    // The button needs an upload on this visit; the menu item programs what is staged.
    const bool fromButton = sender() == m_update;
    // A call that does not come from m_update, including the menu action or a direct call with no
    // sender, is gated by canProgram instead of canUpdate.
    if (fromButton ? !m_firmware.canUpdate() : !m_firmware.canProgram())
        return;
    showRefusal(m_firmware.programImage());
}

void FirmwarePage::Firstbootloader1Click()
{
    if (m_firmware.canRequestFirstBootloader())
        showRefusal(m_firmware.requestFirstBootloader());
}

void FirmwarePage::cancelClick()
{
    m_firmware.cancel();
}

void FirmwarePage::Panel6Resize()
{
    m_bar->setGeometry(0, 0, width(), kBarHeight);
    int left = kMemoMargin;
    // (96 − 84) / 2 = 6, which centres the buttons vertically in the bar.
    const int top = (kBarHeight - kButtonSize.height()) / 2;
    for (QToolButton *button : {m_open, m_version, m_upload, m_update, m_cancel}) {
        button->move(left, top);
        // Buttons are spaced 126 px apart, giving x = 10, 136, 262, 388 and 514. Cancel keeps its
        // slot even while it is hidden.
        left += kButtonSize.width() + 6;
    }
    m_label32->adjustSize();
    // The label is sized to its text first so that its right edge sits kMemoMargin from the page
    // edge.
    m_label32->move(width() - m_label32->width() - kMemoMargin, top);
    // The log starts under the bar. Its size is clamped at zero so a page smaller than the bar and
    // margins gets an empty log instead of a negative size.
    m_memo->setGeometry(kMemoMargin, kBarHeight, qMax(0, width() - 2 * kMemoMargin),
                        qMax(0, height() - kBarHeight - kMemoBottom));
}

void FirmwarePage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The enabled states are read again on each show.
    updateControls();
}

void FirmwarePage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    Panel6Resize();
}

} // namespace zef
