/*
 * Keeps a row of check boxes in m_boxes, leftmost first, and reaches bit b through box() at index
 * size() - 1 - b, so every read and write of the word goes through that mapping. The program
 * writes with setValue(), which also records m_confirmed. A user click runs userToggled(), which
 * asks through the asker or a message box and then either adopts the shown value or puts the
 * confirmed one back.
 */
#include "controls/ui/TBitMask.h"

#include "controls/ui/CenteredMessageDlg.h"
#include "controls/ui/Shell.h"

#include <QCheckBox>

namespace zef {

namespace {

constexpr int BoxSide = 15;

bool AskWithMessageBox(const QString &question)
{
    return CenteredMessageDlg(question, MsgDlgType::Confirmation, QMessageBox::Yes | QMessageBox::No) == mrYes;
}

} // namespace

TBitMask::TBitMask(QWidget *parent)
    : QWidget(parent)
{
    setSize(8);
}

void TBitMask::setSize(int size)
{
    if (size < 1 || size > 32 || size == this->size())
        return;
    // The value is read before the old boxes are deleted and is shown again on the new ones;
    // shrinking drops the high bits, so 0x1FF shown on 9 boxes becomes 0xFF on 8, while
    // m_confirmed is left as it was.
    const qint32 shown = value();
    for (QCheckBox *box : m_boxes)
        delete box;
    m_boxes.clear();
    for (int i = 0; i < size; ++i) {
        auto *box = new QCheckBox(this);
        box->setGeometry(BoxSide * i + 1, 1, BoxSide, BoxSide);
        box->show();
        // clicked() comes only from the user (mouse or space bar), never from setChecked().
        connect(box, &QCheckBox::clicked, this, &TBitMask::userToggled);
        m_boxes.push_back(box);
    }
    setFixedSize(BoxSide * size + 1, BoxSide + 2);
    showValue(shown);
    applyHints();
}

qint32 TBitMask::value() const
{
    quint32 bits = 0;
    // Built in an unsigned word so that bit 31 shifts cleanly; ticking bits 0 and 3 gives 9, and a
    // ticked bit 31 on a 32-box row gives a negative result.
    for (int bit = 0; bit < size(); ++bit) {
        if (box(bit)->isChecked())
            bits |= 1u << bit;
    }
    return qint32(bits);
}

void TBitMask::setValue(qint32 value)
{
    m_confirmed = value;
    showValue(value);
}

void TBitMask::showValue(qint32 value)
{
    for (int bit = 0; bit < size(); ++bit)
        box(bit)->setChecked((quint32(value) >> bit) & 1u);
}

QCheckBox *TBitMask::box(int bit) const
{
    if (bit < 0 || bit >= size())
        return nullptr;
    return m_boxes[size_t(size() - 1 - bit)];
}

void TBitMask::setHint(const QString &hint)
{
    m_hint = hint;
    applyHints();
}

QString TBitMask::bitHint(int bit) const
{
    const QCheckBox *b = box(bit);
    return b ? b->toolTip() : QString();
}

void TBitMask::applyHints()
{
    QString text = m_hint;
    text.remove(QLatin1Char('\n'));
    // LF is removed first so that CR LF endings split like CR alone: "a\r\nb" gives the lines "a"
    // and "b"; boxes past the last line get an empty tooltip.
    const QStringList lines = text.split(QLatin1Char('\r'));
    for (int bit = 0; bit < size(); ++bit)
        box(bit)->setToolTip(bit < lines.size() ? lines[bit] : QString());
}

void TBitMask::setShell(Shell *shell)
{
    if (!shell) {
        m_asker = nullptr;
        return;
    }
    m_asker = [shell](const QString &question) { return shell->ask(question); };
}

void TBitMask::userToggled()
{
    if (value() == m_confirmed)
        return;
    const QString question = QStringLiteral("Вы хотите изменить значение параметра?");
    const bool yes = m_asker ? m_asker(question) : AskWithMessageBox(question);
    if (yes) {
        m_confirmed = value();
        Q_EMIT changed();
    } else {
        showValue(m_confirmed);
    }
}

} // namespace zef
