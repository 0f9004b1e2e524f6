// The verify command of a bookmarks document, end to end: the document's own run, freshness
// state and main window.
#include "../stores/CollectionTestEnv.h"
#include "LoopbackHttpServer.h"

#include "app/document/BmDoc.h"
#include "app/document/BmWindowServices.h"
#include "app/document/Broker.h"
#include "app/document/UIManager.h"
#include "platform/UserDefaults.h"

#include <QTest>

using platform::Value;

namespace {

// Drives a document's verify command over a loopback HTTP server and checks what one run leaves
// behind. The fixture's server redirects /perm301 to /ok with a 301, answers /ok with 200 and
// other paths with 404, so one bookmark ends up moved and the other broken. The document gets its
// window from a maker the test installs, and that window counts the calls made on it. The counts
// are read after a wait, since verify() returns while the run is still going.
struct Window : BmMainWindow {
    int started = 0;
    int done = 0;
    int results = 0;
    void startVerifyProgressWithVerb(const QString &, int, Broker *) override { ++started; }
    void verifyIsDone() override { ++done; }
    void showResultsVerify() override { ++results; }
};

class BmDocVerifyTest : public CollectionTestEnv {
protected:
    void TearDown() override
    {
        // The maker is not part of the fixture and its lambda holds the window, so it is cleared
        // here; otherwise a later test's document could be handed this one's window.
        BmWindowServices::mainWindowMaker() = nullptr;
        CollectionTestEnv::TearDown();
    }
    loopback::Server server{[](const loopback::Request &r) {
        return r.path == "/perm301" ? loopback::redirect(301, "/ok") : loopback::status(r.path == "/ok" ? 200 : 404);
    }};
};

}  // namespace

TEST_F(BmDocVerifyTest, VerifyCommandRunsAndRecordsFreshness)
{
    auto window = std::make_shared<Window>();
    BmWindowServices::mainWindowMaker() = [window](BmDoc &) { return window; };
    const auto doc = BmDoc::bmDocWithBrowfile(
        Browfile::browfileEasyBuiltinWithBrowservName(QStringLiteral("Safari"), QString()));
    ASSERT_TRUE(doc);
    BmItemPtr root = BmItem::bmItemNodeType(BmItem::Root);
    BmItemPtr moved = BmItem::bmItem();
    moved->setName(Value("moved"));
    moved->setUrl(Value(QString::fromUtf8(server.base() + "/perm301")));
    moved->setToQuendleParent(root);
    BmItemPtr gone = BmItem::bmItem();
    gone->setName(Value("gone"));
    gone->setUrl(Value(QString::fromUtf8(server.base() + "/gone")));
    gone->setToQuendleParent(root);
    doc->setRoot(root);
    platform::UserDefaults::standard().setDouble(0.02, QStringLiteral("throttlePeriod"));

    EXPECT_FALSE(doc->reportAvailable());
    doc->broker()->setTimings(Broker::Timings{0.01, 0.02, 0.05, 5.0f, 5.0f});
    const int changes = doc->myChangeCount();
    doc->verify();
    EXPECT_TRUE(doc->uiManager()->verifyInProgress());
    EXPECT_FALSE(doc->uiManager()->canVerify());
    // Runs the event loop until the run reports its end, for 15 seconds at the longest; the checks
    // below need finished results.
    ASSERT_TRUE(QTest::qWaitFor([&] { return doc->uiManager()->verificationDone(); }, 15000));

    EXPECT_FALSE(doc->uiManager()->verifyInProgress());
    EXPECT_TRUE(doc->reportAvailable());
    EXPECT_EQ(window->started, 2);
    EXPECT_EQ(window->done, 1);
    EXPECT_EQ(window->results, 1);
    EXPECT_GT(doc->myChangeCount(), changes);
    EXPECT_EQ(moved->url(), QString::fromUtf8(server.base() + "/ok"));
    EXPECT_EQ(gone->objectForKey("code").toInt(), 404);
    EXPECT_TRUE(doc->uiManager()->canFixBrokenManual());
    EXPECT_EQ(doc->broker()->statisticsFromTree().totalManual(), 1);

    // A fresh read of the tree forgets the run's lists.
    doc->clearBroker();
    EXPECT_TRUE(doc->broker()->brokenBookmarks().empty());
}
