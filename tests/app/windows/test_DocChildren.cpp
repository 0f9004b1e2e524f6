// A document's children (its plain auxiliary objects, its windows, its freshness state) each
// forget their own document when it closes, and only that one: a child of another document
// keeps its own. The same check for every kind of child, on real documents closed as the
// user closes them.

#include "../stores/CollectionTestEnv.h"

#include "app/document/BmDoc.h"
#include "app/document/QuendleDocumentController.h"
#include "app/document/UIManager.h"
#include "framework/KxDocChildObject.h"
#include "framework/widgets/KxDocChildWindowController.h"

#include <memory>

namespace {

// How each kind of child is made for a document and asked for it.
template <class Child>
struct ChildKind;

template <>
struct ChildKind<KxDocChildObject> {
    static std::unique_ptr<KxDocChildObject> make(const std::shared_ptr<BmDoc> &doc)
    {
        return std::make_unique<KxDocChildObject>(doc, doc.get());
    }
    static std::shared_ptr<void> docOf(const KxDocChildObject &child) { return child.doc(); }
};

template <>
struct ChildKind<KxDocChildWindowController> {
    static std::unique_ptr<KxDocChildWindowController> make(const std::shared_ptr<BmDoc> &doc)
    {
        return std::make_unique<KxDocChildWindowController>(QStringLiteral("MainWindow"), doc);
    }
    static std::shared_ptr<void> docOf(const KxDocChildWindowController &child) { return child.docAs<BmDoc>(); }
};

template <>
struct ChildKind<UIManager> {
    // The document's own freshness state, made by the document.
    static std::shared_ptr<UIManager> make(const std::shared_ptr<BmDoc> &doc) { return doc->uiManager(); }
    static std::shared_ptr<void> docOf(const UIManager &child) { return child.bmDoc(); }
};

template <class Child>
class DocChildren : public CollectionTestEnv {
protected:
    void SetUp() override
    {
        CollectionTestEnv::SetUp();
        QuendleDocumentController::sharedDocumentController().removeAllForTesting();
    }
    void TearDown() override
    {
        QuendleDocumentController::sharedDocumentController().removeAllForTesting();
        CollectionTestEnv::TearDown();
    }
    static std::shared_ptr<BmDoc> newDoc()
    {
        return BmDoc::bmDocWithBrowfile(
            Browfile::browfileEasyBuiltinWithBrowservName(QStringLiteral("Safari"), QString()));
    }
};

using Kinds = ::testing::Types<KxDocChildObject, KxDocChildWindowController, UIManager>;
TYPED_TEST_SUITE(DocChildren, Kinds);

}  // namespace

TYPED_TEST(DocChildren, DropOnlyTheirOwnDocumentWhenItCloses)
{
    using Kind = ChildKind<TypeParam>;
    const auto a = this->newDoc();
    const auto b = this->newDoc();
    ASSERT_TRUE(a && b);
    const auto childOfA = Kind::make(a);
    const auto childOfB = Kind::make(b);
    ASSERT_EQ(Kind::docOf(*childOfA), a);
    ASSERT_EQ(Kind::docOf(*childOfB), b);

    a->close();
    EXPECT_FALSE(Kind::docOf(*childOfA));
    EXPECT_EQ(Kind::docOf(*childOfB), b);

    b->close();
    EXPECT_FALSE(Kind::docOf(*childOfB));
}
