#include "app/ProgramFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace zef {

namespace {

QString WithSeparator(const QString &folder)
{
    QString path = QDir::cleanPath(QDir(folder).absolutePath());
    if (!path.endsWith(u'/'))
        path += u'/';
    return path;
}

} // namespace

QString ProgramFolderFor(const QString &home, const QString &executableFolder)
{
    if (!home.isEmpty()) {
        QDir().mkpath(home);
        return WithSeparator(home);
    }
    const QFileInfo info(executableFolder);
    if (info.isDir() && info.isWritable())
        return WithSeparator(executableFolder);
    const QString user = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (user.isEmpty())
        return WithSeparator(executableFolder);
    QDir().mkpath(user);
    return WithSeparator(user);
}

QString ProgramFolder(const QString &home)
{
    return ProgramFolderFor(home, QCoreApplication::applicationDirPath());
}

} // namespace zef
