// The duplicate finder of a real document: the document's tree and collection setting reach
// the search, and allowing a duplicate counts a change of the document.

#include "../stores/CollectionTestEnv.h"

#include "app/document/BmDoc.h"
#include "app/document/BmTreeEdits.h"
#include "app/document/Dupes.h"

using platform::Value;

namespace {

class BmDocDupesLinkTest : public CollectionTestEnv {};

BmItemPtr bookmark(const BmItemPtr &parent, const char *name, const char *url)
{
    BmItemPtr b = BmItem::bmItem();
    b->setName(Value(QString::fromLatin1(name)));
    b->setUrl(Value(QString::fromLatin1(url)));
    b->setToQuendleParent(parent);
    return b;
}

}  // namespace

TEST_F(BmDocDupesLinkTest, DocumentTreeAndSettingReachTheSearch)
{
    // A fresh document for each setting keeps the first pass's allowed duplicate out of the second
    // count.
    for (bool ignoreAcross : {false, true}) {
        const auto doc = BmDoc::bmDocWithBrowfile(
            Browfile::browfileEasyBuiltinWithBrowservName(QStringLiteral("Safari"), QString()));
        ASSERT_TRUE(doc);
        doc->browfile()->setIgnoreDupesInDifferentCollections(Value(ignoreAcross));
        BmItemPtr root = BmItem::bmItemNodeType(BmItem::Root);
        BmItemPtr bar = BmItem::bmItemNodeType(BmItem::Bar);
        BmItemPtr menu = BmItem::bmItemNodeType(BmItem::Menu);
        bar->setToQuendleParent(root);
        menu->setToQuendleParent(root);
        // The three addresses differ only in a trailing slash or index.html, and the search must
        // treat them as one page.
        bookmark(bar, "a", "http://example.com/");
        bookmark(bar, "b", "http://example.com");
        bookmark(menu, "c", "http://example.com/index.html");
        doc->setTreeWithRoot(root, false);

        doc->analyzeQueued(false, false, false, {});
        // Three equal bookmarks form three pairs: a-b, a-c and b-c. Ignoring duplicates across
        // collections drops the two pairs that join bar and menu, leaving a-b.
        EXPECT_EQ(doc->nDupes(), ignoreAcross ? 1 : 3) << ignoreAcross;
        EXPECT_TRUE(doc->dupes()->isIdle());

        // Stands in for the real edit by writing the first value straight into the first item,
        // which is enough for the allowed flag to be read back from b1.
        BmTreeEdits::changeObjectProperty() = [](const QString &key, const BmItemList &items,
                                                 const std::vector<Value> &values) {
            items[0]->setObject(key, values[0]);
        };
        const int before = doc->myChangeCount();
        BmItemPtr b1, b2;
        ASSERT_TRUE(doc->dupes()->getFirstActiveDuplicateBookmarkPair(&b1, &b2));
        doc->dupes()->markAllowedOneOfCurrentDupePair(1);
        EXPECT_EQ(doc->myChangeCount(), before + 1);
        EXPECT_TRUE(b1->alloweddupe().toBool());
        // The hook is process-wide, so it is removed before the next pass or test.
        BmTreeEdits::changeObjectProperty() = nullptr;
        doc->close();
    }
}
