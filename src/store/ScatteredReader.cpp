#include "store/ScatteredReader.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

#if defined(__linux__) && defined(__NR_io_uring_setup) && defined(__NR_io_uring_enter) && defined(__NR_io_uring_register)
#include <linux/io_uring.h>
#define ZEF_HAVE_RING 1
#else
#define ZEF_HAVE_RING 0
#endif

namespace zef {

namespace {

std::atomic<bool> g_plainOnly{false};

// Reads the piece of `length` bytes at `offset` into `into`, of which `got` are there already,
// by system calls of its own: the bytes it then holds (fewer only at the file's end), -1 when a
// read fails.
qsizetype ReadOn(int fd, char *into, qsizetype length, qint64 offset, qsizetype got)
{
    while (got < length) {
        const ssize_t r = ::pread(fd, into + got, size_t(length - got), off_t(offset + got));
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0)
            return -1;
        if (r == 0)
            break;
        got += r;
    }
    return got;
}

} // namespace

#if ZEF_HAVE_RING

// The kernel's submission and completion queues, mapped into the process.
struct ScatteredReader::Ring
{
    int fd = -1;
    void *sq = MAP_FAILED;
    size_t sqSize = 0;
    void *cq = MAP_FAILED;
    size_t cqSize = 0;
    io_uring_sqe *sqes = static_cast<io_uring_sqe *>(MAP_FAILED);
    size_t sqesSize = 0;
    unsigned *sqTail = nullptr;
    unsigned sqMask = 0;
    unsigned *sqArray = nullptr;
    unsigned *cqHead = nullptr;
    unsigned *cqTail = nullptr;
    unsigned cqMask = 0;
    io_uring_cqe *cqes = nullptr;

    ~Ring()
    {
        if (sqes != MAP_FAILED)
            ::munmap(sqes, sqesSize);
        if (cq != MAP_FAILED && cq != sq)
            ::munmap(cq, cqSize);
        if (sq != MAP_FAILED)
            ::munmap(sq, sqSize);
        if (fd >= 0)
            ::close(fd);
    }

    bool setUp(unsigned entries)
    {
        io_uring_params p;
        std::memset(&p, 0, sizeof p);
        fd = int(::syscall(__NR_io_uring_setup, entries, &p));
        if (fd < 0)
            return false;
        // Kept only where the kernel says it reads through the ring (a kernel that cannot say
        // so is too old to be trusted with it).
        std::vector<char> probeBytes(sizeof(io_uring_probe) + 256 * sizeof(io_uring_probe_op), '\0');
        auto *probe = reinterpret_cast<io_uring_probe *>(probeBytes.data());
        if (::syscall(__NR_io_uring_register, fd, IORING_REGISTER_PROBE, probe, 256) < 0 || probe->last_op < IORING_OP_READ
            || !(probe->ops[IORING_OP_READ].flags & IO_URING_OP_SUPPORTED))
            return false;
        sqSize = p.sq_off.array + p.sq_entries * sizeof(unsigned);
        cqSize = p.cq_off.cqes + p.cq_entries * sizeof(io_uring_cqe);
        const bool single = (p.features & IORING_FEAT_SINGLE_MMAP) != 0;
        if (single)
            sqSize = cqSize = std::max(sqSize, cqSize);
        // Populated now: the queues' pages are not first touched by a view.
        sq = ::mmap(nullptr, sqSize, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, fd, IORING_OFF_SQ_RING);
        if (sq == MAP_FAILED)
            return false;
        cq = single ? sq : ::mmap(nullptr, cqSize, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, fd, IORING_OFF_CQ_RING);
        if (cq == MAP_FAILED)
            return false;
        sqesSize = p.sq_entries * sizeof(io_uring_sqe);
        sqes = static_cast<io_uring_sqe *>(
            ::mmap(nullptr, sqesSize, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, fd, IORING_OFF_SQES));
        if (sqes == MAP_FAILED)
            return false;
        char *s = static_cast<char *>(sq);
        char *c = static_cast<char *>(cq);
        sqTail = reinterpret_cast<unsigned *>(s + p.sq_off.tail);
        sqMask = *reinterpret_cast<unsigned *>(s + p.sq_off.ring_mask);
        sqArray = reinterpret_cast<unsigned *>(s + p.sq_off.array);
        cqHead = reinterpret_cast<unsigned *>(c + p.cq_off.head);
        cqTail = reinterpret_cast<unsigned *>(c + p.cq_off.tail);
        cqMask = *reinterpret_cast<unsigned *>(c + p.cq_off.ring_mask);
        cqes = reinterpret_cast<io_uring_cqe *>(c + p.cq_off.cqes);
        return p.sq_entries >= ScatteredReader::kBatch && p.cq_entries >= ScatteredReader::kBatch;
    }

    // Queues reads of pieces [0, n) into `into[i]`; then waits for them all, their results
    // (bytes read or -errno) into `results`. False when the ring itself failed.
    bool readAll(int file, unsigned n, char *const *into, const qsizetype *lengths, const qint64 *offsets,
                 int *results)
    {
        const unsigned tail = *sqTail;  // this thread alone fills the queue
        for (unsigned i = 0; i < n; ++i) {
            const unsigned slot = (tail + i) & sqMask;
            io_uring_sqe &e = sqes[slot];
            std::memset(&e, 0, sizeof e);
            e.opcode = IORING_OP_READ;
            e.fd = file;
            e.off = quint64(offsets[i]);
            e.addr = reinterpret_cast<quint64>(into[i]);
            e.len = unsigned(lengths[i]);
            e.user_data = i;
            sqArray[slot] = slot;
        }
        __atomic_store_n(sqTail, tail + n, __ATOMIC_RELEASE);
        unsigned submitted = 0;
        unsigned completed = 0;
        int busy = 0;  // calls in a row the kernel asked to repeat
        while (completed < n) {
            const long r = ::syscall(__NR_io_uring_enter, fd, n - submitted, n - completed, IORING_ENTER_GETEVENTS,
                                     nullptr, 0);
            if (r < 0) {
                if ((errno == EINTR || errno == EAGAIN || errno == EBUSY) && ++busy < 1000)
                    continue;
                return false;
            }
            busy = 0;
            submitted += unsigned(r);
            unsigned head = *cqHead;
            const unsigned ready = __atomic_load_n(cqTail, __ATOMIC_ACQUIRE);
            for (; head != ready; ++head) {
                const io_uring_cqe &c = cqes[head & cqMask];
                if (c.user_data < n) {
                    results[c.user_data] = c.res;
                    ++completed;
                }
            }
            __atomic_store_n(cqHead, head, __ATOMIC_RELEASE);
        }
        return true;
    }
};

#else

struct ScatteredReader::Ring
{
};

#endif

ScatteredReader &ScatteredReader::ForThisThread()
{
    thread_local ScatteredReader reader;
    return reader;
}

void ScatteredReader::PlainReadsOnly(bool on)
{
    g_plainOnly = on;
}

ScatteredReader::ScatteredReader() = default;

ScatteredReader::~ScatteredReader()
{
    delete m_ring;
}

void ScatteredReader::SetUp()
{
    if (m_setUp)
        return;
    m_setUp = true;
#if ZEF_HAVE_RING
    auto *ring = new Ring;
    if (ring->setUp(kBatch))
        m_ring = ring;
    else
        delete ring;
#endif
}

bool ScatteredReader::usesRing() const
{
    return m_ring && !g_plainOnly;
}

void ScatteredReader::Warm(int fd)
{
    SetUp();
    if (m_buffer.size() < size_t(kBufferBytes))
        m_buffer.assign(size_t(kBufferBytes), '\0');  // its pages brought in now
    // The kernel's side of a first read is set up now too.
    Read(fd, {Piece{0, 16}}, [](size_t, const char *, qsizetype) {});
}

bool ScatteredReader::Read(int fd, const std::vector<Piece> &pieces, const OnPiece &onPiece)
{
    if (m_buffer.size() < size_t(kBufferBytes))
        m_buffer.assign(size_t(kBufferBytes), '\0');
    if (!m_setUp)
        SetUp();
    size_t at = 0;
    while (at < pieces.size()) {
        if (!usesRing() || pieces[at].length > kBufferBytes) {
            if (!ReadPlain(fd, pieces, at, at + 1, onPiece))
                return false;
            ++at;
            continue;
        }
        // A batch: as many pieces as the queue and the buffer hold.
        size_t to = at;
        qsizetype bytes = 0;
        while (to < pieces.size() && to - at < kBatch && bytes + pieces[to].length <= kBufferBytes)
            bytes += pieces[to++].length;
        if (!ReadRing(fd, pieces, at, to, onPiece))
            return false;
        at = to;
    }
    return true;
}

bool ScatteredReader::ReadPlain(int fd, const std::vector<Piece> &pieces, size_t from, size_t to,
                                const OnPiece &onPiece)
{
    for (size_t i = from; i < to; ++i) {
        const Piece &p = pieces[i];
        if (m_buffer.size() < size_t(p.length))
            m_buffer.resize(size_t(p.length));
        const qsizetype got = ReadOn(fd, m_buffer.data(), p.length, p.offset, 0);
        if (got < 0)
            return false;
        onPiece(i, m_buffer.data(), got);
    }
    return true;
}

bool ScatteredReader::ReadRing(int fd, const std::vector<Piece> &pieces, size_t from, size_t to,
                               const OnPiece &onPiece)
{
#if ZEF_HAVE_RING
    const unsigned n = unsigned(to - from);
    char *into[kBatch] = {};
    qsizetype lengths[kBatch] = {};
    qint64 offsets[kBatch] = {};
    int results[kBatch] = {};
    qsizetype placed = 0;
    for (unsigned i = 0; i < n; ++i) {
        into[i] = m_buffer.data() + placed;
        lengths[i] = pieces[from + i].length;
        offsets[i] = pieces[from + i].offset;
        results[i] = -EIO;
        placed += lengths[i];
    }
    if (!m_ring->readAll(fd, n, into, lengths, offsets, results)) {
        // The ring failed as a whole: from now on piece by piece. Reads it may still have under
        // way land in the old buffer, which is kept aside and never used again.
        delete m_ring;
        m_ring = nullptr;
        m_retired.swap(m_buffer);
        m_buffer.assign(size_t(kBufferBytes), '\0');
        return ReadPlain(fd, pieces, from, to, onPiece);
    }
    for (unsigned i = 0; i < n; ++i) {
        if (results[i] == lengths[i]) {
            onPiece(from + i, into[i], lengths[i]);
            continue;
        }
        // Short (the file's end) or refused: the rest by its own call, which decides.
        const qsizetype got = ReadOn(fd, into[i], lengths[i], offsets[i], qMax(results[i], 0));
        if (got < 0)
            return false;
        onPiece(from + i, into[i], got);
    }
    return true;
#else
    return ReadPlain(fd, pieces, from, to, onPiece);
#endif
}

} // namespace zef
