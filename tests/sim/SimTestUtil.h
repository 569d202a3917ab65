#pragma once
// Helpers for the simulator tests: frames built the way the tool builds them, and a client
// side wait that keeps the event loop running so the in-process simulator can answer.

#include "link/Bytes.h"
#include "link/Frames.h"
#include "sim/PanelSimulator.h"
#include "sim/Scenario.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QIODevice>
#include <QList>
#include <QString>
#include <QTimer>

#include <gtest/gtest.h>

namespace zef::sim::test {

inline QString ScenarioPath(const char *name)
{
    return QStringLiteral(ZEF_SOURCE_DIR "/sim/scenarios/") + QLatin1String(name);
}

inline Scenario LoadShipped(const char *name, quint64 seed = 0)
{
    QString error;
    auto scenario = LoadScenario(ScenarioPath(name), seed, &error);
    EXPECT_TRUE(scenario.has_value()) << error.toStdString();
    return scenario.value_or(Scenario{});
}

inline Scenario Parse(const char *json, quint64 seed = 0)
{
    QString error;
    auto scenario = ParseScenario(QByteArray(json), seed, &error);
    EXPECT_TRUE(scenario.has_value()) << error.toStdString();
    return scenario.value_or(Scenario{});
}

// The CRC of a panel answer (or broker envelope) is good.
inline bool CrcGood(const QByteArray &bytes) { return bytes.size() >= 2 && Crc16Value(bytes) == 0; }

// Runs the event loop until `done()` holds, looking again every millisecond, so that a step
// which must follow an event closely (the rest of a frame before the panel's receive silence)
// can. The limit only ends a wait that fails: on a busy machine things come late, not wrong.
template <typename Done>
inline bool WaitFor(Done done, int limitMs = 10000)
{
    if (done())
        return true;
    // What held when looked at counts, even if a later event of the same turn undoes it.
    bool held = false;
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    QTimer look;
    look.setTimerType(Qt::PreciseTimer);
    look.setInterval(1);
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
        if (held)
            return;
        held = done();
        if (held || clock.hasExpired(limitMs))
            loop.quit();
    });
    look.start();
    loop.exec();
    return held;
}

// A chunk of an answer and when it came, counted from the send.
struct Chunk {
    QByteArray bytes;
    qint64 atMs = 0;
};

// Collects what the device delivers until `silenceMs` pass without bytes after the first
// ones, or `timeoutMs` pass without any.
inline QList<Chunk> Collect(QIODevice &device, int timeoutMs = 1000, int silenceMs = 80)
{
    QList<Chunk> chunks;
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.setTimerType(Qt::PreciseTimer);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    auto take = [&] {
        const QByteArray bytes = device.readAll();
        if (bytes.isEmpty())
            return;
        chunks.append({bytes, clock.elapsed()});
        deadline.start(silenceMs);
    };
    QObject::connect(&device, &QIODevice::readyRead, &loop, take);
    deadline.start(timeoutMs);
    take();
    loop.exec();
    return chunks;
}

inline QByteArray Joined(const QList<Chunk> &chunks)
{
    QByteArray all;
    for (const Chunk &c : chunks)
        all += c.bytes;
    return all;
}

inline QByteArray Exchange(QIODevice &device, const QByteArray &request, int timeoutMs = 1000)
{
    device.write(request);
    return Joined(Collect(device, timeoutMs));
}

// Sends a request and returns as soon as `size` bytes have come (what came by the limit
// otherwise), without Collect's closing silence: for a step that must follow at once.
inline QByteArray ExchangeFor(QIODevice &device, const QByteArray &request, qsizetype size, int limitMs = 10000)
{
    device.write(request);
    QByteArray got;
    WaitFor([&] {
        got += device.readAll();
        return got.size() >= size;
    }, limitMs);
    return got;
}

// A broker request envelope around a frame, as the tool sends it.
inline QByteArray BrokerEnvelope(quint32 panelId, quint8 speed, const QByteArray &frame)
{
    QByteArray e;
    AppendU8(e, 0x01);
    AppendU8(e, 0x41);
    AppendU32(e, panelId);
    AppendU16(e, quint16(frame.size()));
    AppendU8(e, 0x00);
    AppendU8(e, speed);
    e += frame;
    AppendU16(e, Crc16Value(e));
    return e;
}

} // namespace zef::sim::test
