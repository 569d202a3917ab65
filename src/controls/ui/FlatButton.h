#pragma once
// A flat button with a glyph above a caption that wraps onto several lines (the menu and home
// buttons). It shows its frame only while pointed at, pressed or checked. A "\r\n" in the
// caption breaks the line there.

#include <QToolButton>

namespace zef {

class FlatButton : public QToolButton {
    Q_OBJECT
public:
    explicit FlatButton(QWidget *parent = nullptr);
    explicit FlatButton(const QString &text, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace zef
