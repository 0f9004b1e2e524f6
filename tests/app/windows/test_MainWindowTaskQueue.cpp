#include "app/windows/MainWindowTaskQueue.h"
#include "support/TestSupport.h"

#include <QStringList>
#include <QTest>

#include <gtest/gtest.h>

TEST(MainWindowTaskQueue, IdleQueueStartsATaskAtOnceAndTheNextAfterTheFlagClears)
{
    MainWindowTaskQueue queue;
    QStringList ran;
    queue.queueInvocation([&] { ran << "a"; });
    EXPECT_EQ(ran, QStringList{"a"});  // no wait for a tick
    EXPECT_TRUE(queue.isBusy());

    queue.queueInvocation([&] { ran << "b"; });
    EXPECT_EQ(ran, QStringList{"a"});
    // A task that never clears the flag holds the queue.
    queue.checkQueue();
    EXPECT_EQ(ran, QStringList{"a"});
    EXPECT_EQ(queue.count(), 1);

    queue.setBusy(false);
    testsupport::waitUntil([&] { return ran == QStringList{"a", "b"}; });
    EXPECT_EQ(ran, (QStringList{"a", "b"}));
    EXPECT_EQ(queue.count(), 0);

    // A tick that finds the queue empty stops the timer; the next task makes it run again.
    queue.setBusy(false);
    EXPECT_TRUE(testsupport::waitUntil([&] { return !queue.timerIsRunning(); }));
    queue.queueInvocation([&] { ran << "c"; });
    EXPECT_EQ(ran, (QStringList{"a", "b", "c"}));
    EXPECT_FALSE(queue.timerIsRunning() && queue.count() > 0);
}

TEST(MainWindowTaskQueue, ATaskThatFinishesAndQueuesAnotherWhileRunningRunsOnce)
{
    MainWindowTaskQueue queue;
    QStringList ran;
    std::function<void()> second = [&] {
        ran << "second";
        queue.setBusy(false);
    };
    queue.queueInvocation([&] {
        ran << "first";
        // A task that completes at once clears the flag before it returns; queueing checks
        // the queue while the first task is still running.
        queue.setBusy(false);
        queue.queueInvocation(second);
    });
    EXPECT_EQ(ran, (QStringList{"first", "second"}));
    EXPECT_EQ(queue.count(), 0);
    EXPECT_FALSE(queue.isBusy());
}
