#include "sim/StreamSession.h"

#include "sim/PanelSimulator.h"
#include "sim/StreamFraming.h"

namespace zef::sim {

StreamSession::StreamSession(PanelSimulator *simulator, Framing framing, Sink sink, QObject *parent)
    : QObject(parent), m_sim(simulator), m_framing(framing), m_sink(std::move(sink))
{
    m_silence.setSingleShot(true);
    m_silence.setTimerType(Qt::PreciseTimer);
    m_silence.setInterval(kSilenceMs);
    connect(&m_silence, &QTimer::timeout, this, [this] { m_buffer.truncate(0); });
    m_buffer.reserve(1024);
    m_answer.reserve(1024);
}

int StreamSession::measure(QByteArrayView bytes) const
{
    return m_framing == Framing::Raw ? RawFrameLength(bytes) : BrokerFrameLength(bytes);
}

void StreamSession::feed(QByteArrayView bytes)
{
    m_buffer.append(bytes);
    qsizetype pos = 0;
    while (pos < m_buffer.size() && m_sim) {
        const QByteArrayView rest = QByteArrayView(m_buffer).sliced(pos);
        const int length = measure(rest);
        if (length == 0) {
            // A write whose header has come waits for the rest of its data (or for the
            // silence that forgets it).
            if (m_framing == Framing::Raw && AwaitsWriteData(rest))
                break;
            // Possibly the start of a frame still on its way, unless a complete frame lies
            // further on: then these bytes were noise in front of it.
            qsizetype next = 1;
            while (next < rest.size() && measure(rest.sliced(next)) <= 0)
                ++next;
            if (next == rest.size())
                break;
            pos += next;
            continue;
        }
        if (length < 0) {  // not the start of a frame: skip a byte and look again
            ++pos;
            continue;
        }
        const QByteArrayView frame = rest.first(length);
        const bool answered = m_framing == Framing::Raw ? m_sim->handleFrame(frame, m_answer)
                                                        : m_sim->handleBrokerEnvelope(frame, m_answer);
        pos += length;
        if (answered)
            deliver();
    }
    m_buffer.remove(0, pos);
    if (m_buffer.isEmpty())
        m_silence.stop();
    else
        m_silence.start();
}

void StreamSession::deliver()
{
    const Faults faults = m_sim->faults();
    // This answer's number among all the panel gave (the one in hand is counted already).
    const quint64 number = m_sim->answerCount();
    const auto every = [number](int n) { return n > 0 && number % quint64(n) == 0; };

    // What leaves, and when (ms after the request): stray bytes, the answer (in two halves),
    // trailing bytes.
    struct Piece {
        int atMs;
        QByteArray bytes;
    };
    QList<Piece> pieces;
    int at = qMax(faults.delayMs, 0) + (every(faults.lateEvery) ? qMax(faults.lateMs, 0) : 0);
    if (every(faults.strayEvery)) {
        pieces.append({at, kStrayBytes});
        at += qMax(faults.strayGapMs, 0);
    }
    QByteArray answer = m_answer;
    const QByteArray trailing(qMax(faults.trailingBytes, 0), char(0xFF));
    if (faults.trailingGapMs <= 0)
        answer += trailing;
    if (faults.splitGapMs > 0 && answer.size() >= 2) {
        const qsizetype half = answer.size() / 2;
        pieces.append({at, answer.first(half)});
        at += faults.splitGapMs;
        pieces.append({at, answer.sliced(half)});
    } else {
        pieces.append({at, answer});
    }
    if (faults.trailingGapMs > 0 && !trailing.isEmpty())
        pieces.append({at + faults.trailingGapMs, trailing});

    // Pieces due at once leave now; the others in order on their timers.
    qsizetype i = 0;
    for (; i < pieces.size() && pieces.at(i).atMs == 0; ++i)
        m_sink(pieces.at(i).bytes.constData(), pieces.at(i).bytes.size());
    for (; i < pieces.size(); ++i) {
        QTimer::singleShot(pieces.at(i).atMs, Qt::PreciseTimer, this,
                           [this, bytes = pieces.at(i).bytes] { m_sink(bytes.constData(), bytes.size()); });
    }
}

} // namespace zef::sim
