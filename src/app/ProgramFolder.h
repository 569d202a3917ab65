#pragma once
// The program folder: where zef.ini and data/ live. Normally the executable's own folder;
// "--home DIR" points it elsewhere (tests, the simulator demo, several installations on one
// computer). When the executable's folder cannot be written (an installed program), the
// user's data folder takes its place so settings and archives can still be kept.

#include <QString>

namespace zef {

// The folder with a trailing '/'. home is the --home option (empty when not given); a home
// folder that does not exist yet is created.
QString ProgramFolder(const QString &home = {});
// The same rule for a given executable folder (tests).
QString ProgramFolderFor(const QString &home, const QString &executableFolder);

} // namespace zef
