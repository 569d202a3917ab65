/*
 * Turns the bit numbers of the two state words and the calc and set mode numbers into their
 * display texts. Each function keeps one static list, built on first use and indexed by the
 * number. Any number outside its list gives an empty string. Word 1 has texts for bits 0..16 and
 * word 2 for bits 0..31.
 */
#include "meter/MeterStateWords.h"

#include <QStringList>

namespace zef {

namespace {

QString Entry(const QStringList &table, int index)
{
    // Negative numbers and numbers at or past the list's size both give an empty QString rather
    // than an out-of-range access.
    return index >= 0 && index < table.size() ? table.at(index) : QString();
}

} // namespace

QString StateWord1BitText(int bit)
{
    // There are seventeen texts, for bits 0..16. For example, bit 16 gives "Шунтирование
    // электродов" and bit 17 gives an empty string.
    static const QStringList t = {
        QStringLiteral("ДПТ ЮК-У (1-пустая 0-полная)"), QStringLiteral("ДПТ ЮК-И (1-пустая 0-полная)"),
        QStringLiteral("флаг пустой трубы ЮК-У"),       QStringLiteral("флаг пустой трубы ЮК-И"),
        QStringLiteral("-G1min < G1 < G1min"),          QStringLiteral("-G2min < G2 < G2min"),
        QStringLiteral("G1 < -G1min"),                  QStringLiteral("G2 < -G2min"),
        QStringLiteral("I кат. G1 < допуска"),          QStringLiteral("I кат. G1 > допуска"),
        QStringLiteral("U кан. G1 > допуска"),          QStringLiteral("Датчик температуры ЮК-У"),
        QStringLiteral("I кат. G2 < допуска"),          QStringLiteral("I кат. G2 > допуска"),
        QStringLiteral("U кан. G2 > допуска"),          QStringLiteral("Датчик температуры ЮК-И"),
        QStringLiteral("Шунтирование электродов"),
    };
    return Entry(t, bit);
}

QString StateWord2BitText(int bit)
{
    // There are thirty-two texts, one for each bit of the 32-bit word 2, from bit 0 to bit 31.
    static const QStringList t = {
        QStringLiteral("запрет наладки (внутр. )"),
        QStringLiteral("запрет наладки (платф.)"),
        QStringLiteral("режим останова счета"),
        QStringLiteral("счет остановлен при ошибках"),
        QStringLiteral("пропуск начальных измерений"),
        QStringLiteral("нет связи ЮК-У с ЮК-И"),
        QStringLiteral("старт SS разрешен"),
        QStringLiteral("программное значение tхол.воды"),
        QStringLiteral("обрыв в цепи Р1 ЮК-У"),
        QStringLiteral("обрыв в цепи Р2 ЮК-У"),
        QStringLiteral("обрыв в цепи Р2 ЮК-И"),
        QStringLiteral("обрыв в цепи Р3 ЮК-И"),
        QStringLiteral("ошибки чтения FLASH"),
        QStringLiteral("ошибки записи FLASH"),
        QStringLiteral("ошибки чтения RTС"),
        QStringLiteral("ошибки записи RTC"),
        QStringLiteral("расход по полиному"),
        QStringLiteral("идет накопление по SS"),
        QStringLiteral("отображение системы единиц"),
        QStringLiteral("единица архивации \"масса\""),
        QStringLiteral("ошибка ОЗУ процессора"),
        QStringLiteral("датч.темп. (1,3851)"),
        QStringLiteral("расход без осреднения"),
        QStringLiteral("не совпала контр. сумма ПЗУ"),
        QStringLiteral("связь с модулем LON"),
        QStringLiteral("работа с погружным ПР"),
        QStringLiteral("расч. поправки alfa для погружн. ПР"),
        QStringLiteral("останов интегр. синхронный"),
        QStringLiteral("ZI-D-5 tгвс=t1"),
        QStringLiteral("счет реверса в однопоточном"),
        QStringLiteral("работа с паровым ПР ДИЛ"),
        QStringLiteral("отрицательный  тепловой поток"),
    };
    return Entry(t, bit);
}

QString CalcModeText(int mode)
{
    // Calc modes 0..5 have texts; mode 6 and above give an empty string.
    static const QStringList t = {QStringLiteral("ЗИМА"),  QStringLiteral("ЛЕТО1"),      QStringLiteral("ЛЕТО2"),
                                  QStringLiteral("ЛЕТО3"), QStringLiteral("НЕТ ПОТОКА"), QStringLiteral("ОСТАНОВ ИНТЕГРАТОРОВ")};
    return Entry(t, mode);
}

QString SetModeText(int mode)
{
    // Set modes 4, 5 and 6 all show "АВТОМАТ", and mode 7 gives an empty string. Mode 4 reads
    // differently here than in the calc mode list, where it is "НЕТ ПОТОКА".
    static const QStringList t = {QStringLiteral("ЗИМА"),    QStringLiteral("ЛЕТО1"),   QStringLiteral("ЛЕТО2"),
                                  QStringLiteral("ЛЕТО3"),   QStringLiteral("АВТОМАТ"), QStringLiteral("АВТОМАТ"),
                                  QStringLiteral("АВТОМАТ")};
    return Entry(t, mode);
}

} // namespace zef
