#include "app/ProgramFolder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

TEST(ProgramFolder, HomeOptionOverridesTheExecutableFolder)
{
    QTemporaryDir dir;
    const QString home = dir.filePath(QStringLiteral("new/home"));
    const QString folder = zef::ProgramFolderFor(home, dir.path());
    EXPECT_EQ(folder, QDir(home).absolutePath() + u'/');
    EXPECT_TRUE(QFileInfo(home).isDir());  // created
    // A relative home is taken from the current folder.
    EXPECT_EQ(zef::ProgramFolderFor(QStringLiteral("."), dir.path()), QDir::currentPath() + u'/');
}

TEST(ProgramFolder, IsTheExecutableFolderWhenItCanBeWritten)
{
    QTemporaryDir dir;
    EXPECT_EQ(zef::ProgramFolderFor(QString(), dir.path()), QDir(dir.path()).absolutePath() + u'/');
    EXPECT_EQ(zef::ProgramFolderFor(QString(), dir.path() + u'/'), QDir(dir.path()).absolutePath() + u'/');
}

TEST(ProgramFolder, FallsBackToTheUserDataFolder)
{
    QStandardPaths::setTestModeEnabled(true);
    QTemporaryDir dir;
    // A folder that is not there (or cannot be written) cannot hold zef.ini.
    const QString folder = zef::ProgramFolderFor(QString(), dir.filePath(QStringLiteral("missing")));
    const QString user = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    EXPECT_EQ(folder, QDir(user).absolutePath() + u'/');
    EXPECT_TRUE(QFileInfo(user).isDir());
    QStandardPaths::setTestModeEnabled(false);
}

} // namespace
