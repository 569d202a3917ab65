// Building the index file of a whole table (a store brought from elsewhere, or an index that
// no longer matches) in bounded memory.
//
// The table is read through a window, not walked through its mapping: on a large table the
// mapping's page faults cost more than the copy. Its records' entries are gathered in runs (a
// million entries, 16 MB), each sorted by key and by range value and offset, and written to a
// scratch file (removed as soon as it is made) when there is more than one run; the runs are
// then merged key by key into the single chunk of the new file, whose key directory is known
// from the counts gathered during the walk. What the process holds at once is one run (twice,
// while it is placed by key), the window, and a buffer per run: about 40 MB however large the
// table. The file is the one a build in memory writes, byte for byte.
#include "store/TableIndex.h"

#include "store/DiskSync.h"
#include "store/RecordWindow.h"
#include "store/StoreError.h"
#include "store/TableIndexFormat.h"

#include <QFile>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace zef {

namespace {

using namespace indexfile;

std::atomic<size_t> g_runEntries{size_t(1) << 20};
constexpr qsizetype kWindowBytes = 4 << 20;
constexpr qint64 kMaxWindowBytes = 64 << 20;
constexpr size_t kMergeBufferEntries = 4096;
constexpr qsizetype kOutBytes = 1 << 20;

// An entry while building: the key by its number in order of first sight.
struct RunEntry
{
    quint32 key;
    quint32 offset;
    double range;
};
static_assert(sizeof(RunEntry) == 16);

bool RunLess(const RunEntry &x, const RunEntry &y)
{
    if (x.key != y.key)
        return x.key < y.key;
    return EntryLess({x.range, x.offset}, {y.range, y.offset});
}

struct KeyHash
{
    size_t operator()(const TableIndex::Key &k) const
    {
        return std::hash<quint64>()(quint64(k.a) * 1000003u ^ quint64(k.b));
    }
};

// What the walk learns of a key: how many entries, and the lowest and highest range value
// that is a number (the first entry's NaN when none is).
struct KeyStats
{
    TableIndex::Key key;
    quint32 count = 0;
    double lo = std::numeric_limits<double>::quiet_NaN();
    double hi = std::numeric_limits<double>::quiet_NaN();
};

// A run written to the scratch file: where it starts (in entries), and for each key number
// where its entries start within it and how many there are.
struct Run
{
    quint64 first = 0;
    quint64 size = 0;
    std::vector<quint32> keyFirst;
    std::vector<quint32> keyCount;
};

bool ReadAllAt(int fd, char *into, qint64 size, qint64 offset)
{
    while (size > 0) {
        const ssize_t n = ::pread(fd, into, size_t(size), off_t(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        into += n;
        size -= n;
        offset += n;
    }
    return true;
}

struct Fd
{
    int fd = -1;
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// The entries of the new file, written in order through a buffer.
class EntryWriter
{
public:
    EntryWriter(int fd, qint64 at) : m_fd(fd), m_at(at) { m_buffer.reserve(size_t(kOutBytes)); }
    bool put(double range, quint32 offset)
    {
        const PackedEntry pe{range, offset};
        const char *p = reinterpret_cast<const char *>(&pe);
        m_buffer.insert(m_buffer.end(), p, p + sizeof pe);
        return qsizetype(m_buffer.size()) + qsizetype(sizeof pe) <= kOutBytes || flush();
    }
    bool flush()
    {
        if (m_buffer.empty())
            return true;
        const bool ok = WriteAllAt(m_fd, m_buffer.data(), qint64(m_buffer.size()), m_at);
        m_at += qint64(m_buffer.size());
        m_buffer.clear();
        return ok;
    }

private:
    int m_fd;
    qint64 m_at;
    std::vector<char> m_buffer;
};

} // namespace

void TableIndex::SetBuildRunEntries(size_t entries)
{
    g_runEntries = entries;
}

bool TableIndex::BuildFile(const uchar *data, qint64 size, const TableHeader &header)
{
    const size_t runEntries = g_runEntries;
    if (runEntries == 0)
        return false;
    Fd table;
    table.fd = ::open(QFile::encodeName(m_path).constData(), O_RDONLY | O_CLOEXEC);
    struct stat st;
    if (table.fd < 0 || ::fstat(table.fd, &st) != 0 || st.st_dev != m_device || st.st_ino != m_inode
        || st.st_size < size)
        return false;
    const QString target = SidecarPath(m_path);
    // The new file is made first: a folder that cannot take it is known before the walk (the
    // caller then builds in memory), and it goes again unless it is put in place.
    Fd out;
    QByteArray tempName;
    out.fd = CreateTempBeside(target, &tempName);
    if (out.fd < 0)
        return false;
    struct Unlink
    {
        const QByteArray &name;
        bool keep = false;
        ~Unlink()
        {
            if (!keep)
                ::unlink(name.constData());
        }
    } unlinkTemp{tempName};
    QByteArray runsName;

    std::unordered_map<Key, quint32, KeyHash> keyNumbers;
    std::vector<KeyStats> keys;
    std::vector<RunEntry> run;
    run.reserve(std::min<size_t>(runEntries, header.recordCount));
    std::vector<Run> runs;
    Fd scratch;
    bool failed = false;  // the scratch file could not be written
    std::vector<RunEntry> placed;  // a run placed by key
    const auto endRun = [&] {
        // Placed by key (counted, then each entry put after the ones of its key before it), so
        // that each key's entries keep file order: that is their order by time in a store read
        // in order, and only a key whose entries are not in order is sorted.
        Run r;
        r.first = runs.empty() ? 0 : runs.back().first + runs.back().size;
        r.size = run.size();
        r.keyFirst.assign(keys.size(), 0);
        r.keyCount.assign(keys.size(), 0);
        for (const RunEntry &e : run)
            ++r.keyCount[e.key];
        quint32 at = 0;
        for (size_t k = 0; k < keys.size(); ++k) {
            r.keyFirst[k] = at;
            at += r.keyCount[k];
        }
        std::vector<quint32> next = r.keyFirst;
        placed.resize(run.size());
        for (const RunEntry &e : run)
            placed[next[e.key]++] = e;
        run.swap(placed);
        for (size_t k = 0; k < keys.size(); ++k) {
            const auto from = run.begin() + r.keyFirst[k];
            const auto to = from + r.keyCount[k];
            if (!std::is_sorted(from, to, RunLess))
                std::sort(from, to, RunLess);
        }
        runs.push_back(std::move(r));
    };
    const auto spill = [&] {
        if (scratch.fd < 0) {
            scratch.fd = CreateTempBeside(target + QStringLiteral(".runs"), &runsName);
            if (scratch.fd < 0) {
                failed = true;
                return;
            }
            ::unlink(runsName.constData());  // gone with the process, however it ends
        }
        endRun();
        if (!WriteAllAt(scratch.fd, reinterpret_cast<const char *>(run.data()), qint64(run.size() * sizeof(RunEntry)),
                        qint64(runs.back().first * sizeof(RunEntry))))
            failed = true;
        run.clear();
    };

    // The walk: as Build, through a window of the file.
    const qsizetype n = header.fields.size();
    RecordWindow window([&](char *into, qint64 bytes, qint64 at) { return ReadAllAt(table.fd, into, bytes, at); },
                        header.recordsOffset, size, kWindowBytes);
    quint32 read = 0;
    Key lastKey{0, 0};
    quint32 lastNumber = std::numeric_limits<quint32>::max();
    while (read < header.recordCount && size - window.offset() >= n) {
        qsizetype length = 0;
        // A record longer than 64 MB (damaged, most likely) is left to the walk of the mapping.
        const uchar *p = window.Record(m_layout, quint64(read) + 1, &length, kMaxWindowBytes);
        if (!p)
            return false;
        Key k;
        double range;
        KeyOf(p, &k.a, &k.b, &range);
        if (lastNumber == std::numeric_limits<quint32>::max() || !(k == lastKey)) {
            const auto [it, added] = keyNumbers.try_emplace(k, quint32(keys.size()));
            if (added)
                keys.push_back(KeyStats{k});
            lastKey = k;
            lastNumber = it->second;
        }
        KeyStats &s = keys[lastNumber];
        if (s.count++ == 0)
            s.lo = s.hi = range;  // kept when no value is a number, NaN bits and all
        if (!std::isnan(range)) {
            s.lo = std::isnan(s.lo) ? range : std::min(s.lo, range);
            s.hi = std::isnan(s.hi) ? range : std::max(s.hi, range);
        }
        run.push_back({lastNumber, quint32(window.offset()), range});
        if (run.size() == runEntries && read + 1 < header.recordCount) {
            spill();
            if (failed)
                return false;
        }
        window.Advance(length);
        ++read;
    }
    if (read < header.recordCount)
        ThrowRecordCountMismatch(read, header.recordCount);
    m_count = read;
    m_end = window.offset();
    if (scratch.fd >= 0) {
        spill();
        if (failed)
            return false;
        std::vector<RunEntry>().swap(run);
    } else {
        endRun();
    }
    std::vector<RunEntry>().swap(placed);

    // The new file: its header last, once the chunk is written.
    std::vector<quint32> order(keys.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = quint32(i);
    std::sort(order.begin(), order.end(), [&](quint32 x, quint32 y) { return keys[x].key < keys[y].key; });
    const quint32 keyCount = quint32(keys.size());
    const quint32 entryCount = m_count;
    QByteArray dir(8 + qsizetype(keyCount) * qsizetype(sizeof(DirEntry)), Qt::Uninitialized);
    std::memcpy(dir.data(), &keyCount, 4);
    std::memcpy(dir.data() + 4, &entryCount, 4);
    quint32 at = 0;
    for (quint32 i = 0; i < keyCount; ++i) {
        const KeyStats &s = keys[order[i]];
        const DirEntry d{s.key.a, s.key.b, at, s.count, s.lo, s.hi};
        std::memcpy(dir.data() + 8 + qsizetype(i) * qsizetype(sizeof(DirEntry)), &d, sizeof d);
        at += s.count;
    }
    const quint64 dirHash = Hash(dir.constData(), size_t(dir.size()));
    dir.append(reinterpret_cast<const char *>(&dirHash), 8);
    bool ok = WriteAllAt(out.fd, dir.constData(), dir.size(), qint64(sizeof(FileHeader)));
    EntryWriter entries(out.fd, qint64(sizeof(FileHeader)) + dir.size());

    if (scratch.fd < 0) {
        // One run, still in memory: the keys' entries lie in it one key after another.
        const Run &r = runs.front();
        for (quint32 i = 0; ok && i < keyCount; ++i) {
            const quint32 key = order[i];
            for (quint32 j = r.keyFirst[key]; ok && j < r.keyFirst[key] + r.keyCount[key]; ++j)
                ok = entries.put(run[j].range, run[j].offset);
        }
    } else {
        // Several runs in the scratch file: each key's entries merged from every run's share.
        struct Cursor
        {
            quint64 next = 0;    // entry in the scratch file
            quint32 left = 0;    // of this key's, not yet in the buffer
            std::vector<RunEntry> buffer;
            size_t at = 0;
        };
        std::vector<Cursor> cursors(runs.size());
        for (Cursor &c : cursors)
            c.buffer.reserve(kMergeBufferEntries);
        const auto refill = [&](Cursor &c) {
            const quint32 take = std::min<quint32>(c.left, quint32(kMergeBufferEntries));
            c.buffer.resize(take);
            c.at = 0;
            if (take > 0
                && !ReadAllAt(scratch.fd, reinterpret_cast<char *>(c.buffer.data()), qint64(take) * qint64(sizeof(RunEntry)),
                              qint64(c.next * sizeof(RunEntry))))
                ok = false;
            c.next += take;
            c.left -= take;
        };
        for (quint32 i = 0; ok && i < keyCount; ++i) {
            const quint32 key = order[i];
            for (size_t r = 0; r < runs.size(); ++r) {
                Cursor &c = cursors[r];
                const bool has = key < runs[r].keyCount.size() && runs[r].keyCount[key] > 0;
                c.next = has ? runs[r].first + runs[r].keyFirst[key] : 0;
                c.left = has ? runs[r].keyCount[key] : 0;
                refill(c);
            }
            while (ok) {
                Cursor *best = nullptr;
                for (Cursor &c : cursors) {
                    if (c.at == c.buffer.size())
                        continue;
                    if (!best || RunLess(c.buffer[c.at], best->buffer[best->at]))
                        best = &c;
                }
                if (!best)
                    break;
                const RunEntry &e = best->buffer[best->at++];
                ok = entries.put(e.range, e.offset);
                if (best->at == best->buffer.size())
                    refill(*best);
            }
        }
    }
    ok = ok && entries.flush();
    std::vector<RunEntry>().swap(run);

    const qint64 headTo = std::min<qint64>(m_end, header.recordsOffset + kHeadBytes);
    m_headHash = Hash(data + header.recordsOffset, size_t(headTo - header.recordsOffset));
    const qint64 tailFrom = std::max<qint64>(header.recordsOffset, m_end - 32);
    const FileHeader h = OneChunkHeader({quint64(m_device), quint64(m_inode), m_end, m_count, m_descHash,
                                         Hash(data + tailFrom, size_t(m_end - tailFrom)), m_modified, m_headHash, m_keyFields},
                                        quint64(dir.size()) + quint64(entryCount) * sizeof(PackedEntry));
    ok = ok && WriteAllAt(out.fd, reinterpret_cast<const char *>(&h), sizeof h, 0) && SyncFileData(out.fd);
    ::close(out.fd);
    out.fd = -1;
    // Put in place by a rename: a reader of the old one keeps reading it.
    if (!ok || std::rename(tempName.constData(), QFile::encodeName(target).constData()) != 0)
        return false;
    unlinkTemp.keep = true;
    CountRename();
    TableHeader th;
    th.recordsOffset = header.recordsOffset;
    th.recordCount = m_count;
    return Load(target, m_device, m_inode, nullptr, 0, th);
}

} // namespace zef
