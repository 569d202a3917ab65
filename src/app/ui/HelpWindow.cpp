/*
 * Builds the help window: a text browser loaded from the guide page in the resources, above a
 * single "Закрыть" button whose rejected signal closes the window, at 720 by 600.
 */
#include "app/ui/HelpWindow.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace zef {

HelpWindow::HelpWindow(QWidget *parent)
    : QDialog(parent)
    , m_browser(new QTextBrowser(this))
{
    setObjectName(QStringLiteral("HelpWindow"));
    setWindowTitle(QStringLiteral("ЗЕФ-Мастер: помощь"));
    m_browser->setObjectName(QStringLiteral("HelpText"));
    // With this off, links in the guide are not handed to the system browser; the text browser
    // follows them itself.
    m_browser->setOpenExternalLinks(false);
    m_browser->setSource(QUrl(QStringLiteral("qrc:/help/guide.html")));
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->button(QDialogButtonBox::Close)->setText(QStringLiteral("Закрыть"));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_browser, 1);
    layout->addWidget(buttons);
    resize(720, 600);
}

} // namespace zef
