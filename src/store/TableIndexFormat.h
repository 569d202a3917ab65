#pragma once
// The bytes of the index file beside a table (see TableIndex.h): its header, a chunk's key
// directory and entries, the hashes that check them, and the order of a key's entries.

#include "store/TableIndex.h"

#include <QFile>
#include <QString>
#include <QtGlobal>

#include <atomic>
#include <cmath>
#include <fcntl.h>
#include <cstddef>
#include <cstring>
#include <cerrno>
#include <unistd.h>

namespace zef::indexfile {

static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "the index file is read and written in place");

constexpr char kMagic[8] = {'Z', 'E', 'F', 'I', 'X', '0', '2', '\0'};
constexpr int kMaxChunks = 64;
constexpr qint64 kHeadBytes = TableIndex::HeadBytes();
// A chunk up to this size is appended without forcing it to disk; its hash in the header lets
// a later open see whether it survived (a power cut may keep the header and lose the chunk).
// A larger one is forced before the header names it, and checked by its directory's hash
// only, so that opening never reads much of the file.
constexpr qsizetype kUnforcedChunkBytes = 1 << 20;

#pragma pack(push, 1)
struct FileHeader
{
    char magic[8];
    quint64 device;
    quint64 inode;
    quint64 recordsEnd;
    quint32 recordCount;
    quint32 chunkCount;
    quint64 descHash;
    quint64 tailHash;
    quint64 modified;  // the table's modification time (ns) when the index last covered it
    quint64 headHash;  // hash of the first bytes of its records
    qint16 first;
    qint16 second;
    qint16 range;
    quint16 reserved;
    struct
    {
        quint64 offset;
        quint64 size;
        quint64 hash;  // of the whole chunk when it was not forced to disk; 0 when it was
    } chunks[kMaxChunks];
    quint64 check;  // hash of everything above
};
struct DirEntry
{
    qint64 a;
    qint64 b;
    quint32 first;
    quint32 count;
    double lo;
    double hi;
};
struct PackedEntry
{
    double range;
    quint32 offset;
};
#pragma pack(pop)
static_assert(sizeof(PackedEntry) == 12 && sizeof(DirEntry) == 40);

inline quint64 Hash(const void *data, size_t size, quint64 h = 0xcbf29ce484222325ull)
{
    const auto *p = static_cast<const uchar *>(data);
    for (size_t i = 0; i < size; ++i) {
        h ^= p[i];
        h *= 0x100000001b3ull;
    }
    return h;
}

// A fast hash of a whole chunk, eight bytes at a time; never 0 (0 marks a forced chunk).
inline quint64 ChunkHash(const void *data, size_t size)
{
    const auto *p = static_cast<const uchar *>(data);
    quint64 h = 0x9e3779b97f4a7c15ull ^ size;
    size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        quint64 w;
        std::memcpy(&w, p + i, 8);
        h = (h ^ w) * 0xff51afd7ed558ccdull;
        h ^= h >> 32;
    }
    for (; i < size; ++i)
        h = (h ^ p[i]) * 0x100000001b3ull;
    h ^= h >> 29;
    return h == 0 ? 1 : h;
}

// Range values in a total order: numbers ascending, then the NaNs; ties by offset.
inline bool EntryLess(const TableIndex::Entry &x, const TableIndex::Entry &y)
{
    const bool xn = std::isnan(x.range), yn = std::isnan(y.range);
    if (xn != yn)
        return yn;
    if (!xn && x.range != y.range)
        return x.range < y.range;
    return x.offset < y.offset;
}

// What the header of an index file says of its table.
struct Covered
{
    quint64 device;
    quint64 inode;
    qint64 end;
    quint32 count;
    quint64 descHash;
    quint64 tailHash;
    qint64 modified;
    quint64 headHash;
    TableIndexKeyFields keyFields;
};

// The header of an index file whose one chunk, `chunkSize` bytes, follows it.
inline FileHeader OneChunkHeader(const Covered &c, quint64 chunkSize)
{
    FileHeader h{};
    std::memcpy(h.magic, kMagic, 8);
    h.device = c.device;
    h.inode = c.inode;
    h.recordsEnd = quint64(c.end);
    h.recordCount = c.count;
    h.chunkCount = 1;
    h.descHash = c.descHash;
    h.tailHash = c.tailHash;
    h.modified = quint64(c.modified);
    h.headHash = c.headHash;
    h.first = qint16(c.keyFields.first);
    h.second = qint16(c.keyFields.second);
    h.range = qint16(c.keyFields.range);
    h.chunks[0] = {sizeof(FileHeader), chunkSize, 0};
    h.check = Hash(&h, offsetof(FileHeader, check));
    return h;
}

// A new file beside the index `target`, made for this writer alone (the process's id and a
// number of its own, created exclusively), to be renamed over it: -1 when it cannot be made.
inline int CreateTempBeside(const QString &target, QByteArray *name)
{
    static std::atomic<quint32> next{0};
    for (int attempt = 0; attempt < 8; ++attempt) {
        *name = QFile::encodeName(target + QStringLiteral(".new-%1-%2").arg(::getpid()).arg(next++));
        const int fd = ::open(name->constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

// Writes all of `size` bytes at `offset`; false when the file does not take them.
inline bool WriteAllAt(int fd, const char *data, qint64 size, qint64 offset)
{
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, data, size_t(size), off_t(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= n;
        offset += n;
    }
    return true;
}

} // namespace zef::indexfile
