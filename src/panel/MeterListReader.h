#pragma once
// Reading the panel's meter list: the 1792 bytes from 0x1000 in blocks of at most 512 bytes,
// each block sent up to PackPovt times until its answer (length, echo, count and CRC checked)
// comes back.

#include <functional>

namespace zef {

class MeterTable;
class PanelLink;

struct MeterListReadHooks {
    std::function<void()> beforeBlock;        // a block is about to be read (progress)
    std::function<void(int cell)> afterCell;  // a cell was decoded
    std::function<bool()> cancelled;          // looked at between blocks and between calls
};

// True when every block was accepted. Cells of accepted blocks stay decoded after a failure.
bool ReadMeterListBlocks(PanelLink &link, MeterTable &table, bool fillTimes, const MeterListReadHooks &hooks = {});

} // namespace zef
