/*
 * Builds the settings window captions from the model name and the meter number, written as
 * zero-padded upper-case hex: 0xABCD with six digits gives 00ABCD.
 */
#include "meter/MeterCaptions.h"

#include "panel/NameTables.h"

namespace zef {

namespace {

QString UpperHex(quint32 value, int digits)
{
    return QStringLiteral("%1").arg(value, digits, 16, QLatin1Char('0')).toUpper();
}

} // namespace

QString SettingsScreenCaption(int model, quint32 netAddr)
{
    return QStringLiteral("Внутренние настройки ") + ModelName(model) + QStringLiteral(" №") + UpperHex(netAddr, 6);
}

QString SettingsKeyCaption(quint32 netAddr)
{
    return QStringLiteral("Внутренние настройки RO-5 №") + UpperHex(netAddr, 8);
}

} // namespace zef
