#pragma once
// The part of the main window below the menu bar and above the status bar: the screens lie in
// it one at a time, the floating panels (connection settings, progress) above them. It says
// when its size changed, so that floating panels are placed again without watching the window.

#include <QWidget>

namespace zef {

class ScreenArea : public QWidget {
    Q_OBJECT
public:
    explicit ScreenArea(QWidget *parent = nullptr)
        : QWidget(parent)
    {
    }

Q_SIGNALS:
    void resized(const QSize &size);

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        Q_EMIT resized(size());
    }
};

} // namespace zef
