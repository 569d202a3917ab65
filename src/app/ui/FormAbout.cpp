/*
 * Builds the About dialog from two framed, centred labels: the description, and "Версия " with the
 * program version. Any mouse press closes it with accept(), whether on the dialog itself or,
 * through the event filter, on either label.
 */
#include "app/ui/FormAbout.h"

#include "app/Version.h"

#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace zef {

TFormAbout::TFormAbout(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("FormAbout"));
    setWindowTitle(QStringLiteral("О программе"));

    m_description = new QLabel(this);
    m_description->setObjectName(QStringLiteral("Memo1"));
    m_description->setFrameShape(QFrame::StyledPanel);
    m_description->setAlignment(Qt::AlignCenter);
    m_description->setMargin(12);
    // Five lines joined by newlines, each shown as its own row of the label.
    m_description->setText(QStringList{QStringLiteral("Программа для работы с"), QStringLiteral("панелью доступа и"),
                                       QStringLiteral("управления"), QStringLiteral("теплосчетчиками и"),
                                       QStringLiteral("счетчиками-расходомерами")}
                               .join(u'\n'));

    m_version = new QLabel(this);
    m_version->setObjectName(QStringLiteral("Memo2"));
    m_version->setFrameShape(QFrame::StyledPanel);
    m_version->setAlignment(Qt::AlignCenter);
    m_version->setMargin(6);
    m_version->setText(QStringLiteral("Версия ") + ProgramVersion());

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_description);
    layout->addWidget(m_version);
    // The layout's natural size, grown to at least 300 by 180, becomes fixed, so the box cannot be
    // resized.
    setFixedSize(sizeHint().expandedTo(QSize(300, 180)));

    // Clicks on the texts close the box too.
    m_description->installEventFilter(this);
    m_version->installEventFilter(this);
}

// Reads back the label text as it is shown.
QString TFormAbout::descriptionText() const
{
    return m_description->text();
}

QString TFormAbout::versionText() const
{
    return m_version->text();
}

void TFormAbout::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    accept();
}

bool TFormAbout::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        // Every press on a watched label closes the box and is consumed; other events take
        // QDialog's usual path.
        accept();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace zef
