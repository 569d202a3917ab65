#pragma once
// Reads many small pieces of one file at scattered offsets (the records of one meter and kind
// among everybody else's) with few system calls.
//
// A view of a store read every hour finds each of its records on a page of its own; one read
// call per record then costs more than everything else the view does. Where the kernel offers
// a submission ring (io_uring), a batch of up to kBatch reads goes in with one call and their
// completions are taken from shared memory; where it does not (an old kernel, a sandbox that
// forbids it, or PlainReadsOnly), each piece is read by its own call. Both ways hand the same
// bytes to the caller, piece by piece in the order asked.
//
// One reader serves a thread (ForThisThread); its buffers are reused, so after Warm() a read
// brings in no fresh pages.

#include <QtGlobal>

#include <functional>
#include <vector>

namespace zef {

class ScatteredReader
{
public:
    struct Piece
    {
        qint64 offset = 0;
        qsizetype length = 0;
    };
    // Called once per piece, in order: its bytes (`got` of them, fewer than asked only at the
    // end of the file). The bytes stay valid until the call returns.
    using OnPiece = std::function<void(size_t index, const char *data, qsizetype got)>;

    static constexpr unsigned kBatch = 64;
    static constexpr qsizetype kBufferBytes = 64 << 10;

    static ScatteredReader &ForThisThread();
    // Tests: read piece by piece, never through the ring (false: as the kernel allows).
    static void PlainReadsOnly(bool on);

    ScatteredReader();
    ~ScatteredReader();
    ScatteredReader(const ScatteredReader &) = delete;
    ScatteredReader &operator=(const ScatteredReader &) = delete;

    // Sets up the ring (once) and brings the buffers in, reading a few bytes of `fd`.
    void Warm(int fd);
    // Reads the pieces of `fd`. False when a read fails (the pieces before it were handed on).
    bool Read(int fd, const std::vector<Piece> &pieces, const OnPiece &onPiece);
    bool usesRing() const;

private:
    struct Ring;
    bool ReadPlain(int fd, const std::vector<Piece> &pieces, size_t from, size_t to, const OnPiece &onPiece);
    bool ReadRing(int fd, const std::vector<Piece> &pieces, size_t from, size_t to, const OnPiece &onPiece);
    void SetUp();

    Ring *m_ring = nullptr;
    bool m_setUp = false;
    std::vector<char> m_buffer;
    std::vector<char> m_retired;  // the buffer of a ring that failed
};

} // namespace zef
