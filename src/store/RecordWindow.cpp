/*
 * Keeps a sliding buffer over a table file: Record scans for a whole record at the walk's place
 * and, when the buffered bytes end inside it, moves that partial record to the front and reads on.
 */
#include "store/RecordWindow.h"

#include "store/StoreError.h"

#include <algorithm>
#include <cstring>

namespace zef {

// Starts no larger than the file from `from` on, and never empty; nothing is read until the first
// Record.
RecordWindow::RecordWindow(ReadAt read, qint64 from, qint64 fileSize, qsizetype windowBytes)
    : m_read(std::move(read)), m_fileSize(fileSize),
      m_window(size_t(std::max<qint64>(std::min<qint64>(windowBytes, fileSize - from), 1))), m_base(from)
{
}

const uchar *RecordWindow::Record(const RecordLayout &layout, quint64 recordNumber, qsizetype *length,
                                  qint64 maxWindowBytes)
{
    while (true) {
        const uchar *p = reinterpret_cast<const uchar *>(m_window.data()) + m_pos;
        *length = m_pos < m_filled ? layout.Scan(p, m_filled - m_pos, recordNumber) : -1;
        if (*length >= 0)
            return p;
        // The record goes on past the window: keep its start, read on.
        const qint64 fileLeft = m_fileSize - (m_base + m_filled);
        if (fileLeft <= 0)
            throw StoreError(QStringLiteral("Unexpected end of buffer"));
        const qsizetype keep = m_filled - m_pos;
        std::memmove(m_window.data(), m_window.data() + m_pos, size_t(keep));
        m_base += m_pos;
        m_pos = 0;
        // Grows only when the kept part fills half the window or more: a 4096-byte window keeping
        // 3000 bytes becomes 8192, capped at what the file still holds.
        if (keep >= qsizetype(m_window.size()) / 2) {
            if (maxWindowBytes >= 0 && qint64(m_window.size()) >= maxWindowBytes)
                return nullptr;
            m_window.resize(size_t(std::min<qint64>(qint64(m_window.size()) * 2, keep + fileLeft)));
        }
        const qint64 want = std::min<qint64>(qint64(m_window.size()) - keep, fileLeft);
        if (!m_read(m_window.data() + keep, want, m_base + keep))
            throw StoreError(QStringLiteral("Unexpected end of buffer"));
        m_filled = keep + qsizetype(want);
    }
}

} // namespace zef
