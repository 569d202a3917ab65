/*
 * Maps between the meter's display codes and characters by fixed ranges. Runs that follow
 * consecutive Unicode letters are computed, and the irregular stretches come from two tables. The
 * reverse mapping searches the forward one, so the two can never disagree. Answer bytes become 16
 * cells, and the cells become 16 characters.
 */
#include "meter/MeterDisplay.h"

namespace zef {

namespace {

// Codes 0x2B..0x4A.
constexpr char16_t kSignsAndCapitals[] = u"DF!%{)*+,-./:;<=>?NS\u00ABGIJLRUVWYZQ";
// Codes 0x6C..0x7E.
constexpr char16_t kSmallLatin[] = u"bdfghijklmnqrstuvwz";

constexpr char16_t kCapitalA = 0x0410;  // А
constexpr char16_t kSmallA = 0x0430;    // а
constexpr char16_t kSmallYo = 0x0451;   // ё
constexpr char16_t kSmallZhe = 0x0436;  // ж

// Each table's length, less its terminating zero, must equal its code range, or indexing by code −
// start would run off the end.
static_assert(sizeof(kSignsAndCapitals) / sizeof(char16_t) - 1 == 0x4A - 0x2B + 1);
static_assert(sizeof(kSmallLatin) / sizeof(char16_t) - 1 == 0x7E - 0x6C + 1);

} // namespace

QChar MeterDisplayChar(quint8 code)
{
    if (code <= 0x09)
        return QChar(u'0' + code);
    if (code == 0x0A)
        return QChar(u' ');
    // Codes 0x0B..0x2A are the 32 capitals from А, e.g. 0x0C is Б.
    if (code <= 0x2A)
        return QChar(char16_t(kCapitalA + (code - 0x0B)));
    if (code <= 0x4A)
        return QChar(kSignsAndCapitals[code - 0x2B]);
    // Small letters run а..е (0x4B..0x50), ё (0x51), then ж..я (0x52..0x6B, 26 letters), keeping
    // alphabetical order.
    if (code <= 0x50)
        return QChar(char16_t(kSmallA + (code - 0x4B)));
    if (code == 0x51)
        return QChar(kSmallYo);
    if (code <= 0x6B)
        return QChar(char16_t(kSmallZhe + (code - 0x52)));
    if (code <= kMeterLastCode)
        return QChar(kSmallLatin[code - 0x6C]);
    // Codes 0x7F..0xFF show as a space.
    return QChar(u' ');
}

std::optional<quint8> MeterDisplayCode(QChar c)
{
    // Latin letters drawn with the Cyrillic glyph, and Ё, which the display has not.
    static const struct { char16_t from, to; } kLookAlikes[] = {
        {u'A', u'А'}, {u'B', u'В'}, {u'C', u'С'}, {u'E', u'Е'}, {u'H', u'Н'}, {u'K', u'К'},
        {u'M', u'М'}, {u'O', u'О'}, {u'P', u'Р'}, {u'T', u'Т'}, {u'X', u'Х'}, {u'Ё', u'Е'},
        {u'a', u'а'}, {u'c', u'с'}, {u'e', u'е'}, {u'o', u'о'}, {u'p', u'р'}, {u'x', u'х'}, {u'y', u'у'},
    };
    // The substitution happens before the search, so a Latin 'A' finds the code of Cyrillic А.
    for (const auto &l : kLookAlikes)
        if (c.unicode() == l.from)
            c = QChar(l.to);
    // Returns the first code that draws c, so a space gives 0x0A.
    for (int code = 0; code <= kMeterLastCode; ++code)
        if (MeterDisplayChar(quint8(code)) == c)
            return quint8(code);
    return std::nullopt;
}

QByteArray MeterDisplayCells(QByteArrayView bytes)
{
    // Cells start empty. Bytes past the sixteenth are ignored, and a byte above 0x7E leaves its
    // cell empty.
    QByteArray cells(kMeterDisplayCells, char(kMeterEmptyCell));
    for (int i = 0; i < kMeterDisplayCells && i < bytes.size(); ++i)
        if (quint8(bytes[i]) <= kMeterLastCode)
            cells[i] = bytes[i];
    return cells;
}

QString MeterDisplayText(QByteArrayView cells)
{
    QString text;
    text.reserve(kMeterDisplayCells);
    // A short cells array is padded with spaces.
    for (int i = 0; i < kMeterDisplayCells; ++i)
        text += MeterDisplayChar(i < cells.size() ? quint8(cells[i]) : kMeterEmptyCell);
    return text;
}

QString MeterCursorMark(int position)
{
    QString mark(1, u' ');
    // Above 16 only the leading space is returned; 0 or a negative position matches no index,
    // giving seventeen spaces.
    if (position > kMeterDisplayCells)
        return mark;
    for (int i = 1; i <= kMeterDisplayCells; ++i)
        mark += i == position ? u'_' : u' ';
    return mark;
}

} // namespace zef
