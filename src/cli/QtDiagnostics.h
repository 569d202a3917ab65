#pragma once
// Qt's own diagnostics on standard error ("qt.bluetooth.bluez: Cannot open HCI socket", "Cannot
// find a compatible running Bluez") are English notes for Qt's developers; zefctl says the same
// in its own words ("Ошибка подключения к …"). They are left out unless QT_LOGGING_RULES is set;
// the program's own warnings (zef.ini values out of range) are always shown.

namespace zef::cli {

void HideQtDiagnostics();

} // namespace zef::cli
