/*
 * Checks how zef::ProgramFolderFor picks the folder that holds the program's files. A non-empty
 * home option wins and is created. A writable executable folder comes next, unless it is an
 * installed bin/. Otherwise the zef-master folder under the generic data location is used. Every
 * expected result is an absolute path ending in exactly one slash, whether or not the input had
 * one.
 */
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
    // The executable folder is passed but must be ignored because home is not empty; new/home does
    // not exist yet and is two levels deep.
    const QString folder = zef::ProgramFolderFor(home, dir.path());
    EXPECT_EQ(folder, QDir(home).absolutePath() + u'/');
    EXPECT_TRUE(QFileInfo(home).isDir());  // created
    // A relative home is taken from the current folder.
    EXPECT_EQ(zef::ProgramFolderFor(QStringLiteral("."), dir.path()), QDir::currentPath() + u'/');
}

TEST(ProgramFolder, IsTheExecutableFolderWhenItCanBeWritten)
{
    QTemporaryDir dir;
    // The same folder with and without a trailing slash must give the same result, so the function
    // leaves exactly one ending slash.
    EXPECT_EQ(zef::ProgramFolderFor(QString(), dir.path()), QDir(dir.path()).absolutePath() + u'/');
    EXPECT_EQ(zef::ProgramFolderFor(QString(), dir.path() + u'/'), QDir(dir.path()).absolutePath() + u'/');
}

TEST(ProgramFolder, FallsBackToTheUserDataFolderSharedByThePrograms)
{
    // Test mode points QStandardPaths at a test-only location, so the user folder created below
    // does not touch the real user data.
    QStandardPaths::setTestModeEnabled(true);
    QTemporaryDir dir;
    const QString user =
        QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)).filePath(QStringLiteral("zef-master"));
    // A folder that is not there (or cannot be written) cannot hold zef.ini; an installed
    // program's bin/ (beside share/zef-master) is never used, even when it could be written.
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("usr/bin")));
    // The usr/share/zef-master sibling is what marks usr/bin as an installed program's bin.
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("usr/share/zef-master")));
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("build/bin")));
    // Each case gives an executable folder and whether the user folder is expected instead of it;
    // build/bin is writable and has no share/zef-master beside it, so it is used itself.
    const struct {
        QString executableFolder;
        bool user;
    } cases[] = {
        {dir.filePath(QStringLiteral("missing")), true},
        {dir.filePath(QStringLiteral("usr/bin")), true},
        {dir.filePath(QStringLiteral("usr/bin/")), true},
        {dir.filePath(QStringLiteral("build/bin")), false},  // no share/zef-master beside it
        {dir.filePath(QStringLiteral("usr/share")), false},
    };
    for (const auto &c : cases) {
        const QString folder = zef::ProgramFolderFor(QString(), c.executableFolder);
        const QString expected = c.user ? QDir(user).absolutePath() + u'/' : QDir(c.executableFolder).absolutePath() + u'/';
        EXPECT_EQ(folder, expected) << qPrintable(c.executableFolder);
        // Only the two usr/bin cases, with or without the slash, count as installed; missing falls
        // back to the user folder without being an installed folder.
        EXPECT_EQ(zef::IsInstalledProgramFolder(c.executableFolder), c.executableFolder.contains(QStringLiteral("usr/bin")));
    }
    // UserProgramFolder gives the same fallback directly, and after these calls the folder exists
    // on disk.
    EXPECT_EQ(zef::UserProgramFolder(), QDir(user).absolutePath() + u'/');
    EXPECT_TRUE(QFileInfo(user).isDir());
    QStandardPaths::setTestModeEnabled(false);
}

} // namespace
