/*
 * Maps each kind of write to the state-word-2 lock bit that guards it and builds the refusal text
 * when that bit is set. Calibration uses bit 0x1; both single and full parameter writes use bit
 * 0x2.
 */
#include "meter/MeterLocks.h"

#include "meter/MeterStateWords.h"

namespace zef {

quint32 MeterLockBit(MeterWriteKind kind)
{
    return kind == MeterWriteKind::Calibration ? 0x1u : 0x2u;
}

QString MeterLockRefusal(MeterWriteKind kind, quint32 word2)
{
    const quint32 bit = MeterLockBit(kind);
    // An empty string means the write may proceed.
    if (!(word2 & bit))
        return {};
    const QString what = kind == MeterWriteKind::Calibration ? QStringLiteral("градуировочная таблица")
                         : kind == MeterWriteKind::Parameters ? QStringLiteral("параметры")
                                                              : QStringLiteral("параметр");
    return QStringLiteral("Прибор в режиме «%1»: %2 не записывается, запись не выполнена")
        .arg(StateWord2BitText(bit == 0x1u ? 0 : 1).trimmed(), what);
}

} // namespace zef
