/*
 * Wraps QLabel so a picture can carry a tag and turn mouse presses into clicked() and
 * doubleClicked() signals. setPicture() sizes the label to an unstretched picture.
 */
#include "controls/ui/PictureLabel.h"

#include <QMouseEvent>

namespace zef {

PictureLabel::PictureLabel(QWidget *parent)
    : QLabel(parent)
{
}

PictureLabel::PictureLabel(const QString &name, QWidget *parent)
    : QLabel(parent)
{
    setObjectName(name);
}

void PictureLabel::setPicture(const QPixmap &picture, bool stretch)
{
    setScaledContents(stretch);
    setPixmap(picture);
    if (!stretch && !picture.isNull())
        resize(picture.deviceIndependentSize().toSize());
}

void PictureLabel::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_pressed = true;
    QLabel::mousePressEvent(event);
}

void PictureLabel::mouseReleaseEvent(QMouseEvent *event)
{
    // A click needs a left press on this label and a left release inside its rect, so dragging off
    // the label cancels it.
    const bool click = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    QLabel::mouseReleaseEvent(event);
    if (click)
        Q_EMIT clicked();
}

void PictureLabel::mouseDoubleClickEvent(QMouseEvent *event)
{
    QLabel::mouseDoubleClickEvent(event);
    // Emitted after the base handling, for the left button only.
    if (event->button() == Qt::LeftButton)
        Q_EMIT doubleClicked();
}

} // namespace zef
