/*
 * Exercises immediate delivery through a NotificationCenter and deferred delivery through a
 * NotificationQueue that posts on a center. Observers are lambdas that append to local lists, and
 * the tests compare those lists to see who was called, in what order and with what data. Posting
 * on a center calls the observers before it returns, while a queued notification arrives only once
 * the event loop runs. Most tests build their own center; the last one uses the process-wide
 * default center and queue, and so has to clean up after itself.
 */
#include "platform/NotificationCenter.h"
#include "platform/NotificationQueue.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>

using platform::Dict;
using platform::Notification;
using platform::NotificationCenter;
using platform::NotificationQueue;

namespace {

// Records which observers heard what, in order.
struct Log {
    QStringList lines;
    NotificationCenter::Callback as(const QString &who)
    {
        // The callback keeps a pointer to this Log, so the Log must neither move nor die while a
        // center may still call it. Callbacks from one Log share its list, which makes the order
        // between observers visible.
        return [this, who](const Notification &n) { lines << who + QLatin1Char(':') + n.name; };
    }
};

void spinEventLoop()
{
    // Several passes, because a notification queued by an observer during one pass is only posted
    // in a later one.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

}  // namespace

TEST(NotificationCenter, MatchesByNameAndObjectInRegistrationOrder)
{
    NotificationCenter center;
    Log log;
    // Only the addresses of these integers matter: they stand for senders and observers, and their
    // values are not read. One observer may hold several registrations, as obs does here.
    int doc1 = 0, doc2 = 0, obs = 0;
    center.addObserver(&obs, log.as("a"), "KxDocumentWillClose");
    center.addObserver(&obs, log.as("any"), QString());
    center.addObserver(&obs, log.as("doc1"), "KxDocumentWillClose", &doc1);
    center.addObserver(&obs, log.as("other"), "KxAppWindowsDidRearrange");
    center.addObserver(&obs, log.as("anyFromDoc2"), QString(), &doc2);

    // Of the five registrations, "other" fails on the name and "anyFromDoc2" on the object; the
    // remaining three are called in the order they were added.
    center.postNotificationName("KxDocumentWillClose", &doc1);
    EXPECT_EQ(log.lines, QStringList({"a:KxDocumentWillClose", "any:KxDocumentWillClose", "doc1:KxDocumentWillClose"}));
    log.lines.clear();

    center.postNotificationName("KxDocumentWillClose", &doc2);
    EXPECT_EQ(log.lines, QStringList({"a:KxDocumentWillClose", "any:KxDocumentWillClose",
                                      "anyFromDoc2:KxDocumentWillClose"}));
    log.lines.clear();

    // A post without object reaches only registrations without object filter.
    center.postNotificationName("KxAppWindowsDidRearrange");
    EXPECT_EQ(log.lines, QStringList({"any:KxAppWindowsDidRearrange", "other:KxAppWindowsDidRearrange"}));
    log.lines.clear();

    center.postNotificationName("Unobserved");
    EXPECT_EQ(log.lines, QStringList({"any:Unobserved"}));
}

TEST(NotificationCenter, UserInfoAbsentDiffersFromEmpty)
{
    NotificationCenter center;
    std::vector<Notification> got;
    center.addObserver(nullptr, [&](const Notification &n) { got.push_back(n); }, "VigilorPossibleRequirementChange");
    int sender = 0;
    center.postNotificationName("VigilorPossibleRequirementChange", &sender);
    // An empty Dict passed explicitly must arrive as a present but empty userInfo, whereas the
    // post above, which leaves it out, must arrive with none.
    center.postNotificationName("VigilorPossibleRequirementChange", &sender, Dict());
    center.postNotificationName("VigilorPossibleRequirementChange", nullptr, Dict{{"k", 3}});
    ASSERT_EQ(got.size(), 3u);
    EXPECT_FALSE(got[0].userInfo.has_value());
    EXPECT_EQ(got[0].object, &sender);
    ASSERT_TRUE(got[1].userInfo.has_value());
    EXPECT_TRUE(got[1].userInfo->isEmpty());
    EXPECT_EQ(got[2].userInfo->value("k").toInt(), 3);
}

TEST(NotificationCenter, Removal)
{
    NotificationCenter center;
    Log log;
    int a = 0, b = 0, doc = 0;
    // The token names this single registration, so a3, with the same observer and name, survives
    // its removal.
    const auto t1 = center.addObserver(&a, log.as("a1"), "N");
    center.addObserver(&a, log.as("a2"), "M");
    center.addObserver(&a, log.as("a3"), "N", &doc);
    center.addObserver(&b, log.as("b"), QString());

    center.removeObserver(t1);
    center.removeObserver(t1);  // twice is harmless
    center.postNotificationName("N", &doc);
    EXPECT_EQ(log.lines, QStringList({"a3:N", "b:N"}));
    log.lines.clear();

    // By name and object: only a3 goes; a2 (another name) stays.
    center.removeObserver(&a, "N", &doc);
    center.postNotificationName("N", &doc);
    center.postNotificationName("M");
    EXPECT_EQ(log.lines, QStringList({"b:N", "a2:M", "b:M"}));
    log.lines.clear();

    // All of an observer's registrations, whatever their name.
    center.addObserver(&a, log.as("a4"), QString());
    center.removeObserver(&a);
    // Only b is left: a1 and a3 went earlier, and this call took both a2 and a4.
    EXPECT_EQ(center.observationCount(), 1);
    center.postNotificationName("M");
    EXPECT_EQ(log.lines, QStringList({"b:M"}));

    // A registration for any name is not removed by a removal for one name.
    center.removeObserver(&b, "M");
    EXPECT_EQ(center.observationCount(), 1);
    center.removeObserver(&b, QString());
    EXPECT_EQ(center.observationCount(), 0);
}

TEST(NotificationCenter, ChangesDuringPost)
{
    NotificationCenter center;
    QStringList calls;
    int first = 0, second = 0, third = 0, late = 0;

    // first removes second (registered later) and itself, and adds a new observer.
    center.addObserver(&first, [&](const Notification &) {
        calls << "first";
        center.removeObserver(&second);
        // The callback goes on using its captures after removing its own registration, so the
        // center has to keep a callback alive until it returns.
        center.removeObserver(&first);
        center.addObserver(&late, [&](const Notification &) { calls << "late"; }, "N");
    }, "N");
    center.addObserver(&second, [&](const Notification &) { calls << "second"; }, "N");
    // third posts again from inside the post: the nested post sees the changes at once.
    center.addObserver(&third, [&](const Notification &n) {
        calls << "third:" + n.name;
        // This observer hears every name, its own "Inner" included; without the check it would
        // post without end.
        if (n.name == "N")
            center.postNotificationName("Inner");
    }, QString());

    center.postNotificationName("N");
    // second is skipped although it was registered when the post began, and late is not called
    // although it was added before the post ended. "third:Inner" comes from the nested post.
    EXPECT_EQ(calls, QStringList({"first", "third:N", "third:Inner"}));
    calls.clear();

    center.postNotificationName("N");
    // late now takes part, after third because it was registered later; first and second are gone.
    EXPECT_EQ(calls, QStringList({"third:N", "third:Inner", "late"}));
}

TEST(NotificationQueue, PostsWhenIdleAndCoalescesByNameAndObject)
{
    NotificationCenter center;
    NotificationQueue queue(center);
    std::vector<Notification> got;
    center.addObserver(nullptr, [&](const Notification &n) { got.push_back(n); }, QString());

    int controller = 0, window = 0;
    queue.enqueueNotification(Notification{"QuendleArrayOfOpenBmDocsDidChange", &controller, Dict{{"n", 1}}});
    queue.enqueueNotification(Notification{"KxAppWindowsDidRearrange", nullptr, std::nullopt});
    queue.enqueueNotification(Notification{"QuendleArrayOfOpenBmDocsDidChange", &controller, Dict{{"n", 2}}});
    queue.enqueueNotification(Notification{"KxAppWindowsDidRearrange", &window, std::nullopt});
    queue.enqueueNotification(Notification{"KxAppWindowsDidRearrange", nullptr, std::nullopt});
    EXPECT_TRUE(got.empty());
    // Five were queued but three wait: the third merged into the first and the fifth into the
    // second. The fourth stays separate because its object is &window. userInfo plays no part in
    // the comparison, so n = 2 is dropped.
    EXPECT_EQ(queue.pendingCount(), 3);

    spinEventLoop();
    // Stops the test here on a wrong count, as the lines below index into the list.
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].name, "QuendleArrayOfOpenBmDocsDidChange");
    EXPECT_EQ(got[0].userInfo->value("n").toInt(), 1);  // the first one waiting stays
    EXPECT_EQ(got[1].name, "KxAppWindowsDidRearrange");
    EXPECT_EQ(got[1].object, nullptr);
    EXPECT_EQ(got[2].object, &window);

    // Once posted, the same notification can be queued again.
    queue.enqueueNotification(Notification{"KxAppWindowsDidRearrange", nullptr, std::nullopt});
    spinEventLoop();
    EXPECT_EQ(got.size(), 4u);
}

TEST(NotificationQueue, EnqueuedWhilePostingWaitsForTheNextPass)
{
    NotificationCenter center;
    NotificationQueue queue(center);
    int posts = 0;
    bool pendingWhileObserving = false;
    center.addObserver(nullptr, [&](const Notification &) {
        ++posts;
        // Only the first post queues another, otherwise each delivery would cause the next.
        if (posts == 1) {
            queue.enqueueNotification(Notification{"KxAppWindowsDidRearrange", nullptr, std::nullopt});
            // A count of 1 shows that the notification being posted has already left the queue;
            // were it still waiting, the new one would merge into it and be lost.
            pendingWhileObserving = queue.pendingCount() == 1;
        }
    }, "KxAppWindowsDidRearrange");

    queue.enqueueNotification(Notification{"KxAppWindowsDidRearrange", nullptr, std::nullopt});
    spinEventLoop();
    EXPECT_TRUE(pendingWhileObserving);
    EXPECT_EQ(posts, 2);
    EXPECT_EQ(queue.pendingCount(), 0);
}

TEST(NotificationQueue, DefaultQueuePostsOnDefaultCenter)
{
    NotificationCenter &center = NotificationCenter::defaultCenter();
    EXPECT_EQ(&center, &NotificationCenter::defaultCenter());
    int observer = 0, posts = 0;
    center.addObserver(&observer, [&](const Notification &) { ++posts; }, "KxAppWindowsDidRearrange");
    NotificationQueue::defaultQueue().enqueueNotification(
        Notification{"KxAppWindowsDidRearrange", nullptr, std::nullopt});
    // Runs the event loop for a moment, which the default queue needs in order to post.
    QTest::qWait(1);
    EXPECT_EQ(posts, 1);
    // The default center outlives this test while the lambda refers to the local posts, so a
    // registration left behind would write to a dead variable on a later post of this name.
    center.removeObserver(&observer);
}
