#pragma once
// A list of check items standing for the bits of a 32-bit word (a meter's state word): item k
// is bit k. Items are checkable; a list that only shows a word is disabled by its window.

#include <QListWidget>
#include <QStringList>

namespace zef {

class TMyCheckList : public QListWidget {
    Q_OBJECT
public:
    explicit TMyCheckList(QWidget *parent = nullptr);

    // Replaces the items by `texts`, all unchecked.
    void setItemTexts(const QStringList &texts);

    // Bit k is set when item k is not unchecked (a partially checked item counts as set);
    // items beyond the 32nd are not counted.
    qint32 longMask() const;
    // Checks item k when bit k is set and unchecks it otherwise, for every item (items beyond
    // the 32nd are unchecked).
    void setLongMask(qint32 mask);

    // The item that caption() and checked() address, counted from 1 (1 at first). Values above
    // the item count are ignored.
    int indexOfItem() const { return m_index; }
    void setIndexOfItem(int index);
    // Text of that item; empty, and writing does nothing, when the index is outside 1..count().
    QString caption() const;
    void setCaption(const QString &caption);
    // Whether that item is checked (fully); false, and writing does nothing, outside 1..count().
    bool checked() const;
    void setChecked(bool checked);

private:
    QListWidgetItem *indexedItem() const;

    int m_index = 1;
};

} // namespace zef
