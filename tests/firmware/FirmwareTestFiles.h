#pragma once
// Firmware files for the tests: Intel HEX text written from an image the test chooses, in
// either layout, complete with the validity mark (layout A) and the version.

#include <QByteArray>
#include <QByteArrayView>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QString>

namespace zef::test {

// One record with its checksum: ":LLAAAATT<data>CC".
inline QByteArray HexRecord(quint8 type, quint16 offset, QByteArrayView data)
{
    QByteArray bytes;
    bytes.append(static_cast<char>(data.size()));
    bytes.append(static_cast<char>(offset >> 8));
    bytes.append(static_cast<char>(offset & 0xFF));
    bytes.append(static_cast<char>(type));
    bytes.append(data.data(), data.size());
    unsigned sum = 0;
    for (char b : bytes)
        sum += static_cast<quint8>(b);
    bytes.append(static_cast<char>((256 - sum % 256) % 256));
    return ':' + bytes.toHex().toUpper();
}

// Data records of `data` from `address` on, 16 bytes each, under extended linear addresses.
inline QList<QByteArray> HexDataRecords(quint32 address, QByteArrayView data)
{
    QList<QByteArray> lines;
    quint32 upper = 0xFFFFFFFF;
    for (qsizetype i = 0; i < data.size(); i += 16) {
        const quint32 a = address + static_cast<quint32>(i);
        if ((a >> 16) != upper) {
            upper = a >> 16;
            const char value[2] = {static_cast<char>(upper >> 8), static_cast<char>(upper & 0xFF)};
            lines << HexRecord(0x04, 0, QByteArrayView(value, 2));
        }
        lines << HexRecord(0x00, static_cast<quint16>(a & 0xFFFF), data.sliced(i, qMin<qsizetype>(16, data.size() - i)));
    }
    return lines;
}

inline QByteArray HexFile(const QList<QByteArray> &records)
{
    return (records + QList<QByteArray>{":00000001FF"}).join('\n') + '\n';
}

constexpr int kImageLengthA = 0x52800;
constexpr int kMarkOffsetA = 0xD7EC;
constexpr int kVersionOffsetA = 0xD7F4;
constexpr int kVersionOffsetB = 0xCFFE;

// A layout A image whose every program word is blank (FF FF FF, filler 00).
inline QByteArray BlankImageA()
{
    QByteArray image(kImageLengthA, char(0xFF));
    for (int i = 3; i < image.size(); i += 4)
        image[i] = 0;
    return image;
}

// A layout A file of the whole image, with the validity mark and the version as records of
// their own (the image's bytes there are set to match).
inline QByteArray LayoutAFile(QByteArray image, quint16 version)
{
    const char mark[4] = {0x61, 0x25, 0x00, 0x00};
    const char versionBytes[2] = {static_cast<char>(version & 0xFF), static_cast<char>(version >> 8)};
    image.replace(kMarkOffsetA, 4, mark, 4);
    image.replace(kVersionOffsetA, 2, versionBytes, 2);
    QList<QByteArray> records = HexDataRecords(0x2800, image);
    records << HexRecord(0x04, 0, QByteArray(2, '\0')) << HexRecord(0x00, 0xFFEC, QByteArrayView(mark, 4))
            << HexRecord(0x00, 0xFFF4, QByteArrayView(versionBytes, 2));
    return HexFile(records);
}

// A layout B file of the image (its length is the image's), with the version at 0x1D00FFFE
// when the image reaches that far.
inline QByteArray LayoutBFile(QByteArray image, quint16 version)
{
    if (image.size() >= kVersionOffsetB + 2) {
        image[kVersionOffsetB] = static_cast<char>(version & 0xFF);
        image[kVersionOffsetB + 1] = static_cast<char>(version >> 8);
    }
    return HexFile(HexDataRecords(0x1D003000, image));
}

// Bytes that change from one to the next, from a seed.
inline QByteArray PatternBytes(int size, quint32 seed)
{
    QByteArray bytes(size, '\0');
    quint32 x = seed * 2654435761u + 1;
    for (int i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        bytes[i] = static_cast<char>(x >> 16);
    }
    return bytes;
}

inline QString WriteTextFile(const QString &path, const QByteArray &text)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(text);
    return QFileInfo(path).absoluteFilePath();
}

} // namespace zef::test
