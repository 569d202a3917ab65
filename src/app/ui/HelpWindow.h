#pragma once
// "Помощь": a short guide to the program, shipped in its resources (":/help/guide.html"),
// in a window of its own beside the main window.

#include <QDialog>

class QTextBrowser;

namespace zef {

class HelpWindow : public QDialog {
    Q_OBJECT
public:
    explicit HelpWindow(QWidget *parent = nullptr);

    QTextBrowser *browser() const { return m_browser; }

private:
    QTextBrowser *m_browser;
};

} // namespace zef
