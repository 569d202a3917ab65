/*
 * A fixed-size framed panel, hidden at first, with a label, a progress bar and a cancel button.
 * follow binds it to an Operation: on started it is placed, reset, shown and painted; on progress
 * and progressText it updates; on finished it hides and its text goes back to "...".
 * cancelRequested goes to every operation it follows, and each one cancels itself only while it
 * runs, so one button serves all of them.
 */
#include "app/ui/ProgressPanel.h"

#include "link/Operation.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace zef {

namespace {
const QString kIdleText = QStringLiteral("...");
} // namespace

ProgressPanel::ProgressPanel(QWidget *parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("Panel24"));
    setFrameShape(QFrame::StyledPanel);
    setFrameShadow(QFrame::Raised);
    setAutoFillBackground(true);
    setFixedSize(420, 120);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 12);
    m_label = new QLabel(kIdleText, this);
    m_label->setObjectName(QStringLiteral("Label29"));
    m_label->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_label);

    m_bar = new QProgressBar(this);
    m_bar->setObjectName(QStringLiteral("ProgressBar1"));
    m_bar->setRange(0, kMaximum);
    m_bar->setValue(0);
    m_bar->setTextVisible(false);
    layout->addWidget(m_bar);

    m_cancel = new QPushButton(QStringLiteral("Отмена"), this);
    m_cancel->setObjectName(QStringLiteral("RzBitBtn1"));
    layout->addWidget(m_cancel, 0, Qt::AlignHCenter);
    connect(m_cancel, &QPushButton::clicked, this, &ProgressPanel::cancelRequested);
    hide();
}

void ProgressPanel::setText(const QString &text)
{
    m_label->setText(text);
}

void ProgressPanel::setProgress(int value, int maximum)
{
    // A maximum of 0 keeps the current one. Example: setProgress(3, 12) sets the maximum to 12;
    // then 15 shows as 12 and -1 as 0.
    if (maximum > 0 && maximum != m_bar->maximum())
        m_bar->setMaximum(maximum);
    m_bar->setValue(qBound(0, value, m_bar->maximum()));
}

void ProgressPanel::centreIn(const QRect &area)
{
    // Example: an area of 1000×600 at (0,0) has its centre at (499,299), so the 420×120 panel
    // moves to (289,239).
    move(area.center().x() - width() / 2, area.center().y() - height() / 2);
}

void ProgressPanel::follow(Operation &operation, std::function<void()> place)
{
    connect(&operation, &Operation::started, this, [this, place] {
        if (place)
            place();
        // Only the value is reset; the bar keeps the maximum last set until the operation reports
        // its own.
        setProgress(0);
        show();
        raise();
        // Painted at once: the first exchange may keep the event loop from painting for a while.
        repaint();
    });
    connect(&operation, &Operation::progress, this, [this](int value, int maximum) { setProgress(value, maximum); });
    connect(&operation, &Operation::progressText, this, &ProgressPanel::setText);
    // The operation is the context, so this connection ends with it; a press while it is idle does
    // nothing.
    connect(this, &ProgressPanel::cancelRequested, &operation, [op = &operation] {
        if (op->isRunning())
            op->cancel();
    });
    connect(&operation, &Operation::finished, this, [this] {
        hide();
        // The next start shows "..." until that operation's first progress text.
        setText(kIdleText);
    });
}

} // namespace zef
