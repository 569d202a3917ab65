// Reading scattered pieces of a file: through the kernel's queue and one call per piece, the
// same bytes in the order asked, however many pieces there are, however large, and at the
// file's end.
#include "store/ScatteredReader.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

using namespace zef;

namespace {

struct PlainOnly
{
    explicit PlainOnly(bool on) { ScatteredReader::PlainReadsOnly(on); }
    ~PlainOnly() { ScatteredReader::PlainReadsOnly(false); }
};

} // namespace

TEST(ScatteredReader, HandsOnEachPieceAsTheFileHoldsIt)
{
    QTemporaryDir tmp;
    const QString path = tmp.filePath(QStringLiteral("f"));
    QByteArray bytes(600000, Qt::Uninitialized);
    QRandomGenerator random(3);
    for (char &c : bytes)
        c = char(random.bounded(256));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);

    using Pieces = std::vector<ScatteredReader::Piece>;
    Pieces many;  // more than a batch, out of file order, some overlapping
    for (int i = 0; i < 300; ++i)
        many.push_back({qint64(random.bounded(590000)), qsizetype(1 + random.bounded(600))});
    Pieces large;  // together, and one by one, more than the buffer holds
    for (qint64 at = 0; at < 590000; at += 70000)
        large.push_back({at, 9000 + at / 10});
    large.push_back({1000, ScatteredReader::kBufferBytes + 5000});
    const struct
    {
        const char *what;
        Pieces pieces;
    } cases[] = {
        {"none", {}},
        {"one", {{12345, 150}}},
        {"many small", many},
        {"large", large},
        {"at the end of the file and past it", {{599990, 10}, {599995, 512}, {600000, 16}, {700000, 4}, {5, 5}}},
    };
    for (const bool plain : {false, true}) {
        const PlainOnly only(plain);
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(c.what) + (plain ? ", one call each" : ", queued"));
            std::vector<size_t> order;
            const bool ok = ScatteredReader::ForThisThread().Read(fd, c.pieces, [&](size_t i, const char *data, qsizetype got) {
                order.push_back(i);
                const ScatteredReader::Piece &p = c.pieces[i];
                const QByteArray expected = bytes.mid(qsizetype(p.offset), p.length);
                EXPECT_EQ(QByteArray(data, got), expected) << "piece " << i;
            });
            EXPECT_TRUE(ok);
            std::vector<size_t> all(c.pieces.size());
            for (size_t i = 0; i < all.size(); ++i)
                all[i] = i;
            EXPECT_EQ(order, all);
        }
    }
    // A file that cannot be read fails the read, both ways.
    const int dir = ::open(QFile::encodeName(tmp.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (const bool plain : {false, true}) {
        const PlainOnly only(plain);
        EXPECT_FALSE(ScatteredReader::ForThisThread().Read(dir, {{0, 10}}, [](size_t, const char *, qsizetype) {}));
    }
    ::close(dir);
    ::close(fd);
}
