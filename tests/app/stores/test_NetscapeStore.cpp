/*
 * Puts one small Firefox bookmark file through the store and checks the tree it yields, the text
 * written back and the alerts raised on the way. The fixture makes the store by class name around
 * a document double with a built-in Firefox record, and a scripted alert back end answers prompts
 * from a queue and keeps a transcript. The load helper clears the file properties and the tree
 * first, so a tree found afterwards came from that load.
 */
#include "CollectionTestEnv.h"
#include "StoreTestDoc.h"

#include "app/stores/FirefoxStore.h"
#include "app/stores/NavigatorStore.h"
#include "app/stores/NetscapeHtmlCodec.h"
#include "framework/KxAlert.h"
#include "framework/KxAlertScriptedBackEnd.h"

using platform::Dict;
using platform::Value;

namespace {

class RepairDoc : public StoreTestDoc {
public:
    bool firefoxRepair = false;
    void set_4_2_14_firefoxRepairYES() override { firefoxRepair = true; }
};

// The bytes are compared whole after a round trip, so indents and line ends count. The toolbar
// folder stands second on purpose, to show that its place is remembered.
const QByteArray kFile = "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n"
                         "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=UTF-8\">\n"
                         "<TITLE>Bookmarks</TITLE>\n<H1>Bookmarks</H1>\n\n<DL><p>\n"
                         "    <DT><A HREF=\"http://a/\">a</A>\n"
                         "    <DT><H3 PERSONAL_TOOLBAR_FOLDER=\"true\">Toolbar</H3>\n    <DL><p>\n"
                         "        <DT><A HREF=\"http://b/\">b</A>\n    </DL><p>\n"
                         "</DL><p>\n";

class NetscapeStoreTest : public CollectionTestEnv {
protected:
    void SetUp() override
    {
        CollectionTestEnv::SetUp();
        backEnd = installScriptedAlert();
        doc = std::make_shared<RepairDoc>();
        doc->record = Browfile::browfileEasyBuiltinWithBrowservName(QStringLiteral("Firefox"), QString());
        // The cast is unchecked and relies on the class name naming a kind of NetscapeStore.
        store = std::static_pointer_cast<NetscapeStore>(Store::storeWithClassName(QStringLiteral("FirefoxStore"), doc));
        ASSERT_TRUE(store);
    }
    int load(const QByteArray &data)
    {
        store->setFileProperties(Value(Dict{}));
        doc->tree.reset();
        return store->fillBmDoc(&data, nullptr, nullptr, nullptr);
    }

    std::shared_ptr<RepairDoc> doc;
    std::shared_ptr<NetscapeStore> store;
    KxAlertScriptedBackEnd *backEnd = nullptr;
};

TEST_F(NetscapeStoreTest, BrowserClassesAreFoundAndLoadGivesTheDocumentItsTree)
{
    EXPECT_TRUE(Store::hasStoreClass(QStringLiteral("NavigatorStore")));
    EXPECT_EQ(Store::storeWithClassName(QStringLiteral("NavigatorStore"), doc)->className(),
              QStringLiteral("NavigatorStore"));
    EXPECT_EQ(store->className(), QStringLiteral("FirefoxStore"));

    ASSERT_EQ(load(kFile), 0);
    ASSERT_TRUE(doc->tree);
    // The toolbar is second in the file but first in the tree. Its file position, 1, goes into the
    // properties, and the rendering below puts it back after the bookmark.
    EXPECT_TRUE(doc->tree->childAtIndex(0)->isBookmarksBar());
    EXPECT_EQ(store->fileProperties()[NetscapeHtmlCodec::kPositionBar].toInt(), 1);
    EXPECT_EQ(store->browserXMLDataFromRoot(*doc->tree, store->fileProperties().dict(), true, 0), kFile);
    EXPECT_TRUE(backEnd->transcript().isEmpty());
    EXPECT_FALSE(doc->firefoxRepair);
}

TEST_F(NetscapeStoreTest, BadFilesAlertAndLeaveTheDocumentAlone)
{
    // No data at all is told by the result code alone, without an alert.
    EXPECT_EQ(store->fillBmDoc(nullptr, nullptr, nullptr, nullptr), NetscapeHtmlCodec::kResultNoData);
    EXPECT_TRUE(backEnd->transcript().isEmpty());

    QByteArray broken = kFile;
    // With its closing quote gone, the address runs on past the > that should end the tag, so the
    // parser finds no end for that token.
    broken.replace("<A HREF=\"http://a/\">", "<HR ID=\"s\"><A HREF=\"http://a/>");
    EXPECT_EQ(load(broken), NetscapeHtmlCodec::kResultCorrupt);
    EXPECT_FALSE(doc->tree);
    EXPECT_TRUE(doc->firefoxRepair);
    ASSERT_EQ(backEnd->transcript().size(), 1);
    EXPECT_TRUE(backEnd->transcript()[0].contains(QLatin1String("err=232")));
    EXPECT_TRUE(backEnd->transcript()[0].contains(QLatin1String("Can't find closing > on token")));
    // Words of this desktop: the failure by name and reason, no class of another system's.
    EXPECT_TRUE(backEnd->transcript()[0].contains(QLatin1String("Reason: ")));
    EXPECT_FALSE(backEnd->transcript()[0].contains(QLatin1String("NSException")));
}

TEST_F(NetscapeStoreTest, RawApostrophesAskTheUser)
{
    QByteArray apostrophe = kFile;
    apostrophe.replace(">a</A>", ">Joe's</A>");
    struct Case {
        std::vector<int> answers;
        int result;
    };
    // A 1 ends the load with 210 and a 0 with 4. A -1 settles nothing and the question comes
    // again, so {-1, 0} leaves two transcript entries and the result of the 0.
    const Case cases[] = {{{1}, 210}, {{0}, 4}, {{-1, 0}, 4}};
    for (const Case &c : cases) {
        backEnd->clearTranscript();
        for (int a : c.answers)
            backEnd->queueAnswer(a);
        EXPECT_EQ(load(apostrophe), c.result);
        EXPECT_FALSE(doc->tree);
        EXPECT_EQ(backEnd->transcript().size(), qsizetype(c.answers.size()));
        EXPECT_TRUE(backEnd->transcript().last().contains(QLatin1String("Joe's")));
    }

    // A file that is not this user's browser file cannot be fixed by the browser: it is read
    // with its apostrophes as they stand, and renders back unchanged.
    const QString path = write(root + QStringLiteral("/exported.html"), apostrophe);
    // The store is not made anew: it goes by the record its document holds at the time of the
    // load.
    doc->record = Browfile::initWithBrowservName(QStringLiteral("Firefox"), QString(),
                                                 Browfile::kStoreMediaStandalone, QString(), QString(), path);
    ASSERT_TRUE(doc->record);
    backEnd->clearTranscript();
    ASSERT_EQ(load(apostrophe), 0);
    EXPECT_TRUE(backEnd->transcript().isEmpty());
    ASSERT_TRUE(doc->tree);
    // The toolbar takes index 0, so the file's first bookmark is at index 1.
    EXPECT_EQ(doc->tree->childAtIndex(1)->name(), QStringLiteral("Joe's"));
    EXPECT_EQ(store->browserXMLDataFromRoot(*doc->tree, store->fileProperties().dict(), true, 0), apostrophe);
}

}  // namespace
