/*
 * Chooses the program folder. An explicit home comes first, then a writable executable folder that
 * is not an installed program's, then the user's data folder, with the executable folder as the
 * last resort. Every result is absolute, cleaned and ends with '/'.
 */
#include "app/ProgramFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace zef {

namespace {

QString WithSeparator(const QString &folder)
{
    // For example "a/./b/" with the working directory /opt becomes "/opt/a/b" here and "/opt/a/b/"
    // on return.
    QString path = QDir::cleanPath(QDir(folder).absolutePath());
    if (!path.endsWith(u'/'))
        path += u'/';
    return path;
}

} // namespace

QString UserProgramFolder()
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return data.isEmpty() ? QString() : WithSeparator(QDir(data).filePath(QStringLiteral("zef-master")));
}

bool IsInstalledProgramFolder(const QString &executableFolder)
{
    const QDir bin(QDir::cleanPath(QDir(executableFolder).absolutePath()));
    return bin.dirName() == QLatin1String("bin") && QFileInfo(bin.filePath(QStringLiteral("../share/zef-master"))).isDir();
}

QString ProgramFolderFor(const QString &home, const QString &executableFolder)
{
    if (!home.isEmpty()) {
        // The result of mkpath is not checked; the folder is returned either way.
        QDir().mkpath(home);
        return WithSeparator(home);
    }
    // An installed program never keeps its data beside itself, not even when run by root.
    const QFileInfo info(executableFolder);
    if (info.isDir() && info.isWritable() && !IsInstalledProgramFolder(executableFolder))
        return WithSeparator(executableFolder);
    const QString user = UserProgramFolder();
    // With no writable data location, the executable folder is used even though it failed the test
    // above.
    if (user.isEmpty())
        return WithSeparator(executableFolder);
    QDir().mkpath(user);
    return user;
}

QString ProgramFolder(const QString &home)
{
    return ProgramFolderFor(home, QCoreApplication::applicationDirPath());
}

} // namespace zef
