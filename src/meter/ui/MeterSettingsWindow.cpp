/*
 * Builds a settings panel with a bold caption above a stretching body, starting hidden. The panel
 * moves by reparenting between a frameless place inside an area (showIn) and a top-level window
 * (showAsWindow). closeWindow and an accepted close event both emit closed().
 */
#include "meter/ui/MeterSettingsWindow.h"

#include <QCloseEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace zef {

MeterSettingsWindow::MeterSettingsWindow(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("TStatVD5Form"));
    setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(this);
    m_caption = new QLabel(this);
    m_caption->setObjectName(QStringLiteral("Caption"));
    m_caption->setTextFormat(Qt::PlainText);
    QFont font = m_caption->font();
    font.setBold(true);
    m_caption->setFont(font);
    layout->addWidget(m_caption);
    m_body = new QWidget(this);
    m_body->setObjectName(QStringLiteral("Body"));
    layout->addWidget(m_body, 1);
    hide();
}

void MeterSettingsWindow::setCaption(const QString &caption)
{
    setWindowTitle(caption);
    m_caption->setText(caption);
}

void MeterSettingsWindow::showIn(QWidget *area)
{
    // Reparents only when the place actually changes. setParent hides the widget, which the show()
    // below undoes.
    if (parentWidget() != area || isWindow())
        setParent(area, Qt::Widget);
    // Leaves one pixel at left and top. For example, a 400×300 area gives a 399×299 rectangle at
    // (1, 1).
    setGeometry(QRect(QPoint(1, 1), area->size() - QSize(1, 1)));
    show();
    raise();
}

void MeterSettingsWindow::showAsWindow(QWidget *owner)
{
    QWidget *top = owner ? owner->window() : nullptr;
    if (!isWindow() || parentWidget() != top)
        setParent(top, Qt::Window);
    resize(kOwnWindowSize);
    show();
    raise();
}

void MeterSettingsWindow::closeWindow()
{
    // Records visibility first, so closing an already hidden panel emits nothing.
    const bool wasShown = !isHidden();
    hide();
    if (wasShown)
        Q_EMIT closed();
}

void MeterSettingsWindow::closeEvent(QCloseEvent *event)
{
    QWidget::closeEvent(event);
    // An ignored close keeps the window open and stays silent.
    if (event->isAccepted())
        Q_EMIT closed();
}

} // namespace zef
