// Firmware files as the usual tools write them: GNU objcopy (from a raw binary, with and
// without moving its addresses) and srec_cat, for both layouts, read to the very bytes of the
// binary they were made from. A tool that is not installed skips its cases.
#include "firmware/FirmwareImage.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace zef;

namespace {

// The bytes of a small binary: a pattern that differs from one offset to the next.
QByteArray Pattern(int size, int salt)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 7 + salt + (i >> 8)) & 0xFF);
    return bytes;
}

const QByteArray kMark = QByteArray::fromHex("61250000");

class HexToolsTest : public ::testing::Test {
protected:
    QTemporaryDir dir;

    QString path(const QString &name) const { return dir.filePath(name); }

    QString write(const QString &name, const QByteArray &bytes)
    {
        QFile file(path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path(name);
    }

    // Runs the tool; false (and the test is skipped) when it is not installed.
    bool run(const QString &tool, const QStringList &args)
    {
        const QString program = QStandardPaths::findExecutable(tool);
        if (program.isEmpty())
            return false;
        QProcess process;
        process.start(program, args);
        EXPECT_TRUE(process.waitForFinished(60000)) << qPrintable(tool);
        EXPECT_EQ(process.exitCode(), 0) << qPrintable(tool) << ": " << process.readAllStandardError().constData();
        return true;
    }

    TFirmwareImage read(const QString &file, bool layoutB)
    {
        TFirmwareImage image;
        image.FirmwareFileName = file;
        EXPECT_TRUE(image.LoadFirmwareFile(layoutB)) << qPrintable(file);
        return image;
    }

    // objcopy's way to put the validity mark into a record of its own: a section at 0xFFEC.
    QStringList markSection()
    {
        return {QStringLiteral("--add-section"), QStringLiteral(".mark=") + write(QStringLiteral("mark.bin"), kMark),
                QStringLiteral("--set-section-flags"), QStringLiteral(".mark=alloc,load,contents"),
                QStringLiteral("--change-section-address"), QStringLiteral(".mark=0xFFEC")};
    }
};

} // namespace

TEST_F(HexToolsTest, ObjcopyLayoutAFromAMemoryDump)
{
    // A dump from address 0 past 64 KiB: objcopy writes extended segment records above it.
    QByteArray dump = Pattern(0x12000, 1);
    dump.replace(0xFFEC, 4, kMark);
    const QString bin = write(QStringLiteral("dump.bin"), dump);
    if (!run(QStringLiteral("objcopy"), QStringList{QStringLiteral("-I"), QStringLiteral("binary"), QStringLiteral("-O"),
                                                    QStringLiteral("ihex")}
                                            + markSection() + QStringList{bin, path(QStringLiteral("dump.hex"))}))
        GTEST_SKIP() << "objcopy is not installed";
    const TFirmwareImage image = read(path(QStringLiteral("dump.hex")), false);
    const QByteArray expected = dump.mid(0x2800) + QByteArray(0x52802 - (0x12000 - 0x2800), '\0');
    EXPECT_TRUE(image.FirmwareImage == expected);
    EXPECT_EQ(image.FirmwareLength, 337920u);
}

TEST_F(HexToolsTest, ObjcopyLayoutAMovedToItsBase)
{
    QByteArray body = Pattern(0xE000, 2);
    body.replace(0xFFEC - 0x2800, 4, kMark);
    const QString bin = write(QStringLiteral("a.bin"), body);
    if (!run(QStringLiteral("objcopy"),
             QStringList{QStringLiteral("-I"), QStringLiteral("binary"), QStringLiteral("-O"), QStringLiteral("ihex"),
                         QStringLiteral("--change-addresses"), QStringLiteral("0x2800")}
                 + markSection() + QStringList{bin, path(QStringLiteral("a.hex"))}))
        GTEST_SKIP() << "objcopy is not installed";
    const TFirmwareImage image = read(path(QStringLiteral("a.hex")), false);
    EXPECT_TRUE(image.FirmwareImage.left(body.size()) == body);
    EXPECT_EQ(image.FirmwareImage.count('\0'), 0x52802 - body.size() + body.count('\0'));
}

TEST_F(HexToolsTest, ObjcopyLayoutB)
{
    QByteArray body = Pattern(0xD000, 3);
    body[0xCFFE] = 0x07;   // version 02.07
    body[0xCFFF] = 0x02;
    const QString bin = write(QStringLiteral("b.bin"), body);
    if (!run(QStringLiteral("objcopy"),
             {QStringLiteral("-I"), QStringLiteral("binary"), QStringLiteral("-O"), QStringLiteral("ihex"),
              QStringLiteral("--change-addresses"), QStringLiteral("0x1D003000"), bin, path(QStringLiteral("b.hex"))}))
        GTEST_SKIP() << "objcopy is not installed";
    const TFirmwareImage image = read(path(QStringLiteral("b.hex")), true);
    EXPECT_EQ(image.FirmwareLength, quint32(body.size()));
    EXPECT_TRUE(image.FirmwareImage.left(body.size()) == body);
    EXPECT_EQ(image.FirmwareCrc, FirmwareChecksum(body));
    EXPECT_EQ(image.versionShown(), QStringLiteral("02.07"));
}

TEST_F(HexToolsTest, SrecCatBothLayouts)
{
    // Layout A in records of four bytes, so the mark and the version each start one.
    QByteArray bodyA = Pattern(0xF000, 4);
    bodyA.replace(0xFFEC - 0x2800, 4, kMark);
    bodyA.replace(0xFFF4 - 0x2800, 2, QByteArray::fromHex("1301"));
    const QString binA = write(QStringLiteral("a.bin"), bodyA);
    if (!run(QStringLiteral("srec_cat"),
             {binA, QStringLiteral("-binary"), QStringLiteral("-offset"), QStringLiteral("0x2800"), QStringLiteral("-o"),
              path(QStringLiteral("a.hex")), QStringLiteral("-intel"), QStringLiteral("-Output_Block_Size"),
              QStringLiteral("4")}))
        GTEST_SKIP() << "srec_cat (Debian's srecord) is not installed";
    const TFirmwareImage a = read(path(QStringLiteral("a.hex")), false);
    EXPECT_TRUE(a.FirmwareImage.left(bodyA.size()) == bodyA);
    EXPECT_EQ(a.versionShown(), QStringLiteral("01.13"));

    const QByteArray bodyB = Pattern(5000, 5);
    const QString binB = write(QStringLiteral("b.bin"), bodyB);
    run(QStringLiteral("srec_cat"), {binB, QStringLiteral("-binary"), QStringLiteral("-offset"),
                                     QStringLiteral("0x1D003000"), QStringLiteral("-o"), path(QStringLiteral("b.hex")),
                                     QStringLiteral("-intel")});
    const TFirmwareImage b = read(path(QStringLiteral("b.hex")), true);
    EXPECT_EQ(b.FirmwareLength, 5000u);
    EXPECT_TRUE(b.FirmwareImage.left(5000) == bodyB);
    EXPECT_EQ(b.FirmwareCrc, FirmwareChecksum(bodyB));
}
