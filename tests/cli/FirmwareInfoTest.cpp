// zefctl firmware-info: a firmware file read without a panel, its lines and exit codes.
#include "ZefCtlProcess.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace {

using zef::test::CliRun;

CliRun FirmwareInfo(const QString &home, const QStringList &args)
{
    // The global --home goes before firmware-info, so each case's arguments land after the command
    // name.
    return zef::test::ZefCtl(QStringList{QStringLiteral("--home"), home, QStringLiteral("firmware-info")} + args, 30000);
}

class FirmwareInfoTest : public ::testing::Test {
protected:
    QTemporaryDir home;

    // Uses EXPECT because the helper returns a value, so a failed open is reported and the path is
    // still returned. QFile closes the file when it goes out of scope, before zefctl reads it.
    QString write(const QString &name, const QByteArray &text)
    {
        const QString path = home.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        return path;
    }
};

// Layout B: the nine digits 1..9 at the image's start and version 02.0a at 0x1D00FFFE.
const QByteArray kLayoutB = ":020000041D00DD\n"
                            ":09300000313233343536373839EA\n"
                            ":02FFFE000a02F5\n"
                            ":00000001FF\n";
// Layout A: the validity mark and version 01.13.
const QByteArray kLayoutA = ":04FFEC00612500008B\n"
                            ":02FFF4001301F7\n"
                            ":00000001FF\n";

} // namespace

// The layout is taken from the file in the first two runs and given by --layout in the third. The
// layout-A output has no checksum line.
TEST_F(FirmwareInfoTest, PrintsWhatTheFileHolds)
{
    const QString fileB = write(QStringLiteral("b.hex"), kLayoutB);
    CliRun run = FirmwareInfo(home.path(), {fileB});
    ASSERT_EQ(run.exitCode, 0) << qPrintable(run.err);
    // The whole output is compared line by line and in order, with the path printed as given.
    EXPECT_EQ(run.out.split(u'\n', Qt::SkipEmptyParts),
              (QStringList{QStringLiteral("Поколение ПО: 02.00 и новее"), QStringLiteral("Файл ПО: ") + fileB,
                           QStringLiteral("Файл успешно считан"), QStringLiteral("Версия ПО в файле: 02.0a"),
                           QStringLiteral("Длина ПО: 53248"), QStringLiteral("Контрольная сумма ПО: 25ADCFF7")}));

    const QString fileA = write(QStringLiteral("a.hex"), kLayoutA);
    run = FirmwareInfo(home.path(), {fileA});
    ASSERT_EQ(run.exitCode, 0) << qPrintable(run.err);
    EXPECT_EQ(run.out.split(u'\n', Qt::SkipEmptyParts),
              (QStringList{QStringLiteral("Поколение ПО: до 02.00"), QStringLiteral("Файл ПО: ") + fileA,
                           QStringLiteral("Файл успешно считан"), QStringLiteral("Версия ПО в файле: 01.13"),
                           QStringLiteral("Длина ПО: 337920")}));

    // Only the nine digits: the checksum of "123456789".
    const QString digits = write(QStringLiteral("digits.hex"),
                                 ":020000041D00DD\n:09300000313233343536373839EA\n:00000001FF\n");
    // The lowercase b is accepted here, as an uppercase B is in FailuresAndUsage, while C is a
    // usage error.
    run = FirmwareInfo(home.path(), {QStringLiteral("--layout"), QStringLiteral("b"), digits});
    ASSERT_EQ(run.exitCode, 0) << qPrintable(run.err);
    // With only nine data bytes the length is 9, and the checksum line must follow it directly.
    EXPECT_TRUE(run.out.contains(QStringLiteral("Длина ПО: 9\nКонтрольная сумма ПО: 340BC6D9\n"))) << qPrintable(run.out);
}

// Each failure must exit 1 with exactly one stderr line and empty stdout. Each usage error must
// exit 2 and print the command's usage line.
TEST_F(FirmwareInfoTest, FailuresAndUsage)
{
    const QString fileA = write(QStringLiteral("a.hex"), kLayoutA);
    const struct {
        QStringList args;
        QString err;
    } failing[] = {
        {{write(QStringLiteral("damaged.hex"), QByteArray(kLayoutA).replace("8B", "8C"))},
         QStringLiteral("Файл прошивки поврежден: неверная контрольная сумма в строке 1\n")},
        {{write(QStringLiteral("cut.hex"), kLayoutA.left(30))},
         QStringLiteral("Файл прошивки поврежден: длина строки 2 не соответствует числу байт в записи\n")},
        {{home.filePath(QStringLiteral("missing.hex"))}, QStringLiteral("Файл прошивки не удалось открыть для чтения\n")},
        {{QStringLiteral("--layout"), QStringLiteral("B"), fileA},
         QStringLiteral("В файле прошивки нет данных ПО для приборов с ПО 02.00 и новее\n")},
        {{write(QStringLiteral("nothing.hex"), ":00000001FF\n")},
         QStringLiteral("В файле прошивки нет ПО ни для одного поколения приборов\n")},
    };
    for (const auto &c : failing) {
        const CliRun run = FirmwareInfo(home.path(), c.args);
        EXPECT_EQ(run.exitCode, 1) << qPrintable(c.args.join(u' '));
        EXPECT_EQ(run.err, c.err) << qPrintable(c.args.join(u' '));
        // Nothing is printed to stdout before the error is found.
        EXPECT_TRUE(run.out.isEmpty());
    }

    // The four lists are: no file, two files, --layout whose value is the file path so no file is
    // left, and an unknown layout C.
    const QList<QStringList> usage = {{}, {fileA, fileA}, {QStringLiteral("--layout"), fileA},
                                      {QStringLiteral("--layout"), QStringLiteral("C"), fileA}};
    for (const QStringList &args : usage) {
        const CliRun run = FirmwareInfo(home.path(), args);
        EXPECT_EQ(run.exitCode, 2) << qPrintable(args.join(u' '));
        EXPECT_TRUE(run.err.contains(QStringLiteral("Использование: zefctl [параметры] firmware-info"))) << qPrintable(run.err);
    }
}
