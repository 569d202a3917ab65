#pragma once
// Walks the records of a table file read through a window of its bytes rather than a mapping:
// each record lies whole in memory in turn; the window moves on as the walk does, and grows only
// for a record larger than half of itself, never past what the file holds.

#include "store/TableFormat.h"

#include <QtGlobal>

#include <functional>
#include <vector>

namespace zef {

class RecordWindow
{
public:
    // Reads exactly `bytes` at file offset `at` into `into`; false when it cannot.
    using ReadAt = std::function<bool(char *into, qint64 bytes, qint64 at)>;

    // The walk starts at file offset `from`; the file is `fileSize` bytes long.
    RecordWindow(ReadAt read, qint64 from, qint64 fileSize, qsizetype windowBytes);

    // File offset of the record the walk is at.
    qint64 offset() const { return m_base + m_pos; }
    // The record there, whole in the window (valid until the next call), its length in
    // `*length`. Throws StoreError("Unexpected end of buffer") when the file ends inside it or
    // cannot be read, and what RecordLayout::Scan throws. Null when it would need a window
    // larger than `maxWindowBytes`.
    const uchar *Record(const RecordLayout &layout, quint64 recordNumber, qsizetype *length,
                        qint64 maxWindowBytes = -1);
    // Past the record just returned.
    void Advance(qsizetype length) { m_pos += length; }

private:
    ReadAt m_read;
    qint64 m_fileSize;
    std::vector<char> m_window;
    qint64 m_base;           // file offset of the window's first byte
    qsizetype m_pos = 0;     // the walk's place in the window
    qsizetype m_filled = 0;  // bytes of the window read
};

} // namespace zef
