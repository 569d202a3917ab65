#pragma once
// A number edit for hexadecimal, decimal, octal or binary entry. The text is the value in the
// edit's radix; value() reads it (saturating at 0xFFFFFFFF) and keeps it within minValue() ..
// maxValue() when both are non-zero.
//
// Typing: a Cyrillic letter becomes the Latin letter on the same key of the Russian layout
// (А F, В D, И B, С C, У E, Ф A, either case), letters become capitals, and a key, deletion,
// paste or cut that would leave a text with a character outside the radix is dropped.
// Leaving the edit rewrites the text from value(). A change of the radix rewrites the text and,
// with allowUnitedBase(), passes the radix to every other live edit that allows it.
//
// The text functions below do the same on their own, without a widget.

#include <QLineEdit>
#include <QString>

namespace zef {

enum class EditBase { Hex, Dec, Oct, Bin };

// 16, 10, 8 or 2.
int RadixOf(EditBase base);
// `value` in `radix`, most significant digit first, digits above 9 as "A".."F", no leading
// zeros; 0 is "0".
QString NumberText(quint32 value, int radix);
// `text` read in `radix` (letters of either case), saturating at 0xFFFFFFFF; an empty text
// gives 0. A character that is neither a digit nor a Latin letter counts as 0.
quint32 ParseNumber(const QString &text, int radix);
// `value` kept within min..max (compared unsigned) when both are non-zero, else unchanged.
quint32 ClampNumber(quint32 value, quint32 min, quint32 max);
// The Latin letter on the same key as a Cyrillic one (А/а F, В/в D, И/и B, С/с C, У/у E,
// Ф/ф A); any other character is returned as it is.
QChar LatinOnSameKey(QChar c);
// Every character (upper-cased) is a digit of `radix`; an empty text is.
bool IsRadixText(const QString &text, int radix);

class THexEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit THexEdit(QWidget *parent = nullptr);
    ~THexEdit() override;

    // The radix of the text (hexadecimal at first).
    EditBase numBase() const { return m_base; }
    void setNumBase(EditBase base);

    // The text parsed in the radix and clamped to the range.
    quint32 value() const;
    // Ignored while read-only. Otherwise clamps the value and writes it as the text (while the
    // edit has the focus only when clamping changed it), then raises written().
    void setValue(quint32 value);

    // The range, applied only when both ends are non-zero (0 and 0 at first).
    quint32 minValue() const { return m_min; }
    void setMinValue(quint32 value) { m_min = value; }
    quint32 maxValue() const { return m_max; }
    void setMaxValue(quint32 value) { m_max = value; }

    // Kept for the windows that set it (true at first); setting it applies the value again.
    bool validate() const { return m_validate; }
    void setValidate(bool validate);

    // A radix change passes to all other edits that allow it (true at first).
    bool allowUnitedBase() const { return m_allowUnitedBase; }
    void setAllowUnitedBase(bool allow) { m_allowUnitedBase = allow; }

    // Whether the edit would take `text`: only digits of the radix (after upper-casing) and,
    // while it does not have the focus, a value the range leaves as it is.
    bool isAcceptable(const QString &text) const;

Q_SIGNALS:
    // Raised after setValue().
    void written();

protected:
    void focusOutEvent(QFocusEvent *event) override;

private:
    void showBase(EditBase base);

    EditBase m_base = EditBase::Hex;
    quint32 m_min = 0;
    quint32 m_max = 0;
    bool m_validate = true;
    bool m_allowUnitedBase = true;
};

} // namespace zef
