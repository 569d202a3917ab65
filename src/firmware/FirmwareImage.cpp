#include "firmware/FirmwareImage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <array>

namespace zef {

namespace {

// The longest record has 255 data bytes: 1 + 2 + 4 + 2 + 510 + 2 = 521 characters. A longer
// line is not a record, and reading stops before it can take up memory.
constexpr qint64 kLineLimit = 1024;

constexpr std::array<quint32, 256> MakeCrcTable()
{
    std::array<quint32, 256> table{};
    for (quint32 n = 0; n < 256; ++n) {
        quint32 c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}

constexpr std::array<quint32, 256> kCrcTable = MakeCrcTable();

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// One record of the file, checked: every character after the colon a hex digit, the length
// that its byte count asks for, and a matching checksum. ParseRecord says which of them fails.
struct HexRecord {
    quint8 type = 0;
    quint16 offset = 0;
    QByteArray data;
    QByteArray text;   // the characters of the data field, as written
};

FirmwareFileFault ParseRecord(QByteArrayView line, HexRecord *record)
{
    // Line ends and trailing blanks are not part of the record; anything else is.
    while (!line.isEmpty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
        line.chop(1);
    if (line.isEmpty() || line.front() != ':')
        return FirmwareFileFault::NotARecord;
    const QByteArrayView body = line.sliced(1);
    QByteArray bytes;
    bytes.reserve(body.size() / 2 + 1);
    for (qsizetype i = 0; i < body.size(); ++i) {
        const int digit = HexDigit(body[i]);
        if (digit < 0)
            return FirmwareFileFault::NotARecord;
        if (i % 2 == 0)
            bytes.append(static_cast<char>(digit * 16));
        else
            bytes.back() = static_cast<char>(static_cast<quint8>(bytes.back()) + digit);
    }
    // Count, two offset bytes, type, the data, checksum: a shorter line was cut off, a longer
    // one holds more than its record (two records run together, say) and is damaged too.
    if (body.size() < 10 || body.size() % 2 != 0)
        return FirmwareFileFault::WrongLength;
    const auto byteAt = [&](qsizetype i) { return static_cast<quint8>(bytes[i]); };
    const int count = byteAt(0);
    if (bytes.size() != count + 5)
        return FirmwareFileFault::WrongLength;
    unsigned sum = 0;
    for (qsizetype i = 0; i < count + 4; ++i)
        sum += byteAt(i);
    if (((256 - sum % 256) % 256) != byteAt(count + 4))
        return FirmwareFileFault::BadChecksum;
    record->offset = static_cast<quint16>(byteAt(1) << 8 | byteAt(2));
    record->type = byteAt(3);
    record->data = bytes.mid(4, count);
    record->text = body.sliced(8, 2 * count).toByteArray();
    return FirmwareFileFault::None;
}

// The hex digits of data byte i as written in the line.
QString ByteText(const HexRecord &record, qsizetype i)
{
    return QString::fromLatin1(record.text.mid(2 * i, 2));
}

} // namespace

quint32 FirmwareChecksum(QByteArrayView bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (char b : bytes)
        crc = kCrcTable[(crc ^ static_cast<quint8>(b)) & 0xFF] ^ (crc >> 8);
    return crc;
}

QString FirmwareFileRefusal::text() const
{
    const QString damaged = QStringLiteral("Файл прошивки поврежден: ");
    switch (fault) {
    case FirmwareFileFault::None:
        break;
    case FirmwareFileFault::Unreadable:
        return QStringLiteral("Файл прошивки не удалось открыть для чтения");
    case FirmwareFileFault::Empty:
        return QStringLiteral("Файл прошивки пуст");
    case FirmwareFileFault::NotARecord:
        return damaged + QStringLiteral("строка %1 не является записью HEX-файла").arg(line);
    case FirmwareFileFault::LineTooLong:
        return damaged + QStringLiteral("строка %1 слишком длинная для записи HEX-файла").arg(line);
    case FirmwareFileFault::WrongLength:
        return damaged + QStringLiteral("длина строки %1 не соответствует числу байт в записи").arg(line);
    case FirmwareFileFault::BadChecksum:
        return damaged + QStringLiteral("неверная контрольная сумма в строке %1").arg(line);
    case FirmwareFileFault::BadAddress:
        return damaged + QStringLiteral("неверная запись адреса в строке %1").arg(line);
    case FirmwareFileFault::NoEndRecord:
        return QStringLiteral("Файл прошивки неполный: нет записи конца файла");
    case FirmwareFileFault::NoMark:
        return QStringLiteral("В файле прошивки нет признака годности ПО для приборов с ПО до 02.00");
    case FirmwareFileFault::NoData:
        return QStringLiteral("В файле прошивки нет данных ПО для приборов с ПО 02.00 и новее");
    }
    return {};
}

bool TFirmwareImage::LoadFirmwareFile(bool layoutB)
{
    int lineNumber = 0;
    const auto refuse = [&](FirmwareFileFault fault, bool ofLine) {
        m_refusal = {fault, ofLine ? lineNumber : 0};
        return false;
    };
    m_refusal = {};
    const QFileInfo info(FirmwareFileName);
    QFile file(FirmwareFileName);
    if (!info.isFile() || !file.open(QIODevice::ReadOnly))
        return refuse(FirmwareFileFault::Unreadable, false);

    const quint64 base = layoutB ? kFirmwareBaseB : kFirmwareBaseA;
    const quint64 rangeEnd = layoutB ? kFirmwareRangeEndB : kFirmwareRangeEndA;
    QByteArray image(layoutB ? kFirmwareImageSizeB : kFirmwareImageSizeA, '\0');
    quint64 upper = 0;     // upper linear address
    quint64 segment = 0;   // extended segment value
    bool accepted = false;
    quint32 length = 0;
    QString versionText;
    QString versionLow, versionHigh;   // layout B: the digits at 0x1D00FFFE and 0x1D00FFFF

    for (bool ended = false; !ended;) {
        // The end of the file before an end-of-file record rejects it.
        if (file.atEnd())
            return refuse(lineNumber == 0 ? FirmwareFileFault::Empty : FirmwareFileFault::NoEndRecord, false);
        ++lineNumber;
        const QByteArray line = file.readLine(kLineLimit);
        if (!line.endsWith('\n') && !file.atEnd())
            return refuse(FirmwareFileFault::LineTooLong, true);
        HexRecord record;
        // A bad line rejects the file.
        if (const FirmwareFileFault fault = ParseRecord(line, &record); fault != FirmwareFileFault::None)
            return refuse(fault, true);
        const qsizetype count = record.data.size();
        switch (record.type) {
        case 0x01:
            ended = true;
            upper = 0;
            segment = 0;
            break;
        case 0x02:
        case 0x04: {
            // An address record holds exactly one 16-bit number; any other length is damage.
            if (count != 2)
                return refuse(FirmwareFileFault::BadAddress, true);
            const quint64 value = static_cast<quint8>(record.data[0]) << 8 | static_cast<quint8>(record.data[1]);
            if (record.type == 0x02) {
                segment = value;
                upper = 0;
            } else {
                upper = value;
                segment = 0;
            }
            break;
        }
        case 0x00: {
            // A segment value counts 16-byte paragraphs; at most one of the two is non-zero.
            // In layout B everything under a segment lies below the image and is dropped.
            const quint64 a = upper * 65536 + segment * 16 + record.offset;
            if (!layoutB) {
                if (a == kFirmwareVersionAddressA && count >= 2)
                    versionText = ByteText(record, 1) + ByteText(record, 0);
                if (a == kFirmwareMarkAddressA && count >= 4) {
                    const auto b = [&](int i) { return static_cast<quint32>(static_cast<quint8>(record.data[i])); };
                    if ((b(0) | b(1) << 8 | b(2) << 16 | b(3) << 24) == kFirmwareMarkA)
                        accepted = true;
                }
            }
            if (a < base || a >= rangeEnd)
                break;   // outside the image: skipped
            const qsizetype at = static_cast<qsizetype>(a - base);
            const qsizetype stored = std::min<qsizetype>(count, image.size() - at);
            std::copy_n(record.data.constData(), stored, image.data() + at);
            if (layoutB) {
                for (qsizetype k = 0; k < stored; ++k) {
                    if (a + k == kFirmwareVersionAddressB)
                        versionLow = ByteText(record, k);
                    else if (a + k == kFirmwareVersionAddressB + 1)
                        versionHigh = ByteText(record, k);
                }
                // Only data make a file worth uploading: a record of byte count 0 neither
                // extends the image nor makes the file acceptable.
                if (stored > 0) {
                    length = std::max(length, static_cast<quint32>(at + stored));
                    accepted = true;
                }
            }
            break;
        }
        default:
            break;   // start addresses and other types mean nothing to the image
        }
    }

    if (!accepted)
        return refuse(layoutB ? FirmwareFileFault::NoData : FirmwareFileFault::NoMark, false);
    if (layoutB) {
        // Both version bytes come from the file, in one record or two.
        if (!versionLow.isEmpty() && !versionHigh.isEmpty())
            versionText = versionHigh + versionLow;
        FirmwareLength = length;
        FirmwareCrc = FirmwareChecksum(QByteArrayView(image).first(length));
    } else {
        FirmwareLength = kFirmwareLengthA;
        FirmwareCrc = 0;
    }
    FirmwareImage = image;
    FirmwareVersionText = versionText;
    m_loaded = true;
    m_layoutB = layoutB;
    m_loadedFileName = FirmwareFileName;
    return true;
}

QString TFirmwareImage::versionShown() const
{
    if (FirmwareVersionText.size() != 4)
        return {};
    return FirmwareVersionText.left(2) + u'.' + FirmwareVersionText.mid(2, 2);
}

QStringList TFirmwareImage::acceptedLines() const
{
    if (!m_loaded)
        return {};
    QStringList lines{QStringLiteral("Файл ПО: ") + QDir::toNativeSeparators(m_loadedFileName), QStringLiteral("Файл успешно считан")};
    if (!versionShown().isEmpty())
        lines << QStringLiteral("Версия ПО в файле: ") + versionShown();
    if (m_layoutB) {
        lines << QStringLiteral("Длина ПО: ") + QString::number(FirmwareLength);
        lines << QStringLiteral("Контрольная сумма ПО: ")
                + QStringLiteral("%1").arg(FirmwareCrc, 8, 16, QLatin1Char('0')).toUpper();
    }
    return lines;
}

} // namespace zef
