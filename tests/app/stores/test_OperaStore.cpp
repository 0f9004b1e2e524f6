/*
 * Loads a real Opera bookmark file into a store made by its class name, then checks the tree, the
 * noted file layout and the bytes written back. The store passes the tree it reads to a small
 * document through setTreeWithRoot, and the test looks for it there. A second store, given no
 * document, can still read but has nothing to write from.
 */
#include "app/stores/OperaStore.h"

#include "itemcore/BmItem.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

// A document that only keeps the tree it is given.
class TreeDoc : public StoreDocLink {
public:
    BmItemPtr root() const override { return root_; }
    void setTreeWithRoot(const BmItemPtr &root, bool rebuild, const BmItemPtr &, const BmItemPtr &,
                         const BmItemPtr &) override
    {
        root_ = root;
        rebuilt_ = rebuild;
    }
    BmItemPtr root_;
    bool rebuilt_ = false;
};

}  // namespace

TEST(OperaStore, LoadsIntoTheDocumentAndSavesWhatItRead)
{
    // The test owns the document; the store gets it as a weak pointer, so it has to outlive the
    // calls below.
    auto doc = std::make_shared<TreeDoc>();
    const StorePtr made = Store::storeWithClassName(QStringLiteral("OperaStore"), doc);
    ASSERT_TRUE(made);
    auto *store = dynamic_cast<OperaStore *>(made.get());
    ASSERT_TRUE(store);

    const QByteArray data = testsupport::readFile(testsupport::realworldFixturesDir() +
                                                  QStringLiteral("/opera/opera12-defaults-presync-zh.bookmarks.adr"));
    ASSERT_FALSE(data.isEmpty());
    EXPECT_EQ(store->getFromData(data), 0);
    ASSERT_TRUE(doc->root_);
    EXPECT_TRUE(doc->rebuilt_);
    EXPECT_EQ(store->data(), data);
    EXPECT_EQ(store->endLine(), QStringLiteral("\n"));
    EXPECT_EQ(store->endItem(), QStringLiteral("\n\n"));
    EXPECT_EQ(store->fileProperties()[QStringLiteral("fileHeader")].toString(), QStringLiteral("Opera Hotlist version 2.0"));
    EXPECT_EQ(doc->root_->childAtIndex(0)->name(), QStringLiteral("Trash"));
    EXPECT_EQ(store->storeDataRestoreAsRead(false), data);
    EXPECT_EQ(store->storeDataRestoreAsRead(true), data);

    // Opera numbers only grow.
    store->pushNextOperaIDPast(40);
    // The lower number changes nothing: after 40 the next numbers are 41 and 42, not 13.
    store->pushNextOperaIDPast(12);
    EXPECT_EQ(store->nextOperaID(), 41);
    EXPECT_EQ(store->nextOperaID(), 42);
}

TEST(OperaStore, WithoutADocumentNothingIsWritten)
{
    const StorePtr made = Store::storeWithClassName(QStringLiteral("OperaStore"), std::weak_ptr<StoreDocLink>());
    auto *store = dynamic_cast<OperaStore *>(made.get());
    ASSERT_TRUE(store);
    // Reading reports 0, as in the test above, although the tree had nowhere to go.
    EXPECT_EQ(store->getFromData("Opera Hotlist version 2.0\n\n#URL\n\tNAME=a\n\n"), 0);
    EXPECT_TRUE(store->storeDataRestoreAsRead(false).isEmpty());
}
