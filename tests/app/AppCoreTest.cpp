/*
 * Checks AppCore, which ties together the program folder, its data tables, the link and the
 * config. startUp makes the data folder and creates any missing table file; openTables and
 * closeTables open and close the archive store; loadConfig reads zef.ini into the config and hands
 * the link settings to the link; saveConfig writes everything back. Each test runs in its own
 * temporary folder, so no state carries over between tests. The tests follow the order construct,
 * then startUp or loadConfig, then saveConfig, with configAboutToBeSaved letting other code put
 * its values into the config just before the write.
 */
#include "app/AppCore.h"
#include "base/IniDocument.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

using zef::AppCore;
using zef::IniDocument;
using zef::LinkType;

namespace {

// An unreadable file gives a marker text that no expected content equals, so a failed read fails
// the comparison.
QByteArray ReadAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// ASSERT_TRUE in a void helper returns only from the helper, so the calling test goes on even when
// the file did not open.
void WriteAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

class AppCoreTest : public ::testing::Test {
protected:
    // Removed with its contents when the fixture ends.
    QTemporaryDir dir;
    QString folder() const { return dir.path() + u'/'; }
};

TEST_F(AppCoreTest, FirstStartCreatesTheDataFolderWithEmptyTables)
{
    AppCore core(dir.path());  // the trailing separator is added
    EXPECT_EQ(core.programFolder(), folder());
    EXPECT_EQ(core.iniPath(), folder() + QStringLiteral("zef.ini"));
    QString error;
    ASSERT_TRUE(core.startUp(&error)) << error.toStdString();
    // The two new table files are checked by their fixed sizes, 143 and 194 bytes, rather than by
    // content.
    EXPECT_EQ(QFileInfo(folder() + QStringLiteral("data/vd5.d")).size(), 143);
    EXPECT_EQ(QFileInfo(folder() + QStringLiteral("data/data.d")).size(), 194);
    EXPECT_FALSE(QFileInfo::exists(core.iniPath()));  // written at the end of the run only

    ASSERT_TRUE(core.openTables(&error)) << error.toStdString();
    EXPECT_TRUE(core.archiveStore().IsOpen());
    core.closeTables();
    EXPECT_FALSE(core.archiveStore().IsOpen());
}

TEST_F(AppCoreTest, ExistingTableFilesAreNeverTouched)
{
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("data")));
    const QString vd5 = folder() + QStringLiteral("data/vd5.d");
    // A file at the table's path that is not a table at all must stay byte for byte as written;
    // only the missing data.d is created.
    WriteAll(vd5, "not a table, but the user's");
    AppCore core(folder());
    QString error;
    ASSERT_TRUE(core.startUp(&error)) << error.toStdString();
    EXPECT_EQ(ReadAll(vd5), QByteArray("not a table, but the user's"));
    EXPECT_EQ(QFileInfo(folder() + QStringLiteral("data/data.d")).size(), 194);
}

TEST_F(AppCoreTest, ADataFolderThatCannotBeCreatedIsReportedWithItsPath)
{
    // A plain file named data blocks the folder, so startUp must fail and report the full path.
    WriteAll(folder() + QStringLiteral("data"), "a file where the folder should be");
    AppCore core(folder());
    QString error;
    EXPECT_FALSE(core.startUp(&error));
    EXPECT_TRUE(error.contains(dir.path() + QStringLiteral("/data"))) << error.toStdString();
}

TEST_F(AppCoreTest, LoadConfigHandsTheLinkSettingsToTheLink)
{
    WriteAll(folder() + QStringLiteral("zef.ini"),
             "[Connected]\r\nTypeConnected=1\r\nIP=127.0.0.1\r\nPort_IP=5020\r\nConnected=1\r\nPackTimer=700\r\n");
    AppCore core(folder());
    EXPECT_EQ(core.link().settings().linkType, LinkType::Serial);  // defaults until read
    EXPECT_FALSE(core.isConfigLoaded());
    // The spy counts configLoaded, which must fire once for the one loadConfig call.
    QSignalSpy loaded(&core, &AppCore::configLoaded);
    core.loadConfig();
    EXPECT_EQ(loaded.count(), 1);
    EXPECT_TRUE(core.isConfigLoaded());
    EXPECT_EQ(core.link().settings().linkType, LinkType::Tcp);
    EXPECT_EQ(core.link().settings().tcpAddress, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(core.link().settings().tcpPort, 5020);
    EXPECT_EQ(core.link().settings().configured, 1);
    EXPECT_EQ(core.link().settings().packTimer, 700);
    // PackWaitByte is absent from the file, so it keeps its default of 50.
    EXPECT_EQ(core.link().settings().packWaitByte, 50);
}

TEST_F(AppCoreTest, SaveConfigTakesTheLinkStateAndKeepsOtherKeys)
{
    const QString ini = folder() + QStringLiteral("zef.ini");
    WriteAll(ini, "[Connected]\r\nTypeConnected=1\r\nIP=10.0.0.5\r\nMine=keep\r\n");
    AppCore core(folder());
    core.loadConfig();

    // A broker run: the link now talks to the broker.
    zef::LinkSettings settings = core.link().settings();
    settings.linkType = LinkType::Broker;
    settings.broker.Address = QStringLiteral("77.88.99.1");
    settings.broker.PanelId = 42;
    settings.configured = 1;
    // The changed settings exist only in the link, so saveConfig must take them from there and not
    // from the config loaded at start.
    core.link().setSettings(settings);

    // Someone else adds a section while the program runs; screens put in their dates.
    IniDocument other;
    // Another writer changes the file after loadConfig; Tools/Last must survive, so saveConfig has
    // to merge with the file as it is now.
    ASSERT_TRUE(other.load(ini));
    other.setValue(QStringLiteral("Tools"), QStringLiteral("Last"), QStringLiteral("x"));
    ASSERT_TRUE(other.save(ini));
    // The handler runs inside saveConfig before the write, which is how screens put their own
    // values into the config.
    QObject::connect(&core, &AppCore::configAboutToBeSaved,
                     [&core] { core.config().startDate = QDate(2022, 5, 6); });

    QString error;
    ASSERT_TRUE(core.saveConfig(&error)) << error.toStdString();
    IniDocument saved;
    ASSERT_TRUE(saved.load(ini));
    const QString c = QStringLiteral("Connected");
    EXPECT_EQ(saved.value(c, QStringLiteral("TypeConnected")), QStringLiteral("2"));
    // IP keeps the direct address even though the broker is the link type.
    EXPECT_EQ(saved.value(c, QStringLiteral("IP")), QStringLiteral("10.0.0.5"));
    EXPECT_EQ(saved.value(c, QStringLiteral("IP_Broker")), QStringLiteral("77.88.99.1"));
    EXPECT_EQ(saved.value(c, QStringLiteral("ID_Broker")), QStringLiteral("42"));
    EXPECT_EQ(saved.value(c, QStringLiteral("Connected")), QStringLiteral("1"));
    EXPECT_EQ(saved.value(c, QStringLiteral("Mine")), QStringLiteral("keep"));
    EXPECT_EQ(saved.value(QStringLiteral("Tools"), QStringLiteral("Last")), QStringLiteral("x"));
    EXPECT_EQ(saved.value(QStringLiteral("Archive"), QStringLiteral("StartDate")), QStringLiteral("06.05.2022"));
}

TEST_F(AppCoreTest, AFileThatCannotBeReadIsNotOverwritten)
{
    // zef.ini exists but cannot be read (here: it is a folder).
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("zef.ini")));
    AppCore core(folder());
    core.loadConfig();
    // The unreadable file leaves the defaults in place.
    EXPECT_EQ(core.link().settings().serialPort, zef::DefaultSerialPort());
    QString error;
    // saveConfig refuses to write over a file it could not read, and its error names the file.
    EXPECT_FALSE(core.saveConfig(&error));
    EXPECT_TRUE(error.contains(QStringLiteral("zef.ini")));
    EXPECT_TRUE(QFileInfo(core.iniPath()).isDir());
}

} // namespace
