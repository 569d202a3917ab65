/*
 * Reads the list into the table block by block, retrying each block on its own. It stops at the
 * first block that no try got accepted, or at cancellation.
 */
#include "panel/MeterListReader.h"

#include "link/AnswerRule.h"
#include "link/Frames.h"
#include "link/PanelLink.h"
#include "panel/MeterTable.h"

namespace zef {

bool ReadMeterListBlocks(PanelLink &link, MeterTable &table, bool fillTimes, const MeterListReadHooks &hooks)
{
    for (int offset = 0; offset < kMeterListBytes; offset += kMeterListBlock) {
        if (hooks.cancelled && hooks.cancelled())
            return false;
        if (hooks.beforeBlock)
            hooks.beforeBlock();
        // 1792 bytes give blocks of 512, 512, 512 and 256 at offsets 0, 512, 1024 and 1536.
        const int size = qMin(kMeterListBlock, kMeterListBytes - offset);
        const QByteArray request = PanelReadRequest(link.settings().addrModbus, FnRead,
                                                    kMeterListAddress + static_cast<quint32>(offset),
                                                    static_cast<quint16>(size));
        const AnswerRule rule = PanelReadAnswer(link.settings().addrModbus, FnRead, size);
        bool accepted = false;
        // A packPovt of 0 or less makes no call, so the block and the whole read fail.
        for (int call = 0; call < link.settings().packPovt && !accepted; ++call) {
            // The first call skips this check, which was just made before the block.
            if (call > 0 && hooks.cancelled && hooks.cancelled())
                return false;
            accepted = link.Transact(request, rule);
        }
        if (!accepted)
            return false;
        // offset / 128 gives each block's first cell: 0, 4, 8, 12.
        table.decodeBlock(link.rxBuffer(), offset / kCellSize, fillTimes, hooks.afterCell);
    }
    return true;
}

} // namespace zef
