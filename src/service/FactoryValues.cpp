/*
 * Compares a held parameter value with the factory text of its table entry, at the parameter's own
 * width.
 */
#include "service/FactoryValues.h"

#include "meter/MeterParameters.h"

#include <QString>

#include <cmath>

namespace zef {

std::optional<bool> DiffersFromFactory(int index, std::optional<double> held)
{
    const MeterParameter *parameter = FindMeterParameter(index);
    if (!parameter || !held || parameter->factory.isEmpty())
        return std::nullopt;
    bool ok = false;
    // A comma in the factory text is read as a decimal point. A text that still does not convert
    // gives nothing.
    const double factory = parameter->factory.toString().replace(u',', u'.').toDouble(&ok);
    if (!ok)
        return std::nullopt;
    // One-byte parameters compare rounded to the nearest whole number, so 2.4 held equals a
    // factory "2".
    if (parameter->width == 1)
        return std::llround(*held) != std::llround(factory);
    return float(*held) != float(factory);
}

} // namespace zef
