/*
 * Parses and formats 32-bit numbers in a radix with free functions, and wraps them in a line edit
 * whose text is always read back through ParseNumber and ClampNumber. Input reaches the edit only
 * through HexEditValidator, which maps Cyrillic keys, upper-cases and then asks isAcceptable().
 * Every edit enters a process-wide list when it is built and leaves it when it is destroyed, so
 * that a radix change can be passed on to the other live edits.
 */
#include "controls/ui/THexEdit.h"

#include <QValidator>

#include <algorithm>
#include <utility>
#include <vector>

namespace zef {

namespace {

constexpr quint64 Saturated = 0xFFFFFFFFu;

// Value of a digit or Latin letter ("A" 10 ... "Z" 35); -1 for any other character.
int DigitValue(QChar c)
{
    const char16_t u = c.toUpper().unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'A' && u <= u'Z')
        return u - u'A' + 10;
    return -1;
}

// Every edit alive in the process, for passing a radix change on.
std::vector<THexEdit *> &LiveEdits()
{
    // A function-local static, so the list exists before the first edit registers; it holds raw
    // pointers, which stay valid only because the destructor removes each one.
    static std::vector<THexEdit *> edits;
    return edits;
}

// Takes what the user typed, pasted or cut only when the edit would accept the result, with
// Cyrillic letters put on their Latin keys and letters in capitals.
class HexEditValidator : public QValidator {
public:
    explicit HexEditValidator(THexEdit *edit)
        : QValidator(edit)
        , m_edit(edit)
    {
    }

    State validate(QString &input, int &) const override
    {
        QString typed;
        typed.reserve(input.size());
        // Each character maps to exactly one character, so the input keeps its length and the
        // cursor position passed in needs no adjusting.
        for (QChar c : std::as_const(input))
            typed.append(LatinOnSameKey(c).toUpper());
        if (!m_edit->isAcceptable(typed))
            return Invalid;
        input = typed;
        return Acceptable;
    }

private:
    THexEdit *m_edit;
};

} // namespace

int RadixOf(EditBase base)
{
    switch (base) {
    case EditBase::Hex:
        return 16;
    case EditBase::Dec:
        return 10;
    case EditBase::Oct:
        return 8;
    case EditBase::Bin:
        return 2;
    }
    return 16;
}

QString NumberText(quint32 value, int radix)
{
    if (value == 0)
        return QStringLiteral("0");
    QString text;
    while (value != 0) {
        const int digit = int(value % quint32(radix));
        text.prepend(QLatin1Char(digit < 10 ? char('0' + digit) : char('A' + digit - 10)));
        value /= quint32(radix);
    }
    return text;
}

quint32 ParseNumber(const QString &text, int radix)
{
    quint64 total = 0;
    quint64 weight = 1;
    bool weightBeyond = false;  // the place value of this position is above 32 bits
    for (qsizetype i = text.size() - 1; i >= 0; --i) {
        const int digit = std::max(0, DigitValue(text[i]));
        if (digit != 0) {
            if (weightBeyond)
                return quint32(Saturated);
            total += quint64(digit) * weight;
            if (total > Saturated)
                return quint32(Saturated);
        }
        // Once the weight passes 32 bits it is no longer multiplied, which keeps it within 64 bits
        // for any radix up to 36; after that only a non-zero digit saturates. In hex, "100000000"
        // saturates at its leading 1, while "000000000FF" gives 255 because zeros are never
        // weighed.
        if (!weightBeyond) {
            weight *= quint64(radix);
            weightBeyond = weight > Saturated;
        }
    }
    return quint32(total);
}

quint32 ClampNumber(quint32 value, quint32 min, quint32 max)
{
    // A zero at either end switches the range off: min 0 with max 100 leaves 250 unchanged.
    if (min == 0 || max == 0)
        return value;
    if (value < min)
        return min;
    if (value > max)
        return max;
    return value;
}

QChar LatinOnSameKey(QChar c)
{
    switch (c.unicode()) {
    case u'А':
    case u'а':
        return QLatin1Char('F');
    case u'В':
    case u'в':
        return QLatin1Char('D');
    case u'И':
    case u'и':
        return QLatin1Char('B');
    case u'С':
    case u'с':
        return QLatin1Char('C');
    case u'У':
    case u'у':
        return QLatin1Char('E');
    case u'Ф':
    case u'ф':
        return QLatin1Char('A');
    default:
        return c;
    }
}

bool IsRadixText(const QString &text, int radix)
{
    return std::all_of(text.begin(), text.end(), [radix](QChar c) {
        const int digit = DigitValue(c);
        return digit >= 0 && digit < radix;
    });
}

THexEdit::THexEdit(QWidget *parent)
    : QLineEdit(parent)
{
    setValidator(new HexEditValidator(this));
    setText(QStringLiteral("0"));
    LiveEdits().push_back(this);
}

THexEdit::~THexEdit()
{
    auto &edits = LiveEdits();
    edits.erase(std::remove(edits.begin(), edits.end(), this), edits.end());
}

void THexEdit::setNumBase(EditBase base)
{
    if (base == m_base)
        return;
    showBase(base);
    if (!m_allowUnitedBase)
        return;
    // The others get showBase(), not setNumBase(), so the change does not fan out again from each
    // of them; edits that refuse the united base are skipped.
    for (THexEdit *other : LiveEdits()) {
        if (other != this && other->m_allowUnitedBase && other->m_base != base)
            other->showBase(base);
    }
}

void THexEdit::showBase(EditBase base)
{
    // The value is read in the old radix before m_base changes; in the other order hex "FF" would
    // be reread in the new radix. Hex "FF" shown in Dec becomes "255".
    const quint32 shown = value();
    m_base = base;
    setText(NumberText(shown, RadixOf(base)));
}

quint32 THexEdit::value() const
{
    return ClampNumber(ParseNumber(text(), RadixOf(m_base)), m_min, m_max);
}

void THexEdit::setValue(quint32 value)
{
    if (isReadOnly())
        return;
    const quint32 kept = ClampNumber(value, m_min, m_max);
    // While the user is typing, an unchanged value leaves the text and cursor alone; written() is
    // raised whether or not the text was rewritten.
    if (!hasFocus() || kept != value)
        setText(NumberText(kept, RadixOf(m_base)));
    Q_EMIT written();
}

void THexEdit::setValidate(bool validate)
{
    m_validate = validate;
    // Passes the current value through setValue(), which clamps it, may rewrite the text and
    // raises written().
    setValue(value());
}

bool THexEdit::isAcceptable(const QString &text) const
{
    if (!IsRadixText(text, RadixOf(m_base)))
        return false;
    // The range is not checked while the edit has the focus, so that a value can be typed through
    // smaller steps: with a decimal range 10..200, typing "1" on the way to "15" would otherwise
    // be rejected.
    if (hasFocus())
        return true;
    const quint32 parsed = ParseNumber(text, RadixOf(m_base));
    return ClampNumber(parsed, m_min, m_max) == parsed;
}

void THexEdit::focusOutEvent(QFocusEvent *event)
{
    // Normalised first, so that the text the edit finishes with is one it accepts.
    setText(NumberText(value(), RadixOf(m_base)));
    QLineEdit::focusOutEvent(event);
}

} // namespace zef
