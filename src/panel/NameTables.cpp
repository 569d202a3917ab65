/*
 * Maps numeric codes to fixed display names through static tables that are built on first use.
 * Entry() guards every lookup, and the label functions join a model name with its modification.
 */
#include "panel/NameTables.h"

#include <QStringList>

namespace zef {

namespace {

QString Entry(const QStringList &table, int index)
{
    return index >= 0 && index < table.size() ? table.at(index) : QString();
}

const QStringList &Panels()
{
    static const QStringList t = {QStringLiteral("ЗЕФ-1"), QStringLiteral("ЮК-ДУ")};
    return t;
}

const QStringList &Modules()
{
    // Index 0 has no suffix, and the entries follow bits: 1 adds WF, 2 adds BT, 4 adds LR, so 5
    // gives "-WF/LR".
    static const QStringList t = {QString(),
                                  QStringLiteral("-WF"),
                                  QStringLiteral("-BT"),
                                  QStringLiteral("-WF/BT"),
                                  QStringLiteral("-LR"),
                                  QStringLiteral("-WF/LR"),
                                  QStringLiteral("-BT/LR"),
                                  QStringLiteral("-WF/BT/LR")};
    return t;
}

const QStringList &Models()
{
    // Index 3 is empty, so model 3 gets no label.
    static const QStringList t = {QStringLiteral("NULL"), QStringLiteral("RO-5"), QStringLiteral("DE-5"),
                                  QString(),              QStringLiteral("ZI-D"), QStringLiteral("ZO-Z")};
    return t;
}

const QStringList &Modifications()
{
    static const QStringList t = {QStringLiteral("Т"), QStringLiteral("Б1"), QStringLiteral("Б3"),
                                  QStringLiteral("П"), QStringLiteral("Э"),  QStringLiteral("ПГ")};
    return t;
}

const QStringList &Systems()
{
    // System 0 is a single space, not an empty text.
    static const QStringList t = {QStringLiteral(" "),        QStringLiteral("ОТП"),
                                  QStringLiteral("ГВС"),      QStringLiteral("ХВС"),
                                  QStringLiteral("ОТП и ХВ"), QStringLiteral("ГВ и ХВ")};
    return t;
}

} // namespace

QString PanelName(int kind) { return Entry(Panels(), kind); }
QString ModuleSuffix(int modules) { return Entry(Modules(), modules); }
QString ModelName(int model) { return Entry(Models(), model); }
QString ModificationName(int modification) { return Entry(Modifications(), modification); }
QString SystemName(int system) { return Entry(Systems(), system); }
// Counts all six entries, the blank system 0 included.
int SystemCount() { return static_cast<int>(Systems().size()); }

bool ModelHasNamedModifications(int model)
{
    return model == 2 || model == 5;
}

QString MeterLabel(int model, int modification)
{
    QString text = ModelName(model);
    // A model without a name shows nothing rather than a lone modification number.
    if (text.isEmpty())
        return text;
    if (ModelHasNamedModifications(model))
        text += u'-' + ModificationName(modification);
    else if (model != 0)
        text += u'-' + QString::number(modification + 1);
    return text;
}

QString MeterListModelText(int model, int modification)
{
    QString text = ModelName(model);
    // A model without a name shows nothing rather than a lone modification number.
    if (model == 0 || text.isEmpty())
        return text;
    if (ModelHasNamedModifications(model))
        return text + u'-' + ModificationName(modification);
    // Model 1 with modification 7 gives (7 + 1) % 8 = 0, so "RO-5-0", where MeterLabel gives
    // "RO-5-8".
    return text + u'-' + QString::number((modification + 1) % 8);
}

QString PanelCaption(int kind, int modules)
{
    // Kind 0 with modules 3 gives "ЗЕФ-1-WF/BT"; an unknown kind leaves the suffix alone.
    return PanelName(kind) + ModuleSuffix(modules);
}

} // namespace zef
