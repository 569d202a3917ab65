/*
 * Produces the texts of the parameter value table: row names, chart channel titles and units,
 * number formats, channel verdicts against limits, and the flag rows decoded from the two state
 * words. Each ValueRowText holds two texts and a state. A channel row gives the value and its
 * verdict; a flag row gives the same text twice. FlagRowTexts returns rows 17..33 in table order,
 * each read from one or two bits of word1 or word2.
 */
#include "service/ValueTableRows.h"

#include <QStringList>

namespace zef {

namespace {

// Indexed by row number − 1. The first 16 names are the channels; the rest belong to the flag
// rows.
const char16_t *const kNames[kValueTableRows] = {
    u"G1 т/ч", u"G2 т/ч", u"G3 т/ч", u"t1", u"t2", u"tx", u"ta", u"P1 атм", u"P2 атм", u"P3 атм",
    u"W ГКал/ч", u"t2ЮКИ", u"txЮКИ", u"tпр", u"W2 ГКал/ч", u"tгвс",
    u"Останов счета", u"Остан.накопл.Q", u"Прямая труба", u"Обратн.труба", u"Ток в кат.ЮК-У",
    u"Ток в кат.ЮК-И", u"Переполн.АЦП G1", u"Переполн.АЦП G2", u"Цепь терм.ЮК-У", u"Цепь терм.ЮК-И",
    u"Перекл.нал.(внутр)", u"Перекл.нал.(платф)", u"Связь с ЮК-И", u"EEPROM", u"RTC", u"ОЗУ", u"ПЗУ",
};

ValueRowText Flag(bool set, const QString &clear, const QString &setText)
{
    // The same text goes in both columns. A set bit gives the FlagSet state, a clear bit Normal.
    return {set ? setText : clear, set ? setText : clear, set ? ValueRowState::FlagSet : ValueRowState::Normal};
}

// Three texts by two bits, the first winning.
ValueRowText Flag3(bool first, bool second, const QString &none, const QString &firstText, const QString &secondText)
{
    // When both bits are set the first wins: EEPROM with bits 12 and 13 set shows "Ош.чтения".
    if (first)
        return {firstText, firstText, ValueRowState::FlagSet};
    if (second)
        return {secondText, secondText, ValueRowState::FlagSet};
    return {none, none, ValueRowState::Normal};
}

} // namespace

QString ValueTableRowName(int row)
{
    // Rows are numbered from 1. A number outside 1..kValueTableRows gives an empty name.
    return row >= 1 && row <= kValueTableRows ? QString::fromUtf16(kNames[row - 1]) : QString();
}

QString ChartChannelTitle(int channel)
{
    static const char16_t *const kTitles[kValueTableChannelRows] = {
        u"G1", u"G2", u"G3", u"t1", u"t2", u"tx", u"ta", u"P1",
        u"P2", u"P3", u"W", u"t2ЮКИ", u"txЮКИ", u"tпр", u"W2", u"tгвс"};
    return channel >= 1 && channel <= kValueTableChannelRows ? QString::fromUtf16(kTitles[channel - 1]) : QString();
}

QString ChartChannelUnit(int channel)
{
    if (channel >= 1 && channel <= 3)
        return QStringLiteral("м3/ч");
    if (channel >= 8 && channel <= 10)
        return QStringLiteral("Атм.");
    if (channel == 11 || channel == 15)
        return QStringLiteral("Гкал/ч");
    // The remaining channels in range (4..7, 12..14 and 16) are temperatures.
    if (channel >= 1 && channel <= kValueTableChannelRows)
        return QStringLiteral("°C");
    return {};
}

QString ValueTableLimitText(std::optional<double> limit)
{
    // A limit at or below kNoLowLimit means there is no limit, so the cell stays empty.
    if (!limit || *limit <= kNoLowLimit)
        return {};
    // Seven characters wide with two decimals: 12.5 becomes "  12.50".
    return QString::asprintf("%7.2f", *limit);
}

QString ValueTableValueText(double value)
{
    // Eight characters wide with four decimals: 3.14159 becomes "  3.1416".
    return QString::asprintf("%8.4f", value);
}

ValueRowText ChannelRowText(double value, std::optional<double> low, std::optional<double> high)
{
    // The value and the limits are compared as 32-bit floats, so a double that rounds to a limit's
    // float counts as within it.
    const float v = float(value);
    const QString text = ValueTableValueText(value);
    // Equal limits (as floats) mean no check at all. The low limit is also ignored at or below
    // kNoLowLimit. With limits 10 and 100, a value of 120 gives "> макс".
    if (low && high && float(*low) != float(*high)) {
        if (*low > kNoLowLimit && v < float(*low))
            return {text, QStringLiteral("< мин"), ValueRowState::BelowLow};
        if (v > float(*high))
            return {text, QStringLiteral("> макс"), ValueRowState::AboveHigh};
    }
    return {text, QStringLiteral("Норма"), ValueRowState::Normal};
}

std::array<ValueRowText, kValueTableFlagRows> FlagRowTexts(quint16 word1, quint32 word2)
{
    // Bit b of word1 (16 bits) and of word2 (32 bits).
    auto bit1 = [word1](int b) { return bool(word1 & (1u << b)); };
    auto bit2 = [word2](int b) { return bool(word2 & (1u << b)); };
    const QString no = QStringLiteral("Нет"), yes = QStringLiteral("Да");
    const QString full = QStringLiteral("Заполн"), empty = QStringLiteral("Пустая");
    const QString sound = QStringLiteral("Исправн"), faulty = QStringLiteral("Неиспр");
    const QString error = QStringLiteral("Ошибка");
    const QString normal = QStringLiteral("Норма"), low = QStringLiteral("I < допуст"), high = QStringLiteral("I > допуст");
    const QString sound2 = QStringLiteral("Исправн."), readError = QStringLiteral("Ош.чтения"),
                  writeError = QStringLiteral("Ош.записи");
    // A set lock bit means the adjustment switch is off.
    auto inverted = [](bool set) {
        // This reverses Flag: a set bit shows "Off" in the Normal state, a clear bit "On" in the
        // FlagSet state.
        return set ? ValueRowText{QStringLiteral("Off"), QStringLiteral("Off"), ValueRowState::Normal}
                   : ValueRowText{QStringLiteral("On"), QStringLiteral("On"), ValueRowState::FlagSet};
    };
    // The order must match rows 17..33 of kNames, since the rows are placed by position.
    return {
        Flag(bit2(2), no, yes),                                  // 17 Останов счета
        Flag(bit2(3), no, yes),                                  // 18 Остан.накопл.Q
        Flag(bit1(2), full, empty),                              // 19 Прямая труба
        Flag(bit1(3), full, empty),                              // 20 Обратн.труба
        Flag3(bit1(8), bit1(9), normal, low, high),              // 21 Ток в кат.ЮК-У
        Flag3(bit1(12), bit1(13), normal, low, high),            // 22 Ток в кат.ЮК-И
        Flag(bit1(10), no, yes),                                 // 23 Переполн.АЦП G1
        Flag(bit1(14), no, yes),                                 // 24 Переполн.АЦП G2
        Flag(bit1(11), sound, faulty),                           // 25 Цепь терм.ЮК-У
        Flag(bit1(15), sound, faulty),                           // 26 Цепь терм.ЮК-И
        inverted(bit2(0)),                                       // 27 Перекл.нал.(внутр)
        inverted(bit2(1)),                                       // 28 Перекл.нал.(платф)
        Flag(bit2(5), sound, error),                             // 29 Связь с ЮК-И
        Flag3(bit2(12), bit2(13), sound2, readError, writeError),  // 30 EEPROM
        Flag3(bit2(14), bit2(15), sound2, readError, writeError),  // 31 RTC
        Flag(bit2(20), sound, error),                            // 32 ОЗУ
        Flag(bit2(23), sound, error),                            // 33 ПЗУ
    };
}

} // namespace zef
