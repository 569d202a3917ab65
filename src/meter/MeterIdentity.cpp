/*
 * Turns a meter's report into plate texts: the model code gives a kind by exact or prefix match,
 * and the kind and modification make the model plate.
 */
#include "meter/MeterIdentity.h"

#include "panel/NameTables.h"

namespace zef {

int MeterKindOfModelCode(const QString &modelCode)
{
    // The comparison is exact, trailing spaces included, so "VD2" without its space gives 0.
    if (modelCode == QLatin1String("VD2 ") || modelCode == QLatin1String("VD  "))
        return 1;
    if (modelCode == QLatin1String("HN2 ") || modelCode == QLatin1String("HN  "))
        return 2;
    if (modelCode.startsWith(QLatin1String("YKT")))
        return 4;
    if (modelCode.startsWith(QLatin1String("YKR")) || modelCode.startsWith(QLatin1String("YKP")))
        return 5;
    return 0;
}

QString MeterKindLabel(int kind, int modification)
{
    QString text = ModelName(kind);
    if (kind <= 0 || text.isEmpty())
        return text;
    if (ModelHasNamedModifications(kind)) {
        const QString name = ModificationName(modification);
        return name.isEmpty() ? text : text + u'-' + name;
    }
    // Numbered modifications count from 1: modification 2 gives "-3".
    return text + u'-' + QString::number(modification + 1);
}

QString MeterNumberPlate(quint32 number)
{
    // The number is zero-padded but never cut: 0xABC gives "№000ABC".
    return QStringLiteral("№") + QStringLiteral("%1").arg(number, 6, 16, QChar(u'0')).toUpper();
}

} // namespace zef
