#pragma once
// Which of the meter's adjustment locks guards which write. Two bits of state word 2 forbid
// adjustment: bit 0 "запрет наладки (внутр. )" (the model's Locked) guards the calibration
// table; bit 1 "запрет наладки (платф.)" (LockedPlatforma) guards the calculation parameters
// and flag bytes, written one by one or all together. A locked meter still answers a write
// but does not take it, so the lock is asked before anything is sent, not learnt afterwards.

#include <QString>

namespace zef {

enum class MeterWriteKind {
    Parameter,    // one parameter or flag byte
    Parameters,   // all parameters 0..6 and 26..116
    Calibration,  // the calibration table
};

// The state-word-2 bit that guards `kind`.
quint32 MeterLockBit(MeterWriteKind kind);
// Why the meter with state word 2 `word2` does not take a write of `kind`; empty when it
// does.
QString MeterLockRefusal(MeterWriteKind kind, quint32 word2);

} // namespace zef
