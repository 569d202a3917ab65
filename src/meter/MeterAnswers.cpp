/*
 * Turns each meter answer into plain fields by reading every value at an offset named in
 * meteranswer. Text fields go through a local Latin-1 reader that stops at the answer's end. Each
 * decoder is independent and keeps no state. The totals decoder hands the whole answer to
 * MeterClockOf to get the clock.
 */
#include "meter/MeterAnswers.h"

#include "link/Bytes.h"
#include "link/Frames.h"
#include "meter/MeterDisplay.h"
#include "meter/MeterProtocol.h"
#include "meter/MeterTimeSync.h"

namespace zef {

namespace {

QString Latin1At(QByteArrayView bytes, int at, int length)
{
    // An offset that HasBytes rejects gives an empty string. Otherwise the length is cut to what
    // remains: 3 bytes left for a 5-character field give 3 characters.
    if (!HasBytes(bytes, at, 0))
        return {};
    return QString::fromLatin1(bytes.sliced(at, qMin<qsizetype>(length, bytes.size() - at)));
}

} // namespace

using namespace meteranswer;

MeterIdentityAnswer DecodeMeterIdentity(QByteArrayView answer)
{
    // Only the low three bits of the modification byte are kept: a byte of 0x0D yields
    // modification 5.
    return {U32At(answer, kIdentityNumber), U8At(answer, kIdentityModification) & 0x07};
}

MeterVersionAnswer DecodeMeterVersion(QByteArrayView answer)
{
    return {Latin1At(answer, kVersionText, kVersionTextLength), Latin1At(answer, kModelCode, kModelCodeLength)};
}

MeterDisplayAnswer DecodeMeterDisplay(QByteArrayView answer)
{
    MeterDisplayAnswer d;
    // Any cell the answer does not reach keeps the empty-cell code, so the cells always number
    // kMeterDisplayCells.
    QByteArray cells(kMeterDisplayCells, char(kMeterEmptyCell));
    for (int i = 0; i < kMeterDisplayCells; ++i)
        if (HasBytes(answer, kDisplayCells + i, 1))
            cells[i] = answer[kDisplayCells + i];
    d.cells = cells;
    d.cursor = U8At(answer, kDisplayCursor);
    return d;
}

MeterStateAnswer DecodeMeterState(QByteArrayView answer)
{
    MeterStateAnswer s;
    s.calcMode = U8At(answer, kStateCalcMode);
    // Bit 0 of the high byte becomes bit 16: a low word of 0x1234 with that byte at 0x03 gives
    // 0x11234.
    s.word1 = U16At(answer, kStateWord1) | (quint32(U8At(answer, kStateWord1High) & 0x01) << 16);
    s.setMode = U8At(answer, kStateSetMode);
    s.word2 = U32At(answer, kStateWord2);
    return s;
}

int DecodeMeterPointCount(QByteArrayView answer)
{
    return U8At(answer, kPointCount);
}

MeterPointAnswer DecodeMeterPoint(QByteArrayView answer)
{
    return {F32At(answer, kPointGi), F32At(answer, kPointGe), F32At(answer, kPointShs)};
}

double DecodeMeterParameter(QByteArrayView answer, int width)
{
    // A width of 1 reads one byte; every other width is read as a float.
    return width == 1 ? double(U8At(answer, kParameterValue)) : double(F32At(answer, kParameterValue));
}

quint32 MeterParameterBits(QByteArrayView answer, int width)
{
    return width == 1 ? U8At(answer, kParameterValue) : U32At(answer, kParameterValue);
}

MeterTotalsAnswer DecodeMeterTotals(QByteArrayView answer)
{
    MeterTotalsAnswer t;
    t.clock = MeterClockOf(answer.toByteArray());
    t.m1 = F32At(answer, kTotalsM1);
    t.m2 = F32At(answer, kTotalsM2);
    t.vi = F32At(answer, kTotalsVi);
    t.q1 = F32At(answer, kTotalsQ1);
    return t;
}

MeterCurrentValuesAnswer DecodeMeterCurrentValues(QByteArrayView answer)
{
    MeterCurrentValuesAnswer v;
    for (int k = 0; k < 16; ++k)
        v.values[size_t(k)] = F32At(answer, kCurrentValues + 4 * k);
    v.sequence = U8At(answer, kSequence);
    return v;
}

MeterAdcAnswer DecodeMeterAdc(QByteArrayView answer)
{
    MeterAdcAnswer a;
    for (int q = 0; q < 12; ++q) {
        const int at = kAdcCodes + 3 * q;
        // Each code takes three bytes, most significant first: the bytes 0x01 0x02 0x03 give
        // 0x010203.
        a.codes[size_t(q)] = (quint32(U8At(answer, at)) << 16) | (quint32(U8At(answer, at + 1)) << 8) | U8At(answer, at + 2);
    }
    a.flag = U8At(answer, kAdcFlag) & 0x80;
    a.sequence = U8At(answer, kSequence);
    return a;
}

} // namespace zef
