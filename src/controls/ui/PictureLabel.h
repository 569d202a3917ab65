#pragma once
// A picture on a screen (the panel and meter pictures, lines, state marks, backgrounds) that
// reports clicks and double clicks. Stretched pictures scale their pixmap to their size.

#include <QLabel>

namespace zef {

class PictureLabel : public QLabel {
    Q_OBJECT
public:
    explicit PictureLabel(QWidget *parent = nullptr);
    PictureLabel(const QString &name, QWidget *parent);

    // Gives the label the picture and, unless stretched, the picture's size.
    void setPicture(const QPixmap &picture, bool stretch = false);

    // A "tag" as the screens use it (a tile's cell number).
    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }

Q_SIGNALS:
    void clicked();
    void doubleClicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    int m_tag = 0;
    bool m_pressed = false;
};

} // namespace zef
