/*
 * Locates the secret bytes of the settings area inside panel frames. SecretFilter remembers each
 * request so that the answer to it can be matched. It also counts requests since the last read
 * that touched a secret, so stray bytes received soon after can be hidden whole. The text helpers
 * overwrite the hex pairs of those bytes with "**".
 */
#include "panel/SecretFilter.h"

#include "link/Bytes.h"
#include "link/Frames.h"

namespace zef {

namespace {
constexpr int kWriteDataStart = 8;  // slave, function, address (4), length (2)
constexpr int kReadDataStart = 4;   // slave, function, byte count (2)

// Moves data positions to frame positions and clips each range to the bytes present; a range that
// starts past the frame's end gets a size of zero or less and is dropped.
QList<ByteRange> Shifted(QList<ByteRange> ranges, int by, qsizetype available)
{
    QList<ByteRange> out;
    for (ByteRange r : ranges) {
        r.offset += by;
        r.size = int(qMin<qsizetype>(r.size, available - r.offset));
        if (r.size > 0)
            out.append(r);
    }
    return out;
}
} // namespace

QList<ByteRange> SecretsInData(quint32 address, int length)
{
    QList<ByteRange> out;
    const quint64 from = address;
    // 64-bit arithmetic keeps address + length from wrapping, and a negative length gives an empty
    // span. Example: address 100 with length 30, against the key at 56..119, gives {0, 20}.
    const quint64 to = from + quint64(qMax(length, 0));
    for (const ByteRange &r : SecretRanges()) {
        const quint64 a = qMax<quint64>(from, quint64(r.offset));
        const quint64 b = qMin<quint64>(to, quint64(r.offset + r.size));
        if (a < b)
            out.append({int(a - from), int(b - a)});
    }
    return out;
}

QList<ByteRange> SecretFilter::request(QByteArrayView frame)
{
    m_function = U8At(frame, 1);
    m_address = U32At(frame, 2);
    m_length = U16At(frame, 6);
    ++m_requestsSinceSecretRead;
    // Only a read or write frame of at least read-request size is remembered; anything else clears
    // the function, so answer() returns nothing for it.
    if (frame.size() < kPanelReadRequestSize || (m_function != FnRead && m_function != FnWrite)) {
        m_function = 0;
        return {};
    }
    if (m_function == FnRead && !SecretsInData(m_address, m_length).isEmpty())
        m_requestsSinceSecretRead = 0;
    if (m_function != FnWrite)
        return {};
    return Shifted(SecretsInData(m_address, m_length), kWriteDataStart, frame.size());
}

QList<ByteRange> SecretFilter::answer(QByteArrayView answer) const
{
    if (m_function != FnRead)
        return {};
    return Shifted(SecretsInData(m_address, m_length), kReadDataStart, answer.size());
}

QList<ByteRange> SecretFilter::noise(QByteArrayView bytes) const
{
    // A late answer comes at most a few requests later (the tries of one or two exchanges).
    constexpr int kLateRequests = 16;
    // The counter starts at 1000, so no received bytes count as late before the first secret read.
    if (m_requestsSinceSecretRead > kLateRequests)
        return {};
    return {{0, int(bytes.size())}};
}

QString HideHexBytes(QString text, qsizetype first, const QList<ByteRange> &hidden)
{
    for (const ByteRange &r : hidden) {
        for (int i = r.offset; i < r.offset + r.size; ++i) {
            const qsizetype at = first + 3 * qsizetype(i);
            if (at + 2 <= text.size())
                text.replace(at, 2, QStringLiteral("**"));
        }
    }
    return text;
}

QString SafeLogLine(const QTime &time, const QByteArray &bytes, LogDirection direction,
                    const QList<ByteRange> &hidden)
{
    // The length of a line formatted with no bytes is taken as the position of the first hex pair.
    const qsizetype first = FormatLogLine(time, QByteArray(), direction).size();
    return HideHexBytes(FormatLogLine(time, bytes, direction), first, hidden);
}

} // namespace zef
