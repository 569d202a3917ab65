#pragma once
// The program folder: where zef.ini and data/ live. Normally the executable's own folder;
// "--home DIR" points it elsewhere (tests, the simulator demo, several installations on one
// computer). An installed program (its executable in a prefix's bin/ beside that prefix's
// share/zef-master, as the package puts it) and an executable folder that cannot be written
// use the user's data folder instead, "zef-master" under the user's data home
// (~/.local/share/zef-master): one folder that zef-master and zefctl share.

#include <QString>

namespace zef {

// The folder with a trailing '/'. home is the --home option (empty when not given); a home
// folder that does not exist yet is created.
QString ProgramFolder(const QString &home = {});
// The same rule for a given executable folder (tests).
QString ProgramFolderFor(const QString &home, const QString &executableFolder);
// The user's data folder of the programs, with a trailing '/' (not created).
QString UserProgramFolder();
// Whether an executable folder is an installed program's (a bin/ beside share/zef-master).
bool IsInstalledProgramFolder(const QString &executableFolder);

} // namespace zef
