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
    if (faults.trailingBytes > 0)
        m_answer.append(QByteArray(faults.trailingBytes, char(0xFF)));
    if (faults.delayMs <= 0 && (faults.splitGapMs <= 0 || m_answer.size() < 2)) {
        m_sink(m_answer.constData(), m_answer.size());
        return;
    }
    auto send = [this, answer = m_answer, gap = faults.splitGapMs] {
        if (gap <= 0 || answer.size() < 2) {
            m_sink(answer.constData(), answer.size());
            return;
        }
        const qsizetype half = answer.size() / 2;
        m_sink(answer.constData(), half);
        QTimer::singleShot(gap, Qt::PreciseTimer, this,
                           [this, tail = answer.sliced(half)] { m_sink(tail.constData(), tail.size()); });
    };
    if (faults.delayMs > 0)
        QTimer::singleShot(faults.delayMs, Qt::PreciseTimer, this, send);
    else
        send();
}

} // namespace zef::sim
