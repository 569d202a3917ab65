#pragma once
// The captions of the meter's settings window, with the meter's number in them. The number
// is always the open meter's: a caption never names a meter other than the one the window
// works on.

#include <QString>

namespace zef {

// Opened as "Текущие показания": the window monitors the meter's values.
inline const QString kMonitoringCaption = QStringLiteral("Мониторинг значений");

// Opened as "Параметры и настройки": "Внутренние настройки " + model name + " №" + the
// number in upper-case hexadecimal, at least six digits (Внутренние настройки RO-5 №00ABCD).
QString SettingsScreenCaption(int model, quint32 netAddr);

// Opened by the settings key on the console's picture: "Внутренние настройки RO-5 №" + the
// number in upper-case hexadecimal, at least eight digits (Внутренние настройки RO-5 №0000ABCD).
QString SettingsKeyCaption(quint32 netAddr);

} // namespace zef
