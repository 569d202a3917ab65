/*
 * Splits an image into staging blocks of at most kStagingBlockMax bytes, each carrying the upload
 * percentage reached once it is sent. Layout A blocks whose every checked byte is 0xFF are marked
 * blank.
 */
#include "firmware/UploadPlan.h"

#include "firmware/BootLoader.h"
#include "firmware/FirmwareImage.h"

namespace zef {

namespace {
// Layout A counts the image in 16-bit words from 0x1400 (image byte 0) to 0x2A800 (its end).
constexpr quint64 kWordsA = 0x2A800 - 0x1400;   // 168,960
} // namespace

int PercentHalfEven(quint64 numerator, quint64 denominator)
{
    if (denominator == 0)
        return 0;
    const quint64 scaled = numerator * 100;
    quint64 q = scaled / denominator;
    const quint64 twiceRest = 2 * (scaled % denominator);
    // Rounds half to even: 1/8 gives 12.5 and stays 12, while 3/8 gives 37.5 and becomes 38.
    if (twiceRest > denominator || (twiceRest == denominator && q % 2 == 1))
        ++q;
    return static_cast<int>(q);
}

bool IsBlankBlockA(QByteArrayView block, quint32 offset)
{
    for (qsizetype i = 0; i < block.size(); ++i) {
        // Bytes at offset 3 mod 4 are skipped, so only the other three bytes of each word must be
        // 0xFF.
        if ((offset + i) % 4 == 3)
            continue;   // the filler byte of a program word
        if (static_cast<quint8>(block[i]) != 0xFF)
            return false;
    }
    return true;
}

QList<UploadBlock> PlanUploadA(QByteArrayView image)
{
    QList<UploadBlock> blocks;
    const quint32 length = qMin<quint32>(kFirmwareLengthA, static_cast<quint32>(image.size()));
    // An image shorter than kFirmwareLengthA gives no blocks; a longer one is planned only up to
    // that length.
    if (length < kFirmwareLengthA)
        return blocks;   // not a layout A image
    blocks.reserve(length / kStagingBlockMax + 1);
    for (quint32 offset = 0; offset < length;) {
        UploadBlock block;
        block.offset = offset;
        block.length = static_cast<int>(qMin<quint32>(kStagingBlockMax, length - offset));
        offset += static_cast<quint32>(block.length);
        // The last block, where offset reaches length, is never marked blank, so the final block
        // is always written.
        block.blank = offset < length && IsBlankBlockA(image.sliced(block.offset, block.length), block.offset);
        // The percentage counts words, half the bytes sent, against kWordsA: 168,960 bytes sent
        // are 84,480 words, which is 50%.
        block.percent = PercentHalfEven(offset / 2, kWordsA);
        blocks.append(block);
    }
    return blocks;
}

QList<UploadBlock> PlanUploadB(QByteArrayView image, quint32 length)
{
    QList<UploadBlock> blocks;
    if (length > static_cast<quint32>(image.size()))
        return blocks;   // the image does not hold what it claims
    blocks.reserve(length / kStagingBlockMax + 1);
    for (quint32 offset = 0; offset < length;) {
        UploadBlock block;
        block.offset = offset;
        block.length = static_cast<int>(qMin<quint32>(kStagingBlockMax, length - offset));
        offset += static_cast<quint32>(block.length);
        block.percent = PercentHalfEven(offset, length);
        blocks.append(block);
    }
    return blocks;
}

QList<UploadBlock> PlanUpload(const TFirmwareImage &image)
{
    if (!image.loaded())
        return {};
    return image.layoutB() ? PlanUploadB(image.FirmwareImage, image.FirmwareLength) : PlanUploadA(image.FirmwareImage);
}

} // namespace zef
