// The live lists' files: created with their header, appended to afterwards, the header again
// when what the lines hold changes, an older file's code page kept, a failure said.
#include "base/Cp1251.h"
#include "service/MonitorFile.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace zef;

namespace {

// Reads the file's raw bytes, so encoding and line ends are compared exactly. If the file cannot
// be opened it gives an empty array.
QByteArray Bytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(MonitorFile, HeaderOnceThenLinesAndTheHeaderAgainWhenTheUnitChanges)
{
    QTemporaryDir dir;
    // The path is the folder, the prefix, the number in hex and ".mon": 0x12345 gives
    // "ADC_12345.mon".
    const QString path = MonitorFilePath(dir.path(), QStringLiteral("ADC_"), 0x12345);
    EXPECT_TRUE(path.endsWith(QStringLiteral("/ADC_12345.mon")));
    QString error;
    {
        // The inner scope ends this MonitorFile before the bytes on disk are read back.
        MonitorFile file(path, QStringLiteral("№ заголовок [мкВ]"));
        ASSERT_TRUE(file.append(QStringLiteral("1 первая"), &error)) << error.toStdString();
        ASSERT_TRUE(file.append(QStringLiteral("2 вторая"), &error));
        // After a header change, the next append writes the new header line before its own line.
        file.setHeader(QStringLiteral("№ заголовок [коды]"));
        ASSERT_TRUE(file.append(QStringLiteral("3 третья"), &error));
    }
    // A file the MonitorFile creates itself is written as UTF-8, and every line ends in CR LF.
    EXPECT_EQ(Bytes(path), QStringLiteral("№ заголовок [мкВ]\r\n1 первая\r\n2 вторая\r\n№ заголовок [коды]\r\n3 третья\r\n")
                               .toUtf8());
    // A later run appends to the existing file without a header.
    MonitorFile again(path, QStringLiteral("№ заголовок [коды]"));
    // The file already exists, so this append adds only its line and writes no header.
    ASSERT_TRUE(again.append(QStringLiteral("4"), &error));
    EXPECT_TRUE(Bytes(path).endsWith(QStringLiteral("3 третья\r\n4\r\n").toUtf8()));
}

TEST(MonitorFile, AnOlderFileKeepsItsCodePageAndAFailureIsSaid)
{
    QTemporaryDir dir;
    const QString path = MonitorFilePath(dir.path(), QStringLiteral("Monitor_"), 0xAB);
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Simulates an older file by writing its header in code page 1251.
        f.write(StringToCp1251(QStringLiteral(" Дата   Время\r\n")));
    }
    MonitorFile file(path, QStringLiteral(" Дата   Время"));
    QString error;
    ASSERT_TRUE(file.append(QStringLiteral("строка"), &error));
    // The appended line follows the existing file's code page 1251 rather than UTF-8.
    EXPECT_TRUE(Bytes(path).endsWith(StringToCp1251(QStringLiteral("строка\r\n"))));

    // The folder does not exist, so append() fails, and the error text names the path it could not
    // write.
    MonitorFile nowhere(dir.filePath(QStringLiteral("no/such/folder/ADC_1.mon")), QStringLiteral("h"));
    EXPECT_FALSE(nowhere.append(QStringLiteral("x"), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("no/such/folder/ADC_1.mon")));
}
