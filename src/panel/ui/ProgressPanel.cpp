/*
 * Builds the floating progress frame: a centred caption, a bar held to 0..kMaximum, and a cancel
 * button whose click is passed on as cancelRequested. The panel starts hidden. The caller sets the
 * text and progress, places it with centreIn and shows it.
 */
#include "panel/ui/ProgressPanel.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace zef {

ProgressPanel::ProgressPanel(QWidget *parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("Panel24"));
    setFrameShape(QFrame::StyledPanel);
    setFrameShadow(QFrame::Raised);
    setAutoFillBackground(true);
    // With a fixed size, the width() and height() used by centreIn are known before the panel is
    // ever shown.
    setFixedSize(420, 120);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 12);
    m_label = new QLabel(QStringLiteral("..."), this);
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

void ProgressPanel::setProgress(int value)
{
    // Out-of-range values are clamped, so setProgress(9) shows 8 and setProgress(-1) shows 0.
    m_bar->setValue(qBound(0, value, kMaximum));
}

void ProgressPanel::centreIn(const QRect &area)
{
    // Worked example: area (0,0,800,600) has centre (399,299), so the panel moves to (399-210,
    // 299-60) = (189,239).
    move(area.center().x() - width() / 2, area.center().y() - height() / 2);
}

} // namespace zef
