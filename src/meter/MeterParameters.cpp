/*
 * Holds the meter's parameter descriptions as one constexpr table, built from small helper
 * constructors (Byte, Flags, Float, ShsFloat), and answers lookups on it by parameter number. A
 * compile-time array maps each number 0..117 to its position in the table. FindMeterParameter is
 * therefore a bounds check and an array read, and the other lookups build on it. Static assertions
 * make three rules fail the build when broken: the table is sorted by number, only flag bytes lack
 * a row, and the rows run 1..91 without gaps. MeterParameterValueProblem checks a value against a
 * description's limits and wholeness.
 */
#include "meter/MeterParameters.h"

#include <cfloat>
#include <cmath>

namespace zef {

namespace {

// Highest parameter number. kPositions has one entry for each number 0..kLastIndex, so a number
// above it needs this constant raised as well.
constexpr int kLastIndex = 117;
// Value table rows run 1..kValueRows. MeterValueRowIndexes answers {0, 0} outside this range
// without scanning the table.
constexpr int kValueRows = 16;

// The helpers below always pair a text form with its maxDecimals: kWholeForm with 0, and
// kFractionForm with 5.
constexpr QStringView kWholeForm = u"0";
constexpr QStringView kFractionForm = u"0.0####";

// The error-enable bytes under "Флаги включения ошибок:". Only the first one carries hints
// for its bits; the others are shown as bare bits.
constexpr MeterFlagByte kFeOn1{u"FE_ON1", u"1", 0, MeterFlagEditing::Never, {
    u"Бит 0 = 0 - Регистрация события G1<min выключена",
    u"Бит 1       - Резерв",
    u"Бит 2 = 0 - Регистрация события G2<min выключена",
    u"Бит 3       - Резерв",
    u"Бит 4 = 0 - Регистрация события t3<min выключена",
    u"Бит 5       - Резерв",
    u"Бит 6       - Резерв",
    u"Бит 7       - Резерв",
}};
// FE_ON2..FE_ON5 show 255 until they are read, where FE_ON1 shows 0. Their bitHints are empty, so
// their bits appear without text.
constexpr MeterFlagByte kFeOn2{u"FE_ON2", u"2", 255, MeterFlagEditing::Never, {}};
constexpr MeterFlagByte kFeOn3{u"FE_ON3", u"3", 255, MeterFlagEditing::Never, {}};
constexpr MeterFlagByte kFeOn4{u"FE_ON4", u"4", 255, MeterFlagEditing::Never, {}};
constexpr MeterFlagByte kFeOn5{u"FE_ON5", u"5", 255, MeterFlagEditing::Never, {}};

// The operating-mode bytes under "Флаги режима работы прибора:". They belong to the meter's
// calibration, so they may be changed only while the calibration is not locked.
constexpr MeterFlagByte kFlagsP{u"FLAGS_P", u"<P>", 0, MeterFlagEditing::WhileCalibrationUnlocked, {
    u"Бит 0 = 1 - датчик P1 абсолютного давления",
    u"Бит 1 = 1 - датчик P2 абсолютного давления",
    u"Бит 2 = 1 - датчик P3 абсолютного давления",
    u"Бит 3 = 1 - датчик P4 абсолютного давления",
    u"Бит 4 = 1 - Pбар - измеряемое",
    u"Бит 5 = 1 - архивирование: Рбар",
    u"Бит 6 = 1 - выдача на дисплей Р: абсолютного",
    u"Бит 7 = 1 - контроль шунтирования",  // Shs: the third calibration value and parameter 117
}};
constexpr MeterFlagByte kFlagsN{u"FLAGS_N", u"<N>", 0, MeterFlagEditing::WhileCalibrationUnlocked, {
    u"Бит 0 = 0 - коэфф. для погружных ПР: вводимый  коэфф",
    u"Бит 1 = 0 - режимы интеграторов: несинхронизированный счет массы и количества теплоты",
    u"Бит 2 = 0 - режим измерения Тгвс в RO-5-5:измеряемая модулем ТИЛ ",
    u"Бит 3 = 0 - счет реверса G1 в M2 (V2) для расходомера: выключен",
    u"Бит 4 = 0 - ПР: электромагнитный",
    u"Бит 5 = 0 - Px:измеряемое значение",
    u"Бит 6 = 0 - плотность: расчитанное по t и P значение",
    u"Бит 7 = 0 - режим пустых труб в RO-5-4..RO-5-6: нет потока",
}};
constexpr MeterFlagByte kFlagsG{u"FLAGS_G", u"<G>", 30, MeterFlagEditing::WhileCalibrationUnlocked, {
    u"Бит 0 = 1 - счет в приборе: остановлен",
    u"Бит 1 = 1 - на дисплее: массовые величины",
    u"Бит 2 = 1 - t холодной воды: программируется",
    u"Бит 3 = 1 - архивация M / V или выдача на ЮКЧВ: масса",
    u"Бит 4 = 1 - характеристики термопреобразователей:1.3851",
    u"Бит 5 = 0 - осреднение расхода:осреднение по 16 сек",
    u"Бит 6 = 0 - связь с модулем LON: выключена",
    u"Бит 7 = 0 - тип преобразователя расхода: полнопроходный",
}};

// A whole number in one byte, shown as a whole number or, like the floats, with decimals.
enum class Shown : bool { Whole, WithDecimals };
// Builds a one-byte parameter: width 1, limits 0..255, whole, written in bulk, with no value slot
// and no flag. Only the text form depends on shown: WithDecimals gives kFractionForm and 5
// decimals, while the value itself stays whole (parameter 31).
constexpr MeterParameter Byte(int index, int row, QStringView name, QStringView factory, QStringView group,
                              Shown shown = Shown::Whole)
{
    const bool decimals = shown == Shown::WithDecimals;
    // The braces fill MeterParameter's members by position (index, row, code, name, factory,
    // group, width, kind, textForm, maxDecimals, minimum, maximum, whole, bulkWrite, needsShs,
    // valueSlot, flag). Reordering the struct's members would pair these values with other
    // members.
    return {index, row, {}, name, factory, group, 1, MeterParameterKind::Byte, decimals ? kFractionForm : kWholeForm,
            decimals ? 5 : 0, 0, 255, true, true, false, {}, nullptr};
}

// A flag byte takes row 0, no code and no factory value, and uses the flag's own name. It points
// at its MeterFlagByte, a namespace-scope constant, so the pointer stays valid for the program's
// life.
constexpr MeterParameter Flags(int index, const MeterFlagByte &flag, QStringView group)
{
    return {index, 0, {}, flag.name, {}, group, 1, MeterParameterKind::FlagByte, kWholeForm, 0,
            0, 255, true, true, false, {}, &flag};
}

// A float parameter: width 4, limits ±FLT_MAX, not whole. The slot defaults to {0, 0}, meaning the
// parameter is not in the value table. For example, P1mn passes {8, 0}, the low limit of value row
// 8.
constexpr MeterParameter Float(int index, int row, QStringView code, QStringView name, QStringView factory,
                               QStringView group, MeterValueSlot slot = {})
{
    return {index, row, code, name, factory, group, 4, MeterParameterKind::Float, kFractionForm, 5,
            -FLT_MAX, FLT_MAX, false, true, false, slot, nullptr};
}

// The shunting threshold means something only while the meter checks for shunting (FLAGS_P
// bit 7); it is written on its own, never with the others.
constexpr MeterParameter ShsFloat(int index, int row, QStringView code, QStringView name, QStringView factory,
                                  QStringView group)
{
    // Starts from an ordinary float, so every other member matches Float's. It only turns bulk
    // writing off and the Shs dependence on.
    MeterParameter p = Float(index, row, code, name, factory, group);
    p.bulkWrite = false;
    p.needsShs = true;
    return p;
}

// Names and factory values are those of the parameter table page, letter for letter: they
// mix Latin and Cyrillic letters (P1mх ends in a Cyrillic х) and some hold double spaces.
// The code is the designation before the name's first comma; a name that begins with an
// abbreviated word instead ("Коэфф, ...", "Степень сухо, ...") has none.
constexpr MeterParameter kParameters[] = {
    Byte(0, 1, u"Номер модели устройства", u"0", u"Модель"),
    Byte(1, 2, u"Режим работы ГВС для RO-5-5", u"0", u"ГВС"),
    Flags(2, kFeOn1, u"Ошибки"),
    Flags(3, kFeOn2, u"Ошибки"),
    Flags(4, kFeOn3, u"Ошибки"),
    Flags(5, kFeOn4, u"Ошибки"),
    Flags(6, kFeOn5, u"Ошибки"),
    Byte(26, 3, u"Тип теплоносителя G2 для ДИЛ", u"2", u"ДИЛ"),
    Byte(27, 4, u"Тип теплоносителя G для ДИЛ", u"2", u"ДИЛ"),
    Flags(28, kFlagsP, u"Режим"),
    Flags(29, kFlagsN, u"Режим"),
    Flags(30, kFlagsG, u"Режим"),
    // The submodel number travels as one byte but the table shows it like the floats.
    Byte(31, 5, u"Номер подмодели модели RO-5-x", u"6", u"Модель", Shown::WithDecimals),
    Float(32, 6, u"dtmn", u"dtmn, Нижний предел разности температур dt", u"3.0", u"dt"),
    Float(33, 7, u"P1дн", u"P1дн, Нижнее договорное значение давления P1, атм", u"9.0", u"P1"),
    Float(34, 8, u"P1дв", u"P1дв, Верхнее договорное значение давления P1, атм", u"9.0", u"P1"),
    Float(35, 9, u"P1mn", u"P1mn, Нижний предел давления P1, атм", u"-0.9", u"P1", {8, 0}),
    Float(36, 10, u"P1mх", u"P1mх, Верхний предел давления P1, атм", u"20.0", u"P1", {8, 1}),
    Float(37, 11, u"P1а2", u"P1а2, Коэффициенты полинома P1 <a2>", u"0.0", u"P1"),
    Float(38, 12, u"P1а1", u"P1а1, Коэффициенты полинома P1 <a1>", u"50.9858", u"P1"),
    Float(39, 13, u"P1а0", u"P1а0, Коэффициенты полинома P1 <a0>", u"-4.07886", u"P1"),
    Float(40, 14, u"P2дн", u"P2дн, Нижнее договорное значение давления P2, атм", u"9.0", u"P2"),
    Float(41, 15, u"P2дв", u"P2дв, Верхнее договорное значение давления P2, атм", u"9.0", u"P2"),
    Float(42, 16, u"P2mn", u"P2mn, Нижний предел давления P2, атм", u"-0.9", u"P2", {9, 0}),
    Float(43, 17, u"P2mх", u"P2mх, Верхний предел давления P2, атм", u"20.0", u"P2", {9, 1}),
    Float(44, 18, u"P2а2", u"P2а2, Коэффициенты полинома P2  <a2>", u"0.0", u"P2"),
    Float(45, 19, u"P2а1", u"P2а1, Коэффициенты полинома P2  <a1>", u"50.9858", u"P2"),
    Float(46, 20, u"P2а0", u"P2а0, Коэффициенты полинома P2  <a0>", u"-4.07886", u"P2"),
    Float(47, 21, u"P3дн", u"P3дн, Нижнее договорное значение давления P3, атм", u"9.0", u"P3"),
    Float(48, 22, u"P3дв", u"P3дв, Верхнее договорное значение давления P3, атм", u"9.0", u"P3"),
    Float(49, 23, u"P3mn", u"P3mn, Нижний предел давления P3, атм", u"-0.9", u"P3", {10, 0}),
    Float(50, 24, u"P3mх", u"P3mх, Верхний предел давления P3, атм", u"20.0", u"P3", {10, 1}),
    Float(51, 25, u"P3а2", u"P3а2, Коэффициенты полинома P3  <a2>", u"0.0", u"P3"),
    Float(52, 26, u"P3а1", u"P3а1, Коэффициенты полинома P3  <a1>", u"50.9858", u"P3"),
    Float(53, 27, u"P3а0", u"P3а0, Коэффициенты полинома P3  <a0>", u"-4.07886", u"P3"),
    Float(54, 28, u"t1дн", u"t1дн, Нижнее договорное значение температуры t1,°C", u"20.0", u"t1"),
    Float(55, 29, u"t1дв", u"t1дв, Верхнее договорное значение температуры t1,°C", u"160.0", u"t1"),
    Float(56, 30, u"t1mn", u"t1mn, Нижний предел температуры t1,°C", u"1.0", u"t1", {4, 0}),
    Float(57, 31, u"t1mх", u"t1mх, Верхний предел температуры t1,°C", u"160.0", u"t1", {4, 1}),
    Float(58, 32, u"t2дн", u"t2дн, Нижнее договорное значение температуры t2,°C", u"1.0", u"t2"),
    Float(59, 33, u"t2дв", u"t2дв, Верхнее договорное значение температуры t2,°C", u"150.0", u"t2"),
    Float(60, 34, u"t2mn", u"t2mn, Нижний предел температуры t2,°C", u"1.0", u"t2", {5, 0}),
    Float(61, 35, u"t2mх", u"t2mх, Верхний предел температуры t2,°C", u"150.0", u"t2", {5, 1}),
    Float(62, 36, u"t3дн", u"t3дн, Нижнее договорное значение температуры t3,°C", u"5.0", u"t3"),
    Float(63, 37, u"t3дв", u"t3дв, Верхнее договорное значение температуры t3,°C", u"160.0", u"t3"),
    Float(64, 38, u"t3mn", u"t3mn, Нижний предел температуры t3,°C", u"1.0", u"t3", {6, 0}),
    Float(65, 39, u"t3mх", u"t3mх, Верхний предел температуры t3,°C", u"160.0", u"t3", {6, 1}),
    Float(66, 40, u"G1дн", u"G1дн, Нижнее договорное значение расхода G1,м3/ч", u"0.0", u"G1"),
    Float(67, 41, u"G1дв", u"G1дв, Верхнее договорное значение расхода G1,м3/ч", u"0.0", u"G1"),
    Float(68, 42, u"G1mn", u"G1mn, Нижний предел измерения расхода G1 в % от Gv1max", u"0.1", u"G1", {1, 0}),
    Float(69, 43, u"G1н", u"G1н, Нижнее контрольное значение расхода G1 (%GMAX)", u"0.2", u"G1"),
    Float(70, 44, u"G1mx", u"G1mx, Верхний предел измерения расхода G1,м3/ч", u"60.0", u"G1", {1, 1}),
    Float(71, 45, u"G2дн", u"G2дн, Нижнее договорное значение расхода G2,м3/ч", u"0.0", u"G2"),
    Float(72, 46, u"G2дв", u"G2дв, Верхнее договорное значение расхода G2,м3/ч", u"0.0", u"G2"),
    Float(73, 47, u"G2mn", u"G2mn, Нижний предел измерения расхода G2 в % от Gv2max", u"0.1", u"G2", {2, 0}),
    Float(74, 48, u"G2н", u"G2н, Нижнее контрольное значение расхода G2 (%GMAX)", u"0.2", u"G2"),
    Float(75, 49, u"G2mx", u"G2mx, Верхний предел измерения расхода G2,м3/ч", u"60.0", u"G2", {2, 1}),
    Float(76, 50, u"KRоп", u"KRоп, Калибровочный коэфф, опорного резистора температуры,", u"1.0", u"Rоп"),
    Float(77, 51, u"Rэт", u"Rэт, Знач,этал,резист, t1 при калибр, опорного резист,, Ом", u"150.0", u"Rоп"),
    Float(78, 52, u"Kвх1", u"Kвх1, Коэфф, пересч, первого имп, входа в объем, м3/имп", u"0.01", u"Вх/вых"),
    Float(79, 53, u"Kи1", u"Kи1, Коэфф, пересч, объема теплон-ля в вых, имп, сигнал, м3/имп", u"0.0", u"Вх/вых"),
    Float(80, 54, u"Kч1", u"Kч1, Коэфф, пересч, расхода теплон-ля, в вых, част,сигнал, Гц/(м3/ч)", u"0.0", u"Вх/вых"),
    Float(81, 55, u"txпр", u"txпр, Программируемое значение температуры холодной воды,°C", u"10.0", u"Хол. вода"),
    Float(82, 56, u"KdGm", u"KdGm, Параметр выравн, при прев, G2 над G1 (KdGm = G2/G1)", u"1.04", u"G1/G2"),
    Float(83, 57, u"Kоу", u"Kоу, Коэффициент усиления операц, усилителя на входе АЦП", u"13.6", u"АЦП"),
    Float(84, 58, u"ПДПТ", u"ПДПТ, Порог срабатывания датчика пустой трубы, мкВ", u"150.0", u"АЦП"),
    Float(85, 59, u"t4дн", u"t4дн, Нижнее договорное значение температуры t4,°C", u"1.0", u"t4"),
    Float(86, 60, u"t4дв", u"t4дв, Верхнее договорное значение температуры t4,°C", u"150.0", u"t4"),
    Float(87, 61, u"t4mn", u"t4mn, Нижний предел температуры t4,°C", u"1.0", u"t4"),
    Float(88, 62, u"t4mх", u"t4mх, Верхний предел температуры t4,°C", u"150.0", u"t4"),
    Float(89, 63, u"G3mx", u"G3mx, Верхний предел измерения расхода G3,м3/ч", u"60.0", u"G3", {3, 1}),
    Float(90, 64, u"G4mx", u"G4mx, Верхний предел измерения расхода G4,м3/ч", u"60.0", u"G4"),
    Float(91, 65, u"P4дн", u"P4дн, Нижнее договорное значение давл, P4, мм,рт,ст", u"735.57", u"P4"),
    Float(92, 66, u"P4дв", u"P4дв, Верхнее договорное значение давл, P4, мм,рт,ст", u"735.57", u"P4"),
    Float(93, 67, u"P4mn", u"P4mn, Нижний предел давления P4", u"630.0", u"P4"),
    Float(94, 68, u"P4mх", u"P4mх, Верхний предел давления P4", u"800.0", u"P4"),
    Float(95, 69, u"P4а2", u"P4а2, Коэффициенты полинома P4  <a2>", u"0.0", u"P4"),
    Float(96, 70, u"P4а1", u"P4а1, Коэффициенты полинома P4  <a1>", u"3125.0", u"P4"),
    Float(97, 71, u"P4а0", u"P4а0, Коэффициенты полинома P4  <a0>", u"-250", u"P4"),
    Float(98, 72, u"Рxпр", u"Рxпр, Запрограммированное значение P ход, воды,кГс/см2", u"5.0", u"Хол. вода"),
    Float(99, 73, u"Kвх2", u"Kвх2, Коэфф, преобр, величин  с импульсного входа 2", u"0.0", u"Вх/вых"),
    Float(100, 74, u"Kи2", u"Kи2, Коэфф, преобр, величин  для импульсного выхода 2", u"0.0", u"Вх/вых"),
    Float(101, 75, u"Kт1", u"Kт1, Коэфф, преобр, величин  для токового выхода 1", u"0.0", u"Вх/вых"),
    Float(102, 76, u"", u"Коэфф, преобр, величин  для токового выхода 2", u"0.0", u"Вх/вых"),
    Float(103, 77, u"", u"Коэфф, преобр, величин  для частотного выхода 2", u"0.0", u"Вх/вых"),
    Float(104, 78, u"Ro", u"Ro, Запрограм, значение плотности ход, воды, кг/м3", u"1000.0", u"Хол. вода"),
    Float(105, 79, u"Dвнт", u"Dвнт, внутр, диаметр трубопровода для погружного пр,, мм", u"300.0", u"Погружной ПР"),
    Float(106, 80, u"Y", u"Y, эффективная глубина погружения, мм", u"40.0", u"Погружной ПР"),
    Float(107, 81, u"ALFA", u"ALFA, Отношение поправки для погружного (G=S*Alfa*V)", u"1.0", u"Погружной ПР"),
    Float(108, 82, u"dдс", u"dдс, Диаметр погружного зонда, мм", u"38.0", u"Погружной ПР"),
    Float(109, 83, u"h", u"h, Реальная глубина погружения зонда, мм", u"38.8", u"Погружной ПР"),
    Float(110, 84, u"", u"Программное значение баром, давления, мм,рт,ст,", u"735.57", u"Pбар"),
    Float(111, 85, u"", u"Степень сухо, насыщ, пара ( ---Нач, для ДИЛ---)", u"1.0", u"ДИЛ"),
    Float(112, 86, u"", u"Ширина зоны насыщения пара по температуре,°C", u"0.5", u"ДИЛ"),
    Float(113, 87, u"", u"Коэфф, расхода сужающего устройства (СУ)", u"0.8", u"ДИЛ"),
    Float(114, 88, u"", u"Диаметр проходного сечения СУ,мм", u"50.0", u"ДИЛ"),
    Float(115, 89, u"", u"Коэфф, температурного расширения  материала СУ", u"0.000019", u"ДИЛ"),
    Float(116, 90, u"", u"Коэфф, расхода ДИЛ (---Конец для ДИЛ---)", u"1.0", u"ДИЛ"),
    ShsFloat(117, 91, u"", u"Порог погрешности шунтирования,%", u"10.0", u"Шунтирование"),
};

// 99 entries: the 8 flag bytes and the 91 table rows, checked by the assertions below.
constexpr int kParameterCount = int(std::size(kParameters));

// Position of each index 0..117 in the table, -1 where the meter has no such parameter.
constexpr std::array<int, kLastIndex + 1> kPositions = [] {
    // An immediately invoked lambda fills this at compile time: every slot starts at -1, then each
    // table entry writes its position under its number. Example: entry 7 is parameter 26, so
    // kPositions[26] is 7, while kPositions[7..25] stay -1.
    std::array<int, kLastIndex + 1> positions{};
    positions.fill(-1);
    for (int i = 0; i < kParameterCount; ++i)
        positions[size_t(kParameters[i].index)] = i;
    return positions;
}();

// Numbers must strictly increase, so no number appears twice and no kPositions entry is written
// twice.
constexpr bool InIndexOrder()
{
    for (int i = 1; i < kParameterCount; ++i)
        if (kParameters[i].index <= kParameters[i - 1].index)
            return false;
    return true;
}

// Checks two rules in one pass. An entry has row 0 exactly when it is a flag byte. The non-zero
// rows, in table order, run 1, 2, 3, ... with no gap or repeat.
constexpr bool RowsNumberedInOrder()
{
    int next = 1;
    for (const MeterParameter &p : kParameters) {
        if ((p.kind == MeterParameterKind::FlagByte) != (p.row == 0))
            return false;
        // For a row of 0 the && stops before next++, so only table rows advance the counter.
        if (p.row != 0 && p.row != next++)
            return false;
    }
    // next ends one past the last row checked, so 92 means the rows were exactly 1..91.
    return next == 92;
}

// An edit that breaks the count, the number order or the row numbering does not compile.
static_assert(kParameterCount == 99, "7 + 92 parameter numbers");
static_assert(InIndexOrder());
static_assert(RowsNumberedInOrder(), "table rows 1..91 in index order");

} // namespace

// The span covers the whole static array, so it stays valid for the program's life.
std::span<const MeterParameter> MeterParameterTable()
{
    return kParameters;
}

const MeterParameter *FindMeterParameter(int index)
{
    // Negative numbers, numbers above 117 and the gap 7..25 all give null before the position is
    // used. Example: 30 maps to position 11 (FLAGS_G), while 20 maps to -1.
    if (index < 0 || index > kLastIndex || kPositions[size_t(index)] < 0)
        return nullptr;
    return &kParameters[kPositions[size_t(index)]];
}

bool IsMeterParameter(int index)
{
    return FindMeterParameter(index) != nullptr;
}

// Zero doubles as the answer for an unknown number.
int MeterParameterWidth(int index)
{
    const MeterParameter *p = FindMeterParameter(index);
    return p ? p->width : 0;
}

bool IsMeterFlagByte(int index)
{
    const MeterParameter *p = FindMeterParameter(index);
    return p && p->kind == MeterParameterKind::FlagByte;
}

// Scans every entry for those placed in the requested value row; the slot decides which half of
// the pair receives the number. Example: row 8 gives {35, 36}. Row 3 holds only G3mx as its high
// limit, so it gives {0, 89}. Row 7 has no entries and gives {0, 0}.
std::pair<int, int> MeterValueRowIndexes(int row)
{
    std::pair<int, int> pair{0, 0};
    if (row < 1 || row > kValueRows)
        return pair;
    for (const MeterParameter &p : kParameters) {
        if (p.valueSlot.row != row)
            continue;
        (p.valueSlot.slot == 0 ? pair.first : pair.second) = p.index;
    }
    return pair;
}

// Checks in this order: the number exists, the value is finite, a whole parameter's value is a
// whole number inside its limits, and the value is inside its limits. For a whole parameter the
// last test is already covered, so it only catches floats beyond ±FLT_MAX. Example: parameter 0
// with 2.5 fails the whole-number test; parameter 32 with 1e39 fails the range test.
QString MeterParameterValueProblem(int index, double value)
{
    const MeterParameter *p = FindMeterParameter(index);
    if (!p)
        return QStringLiteral("Параметра %1 в приборе нет").arg(index);
    const QString what = QStringLiteral("Параметр %1 «%2»: ").arg(index).arg(p->name);
    // NaN compares false with every limit, so for a float it would pass the range test below; this
    // catches it first.
    if (!std::isfinite(value))
        return what + QStringLiteral("значение не является конечным числом");
    if (p->whole && (value != std::trunc(value) || value < p->minimum || value > p->maximum))
        return what + QStringLiteral("значение %1 не является целым числом от %2 до %3")
                          .arg(value)
                          .arg(p->minimum)
                          .arg(p->maximum);
    // A value beyond the largest 32-bit float would reach the meter as infinity. A tiny one
    // merely rounds towards zero, as every value rounds to the nearest float.
    if (value < p->minimum || value > p->maximum)
        return what + QStringLiteral("значение %1 не представимо 32-битным числом с плавающей точкой").arg(value);
    // An empty string means no problem was found.
    return {};
}

} // namespace zef
