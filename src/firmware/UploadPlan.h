#pragma once
// Which blocks of a firmware image go to the panel's staging area, and the percentage shown
// after each.
//
// Layout A: the 337,920 image bytes are cut into blocks of 240. A block whose bytes are all
// 0xFF, apart from the filler byte of each program word (offset ≡ 3 mod 4), is blank: the
// erased staging area already holds it, so it is not sent. The last block is always sent,
// so the panel counts the whole image. The percentage follows the words walked.
// Layout B: every byte up to the image's length goes, in blocks of at most 240; the
// percentage follows the bytes taken.

#include <QByteArrayView>
#include <QList>

namespace zef {

class TFirmwareImage;

struct UploadBlock {
    quint32 offset = 0;   // image offset; the block goes to 0x00385000 + offset
    int length = 0;
    bool blank = false;   // not sent
    int percent = 0;      // shown once this block is done
};

// The blocks of an accepted image in the layout it was read in; none for an image that was
// not accepted (or a layout B image of length 0).
QList<UploadBlock> PlanUpload(const TFirmwareImage &image);
QList<UploadBlock> PlanUploadA(QByteArrayView image);
QList<UploadBlock> PlanUploadB(QByteArrayView image, quint32 length);

// The layout A blank rule for the bytes of one block that starts at image offset `offset`.
bool IsBlankBlockA(QByteArrayView block, quint32 offset);

// numerator / denominator × 100, rounded to the nearest whole number, halves to even.
int PercentHalfEven(quint64 numerator, quint64 denominator);

} // namespace zef
