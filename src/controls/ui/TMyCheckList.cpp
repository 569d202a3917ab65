/*
 * Maps the items of a QListWidget to the bits of a 32-bit word, item k to bit k, and gives access
 * to one item at a time, chosen by a 1-based index, through caption() and checked().
 */
#include "controls/ui/TMyCheckList.h"

namespace zef {

namespace {

constexpr int MaskBits = 32;

} // namespace

TMyCheckList::TMyCheckList(QWidget *parent)
    : QListWidget(parent)
{
}

void TMyCheckList::setItemTexts(const QStringList &texts)
{
    clear();
    for (const QString &text : texts) {
        auto *item = new QListWidgetItem(text, this);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
}

qint32 TMyCheckList::longMask() const
{
    quint32 mask = 0;
    // Accumulated unsigned so that item 31 can set the sign bit; a list of 40 items reads only its
    // first 32.
    for (int k = 0; k < qMin(count(), MaskBits); ++k) {
        if (item(k)->checkState() != Qt::Unchecked)
            mask |= 1u << k;
    }
    return qint32(mask);
}

void TMyCheckList::setLongMask(qint32 mask)
{
    for (int k = 0; k < count(); ++k) {
        const bool set = k < MaskBits && ((quint32(mask) >> k) & 1u);
        item(k)->setCheckState(set ? Qt::Checked : Qt::Unchecked);
    }
}

void TMyCheckList::setIndexOfItem(int index)
{
    // Checked against the current count, so the items have to be set before the index; 0 or a
    // negative index is stored and then addresses no item.
    if (index <= count())
        m_index = index;
}

QListWidgetItem *TMyCheckList::indexedItem() const
{
    return m_index >= 1 && m_index <= count() ? item(m_index - 1) : nullptr;
}

QString TMyCheckList::caption() const
{
    const QListWidgetItem *it = indexedItem();
    return it ? it->text() : QString();
}

void TMyCheckList::setCaption(const QString &caption)
{
    if (QListWidgetItem *it = indexedItem())
        it->setText(caption);
}

bool TMyCheckList::checked() const
{
    const QListWidgetItem *it = indexedItem();
    return it && it->checkState() == Qt::Checked;
}

void TMyCheckList::setChecked(bool checked)
{
    if (QListWidgetItem *it = indexedItem())
        it->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

} // namespace zef
