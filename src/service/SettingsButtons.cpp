/*
 * Derives the settings window's button states from the page, the monitoring mode and the write
 * readiness. The write button also needs MeterLockRefusal to give no refusal for the page's kind
 * of write, judged from state word 2. BulkParametersWritable performs the check that
 * parametersWritable describes. SettingsReadCode maps a page to its read code.
 */
#include "service/SettingsButtons.h"

#include "meter/MeterLocks.h"
#include "meter/MeterParameters.h"
#include "meter/TVD5Y.h"

namespace zef {

SettingsButtonStates SettingsButtonsFor(int page, bool monitoring, const SettingsWriteReadiness &readiness)
{
    SettingsButtonStates states;
    const bool filePage = page == CalibrationTab || page == ParameterTab;
    // Both file buttons go off together while monitoring runs.
    states.open = states.save = filePage && !monitoring;
    states.read = SettingsReadCode(page) != 0;
    // Pages other than these two leave write false.
    if (page == CalibrationTab)
        states.write = readiness.calibrationWritable
                       && MeterLockRefusal(MeterWriteKind::Calibration, readiness.stateWord2).isEmpty();
    else if (page == ParameterTab)
        states.write = readiness.parametersWritable
                       && MeterLockRefusal(MeterWriteKind::Parameters, readiness.stateWord2).isEmpty();
    return states;
}

bool BulkParametersWritable(const TVD5Y &model)
{
    for (const MeterParameter &p : MeterParameterTable()) {
        if (!p.bulkWrite)
            continue;
        const std::optional<double> value = model.parameter(p.index);
        // One parameter with no value, or with a value its field cannot take, blocks the whole
        // write. Parameters that the bulk write does not send are not looked at.
        if (!value || !MeterParameterValueProblem(p.index, *value).isEmpty())
            return false;
    }
    return true;
}

int SettingsReadCode(int page)
{
    // Pages 0..3 map to codes 1..4 (the state page gives 1, the value table 4). The chart, ADC and
    // monitor pages give 0.
    return page >= StateTab && page <= ValueTableTab ? page + 1 : 0;
}

} // namespace zef
