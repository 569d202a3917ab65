// Whether buttons may start an exchange: the link's exchanges and the runs of the operations
// over it, including their waits between exchanges.
#include "link/LinkActivity.h"
#include "link/Operation.h"
#include "link/PanelLink.h"
#include "support/FakeTransport.h"

#include <gtest/gtest.h>

#include <QTimer>

#include <memory>

using namespace zef;
using zef::test::FakeTransport;

namespace {

// Two exchanges with a wait between them, as the meter checks of a connect.
class TwoExchanges : public Operation {
public:
    using Operation::Operation;
    std::function<void()> duringPause;

protected:
    OperationResult run() override
    {
        link()->Transact(QByteArray("\x01\x03", 2));
        if (duringPause)
            QTimer::singleShot(10, duringPause);
        if (!pause(60))
            return OperationResult::cancelled();
        link()->Transact(QByteArray("\x01\x03", 2));
        return OperationResult::done();
    }
};

class LinkActivityTest : public ::testing::Test {
protected:
    PanelLink link;
    LinkActivity activity{link};
    QList<bool> changes;

    void SetUp() override
    {
        LinkSettings s;
        s.linkType = LinkType::Tcp;
        s.packTimer = 100;
        s.packWaitByte = 5;
        s.packPovt = 1;
        link.setSettings(s);
        link.setTransportFactory([](const LinkSettings &) {
            auto t = std::make_unique<FakeTransport>();
            t->answer = [](const QByteArray &) { return QList<FakeTransport::Chunk>{{1, QByteArray("\x01\x03\x00", 3)}}; };
            return t;
        });
        QObject::connect(&activity, &LinkActivity::idleChanged, [this](bool idle) { changes << idle; });
    }
};

} // namespace

TEST_F(LinkActivityTest, AnExchangeIsActivityWhileItRuns)
{
    EXPECT_TRUE(activity.isIdle());
    bool idleInside = true;
    QObject::connect(&link, &PanelLink::answerReceived, [&] { idleInside = activity.isIdle(); });
    ASSERT_TRUE(link.Transact(QByteArray("\x01\x03", 2)));
    EXPECT_FALSE(idleInside);
    EXPECT_TRUE(activity.isIdle());
    EXPECT_EQ(changes, (QList<bool>{false, true}));
}

TEST_F(LinkActivityTest, AnOperationIsActivityBetweenItsExchangesToo)
{
    TwoExchanges op(&link);
    bool idleInPause = true, linkBusyInPause = true;
    op.duringPause = [&] {
        idleInPause = activity.isIdle();
        linkBusyInPause = link.isBusy();
    };
    EXPECT_TRUE(op.exec().isDone());
    EXPECT_FALSE(linkBusyInPause);
    EXPECT_FALSE(idleInPause);
    EXPECT_TRUE(activity.isIdle());
    // One change to busy at the start, one back at the end: the exchanges inside change nothing.
    EXPECT_EQ(changes, (QList<bool>{false, true}));

    // A cancelled run ends the activity as well.
    changes.clear();
    op.duringPause = [&] { op.cancel(); };
    EXPECT_TRUE(op.exec().isCancelled());
    EXPECT_TRUE(activity.isIdle());
    EXPECT_EQ(changes, (QList<bool>{false, true}));
}

TEST_F(LinkActivityTest, EveryOperationOverTheLinkCountsWithoutBeingRegistered)
{
    // Operations made after the activity, never handed to it: each counts while it runs,
    // one inside another too, and nothing is left counting once they end or go.
    auto outer = std::make_unique<TwoExchanges>(&link);
    auto inner = std::make_unique<TwoExchanges>(&link);
    bool idleInInner = true, runningInOuter = false;
    inner->duringPause = [&] { idleInInner = activity.isIdle(); };
    outer->duringPause = [&] {
        runningInOuter = activity.isOperationRunning();
        inner->exec();
    };
    EXPECT_TRUE(outer->exec().isDone());
    EXPECT_TRUE(runningInOuter);
    EXPECT_FALSE(idleInInner);
    EXPECT_TRUE(activity.isIdle());
    EXPECT_FALSE(activity.isOperationRunning());
    outer.reset();
    inner.reset();
    EXPECT_TRUE(activity.isIdle());
}
