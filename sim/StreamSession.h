#pragma once
// One byte stream to the simulated panel (a TCP connection or the pseudo-terminal): collects
// the bytes into frames, lets the panel answer them and sends the answers back, late or in
// two parts when the fault settings ask for it.

#include <QByteArray>
#include <QByteArrayView>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>

namespace zef::sim {

class PanelSimulator;

// What travels on the stream: bare frames, or frames inside broker envelopes.
enum class Framing { Raw, Broker };

class StreamSession : public QObject {
    Q_OBJECT
public:
    using Sink = std::function<void(const char *data, qsizetype size)>;

    // A partial frame is forgotten after this much silence, as a device resets its receiver.
    static constexpr int kSilenceMs = 100;

    StreamSession(PanelSimulator *simulator, Framing framing, Sink sink, QObject *parent = nullptr);

    void feed(QByteArrayView bytes);
    // Bytes held while a frame is incomplete.
    qsizetype pendingBytes() const { return m_buffer.size(); }

private:
    int measure(QByteArrayView bytes) const;
    void deliver();

    QPointer<PanelSimulator> m_sim;
    Framing m_framing;
    Sink m_sink;
    QByteArray m_buffer;
    QByteArray m_answer;
    QTimer m_silence;
};

} // namespace zef::sim
