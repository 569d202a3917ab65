#pragma once
// A transport straight into an in-process simulated panel, without sockets: every frame is
// answered by the simulator a moment later, as over a fast line. A test may drop frames to
// stage a failure at a chosen step.

#include "link/Transport.h"
#include "sim/PanelSimulator.h"

#include <QPointer>
#include <QTimer>

#include <functional>

namespace zef::test {

class SimTransport : public Transport {
    Q_OBJECT
public:
    // Frames for which this returns false get no answer.
    std::function<bool(const QByteArray &frame)> pass;
    // Changes the simulator's answer to a frame before it goes out (a damaged line).
    std::function<QByteArray(const QByteArray &frame, const QByteArray &answer)> alter;
    // Wrap and unwrap broker envelopes (a broker link).
    bool broker = false;
    int frames = 0;

    explicit SimTransport(sim::PanelSimulator *simulator, QObject *parent = nullptr)
        : Transport(parent)
        , m_sim(simulator)
    {
    }

    void open() override
    {
        m_open = true;
        Q_EMIT opened();
    }
    void close() override { m_open = false; }
    bool isOpen() const override { return m_open; }
    bool write(const QByteArray &bytes) override
    {
        ++frames;
        if (!m_open || !m_sim || (pass && !pass(bytes)))
            return true;
        QByteArray answer;
        const bool answered = broker ? m_sim->handleBrokerEnvelope(bytes, answer) : m_sim->handleFrame(bytes, answer);
        if (answered && alter)
            answer = alter(bytes, answer);
        if (answered)
            QTimer::singleShot(0, this, [this, answer] {
                if (m_open)
                    Q_EMIT received(answer);
            });
        return true;
    }

private:
    QPointer<sim::PanelSimulator> m_sim;
    bool m_open = false;
};

} // namespace zef::test
