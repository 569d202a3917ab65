#pragma once
// The pages of the meter's settings window and which of its four buttons a page offers. A
// button is enabled exactly when its click would do what it says: "Записать данные" only on
// the calibration and parameter pages, while the lock that guards the page's write is clear
// and the page holds a table the meter can take; the file buttons only on those two pages of
// the settings mode; "Считать данные" on the pages that have something to read.

#include <QtGlobal>

namespace zef {

enum SettingsTab : int {
    StateTab = 0,        // state words and hot-water modes
    CalibrationTab = 1,  // calibration points
    ParameterTab = 2,    // calculation parameters and flag bytes
    ValueTableTab = 3,   // the parameter value table with the live values
    ChartTab = 4,
    AdcTab = 5,
    MonitorTab = 6,
    SettingsTabCount = 7,
};

struct SettingsButtonStates {
    bool open = false;   // "Открыть данные"
    bool save = false;   // "Сохранить данные"
    bool read = false;   // "Считать данные"
    bool write = false;  // "Записать данные"
    bool operator==(const SettingsButtonStates &) const = default;
};

struct SettingsWriteReadiness {
    quint32 stateWord2 = 0;          // the meter's locks: bit 0 calibration, bit 1 parameters
    bool calibrationWritable = false;  // the page's points can be sent (3..15, none empty)
    bool parametersWritable = false;   // every parameter a bulk write sends is held
};

SettingsButtonStates SettingsButtonsFor(int page, bool monitoring, const SettingsWriteReadiness &readiness);

class TVD5Y;

// Whether every parameter a bulk write sends is held for the meter and fits its field.
bool BulkParametersWritable(const TVD5Y &model);

// The read code of "Считать данные" on `page` (1..4); 0 where the page reads nothing.
int SettingsReadCode(int page);

} // namespace zef
