// Edits between collections with and without folders, and into public collections: folder
// names become tags, tags become folders, bookmarks become shared, each as the collection's
// setting says or as the user answers; a cancelled question changes nothing.

#include "DocumentTestEnv.h"


using platform::StringSet;
using platform::Value;

namespace {

QStringList sorted(const StringSet &set)
{
    QStringList l(set.begin(), set.end());
    l.sort();
    return l;
}

class BmTreeEditQuestionsTest : public DocumentEditTestEnv {
protected:
    // Safari: bar[F[x, G[y], sep], H[z]].
    std::shared_ptr<BmDoc> safariDoc()
    {
        return docWithTree(Browfile::browfileEasyBuiltinWithBrowservName("Safari", QString()), [](const BmItemPtr &root) {
            BmItemPtr bar = add(root, BmItem::Bar, "bar");
            BmItemPtr f = add(bar, BmItem::Folder, "F");
            add(f, BmItem::Bookmark, "x", "http://x.example/")->setTags(Value(StringSet{"t1"}));
            add(add(f, BmItem::Folder, "G"), BmItem::Bookmark, "y", "http://y.example/");
            add(f, BmItem::Separator, "sep");
            add(add(bar, BmItem::Folder, "H"), BmItem::Bookmark, "z", "http://z.example/");
        });
    }
    // A tag-based collection with the given bookmarks (name and tags) under its root.
    std::shared_ptr<BmDoc> serviceDoc(const char *service, const std::vector<std::pair<QString, StringSet>> &marks = {})
    {
        return docWithTree(Browfile::browfileEasyBuiltinWithBrowservName(service, QString()),
                           [&marks](const BmItemPtr &root) {
                               for (const auto &[name, tags] : marks) {
                                   BmItemPtr b = add(root, BmItem::Bookmark, name, "http://" + name + ".example/");
                                   if (!tags.isEmpty())
                                       b->setTags(Value(tags));
                               }
                           });
    }
};

}  // namespace

TEST_F(BmTreeEditQuestionsTest, FolderNamesBecomeTagsAndFoldersAreDropped)
{
    const auto safari = safariDoc();
    const auto google = serviceDoc("Google");
    google->browfile()->setAddParentNamesAsTags(Value(1));

    step([&] { editor.parentingAction(BmTreeEditor::kMove, {find(safari->root(), "F")}, {google->root()}, {0}); });
    // A bookmark moved on its own takes the names of the folders it was in.
    step([&] { editor.parentingAction(BmTreeEditor::kCopy, {find(safari->root(), "z")}, {google->root()}, {2}); });
    EXPECT_EQ(shape(*google->root()), "x,y,z");
    EXPECT_EQ(sorted(find(google->root(), "x")->tags()), QStringList({"F", "t1"}));
    EXPECT_EQ(sorted(find(google->root(), "y")->tags()), QStringList({"F", "G"}));
    EXPECT_EQ(sorted(find(google->root(), "z")->tags()), QStringList({"H"}));
    EXPECT_EQ(shape(*safari->root()), "bar[H[z]]");
    EXPECT_TRUE(transcript().isEmpty()) << "the setting answered";

    undo.undo();
    undo.undo();
    EXPECT_EQ(shape(*google->root()), "");
    EXPECT_EQ(shape(*safari->root()), "bar[F[x,G[y],sep],H[z]]");
    EXPECT_EQ(sorted(find(safari->root(), "x")->tags()), QStringList({"t1"})) << "the original is untouched";

    // Setting 0: no tags from folders.
    google->browfile()->setAddParentNamesAsTags(Value(0));
    step([&] { editor.parentingAction(BmTreeEditor::kCopy, {find(safari->root(), "y")}, {google->root()}, {0}); });
    EXPECT_TRUE(find(google->root(), "y")->tags().isEmpty());
}

TEST_F(BmTreeEditQuestionsTest, AskedQuestionsCancelOrRememberTheAnswer)
{
    const auto safari = safariDoc();
    const auto google = serviceDoc("Google");
    const QString before = shape(*safari->root());

    // Cancel: nothing changes and no step is registered.
    backEnd().queueAnswer(0);
    step([&] { editor.parentingAction(BmTreeEditor::kMove, {find(safari->root(), "z")}, {google->root()}, {0}); });
    EXPECT_EQ(shape(*safari->root()), before);
    EXPECT_EQ(shape(*google->root()), "");
    EXPECT_FALSE(undo.canUndo());
    EXPECT_EQ(backEnd().transcript().size(), 1);
    EXPECT_TRUE(transcript().contains("question")) << transcript().toStdString();
    EXPECT_EQ(KxAlert::sharedAlert().configurationCount(), 0);

    // No, with "don't ask again": stored as NO and not asked next time.
    backEnd().queueAnswer(-1, 1);
    step([&] { editor.parentingAction(BmTreeEditor::kCopy, {find(safari->root(), "z")}, {google->root()}, {0}); });
    EXPECT_TRUE(find(google->root(), "z")->tags().isEmpty());
    EXPECT_EQ(google->browfile()->addParentNamesAsTags(), Value(false));
    step([&] { editor.parentingAction(BmTreeEditor::kCopy, {find(safari->root(), "x")}, {google->root()}, {0}); });
    EXPECT_EQ(backEnd().transcript().size(), 2);
    EXPECT_EQ(shape(*google->root()), "x,z");
}

TEST_F(BmTreeEditQuestionsTest, TagsBecomeFoldersAndUndoTakesNewFoldersAway)
{
    const auto google = serviceDoc("Google", {{"p", {"t"}}, {"q", {"H"}}, {"r", {}}});
    google->browfile()->setCreateFoldersFromTags(Value(1));
    const auto safari = safariDoc();
    const BmItemPtr bar = safari->bookmarksBar();

    step([&] {
        editor.parentingAction(BmTreeEditor::kCopy, {find(google->root(), "p"), find(google->root(), "q"),
                                                     find(google->root(), "r")}, {bar}, {1});
    });
    // p into a new folder "t", q into the existing folder "H", r without tags as it is.
    EXPECT_EQ(shape(*bar), "F[x,G[y],sep],t[p],H[z,q],r");
    undo.undo();
    EXPECT_EQ(shape(*bar), "F[x,G[y],sep],H[z]");
    undo.redo();
    EXPECT_EQ(shape(*bar), "F[x,G[y],sep],t[p],H[z,q],r");
    EXPECT_EQ(shape(*google->root()), "p,q,r");

    // A bookmark named like a tag is no folder to file into.
    const auto google2 = serviceDoc("Google", {{"s", {"r"}}});
    google2->browfile()->setCreateFoldersFromTags(Value(1));
    step([&] { editor.parentingAction(BmTreeEditor::kCopy, {find(google2->root(), "s")}, {bar}, {0}); });
    EXPECT_EQ(shape(*bar), "r[s],F[x,G[y],sep],t[p],H[z,q],r");
}

TEST_F(BmTreeEditQuestionsTest, SharedMarksInPublicCollections)
{
    const auto safari = safariDoc();
    struct Case {
        int setting;
        Value expected;
    } cases[] = {{1, Value(true)}, {0, Value()}};
    for (const Case &c : cases) {
        const auto delicious = serviceDoc("Delicious");
        delicious->browfile()->setAddParentNamesAsTags(Value(0));
        delicious->browfile()->setMakeBookmarksShared(Value(c.setting));
        step([&] { editor.parentingAction(BmTreeEditor::kCopy, {find(safari->root(), "x")}, {delicious->root()}, {0}); });
        ASSERT_EQ(shape(*delicious->root()), "x");
        EXPECT_EQ(find(delicious->root(), "x")->isshared(), c.expected) << c.setting;
    }
    EXPECT_TRUE(transcript().isEmpty()) << transcript().toStdString();
}
