#pragma once
// The value texts of the mnemonic diagram of a meter's heating circuit: the model, the
// meter's clock, the totals, the heat power and the flows, temperatures and pressures, each
// by the name of its label. Until the meter has answered a label shows its first caption
// ("Q1=0,000 Гкал"). A flow, temperature or pressure is three lines (title, value, unit).
// Numbers use the locale's decimal separator.

#include "meter/MeterLiveValues.h"

#include <QList>
#include <QString>

#include <optional>

namespace zef {

struct DiagramText {
    const char *label;  // object name: Label54 .. Label67
    QString text;
    bool live = false;  // a reading of the meter (not a first caption, not the model)
};

// The diagram's texts, in the order of the labels' names.
QList<DiagramText> MeterDiagramTexts(const QString &modelName, const std::optional<LiveTotals> &totals,
                                     const std::optional<LiveSample> &sample);

} // namespace zef
