/*
 * Builds a disabled panel of two mode boxes and two bit check lists, plus a label shown instead of
 * it until the model holds the meter's state. refresh runs at construction and on the model's
 * state-word and mode signals. It switches between label and panel, sets the lists' texts when
 * their item counts differ from the bit counts, and shows the modes and both state words as bit
 * masks.
 */
#include "service/ui/StatePage.h"

#include "controls/ui/TMyCheckList.h"
#include "meter/MeterStateWords.h"
#include "meter/TVD5Y.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace zef {

namespace {

// Collects text(0) through text(count - 1); a count of 0 gives an empty list.
QStringList Texts(QString (*text)(int), int count)
{
    QStringList texts;
    for (int i = 0; i < count; ++i)
        texts << text(i);
    return texts;
}

} // namespace

StatePage::StatePage(TVD5Y &model, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
{
    setObjectName(QStringLiteral("tsState"));
    auto *outer = new QVBoxLayout(this);
    m_notRead = new QLabel(kNotReadText, this);
    m_notRead->setObjectName(QStringLiteral("StateNotRead"));
    m_notRead->setAlignment(Qt::AlignCenter);
    outer->addWidget(m_notRead);

    // Everything on the panel only shows the meter's state.
    m_panel = new QWidget(this);
    m_panel->setObjectName(QStringLiteral("PanelState"));
    m_panel->setEnabled(false);
    auto *grid = new QGridLayout(m_panel);
    grid->addWidget(new QLabel(QStringLiteral("Режим ГВС - расчетный"), m_panel), 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("Режим ГВС - заданный"), m_panel), 0, 1);
    m_calcMode = new QComboBox(m_panel);
    m_calcMode->setObjectName(QStringLiteral("ComboBox1"));
    // The boxes get 6 and 7 mode texts; refresh clamps the model's modes into those ranges.
    m_calcMode->addItems(Texts(CalcModeText, 6));
    m_setMode = new QComboBox(m_panel);
    m_setMode->setObjectName(QStringLiteral("ComboBox2"));
    m_setMode->addItems(Texts(SetModeText, 7));
    grid->addWidget(m_calcMode, 1, 0);
    grid->addWidget(m_setMode, 1, 1);
    m_word1 = new TMyCheckList(m_panel);
    m_word1->setObjectName(QStringLiteral("Monitor_StateWord1"));
    m_word2 = new TMyCheckList(m_panel);
    m_word2->setObjectName(QStringLiteral("Monitor_StateWord2"));
    // Word 2 in two columns.
    m_word2->setFlow(QListView::TopToBottom);
    m_word2->setWrapping(true);
    m_word2->setResizeMode(QListView::Adjust);
    grid->addWidget(m_word1, 2, 0);
    grid->addWidget(m_word2, 2, 1);
    grid->setRowStretch(2, 1);
    // Column 1, which holds word 2's two columns, gets twice column 0's share of the extra width.
    grid->setColumnStretch(1, 2);
    grid->setColumnStretch(0, 1);
    outer->addWidget(m_panel, 1);

    connect(&m_model, &TVD5Y::stateWordsChanged, this, &StatePage::refresh);
    connect(&m_model, &TVD5Y::modesChanged, this, &StatePage::refresh);
    refresh();
}

void StatePage::refresh()
{
    const bool held = m_model.stateHeld();
    m_notRead->setVisible(!held);
    m_panel->setVisible(held);
    // Item texts are set only when the counts differ, so repeated refreshes keep the existing
    // items.
    if (m_word1->count() != kStateWord1Bits)
        m_word1->setItemTexts(Texts(StateWord1BitText, kStateWord1Bits));
    if (m_word2->count() != kStateWord2Bits)
        m_word2->setItemTexts(Texts(StateWord2BitText, kStateWord2Bits));
    // Without held state both lists are cleared to no bits, while the mode boxes keep their last
    // index.
    if (!held) {
        m_word1->setLongMask(0);
        m_word2->setLongMask(0);
        return;
    }
    // qBound keeps an out-of-range mode on the first or last item: a computed mode of 9 shows item
    // 5, and -1 shows item 0.
    m_calcMode->setCurrentIndex(qBound(0, m_model.CalcMode(), m_calcMode->count() - 1));
    m_setMode->setCurrentIndex(qBound(0, m_model.CurMode(), m_setMode->count() - 1));
    m_word1->setLongMask(qint32(m_model.StateWord1()));
    m_word2->setLongMask(qint32(m_model.StateWord2()));
}

} // namespace zef
