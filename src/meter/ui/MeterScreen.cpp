#include "meter/ui/MeterScreen.h"

#include "controls/ui/FlatButton.h"
#include "link/Frames.h"
#include "panel/MeterTable.h"
#include "panel/NameTables.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>

namespace zef {

namespace {

constexpr int kLabelWidth = 100;

QLabel *MeterLabelText(QWidget *menu, const char *name, int top)
{
    auto *label = new QLabel(menu);
    label->setObjectName(QString::fromLatin1(name));
    label->setAlignment(Qt::AlignCenter);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    label->setGeometry(10, top, kLabelWidth, 22);
    return label;
}

} // namespace

MeterScreen::MeterScreen(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("Panel13"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_menu = new QWidget(this);
    m_menu->setObjectName(QStringLiteral("Panel14"));
    m_menu->setAutoFillBackground(true);
    m_menu->setFixedWidth(120);
    layout->addWidget(m_menu);

    m_label34 = MeterLabelText(m_menu, "Label34", 8);
    m_label40 = MeterLabelText(m_menu, "Label40", 32);
    m_label41 = MeterLabelText(m_menu, "Label41", 56);

    m_homeButton = new FlatButton(QStringLiteral("Главное\r\nменю"), m_menu);
    m_homeButton->setObjectName(QStringLiteral("RxSpeedButton21"));
    m_homeButton->setFixedSize(110, 78);
    m_homeButton->setIcon(style()->standardIcon(QStyle::SP_ArrowBack));
    m_homeButton->setIconSize(QSize(32, 32));
    connect(m_homeButton, &QToolButton::clicked, this, &MeterScreen::homeRequested);

    m_workArea = new QWidget(this);
    m_workArea->setObjectName(QStringLiteral("Panel4"));
    auto *workLayout = new QVBoxLayout(m_workArea);
    workLayout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_workArea, 1);
}

void MeterScreen::showMeter(const TMeterEntry &entry)
{
    m_label34->setText(SystemName(entry.System));
    m_label40->setText(MeterLabel(entry.Model, entry.Modification));
    m_label41->setText(QStringLiteral("№") + SerialText(entry.Serial));
    for (QLabel *label : {m_label34, m_label40, m_label41})
        label->resize(kLabelWidth, label->height());
}

void MeterScreen::applySkin(int skin)
{
    m_skin = skin;
    Panel13Resize();
}

void MeterScreen::Panel13Resize()
{
    const bool large = m_skin != 0;
    const int fromBottom = large ? 109 : 90;
    if (large)
        m_homeButton->setFixedSize(125, 103);
    m_menu->setFixedWidth(large ? 137 : 120);
    m_homeButton->move((m_menu->width() - m_homeButton->width()) / 2, height() - fromBottom);
    // The part of the screen right of the menu, in the screen's coordinates.
    Q_EMIT workAreaChanged(QRect(m_menu->width(), 0, width() - m_menu->width(), height()));
}

void MeterScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    Panel13Resize();
}

} // namespace zef
