// How every long operation runs: one outcome, cancel ending the exchange under way at once,
// refusal while the link is busy, pauses that a cancel ends, and the application quitting.
#include "link/Operation.h"
#include "link/PanelLink.h"
#include "support/FakeTransport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QSignalSpy>
#include <QTimer>

#include <functional>

using namespace zef;
using zef::test::FakeTransport;

namespace {

class ScriptedOperation : public Operation {
public:
    using Body = std::function<OperationResult(ScriptedOperation &)>;
    ScriptedOperation(PanelLink *link, Body body)
        : Operation(link)
        , m_body(std::move(body))
    {
    }
    int runs = 0;
    using Operation::link;
    using Operation::pause;
    using Operation::setProgress;
    using Operation::stopRequested;

protected:
    OperationResult run() override
    {
        ++runs;
        return m_body(*this);
    }

private:
    Body m_body;
};

class OperationTest : public ::testing::Test {
protected:
    PanelLink link;
    QPointer<FakeTransport> transport;

    void SetUp() override
    {
        LinkSettings s;
        s.linkType = LinkType::Tcp;
        s.packTimer = 3000;
        s.packPovt = 3;
        s.packWaitByte = 20;
        link.setSettings(s);
        link.setTransportFactory([this](const LinkSettings &) {
            auto t = std::make_unique<FakeTransport>();
            transport = t.get();
            return t;  // a silent panel
        });
    }

    // Reads until told to stop: each exchange waits out its tries on the silent panel.
    ScriptedOperation::Body readUntilStopped()
    {
        return [](ScriptedOperation &op) {
            while (!op.stopRequested()) {
                if (op.link()->Transact(QByteArray::fromHex("01")))
                    return OperationResult::done();
            }
            return OperationResult::cancelled();
        };
    }
};

} // namespace

TEST_F(OperationTest, EachRunEndsWithExactlyOneOutcome)
{
    const OperationResult outcomes[] = {OperationResult::done(QStringLiteral("Готово")),
                                        OperationResult::failed(QStringLiteral("Ошибка чтения")),
                                        OperationResult::cancelled()};
    for (const OperationResult &expected : outcomes) {
        ScriptedOperation op(&link, [&](ScriptedOperation &o) {
            o.setProgress(1, 2);
            return expected;
        });
        QSignalSpy started(&op, &Operation::started);
        QSignalSpy progress(&op, &Operation::progress);
        QList<OperationResult> finished;
        QObject::connect(&op, &Operation::finished, [&](const OperationResult &r) { finished << r; });
        const OperationResult result = op.exec();
        EXPECT_EQ(result.outcome, expected.outcome);
        EXPECT_EQ(result.message, expected.message);
        EXPECT_EQ(started.count(), 1);
        EXPECT_EQ(progress.count(), 1);
        ASSERT_EQ(finished.size(), 1);
        EXPECT_EQ(finished.first().outcome, expected.outcome);
        EXPECT_EQ(op.result().outcome, expected.outcome);
        EXPECT_FALSE(op.isRunning());
    }

    // start() runs it from the event loop; finished() tells the outcome.
    ScriptedOperation queued(&link, [](ScriptedOperation &) { return OperationResult::done(); });
    QSignalSpy finished(&queued, &Operation::finished);
    queued.start();
    EXPECT_EQ(queued.runs, 0);
    ASSERT_TRUE(finished.wait(2000));
    EXPECT_EQ(queued.runs, 1);
}

TEST_F(OperationTest, CancelEndsTheExchangeUnderWayAtOnce)
{
    ScriptedOperation op(&link, readUntilStopped());
    QObject::connect(&link, &PanelLink::frameSent, &op, [&] { QTimer::singleShot(100, &op, &Operation::cancel); },
                     Qt::SingleShotConnection);
    QElapsedTimer clock;
    clock.start();
    const OperationResult result = op.exec();
    EXPECT_TRUE(result.isCancelled());
    EXPECT_LT(clock.elapsed(), 1500);  // not 3 tries of 3 s
    ASSERT_TRUE(transport);
    EXPECT_EQ(transport->written.size(), 1);
    EXPECT_FALSE(link.isBusy());

    // The next run starts afresh.
    transport->answer = [](const QByteArray &) { return QList<FakeTransport::Chunk>{{1, QByteArray::fromHex("00")}}; };
    EXPECT_TRUE(op.exec().isDone());
}

TEST_F(OperationTest, AnOperationStartedWhileTheLinkIsBusyIsRefused)
{
    ScriptedOperation op(&link, [](ScriptedOperation &) { return OperationResult::done(); });
    QSignalSpy started(&op, &Operation::started);
    QSignalSpy finished(&op, &Operation::finished);
    OperationResult refused = OperationResult::done();
    link.mutableSettings().packPovt = 1;
    link.mutableSettings().packTimer = 300;
    // A poller's exchange is under way when the button is pressed.
    QObject::connect(&link, &PanelLink::frameSent, &op, [&] { QTimer::singleShot(20, &op, [&] { refused = op.exec(); }); },
                     Qt::SingleShotConnection);
    EXPECT_FALSE(link.Transact(QByteArray::fromHex("01")));
    EXPECT_TRUE(refused.isFailed());
    EXPECT_EQ(refused.message, kLinkBusyText);
    EXPECT_EQ(op.runs, 0);
    EXPECT_EQ(started.count(), 0);
    EXPECT_EQ(finished.count(), 0);

    // Started again from inside its own run: refused as well, the first run goes on.
    OperationResult nested = OperationResult::done();
    ScriptedOperation reentrant(&link, [&](ScriptedOperation &o) {
        if (o.runs == 1)
            nested = o.exec();
        return OperationResult::done(QStringLiteral("первый"));
    });
    EXPECT_EQ(reentrant.exec().message, QStringLiteral("первый"));
    EXPECT_TRUE(nested.isFailed());
    EXPECT_EQ(reentrant.runs, 1);
}

TEST_F(OperationTest, APauseEndsWhenCancelled)
{
    bool paused = true;
    ScriptedOperation op(&link, [&](ScriptedOperation &o) {
        paused = o.pause(5000);
        return o.stopRequested() ? OperationResult::cancelled() : OperationResult::done();
    });
    QTimer::singleShot(50, &op, &Operation::cancel);
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(op.exec().isCancelled());
    EXPECT_FALSE(paused);
    EXPECT_LT(clock.elapsed(), 1500);

    // Without a cancel the pause lasts its time.
    ScriptedOperation quiet(&link, [&](ScriptedOperation &o) {
        paused = o.pause(60);
        return OperationResult::done();
    });
    clock.restart();
    EXPECT_TRUE(quiet.exec().isDone());
    EXPECT_TRUE(paused);
    EXPECT_GE(clock.elapsed(), 60);
}

TEST_F(OperationTest, QuittingTheApplicationCancelsARunningOperation)
{
    // The window is closed (or zefctl gets Ctrl-C) while an operation waits for a silent
    // panel: the operation ends as cancelled, and soon.
    ScriptedOperation op(&link, readUntilStopped());
    op.start();
    QObject::connect(&link, &PanelLink::frameSent, qApp, [] { QTimer::singleShot(100, qApp, &QCoreApplication::quit); },
                     Qt::SingleShotConnection);
    QElapsedTimer clock;
    clock.start();
    QCoreApplication::exec();
    EXPECT_LT(clock.elapsed(), 2000);
    EXPECT_TRUE(op.result().isCancelled());
    EXPECT_FALSE(op.isRunning());
}
