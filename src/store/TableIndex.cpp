/*
 * Keeps the per-table index beside a table file, with its memory image made of chunks mapped from
 * that file plus entries not yet saved. Attach checks the saved file against the table through
 * Load, then walks only the records appended since, or rebuilds everything when the check fails.
 * Find and Span look through every chunk's directory and then the unsaved entries. Save appends
 * those entries as a new chunk, merging the newest chunks, or falls back to WriteWhole, which
 * writes a single-chunk file beside the old one and renames it into place. Chunks point into the
 * mapping, so the mapping must outlive them; m_savedCount and m_savedEnd record what the file's
 * header said when it was last loaded.
 */
#include "store/TableIndex.h"

#include "store/TableIndexFormat.h"

#include "store/DiskSync.h"
#include "store/StoreError.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zef {

namespace {

using namespace indexfile;

using KeyEntries = std::map<TableIndex::Key, std::vector<TableIndex::Entry>>;

// A chunk's bytes from its keys' entries (each key's sorted here).
QByteArray EncodeChunk(KeyEntries &keys)
{
    quint32 entries = 0;
    for (auto &[key, list] : keys)
        entries += quint32(list.size());
    // Layout: key count and entry count (4 bytes each), one DirEntry per key, an 8-byte hash of
    // that prefix, then the packed entries. For example, 3 keys and 10 entries take dirBytes = 8 +
    // 3·sizeof(DirEntry), plus 8, plus 10·sizeof(PackedEntry).
    const qsizetype dirBytes = 8 + qsizetype(keys.size()) * qsizetype(sizeof(DirEntry));
    QByteArray out(dirBytes + 8 + qsizetype(entries) * qsizetype(sizeof(PackedEntry)), Qt::Uninitialized);
    char *p = out.data();
    const quint32 keyCount = quint32(keys.size());
    std::memcpy(p, &keyCount, 4);
    std::memcpy(p + 4, &entries, 4);
    char *dir = p + 8;
    char *ent = p + dirBytes + 8;
    // Running entry index: where the next key's entries begin within the entries area, stored as
    // the directory's first.
    quint32 at = 0;
    for (auto &[key, list] : keys) {
        // The map already orders keys, so the directory comes out sorted for Chunk::find's binary
        // search; this sort orders each key's entries by range and offset.
        std::sort(list.begin(), list.end(), EntryLess);
        // The list is never empty here, because each caller creates a key only to push an entry.
        // Seeding lo and hi with the first range keeps a NaN when no value is a number.
        DirEntry d{key.a, key.b, at, quint32(list.size()), list.front().range, list.front().range};
        for (const TableIndex::Entry &e : list) {
            if (!std::isnan(e.range)) {
                d.lo = std::isnan(d.lo) ? e.range : std::min(d.lo, e.range);
                d.hi = std::isnan(d.hi) ? e.range : std::max(d.hi, e.range);
            }
            const PackedEntry pe{e.range, e.offset};
            std::memcpy(ent, &pe, sizeof pe);
            ent += sizeof pe;
        }
        std::memcpy(dir, &d, sizeof d);
        dir += sizeof d;
        at += quint32(list.size());
    }
    // The hash covers the counts and directory only. The entries are checked, if at all, by the
    // chunk hash in the file header.
    const quint64 h = Hash(p, size_t(dirBytes));
    std::memcpy(p + dirBytes, &h, 8);
    return out;
}

} // namespace

// A chunk of the mapped file: its directory and where its entries lie.
struct TableIndex::Chunk
{
    std::vector<DirEntry> dir;
    // Points into the mapped file, so it is valid only while that Mapping lives.
    const uchar *entries = nullptr;
    quint32 entryCount = 0;
    // offset and size are kept so that Save can total the live bytes of the chunks it keeps.
    quint64 offset = 0;  // in the file
    quint64 size = 0;

    // Index of key's directory entry, -1 when the chunk has none of it.
    qsizetype find(const Key &k) const
    {
        // Requires dir sorted by (a, b), which both writers of chunks produce.
        const auto it = std::lower_bound(dir.begin(), dir.end(), k, [](const DirEntry &d, const Key &key) {
            return Key{d.a, d.b} < key;
        });
        return it != dir.end() && it->a == k.a && it->b == k.b ? it - dir.begin() : -1;
    }
    Entry entry(quint32 i) const
    {
        PackedEntry pe;
        // Copied out because entries sit packed in the mapping and may be unaligned.
        std::memcpy(&pe, entries + size_t(i) * sizeof(PackedEntry), sizeof pe);
        return {pe.range, pe.offset};
    }
};

// Owns the read-only mapping of the index file. Its device and inode let Save tell whether the
// file now at the path is still the one mapped.
struct TableIndex::Mapping
{
    const uchar *data = nullptr;
    size_t size = 0;
    dev_t device = 0;
    ino_t inode = 0;
    ~Mapping()
    {
        if (data)
            ::munmap(const_cast<uchar *>(data), size);
    }
};

QString TableIndex::SidecarPath(const QString &tablePath)
{
    return tablePath + QStringLiteral(".zix");
}

TableIndex::TableIndex() = default;
TableIndex::~TableIndex() = default;

// Clearing the chunks before releasing the mapping leaves no chunk pointing into unmapped memory.
// Swapping with an empty vector frees m_fresh's capacity, and emptied key fields make attached()
// false.
void TableIndex::Reset()
{
    m_keyFields = {};
    m_count = 0;
    m_end = 0;
    m_built = false;
    m_chunks.clear();
    m_file.reset();
    std::vector<std::pair<Key, Entry>>().swap(m_fresh);
    m_savedCount = 0;
    m_savedEnd = 0;
}

// Uses m_layout and m_types, which Attach sets, so it is only meaningful after Attach. A missing
// second key reads as 0 and a missing range as 0.0.
void TableIndex::KeyOf(const uchar *record, qint64 *a, qint64 *b, double *range) const
{
    *a = SpanToInteger(m_types[0], m_layout.Field(record, m_keyFields.first));
    *b = m_keyFields.second >= 0 ? SpanToInteger(m_types[1], m_layout.Field(record, m_keyFields.second)) : 0;
    *range = m_keyFields.range >= 0 ? SpanToDouble(m_types[2], m_layout.Field(record, m_keyFields.range)) : 0.0;
}

// Walks records from byte `from`, which is record number fromCount, appending one (key, entry) per
// record to out, in file order.
void TableIndex::Build(const uchar *data, qint64 size, const TableHeader &header, qint64 from, quint32 fromCount,
                       std::vector<std::pair<Key, Entry>> *out)
{
    const qsizetype n = header.fields.size();
    qint64 at = from;
    quint32 read = fromCount;
    // The mapped pages walked are let go as the walk goes on (they stay in the page cache): a
    // walk of a large table does not keep it all counted against the process.
    constexpr qint64 kRelease = 32 << 20;
    const qint64 pageSize = ::sysconf(_SC_PAGESIZE);
    // madvise needs page-aligned ranges, so released starts at `from` rounded down. For example,
    // with 4096-byte pages, from = 10000 gives 8192.
    qint64 released = from / pageSize * pageSize;
    while (read < header.recordCount && size - at >= n) {
        if (at - released >= kRelease) {
            const qint64 upTo = at / pageSize * pageSize;
            ::madvise(const_cast<uchar *>(data) + released, size_t(upTo - released), MADV_DONTNEED);
            released = upTo;
        }
        const uchar *p = data + at;
        // Scan takes the 1-based record number; a negative length means the record runs past the
        // buffer.
        const qsizetype length = m_layout.Scan(p, qsizetype(size - at), quint64(read) + 1);
        if (length < 0)
            throw StoreError(QStringLiteral("Unexpected end of buffer"));
        Key k;
        double range;
        KeyOf(p, &k.a, &k.b, &range);
        out->push_back({k, Entry{range, quint32(at)}});
        at += length;
        ++read;
    }
    // Too few readable records for the header's count is an error. Bytes beyond recordCount
    // records are not indexed.
    if (read < header.recordCount)
        ThrowRecordCountMismatch(read, header.recordCount);
    m_count = read;
    m_end = at;
}

// Every check happens before any member is touched. On failure the local mapping is unmapped and
// the index keeps its previous state.
bool TableIndex::Load(const QString &sidecar, dev_t device, ino_t inode, const uchar *data, qint64 size,
                      const TableHeader &header)
{
    const int fd = ::open(QFile::encodeName(sidecar).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    if (::fstat(fd, &st) != 0 || size_t(st.st_size) < sizeof(FileHeader)) {
        ::close(fd);
        return false;
    }
    auto file = std::make_unique<Mapping>();
    // The mapping stays valid after the descriptor is closed.
    void *p = ::mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_SHARED, fd, 0);
    ::close(fd);
    if (p == MAP_FAILED)
        return false;
    file->data = static_cast<const uchar *>(p);
    file->size = size_t(st.st_size);
    file->device = st.st_dev;
    file->inode = st.st_ino;
    FileHeader h;
    std::memcpy(&h, file->data, sizeof h);
    // Rejects a file that is not an index, has a torn header, names another table file, another
    // field description or other key fields, or has more chunks than the chunk table can hold.
    if (std::memcmp(h.magic, kMagic, 8) != 0 || Hash(&h, offsetof(FileHeader, check)) != h.check
        || h.device != quint64(device) || h.inode != quint64(inode) || h.descHash != m_descHash
        || h.first != m_keyFields.first || h.second != m_keyFields.second || h.range != m_keyFields.range
        || h.chunkCount > quint32(kMaxChunks))
        return false;
    // Against the table (not when taking back a file this index has just written).
    if (data) {
        // The index may not claim more records than the table declares, nor bytes outside the
        // table's records.
        if (h.recordCount > header.recordCount || qint64(h.recordsEnd) > size
            || qint64(h.recordsEnd) < header.recordsOffset)
            return false;
        // Up to the last 32 covered bytes, never reaching before the records start. For example,
        // recordsOffset 100 and recordsEnd 120 hash bytes 100 to 120.
        const qint64 tailFrom = std::max<qint64>(header.recordsOffset, qint64(h.recordsEnd) - 32);
        if (Hash(data + tailFrom, size_t(qint64(h.recordsEnd) - tailFrom)) != h.tailHash)
            return false;
        const qint64 headTo = std::min<qint64>(qint64(h.recordsEnd), header.recordsOffset + kHeadBytes);
        if (Hash(data + header.recordsOffset, size_t(headTo - header.recordsOffset)) != h.headHash)
            return false;
        // Changed since without growing past what the index covers: written over, not appended.
        if (h.modified != quint64(m_modified) && size <= qint64(h.recordsEnd))
            return false;
    }
    std::vector<std::unique_ptr<Chunk>> chunks;
    for (quint32 c = 0; c < h.chunkCount; ++c) {
        const quint64 off = h.chunks[c].offset, len = h.chunks[c].size;
        // A chunk must lie after the header, inside the file, and hold at least the two counts and
        // the directory hash.
        if (off < sizeof(FileHeader) || off + len > file->size || len < 16)
            return false;
        const uchar *q = file->data + off;
        quint32 keys, entries;
        std::memcpy(&keys, q, 4);
        std::memcpy(&entries, q + 4, 4);
        const quint64 dirBytes = 8 + quint64(keys) * sizeof(DirEntry);
        // The counts must account for exactly the chunk's length.
        if (dirBytes + 8 + quint64(entries) * sizeof(PackedEntry) != len)
            return false;
        quint64 dirHash;
        std::memcpy(&dirHash, q + dirBytes, 8);
        if (Hash(q, dirBytes) != dirHash)
            return false;
        // A zero hash skips the content check; Save writes zero for a chunk it synced to disk.
        if (h.chunks[c].hash != 0 && ChunkHash(q, size_t(len)) != h.chunks[c].hash)
            return false;
        auto chunk = std::make_unique<Chunk>();
        chunk->dir.resize(keys);
        std::memcpy(chunk->dir.data(), q + 8, size_t(keys) * sizeof(DirEntry));
        // Each key's entries must be non-empty and lie within the chunk. The sum is taken in 64
        // bits so it cannot wrap.
        for (const DirEntry &d : chunk->dir)
            if (quint64(d.first) + d.count > entries || d.count == 0)
                return false;
        chunk->entries = q + dirBytes + 8;
        chunk->entryCount = entries;
        chunk->offset = off;
        chunk->size = len;
        chunks.push_back(std::move(chunk));
    }
    m_file = std::move(file);
    m_chunks = std::move(chunks);
    m_count = h.recordCount;
    m_end = qint64(h.recordsEnd);
    // Snapshot of what the file's header says, which Save later compares with the header on disk.
    m_savedCount = m_count;
    m_savedEnd = m_end;
    return true;
}

void TableIndex::Attach(const QString &path, dev_t device, ino_t inode, qint64 modified, const uchar *data,
                        qint64 size, const TableHeader &header, TableIndexKeyFields keyFields, bool persist)
{
    // Starting from Reset means an Attach that throws leaves the index detached.
    Reset();
    m_modified = modified;
    m_path = path;
    m_device = device;
    m_inode = inode;
    m_keyFields = keyFields;
    m_layout = RecordLayout(header.fields);
    m_types[0] = header.fields[keyFields.first].type;
    m_types[1] = keyFields.second >= 0 ? header.fields[keyFields.second].type : 'i';
    m_types[2] = keyFields.range >= 0 ? header.fields[keyFields.range].type : 'f';
    // Set before Load, which compares it with the saved hash of the table's field descriptions.
    m_descHash = Hash(data + 9, size_t(header.recordsOffset - 9));
    bool written = false;
    try {
        if (!Load(SidecarPath(path), device, inode, data, size, header)) {
            m_file.reset();
            m_chunks.clear();
            m_built = true;
            // Written as it is built when it may be; else built in memory.
            written = persist && header.recordCount > 0 && BuildFile(data, size, header);
            if (!written)
                Build(data, size, header, header.recordsOffset, 0, &m_fresh);
        } else {
            // Records appended since the index was saved.
            Build(data, size, header, m_end, m_count, &m_fresh);
        }
    } catch (...) {
        Reset();
        throw;
    }
    const qint64 headTo = std::min<qint64>(m_end, header.recordsOffset + kHeadBytes);
    // Kept for the headers that WriteWhole and Save write later.
    m_headHash = Hash(data + header.recordsOffset, size_t(headTo - header.recordsOffset));
    // For example, 70000 unsaved entries over 400000 covered records gives 560000 ≥ 400000, so it
    // is rewritten. At 40000 unsaved, it is below 65536 and is not.
    const bool many = m_fresh.size() >= 65536 && m_fresh.size() * 8 >= m_count;
    // An empty table gets its index file with its first records.
    if (persist && m_count > 0 && !written && (m_built || many)) {
        const qint64 tailFrom = std::max<qint64>(header.recordsOffset, m_end - 32);
        // The head is the table header, bytes [0, recordsOffset); the tail is up to the last 32
        // covered bytes.
        WriteWhole(QByteArray(reinterpret_cast<const char *>(data), header.recordsOffset),
                   QByteArray(reinterpret_cast<const char *>(data + tailFrom), m_end - tailFrom));
    }
}

void TableIndex::Find(qint64 a, qint64 b, double lo, double hi, std::vector<quint32> *offsets) const
{
    const Key k{a, b};
    // A NaN bound on either side means no range filter: every entry of the key is returned.
    const bool bounded = !std::isnan(lo) && !std::isnan(hi);
    for (const auto &chunk : m_chunks) {
        const qsizetype i = chunk->find(k);
        if (i < 0)
            continue;
        const DirEntry &d = chunk->dir[size_t(i)];
        quint32 from = d.first;
        const quint32 to = d.first + d.count;
        // Entries whose range is NaN are always returned when bounded, which is why both searches
        // treat them as lying past every number.
        if (bounded) {
            // The first entry not below lo (the NaNs sort last and are taken as they come).
            quint32 l = from, r = to;
            while (l < r) {
                const quint32 m = l + (r - l) / 2;
                const Entry e = chunk->entry(m);
                if (!std::isnan(e.range) && e.range < lo)
                    l = m + 1;
                else
                    r = m;
            }
            from = l;
        }
        for (quint32 j = from; j < to; ++j) {
            const Entry e = chunk->entry(j);
            // The first entry above hi ends the numeric part. A binary search then finds where the
            // NaN tail starts, and only that tail is added.
            if (bounded && !std::isnan(e.range) && e.range > hi) {
                // Past the range: only the NaNs at the end remain of interest.
                quint32 l = j, r = to;
                while (l < r) {
                    const quint32 m = l + (r - l) / 2;
                    if (std::isnan(chunk->entry(m).range))
                        r = m;
                    else
                        l = m + 1;
                }
                for (quint32 t = l; t < to; ++t)
                    offsets->push_back(chunk->entry(t).offset);
                break;
            }
            offsets->push_back(e.offset);
        }
    }
    // The unsaved entries are unsorted and scanned one by one with the same range rule.
    for (const auto &[key, e] : m_fresh) {
        if (key == k && (!bounded || std::isnan(e.range) || (e.range >= lo && e.range <= hi)))
            offsets->push_back(e.offset);
    }
    // Offsets from several chunks and from m_fresh are merged here into ascending file order.
    std::sort(offsets->begin(), offsets->end());
}

bool TableIndex::Span(qint64 a, qint64 b, double *lo, double *hi) const
{
    const Key k{a, b};
    bool any = false;
    const auto take = [&](double x) {
        if (std::isnan(x))
            return;
        *lo = any ? std::min(*lo, x) : x;
        *hi = any ? std::max(*hi, x) : x;
        any = true;
    };
    for (const auto &chunk : m_chunks) {
        const qsizetype i = chunk->find(k);
        if (i >= 0) {
            take(chunk->dir[size_t(i)].lo);
            take(chunk->dir[size_t(i)].hi);
        }
    }
    for (const auto &[key, e] : m_fresh)
        if (key == k)
            take(e.range);
    return any;
}

void TableIndex::Add(qint64 a, qint64 b, double range, quint32 offset, qint64 end)
{
    // The offset is stored as it is; Save writes it later.
    m_fresh.push_back({Key{a, b}, Entry{range, offset}});
    ++m_count;
    m_end = end;
}

bool TableIndex::WriteWhole(const QByteArray &tableHead, const QByteArray &tail)
{
    // Gathers every entry, from all chunks and from m_fresh, into one chunk, so the whole index is
    // held in memory at once.
    KeyEntries keys;
    for (const auto &chunk : m_chunks) {
        for (const DirEntry &d : chunk->dir) {
            std::vector<Entry> &list = keys[Key{d.a, d.b}];
            for (quint32 j = d.first; j < d.first + d.count; ++j)
                list.push_back(chunk->entry(j));
        }
    }
    for (const auto &[key, e] : m_fresh)
        keys[key].push_back(e);
    const QByteArray chunk = EncodeChunk(keys);
    keys.clear();

    const FileHeader h = OneChunkHeader({quint64(m_device), quint64(m_inode), m_end, m_count,
                                         Hash(tableHead.constData() + 9, size_t(tableHead.size() - 9)),
                                         Hash(tail.constData(), size_t(tail.size())), m_modified, m_headHash, m_keyFields},
                                        quint64(chunk.size()));

    // Written beside and put in place by a rename: a reader of the old one keeps reading it.
    const QString target = SidecarPath(m_path);
    QByteArray tempName;
    const int fd = CreateTempBeside(target, &tempName);
    if (fd < 0)
        return false;
    // Header at 0, chunk right after it, and both synced before the rename makes them visible.
    const bool ok = WriteAllAt(fd, reinterpret_cast<const char *>(&h), sizeof h, 0)
        && WriteAllAt(fd, chunk.constData(), chunk.size(), sizeof h) && SyncFileData(fd);
    ::close(fd);
    // On failure the temporary file is removed and the in-memory state is left as it was.
    if (!ok || std::rename(tempName.constData(), QFile::encodeName(target).constData()) != 0) {
        ::unlink(tempName.constData());
        return false;
    }
    CountRename();
    // Take the new file as this index's own.
    std::vector<std::pair<Key, Entry>>().swap(m_fresh);
    TableHeader th;
    th.recordsOffset = tableHead.size();
    th.recordCount = m_count;
    const qint64 end = m_end;
    const quint32 count = m_count;
    // A null data pointer skips the checks against the table, since the file was just written from
    // this index.
    if (!Load(target, m_device, m_inode, nullptr, 0, th)) {
        // Not readable back (removed meanwhile): keep the entries in memory.
        m_chunks.clear();
        m_file.reset();
        m_count = count;
        m_end = end;
        return false;
    }
    return true;
}

void TableIndex::Save(const QByteArray &tableHead, const QByteArray &firstRecords, const QByteArray &tail,
                      qint64 modified)
{
    // Nothing to do unless attached with unsaved entries.
    if (!attached() || m_fresh.empty())
        return;
    m_modified = modified;
    m_headHash = Hash(firstRecords.constData(), size_t(firstRecords.size()));
    const QString target = SidecarPath(m_path);
    const int fd = ::open(QFile::encodeName(target).constData(), O_RDWR | O_CLOEXEC);
    FileHeader h;
    struct stat st;
    // The file is still this index's only if it is the mapped one and its header still states the
    // record count, end and chunk count last loaded. Otherwise another writer has changed it.
    bool ours = fd >= 0 && ::fstat(fd, &st) == 0 && m_file && st.st_ino == m_file->inode
        && st.st_dev == m_file->device && ::pread(fd, &h, sizeof h, 0) == ssize_t(sizeof h)
        && Hash(&h, offsetof(FileHeader, check)) == h.check && h.recordsEnd == quint64(m_savedEnd)
        && h.recordCount == m_savedCount && h.chunkCount == m_chunks.size();
    if (!ours) {
        if (fd >= 0)
            ::close(fd);
        WriteWhole(tableHead, tail);
        return;
    }
    // The new entries, merged with the newest chunks while these are not much larger, so that
    // chunk sizes grow by at least four times from the newest back.
    KeyEntries keys;
    quint64 merged = m_fresh.size();
    for (const auto &[key, e] : m_fresh)
        keys[key].push_back(e);
    size_t keep = m_chunks.size();
    // For example, with chunk entry counts [4000000, 300000, 20000] and 6000 unsaved, 20000 <
    // 24000 merges the last chunk (merged becomes 26000). Then 300000 ≥ 104000 stops, leaving keep
    // = 2. The loop also merges while keep ≥ kMaxChunks, so keep + 1 chunks fit in the header.
    while (keep > 0 && (m_chunks[keep - 1]->entryCount < 4 * merged || keep >= size_t(kMaxChunks))) {
        const Chunk &c = *m_chunks[keep - 1];
        for (const DirEntry &d : c.dir) {
            std::vector<Entry> &list = keys[Key{d.a, d.b}];
            for (quint32 j = d.first; j < d.first + d.count; ++j)
                list.push_back(c.entry(j));
        }
        merged += c.entryCount;
        --keep;
    }
    const QByteArray chunk = EncodeChunk(keys);
    keys.clear();
    // Appended after everything the file holds, so that the chunks the header names now are
    // never written over; the header follows once the chunk is on disk. Dead chunks are
    // dropped by writing the whole index anew once they outweigh the live ones.
    quint64 live = 0;
    for (size_t c = 0; c < keep; ++c)
        live += m_chunks[c]->size;
    live += quint64(chunk.size());
    // The new chunk goes at the file's current end, so the chunks the old header names are
    // untouched until the header is rewritten.
    const quint64 at = quint64(st.st_size);
    // For example, with 1 MB live and 3 MB of chunk bytes on disk, dead bytes outweigh live ones
    // and the whole file is rewritten.
    if (at - sizeof(FileHeader) > 2 * live) {
        ::close(fd);
        WriteWhole(tableHead, tail);
        return;
    }
    // A large chunk is synced before the header names it; a small one instead gets a content hash
    // that Load checks.
    const bool forced = chunk.size() > kUnforcedChunkBytes;
    bool ok = WriteAllAt(fd, chunk.constData(), chunk.size(), qint64(at)) && (!forced || SyncFileData(fd));
    if (ok) {
        h.recordsEnd = quint64(m_end);
        h.recordCount = m_count;
        h.tailHash = Hash(tail.constData(), size_t(tail.size()));
        h.modified = quint64(m_modified);
        h.headHash = m_headHash;
        h.chunkCount = quint32(keep + 1);
        h.chunks[keep] = {at, quint64(chunk.size()), forced ? 0 : ChunkHash(chunk.constData(), size_t(chunk.size()))};
        // Unused slots are zeroed so the header and its check hash depend only on the live chunks.
        for (size_t c = keep + 1; c < size_t(kMaxChunks); ++c)
            h.chunks[c] = {0, 0, 0};
        h.check = Hash(&h, offsetof(FileHeader, check));
        ok = WriteAllAt(fd, reinterpret_cast<const char *>(&h), sizeof h, 0);
    }
    ::close(fd);
    // If the write fails, m_fresh still holds the entries for a later Save.
    if (!ok)
        return;
    TableHeader th;
    th.recordsOffset = tableHead.size();
    th.recordCount = m_count;
    const qint64 end = m_end;
    const quint32 count = m_count;
    std::vector<std::pair<Key, Entry>> fresh;
    fresh.swap(m_fresh);
    // Reloading maps the grown file and replaces the chunks. If it fails, the moved-aside entries
    // and counts are put back.
    if (!Load(target, m_device, m_inode, nullptr, 0, th)) {
        m_fresh.swap(fresh);
        m_count = count;
        m_end = end;
    }
}

} // namespace zef
