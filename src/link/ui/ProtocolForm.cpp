/*
 * Builds the exchange log window: a fixed-height strip with the logging check box and the clear
 * button, above a read-only, unwrapped, monospaced text pane that takes the remaining height.
 * attachTo sends the link's sent frames, accepted answers and dropped bytes to LogFrame. LogFrame
 * formats each one into a single line with the current time and its direction. resizeEvent moves
 * the clear button so that it keeps its distance from the window's right edge.
 */
#include "link/ui/ProtocolForm.h"

#include "controls/ui/MonospacedFont.h"
#include "link/PanelLink.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QVBoxLayout>

namespace zef {

namespace {
// Measured from the window's right edge to the button's left edge: the button is 100 wide, so
// about 12 pixels stay to its right.
constexpr int kButtonFromRight = 112;  // "Очистить" stays this far from the right edge
constexpr int kControlsHeight = 44;
} // namespace

TProtocolForm::TProtocolForm(QWidget *parent)
    : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("ProtocolForm"));
    setWindowTitle(QStringLiteral("Протокол работы"));
    resize(696, 387);

    m_controls = new QGroupBox(this);
    m_controls->setObjectName(QStringLiteral("GroupBox1"));
    m_controls->setFixedHeight(kControlsHeight);

    CheckBox1 = new QCheckBox(QStringLiteral("протокол обмена в LOG"), m_controls);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    // Ticked from the start, so logging begins as soon as the window is first shown.
    CheckBox1->setChecked(true);
    CheckBox1->adjustSize();
    CheckBox1->move(10, (kControlsHeight - CheckBox1->height()) / 2);

    BitBtn1 = new QPushButton(QStringLiteral("Очистить"), m_controls);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->resize(100, 28);
    connect(BitBtn1, &QPushButton::clicked, this, &TProtocolForm::BitBtn1Click);

    auto *logGroup = new QGroupBox(QStringLiteral("Протокол обмена"), this);
    logGroup->setObjectName(QStringLiteral("GroupBox2"));
    Memo1 = new QPlainTextEdit(logGroup);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setFont(MonospacedFont());
    auto *logLayout = new QVBoxLayout(logGroup);
    logLayout->addWidget(Memo1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(m_controls);
    layout->addWidget(logGroup, 1);
}

void TProtocolForm::attachTo(PanelLink *link)
{
    connect(link, &PanelLink::frameSent, this,
            [this](const QByteArray &frame) { LogFrame(frame, LogDirection::Sent); });
    connect(link, &PanelLink::answerReceived, this,
            [this](const QByteArray &answer) { LogFrame(answer, LogDirection::Received); });
    connect(link, &PanelLink::noiseReceived, this,
            [this](const QByteArray &bytes) { LogFrame(bytes, LogDirection::Dropped); });
}

void TProtocolForm::LogFrame(const QByteArray &bytes, LogDirection direction)
{
    // A frame that arrives while the window is hidden or the box is unticked is dropped for good;
    // nothing is kept back to show later. Empty frames never make a line.
    if (!CheckBox1->isChecked() || !isVisible() || bytes.isEmpty())
        return;
    Memo1->appendPlainText(FormatLogLine(QTime::currentTime(), bytes, direction));
}

QString TProtocolForm::logText() const
{
    return Memo1->toPlainText();
}

void TProtocolForm::BitBtn1Click()
{
    Memo1->clear();
}

void TProtocolForm::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // FormResize: "Очистить" keeps to the right edge of the window.
    const int left = m_controls->mapFrom(this, QPoint(width() - kButtonFromRight, 0)).x();
    BitBtn1->move(left, (kControlsHeight - BitBtn1->height()) / 2);
}

} // namespace zef
