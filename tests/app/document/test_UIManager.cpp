/*
 * Checks when a document's UIManager calls its sorting and its analysis stale. The fixture swaps
 * the manager's clock for fakeClock, and the tests move gNow by hand between the "tell" calls, so
 * each answer rests on the order and distance of ticks and not on real time. Every test makes its
 * own document with newDoc and speaks to the manager that document owns.
 */
#include "../stores/CollectionTestEnv.h"

#include "app/document/BmDoc.h"
#include "app/document/UIManager.h"

using platform::Value;

namespace {

double gNow = 1000;
double fakeClock()
{
    return gNow;
}

class UIManagerTest : public CollectionTestEnv {
protected:
    void SetUp() override
    {
        CollectionTestEnv::SetUp();
        UIManager::clock = fakeClock;
        gNow = 1000;
    }
    void TearDown() override
    {
        // The hook is static, so left in place it would carry the hand-moved time into whatever
        // test runs next.
        UIManager::clock = nullptr;
        CollectionTestEnv::TearDown();
    }
    static std::shared_ptr<BmDoc> newDoc()
    {
        return BmDoc::bmDocWithBrowfile(
            Browfile::browfileEasyBuiltinWithBrowservName(QStringLiteral("Safari"), QString()));
    }
};

}  // namespace

TEST_F(UIManagerTest, WhichEditsSpoilTheSort)
{
    struct Case {
        const char *what;
        int sortBy;
        bool names, urls, addsOrMoves, deletions;
        bool sortStale, analysisStale;
    };
    // A name edit spoils the sort under setting 0 but not 1, a URL edit under 2 but not 0.
    // Deleting leaves the remaining order intact, yet it spoils the analysis, as URL edits and
    // moves do.
    const Case cases[] = {
        {"name change, sorted by name", 0, true, false, false, false, true, false},
        {"name change, sorted by URL", 1, true, false, false, false, false, false},
        {"URL change, sorted by name", 0, false, true, false, false, false, true},
        {"URL change, sorted by URL", 2, false, true, false, false, true, true},
        {"move, sorted by URL", 1, false, false, true, false, true, true},
        {"deletion", 0, false, false, false, true, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const auto doc = newDoc();
        doc->browfile()->setSortBy(Value(c.sortBy));
        UIManager &m = *doc->uiManager();
        m.tellSortedAll();
        m.tellAnalyzed();
        // Puts the edit after both marks; edits within one tick are the next test's subject.
        gNow += 1;
        m.tellTreeModified(c.names, c.urls, c.addsOrMoves, c.deletions, false, false);
        EXPECT_EQ(m.sortingIsStale(), c.sortStale);
        EXPECT_EQ(m.analysisIsStale(), c.analysisStale);
    }
}

TEST_F(UIManagerTest, SortStatusAndEditsInTheSameTick)
{
    const auto doc = newDoc();
    UIManager &m = *doc->uiManager();
    m.tellSortedAll();
    EXPECT_EQ(m.sortStatus(), 1);
    // Nothing is edited between 1000 and 1004, so age alone takes the status from 1 to 2.
    gNow += 4;
    EXPECT_EQ(m.sortStatus(), 2);
    m.tellTreeModified(false, false, true, false, false, false);  // same clock tick as now
    // Edit, sort and edit all carry time 1004. The last edit has to count although its time equals
    // the sort's.
    m.tellSortedAll();
    m.tellTreeModified(false, false, true, false, false, false);
    EXPECT_TRUE(m.sortingIsStale());
    EXPECT_EQ(m.sortStatus(), 0);
    m.tellUnsorted();
    EXPECT_EQ(m.tTreeSorted(), 0);
}

// (That it drops only its own document when that closes is checked with the other children of
// a document.)
TEST_F(UIManagerTest, WithoutItsDocumentItAnswersNeutrally)
{
    const auto a = newDoc();
    a->close();
    ASSERT_FALSE(a->uiManager()->bmDoc());
    // The test still holds the closed document, so its manager can be called, but there is no
    // collection behind it to ask for a sort setting.
    a->uiManager()->tellTreeModified(true, true, true, true, true, true);
    EXPECT_TRUE(a->uiManager()->sortingIsStale());
}
