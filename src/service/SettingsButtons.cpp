#include "service/SettingsButtons.h"

#include "meter/MeterLocks.h"

namespace zef {

SettingsButtonStates SettingsButtonsFor(int page, bool monitoring, const SettingsWriteReadiness &readiness)
{
    SettingsButtonStates states;
    const bool filePage = page == CalibrationTab || page == ParameterTab;
    states.open = states.save = filePage && !monitoring;
    states.read = SettingsReadCode(page) != 0;
    if (page == CalibrationTab)
        states.write = readiness.calibrationWritable
                       && MeterLockRefusal(MeterWriteKind::Calibration, readiness.stateWord2).isEmpty();
    else if (page == ParameterTab)
        states.write = readiness.parametersWritable
                       && MeterLockRefusal(MeterWriteKind::Parameters, readiness.stateWord2).isEmpty();
    return states;
}

int SettingsReadCode(int page)
{
    return page >= StateTab && page <= ValueTableTab ? page + 1 : 0;
}

} // namespace zef
