#include "SimTestUtil.h"

#include "sim/PtyListener.h"
#include "sim/TcpListener.h"

#include <QFile>
#include <QFileInfo>
#include <QSerialPort>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace zef;
using namespace zef::sim;
using namespace zef::sim::test;

namespace {

bool Connect(QTcpSocket &socket, quint16 port)
{
    socket.connectToHost(QHostAddress::LocalHost, port);
    QEventLoop loop;
    QObject::connect(&socket, &QTcpSocket::connected, &loop, &QEventLoop::quit);
    QObject::connect(&socket, &QTcpSocket::errorOccurred, &loop, &QEventLoop::quit);
    QTimer::singleShot(2000, &loop, &QEventLoop::quit);
    if (socket.state() != QAbstractSocket::ConnectedState)
        loop.exec();
    return socket.state() == QAbstractSocket::ConnectedState;
}

// Bytes of unfinished frames the listener's sessions hold now (the panel's receive buffers).
qsizetype Held(const TcpListener &listener)
{
    qsizetype held = 0;
    for (const StreamSession *session : listener.findChildren<StreamSession *>())
        held += session->pendingBytes();
    return held;
}

class Listeners : public ::testing::Test {
protected:
    Listeners() : sim(LoadShipped("gen1.json"), 3) {}
    PanelSimulator sim;
    const QByteArray identity = PanelReadRequest(0, FnRead, 0, 130);
};

} // namespace

TEST_F(Listeners, TcpAnswersFramesHoweverTheStreamCutsThem)
{
    TcpListener tcp(&sim);
    ASSERT_TRUE(tcp.listen(QHostAddress::LocalHost, 0)) << tcp.errorString().toStdString();
    ASSERT_NE(tcp.port(), 0);
    QTcpSocket client;
    ASSERT_TRUE(Connect(client, tcp.port()));

    QByteArray answer = Exchange(client, identity);
    ASSERT_EQ(answer.size(), 136);
    EXPECT_EQ(U32At(answer, 4), 21050017u);

    // Two frames in one write: two answers, in order.
    client.write(PanelReadRequest(0, FnReadInfo, 0, 38) + MeterRequest(0x12345, 0));
    answer = Joined(Collect(client));
    ASSERT_EQ(answer.size(), 44 + 32);
    EXPECT_EQ(U8At(answer, 1), 4);
    EXPECT_EQ(U32At(answer, 44), 0x12345u);

    // A frame that arrives in two pieces is taken when complete. The rest follows as soon as
    // the panel holds the first piece, well inside the silence that would make it forget them.
    client.write(identity.first(4));
    ASSERT_TRUE(WaitFor([&] { return Held(tcp) == 4; }));
    answer = Exchange(client, identity.mid(4));
    EXPECT_EQ(answer.size(), 136);

    // A cell write cut inside the zeros of its data: the zeros belong to the write, they are
    // not a meter frame of their own (sixteen zeros pass the meter check).
    QByteArray cell;
    AppendU32(cell, 0xABCDEF);
    AppendU8(cell, 0);
    AppendU8(cell, 2);
    cell.append(122, '\0');
    const QByteArray write = PanelWriteRequest(0, 0x1000 + 128 * 13, cell);
    client.write(write.first(60));
    ASSERT_TRUE(WaitFor([&] { return Held(tcp) == 60; }));
    answer = Exchange(client, write.mid(60));
    ASSERT_EQ(answer.size(), 10);
    EXPECT_EQ(U8At(answer, 1), 16);
    EXPECT_EQ(U32At(sim.memory().cell(13), 0), 0xABCDEFu);

    // A corrupt frame gets no answer and does not spoil the next one. It might still grow into
    // a meter frame, so the panel holds it until its receive silence forgets it; an answer to
    // it would have come ahead of the next one's.
    QByteArray bad = identity;
    bad[3] = 1;
    client.write(bad);
    ASSERT_TRUE(WaitFor([&] { return Held(tcp) == bad.size(); }));
    ASSERT_TRUE(WaitFor([&] { return Held(tcp) == 0; }));
    EXPECT_EQ(client.bytesAvailable(), 0);
    answer = Exchange(client, identity);
    EXPECT_EQ(answer.size(), 136);
    EXPECT_EQ(U32At(answer, 4), 21050017u);

    // Garbage ahead of a frame in the same write is skipped.
    answer = Exchange(client, QByteArray(40, char(0xEE)) + identity);
    EXPECT_EQ(answer.size(), 136);
}

TEST_F(Listeners, TcpServesSeveralClientsAtOnce)
{
    TcpListener tcp(&sim);
    ASSERT_TRUE(tcp.listen());
    QTcpSocket a, b;
    ASSERT_TRUE(Connect(a, tcp.port()));
    ASSERT_TRUE(Connect(b, tcp.port()));
    ASSERT_TRUE(WaitFor([&] { return tcp.connectionCount() == 2; }));
    // Half a frame from a must not mix with b's frame. Each step follows the one before at
    // once, so a's half is still held (not yet forgotten in the receive silence) when its rest
    // comes.
    a.write(identity.first(5));
    ASSERT_TRUE(WaitFor([&] { return Held(tcp) == 5; }));
    EXPECT_EQ(ExchangeFor(b, identity, 136).size(), 136);
    EXPECT_EQ(Held(tcp), 5) << "b's frame took a's half with it";
    EXPECT_EQ(Exchange(a, identity.mid(5)).size(), 136);
    EXPECT_EQ(b.bytesAvailable(), 0) << "a's answer reached b";
    EXPECT_EQ(tcp.connectionCount(), 2);
    tcp.disconnectClients();
    EXPECT_TRUE(WaitFor([&] { return tcp.connectionCount() == 0; }));
    EXPECT_TRUE(WaitFor([&] {
        return a.state() != QAbstractSocket::ConnectedState && b.state() != QAbstractSocket::ConnectedState;
    }));
}

TEST_F(Listeners, BrokerAnswersInsideTheEnvelope)
{
    BrokerListener broker(&sim);
    ASSERT_TRUE(broker.listen(QHostAddress::LocalHost, 0));
    QTcpSocket client;
    ASSERT_TRUE(Connect(client, broker.port()));

    QByteArray answer = Exchange(client, BrokerEnvelope(1, 2, identity));
    ASSERT_EQ(answer.size(), 148);
    EXPECT_EQ(U16At(answer, 6), 136);
    EXPECT_EQ(U32At(answer, 14), 21050017u);
    EXPECT_TRUE(CrcGood(answer));

    EXPECT_TRUE(Exchange(client, BrokerEnvelope(5, 2, identity), 300).isEmpty()) << "another panel";
    // A bare frame is not an envelope.
    EXPECT_TRUE(Exchange(client, identity, 300).isEmpty());
    // Nothing of either is held to spoil the next envelope.
    ASSERT_TRUE(WaitFor([&] { return Held(broker) == 0; }));
    answer = Exchange(client, BrokerEnvelope(1, 2, MeterRequest(0x2A0B17, 0)));
    ASSERT_EQ(answer.size(), 10 + 32 + 2);
    EXPECT_EQ(U8At(answer, 10 + 9), 1) << "DE-5 modification";
}

TEST_F(Listeners, DelayAndSplitFaultsShapeTheAnswer)
{
    TcpListener tcp(&sim);
    ASSERT_TRUE(tcp.listen());
    QTcpSocket client;
    ASSERT_TRUE(Connect(client, tcp.port()));

    sim.setFaults(Faults{0, 200, 0});
    client.write(identity);
    QList<Chunk> chunks = Collect(client, 2000);
    ASSERT_FALSE(chunks.isEmpty());
    EXPECT_GE(chunks.first().atMs, 180);
    EXPECT_EQ(Joined(chunks).size(), 136);

    sim.setFaults(Faults{0, 0, 200});
    client.write(identity);
    chunks = Collect(client, 2000, 400);
    ASSERT_EQ(chunks.size(), 2);
    EXPECT_EQ(chunks[0].bytes.size(), 68);
    EXPECT_GE(chunks[1].atMs - chunks[0].atMs, 150);
    EXPECT_EQ(Joined(chunks).size(), 136);

    sim.setFaults(Faults{2, 0, 0});
    EXPECT_EQ(Exchange(client, identity).size(), 136);
    EXPECT_TRUE(Exchange(client, identity, 300).isEmpty());
    EXPECT_EQ(Exchange(client, identity).size(), 136);

    // Trailing bytes come with the answer, in the same write.
    Faults trailing;
    trailing.trailingBytes = 3;
    sim.setFaults(trailing);
    client.write(identity);
    chunks = Collect(client, 2000, 200);
    const QByteArray joined = Joined(chunks);
    ASSERT_EQ(joined.size(), 136 + 3);
    EXPECT_EQ(Crc16Value(joined.first(136)), 0);
    EXPECT_EQ(joined.last(3), QByteArray(3, char(0xFF)));
}

TEST_F(Listeners, PtyLinkOpensAsASerialPort)
{
    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("ttyZEF"));
    {
        PtyListener pty(&sim);
        ASSERT_TRUE(pty.open(link)) << pty.errorString().toStdString();
        EXPECT_EQ(QFileInfo(link).symLinkTarget(), pty.devicePath());
        EXPECT_TRUE(pty.devicePath().startsWith(QStringLiteral("/dev/pts/")));

        QSerialPort port(link);
        port.setBaudRate(9600);
        ASSERT_TRUE(port.open(QIODevice::ReadWrite)) << port.errorString().toStdString();
        port.clear();
        QByteArray answer = Exchange(port, identity);
        ASSERT_EQ(answer.size(), 136);
        EXPECT_EQ(U32At(answer, 4), 21050017u);
        answer = Exchange(port, MeterRequest(0x4D0F22, 0));
        ASSERT_EQ(answer.size(), 32);
        EXPECT_EQ(U8At(answer, 9), 5);
        // A large answer that does not fit the terminal at once still arrives whole.
        answer = Exchange(port, PanelReadRequest(0, FnRead, 0x1000, 1792 + 4096), 2000);
        EXPECT_EQ(answer.size(), 1792 + 4096 + 6);
        port.close();

        // Reopened: the panel is still there.
        ASSERT_TRUE(port.open(QIODevice::ReadWrite));
        port.clear();
        EXPECT_EQ(Exchange(port, identity).size(), 136);
    }
    EXPECT_FALSE(QFileInfo::exists(link)) << "the link goes with the listener";
    EXPECT_FALSE(QFileInfo(link).isSymLink());

    // A file that is not a link is never replaced.
    QFile file(link);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("keep");
    file.close();
    PtyListener pty(&sim);
    EXPECT_FALSE(pty.open(link));
    EXPECT_TRUE(pty.errorString().contains(QStringLiteral("not a symbolic link")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("keep"));
    file.close();

    // A stale link from an earlier run is replaced.
    QFile::remove(link);
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/null"), link));
    ASSERT_TRUE(pty.open(link));
    EXPECT_EQ(QFileInfo(link).symLinkTarget(), pty.devicePath());
}

TEST_F(Listeners, RebootAnswersThenDropsTheConnectionAndStaysSilentForAWhile)
{
    TcpListener tcp(&sim);
    ASSERT_TRUE(tcp.listen());
    // Long enough that reconnecting and asking surely fall inside it, on a busy machine too.
    sim.setRebootSilenceMs(2000);
    QTcpSocket client;
    ASSERT_TRUE(Connect(client, tcp.port()));

    const QByteArray answer = Exchange(client, PanelWriteRequest(0, 0x801, QByteArray(1, '\1')));
    ASSERT_FALSE(answer.isEmpty());
    EXPECT_EQ(U8At(answer, 1), 16);
    EXPECT_EQ(sim.restartCount(), 1);
    EXPECT_TRUE(WaitFor([&] { return client.state() != QAbstractSocket::ConnectedState; }));

    // Reconnecting works at once, but the restarting panel answers only after its silence.
    QTcpSocket again;
    ASSERT_TRUE(Connect(again, tcp.port()));
    EXPECT_TRUE(sim.isSilent());
    EXPECT_TRUE(Exchange(again, identity, 100).isEmpty());
    ASSERT_TRUE(WaitFor([&] { return !sim.isSilent(); }, 20000));
    ASSERT_TRUE(WaitFor([&] { return Held(tcp) == 0; }));
    EXPECT_EQ(Exchange(again, identity).size(), 136);
}
