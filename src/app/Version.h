#pragma once
// The program's version, shown in the main window's caption and the About box.

#include <QString>

namespace zef {

inline QString ProgramVersion()
{
    return QStringLiteral(ZEF_VERSION);  // the project version of the build
}

} // namespace zef
