#pragma once
// The fixed names of panels, radio modules, meter models, flow-meter modifications and
// heating systems. Indexes outside a table give an empty text.

#include <QString>

namespace zef {

QString PanelName(int kind);           // "ЗЕФ-1", "ЮК-ДУ"
QString ModuleSuffix(int modules);     // "-WF", "-BT", "-WF/LR", ...
QString ModelName(int model);          // "NULL", "RO-5", "DE-5", "", "ZI-D", "ZO-Z"
QString ModificationName(int modification);  // "Т", "Б1", "Б3", "П", "Э", "ПГ"
QString SystemName(int system);        // " ", "ОТП", "ГВС", "ХВС", "ОТП и ХВ", "ГВ и ХВ"
int SystemCount();                     // entries of the heating-system table

// Flow meters (models 2 and 5) name their modification; the other models number it.
bool ModelHasNamedModifications(int model);

// A meter's label on its tile and in the meter console once it answered: the model name,
// then "-" and the modification (its name, or modification + 1) except for model 0.
// DE-5-Б1, RO-5-3, NULL; empty for a model without a name.
QString MeterLabel(int model, int modification);

// The same in the meter list, where the modification number wraps at 8.
QString MeterListModelText(int model, int modification);

// The panel's caption: its name and the suffix of its radio modules (ЗЕФ-1-WF/LR).
QString PanelCaption(int kind, int modules);

} // namespace zef
