#pragma once
// A transport under the test's control: it records what was written and answers with
// scripted chunks at scripted moments, or fails to open, or drops the link.

#include "link/Transport.h"

#include <QByteArray>
#include <QList>
#include <QTimer>

#include <functional>

namespace zef::test {

class FakeTransport : public Transport {
    Q_OBJECT
public:
    struct Chunk {
        int afterMs;        // delay after the previous chunk (after the write for the first)
        QByteArray bytes;
    };

    bool failOpen = false;
    int openDelayMs = -1;   // -1: opens at once; otherwise reports opened() after this delay
    int opens = 0;
    QList<QByteArray> written;
    // Called for every write; returns the chunks of the answer (none: silence).
    std::function<QList<Chunk>(const QByteArray &)> answer;

    using Transport::Transport;

    void open() override
    {
        ++opens;
        if (failOpen) {
            Q_EMIT openFailed(QStringLiteral("scripted failure"));
            return;
        }
        if (openDelayMs < 0) {
            m_open = true;
            Q_EMIT opened();
        } else {
            QTimer::singleShot(openDelayMs, this, [this] {
                m_open = true;
                Q_EMIT opened();
            });
        }
    }
    void close() override { m_open = false; }
    bool isOpen() const override { return m_open; }
    bool write(const QByteArray &bytes) override
    {
        written.append(bytes);
        if (!answer)
            return true;
        int at = 0;
        for (const Chunk &chunk : answer(bytes)) {
            at += chunk.afterMs;
            QTimer::singleShot(at, Qt::PreciseTimer, this, [this, b = chunk.bytes] {
                if (m_open)
                    Q_EMIT received(b);
            });
        }
        return true;
    }
    void dropLink()
    {
        m_open = false;
        Q_EMIT lost(QStringLiteral("scripted loss"));
    }

private:
    bool m_open = false;
};

} // namespace zef::test
