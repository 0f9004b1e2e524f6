// One direction of a migration on small trees built here and on real browser files: the
// destination's tree and the counts for each combination of options, the bar folder of a
// destination without a bar collection, and undo and redo of the whole replacement.

#include "DocumentTestEnv.h"

#include "app/document/MigrationEngine.h"
#include "support/TestSupport.h"

#include <QDir>

using platform::Value;

namespace {

// A separator is told apart from a bookmark here; whatever is not listed, bookmarks included, is
// shown as "*".
QString typeMark(const BmItem &item)
{
    switch (item.nodeType()) {
    case BmItem::Bar: return QStringLiteral("BAR");
    case BmItem::Menu: return QStringLiteral("MENU");
    case BmItem::Shared: return QStringLiteral("SHARED");
    case BmItem::Folder: return QStringLiteral("F");
    case BmItem::Separator: return QStringLiteral("--");
    default: return QStringLiteral("*");
    }
}

// One line per item, indented by depth: kind, name, address, tags, personal-bar position and
// shared mark.
void dumpInto(const BmItem &item, int depth, QString &out)
{
    // Walks depth first and starts below the item passed in, so a document's root has no line of
    // its own and its children stand at depth 0. A folder's contents follow directly after it, two
    // spaces further in.
    for (const BmItemPtr &c : item.children()) {
        QString line = QString(depth * 2, QLatin1Char(' ')) + typeMark(*c);
        if (!c->isSeparator())
            line += QLatin1Char(' ') + c->name();
        if (!c->url().isEmpty())
            line += QStringLiteral(" <") + c->url() + QLatin1Char('>');
        QStringList tags = c->tags().values();
        // Tags come from a set, whose order is not fixed; sorting keeps the dump the same from run
        // to run.
        tags.sort();
        if (!tags.isEmpty())
            line += QStringLiteral(" #") + tags.join(QLatin1Char('#'));
        // Tested for nil and not for zero, because -1 is a value that is really set and must be
        // shown, while an item without a position shows nothing.
        if (!c->operapersonalbarposition().isNil())
            line += QStringLiteral(" @") + QString::number(c->operapersonalbarposition().toInt());
        if (c->isshared().toBool())
            line += QStringLiteral(" shared");
        out += line + QLatin1Char('\n');
        dumpInto(*c, depth + 1, out);
    }
}

QString dump(const BmDoc &doc)
{
    QString out;
    dumpInto(*doc.root(), 0, out);
    return out;
}

QString stats(const MigrationResult &r)
{
    return QStringLiteral("copied=%1 ignored=%2 deleted=%3").arg(r.copied).arg(r.ignored).arg(r.deleted);
}

// The defaults stand for a plain replacement that copies empty folders. Tests name only what
// differs, and the names in such an initializer must follow the order of declaration, so new
// members have to be placed with care.
struct Options {
    bool merge = false, avoid = false, favour = false, copyEmpty = true, parentTags = false, foldersFromTags = false,
         multiple = false, shared = false;
};

// Source and destination stay unset here; run fills them in from the two documents.
MigrationExecution execution(const Options &o)
{
    MigrationExecution e;
    e.merge = o.merge;
    e.avoidDupes = o.avoid;
    e.favorDestination = o.favour;
    e.copyEmptyFolders = o.copyEmpty;
    e.addParentNamesAsTags = o.parentTags;
    e.createFoldersFromTags = o.foldersFromTags;
    e.createFoldersMultiple = o.multiple;
    e.makeShared = o.shared;
    return e;
}

class MigrationEngineTest : public DocumentEditTestEnv {
protected:
    void SetUp() override
    {
        DocumentEditTestEnv::SetUp();
        editor.installAsTreeEdits();
    }

    // The path need not exist: trees are built in memory, and one test relies on the file being
    // absent.
    BrowfilePtr standalone(const QString &browser, const QString &file) const
    {
        return Browfile::initWithBrowservName(browser, QString(), Browfile::kStoreMediaStandalone, QString(), QString(),
                                              root + QLatin1Char('/') + file);
    }
    // Describes an account with a web service, which has no file path; its collections have tags
    // in place of folders.
    static BrowfilePtr service(const QString &name)
    {
        return Browfile::initWithBrowservName(name, QStringLiteral("me"), Browfile::kStoreMediaServer, QString(),
                                              QString(), QString());
    }

    // Safari: bar[a, F[x, y], sep], menu[b, dup, Empty[]].
    std::shared_ptr<BmDoc> safariSource()
    {
        // The addresses of x and dup also occur in the Firefox tree below, so these two are the
        // duplicates that the avoid option acts on.
        return docWithTree(standalone(QStringLiteral("Safari"), QStringLiteral("s.plist")), [](const BmItemPtr &r) {
            BmItemPtr bar = add(r, BmItem::Bar, "Bookmarks Bar");
            BmItemPtr menu = add(r, BmItem::Menu, "Bookmarks Menu");
            add(bar, BmItem::Bookmark, "a", "http://a.example/");
            BmItemPtr f = add(bar, BmItem::Folder, "F");
            add(f, BmItem::Bookmark, "x", "http://x.example/");
            // The comma inside the tag is deliberate: it is the delimiter of one service, and a
            // test below checks what becomes of it there.
            add(f, BmItem::Bookmark, "y", "http://y.example/")->setTags(Value(platform::StringSet{"t,1"}));
            add(bar, BmItem::Separator, "");
            add(menu, BmItem::Bookmark, "b", "http://b.example/");
            add(menu, BmItem::Bookmark, "dup", "http://d.example/");
            // Given an explicit empty list of children, so it is a folder with nothing in it.
            add(menu, BmItem::Folder, "Empty")->setChildren(BmItemList{});
        });
    }
    // Firefox: bar[d1, G[z, x2]], Old, sep, F[w].
    std::shared_ptr<BmDoc> firefoxDestination()
    {
        // d1 has the address of the source's dup, and x2 that of x without the closing slash, so a
        // match there shows that addresses are not compared letter by letter. F stands at the top
        // level, while the source's F is in the bar, so the two have the same name but not the
        // same place.
        return docWithTree(standalone(QStringLiteral("Firefox"), QStringLiteral("f.html")), [](const BmItemPtr &r) {
            BmItemPtr bar = add(r, BmItem::Bar, "Bookmarks Toolbar");
            add(bar, BmItem::Bookmark, "d1", "http://d.example/");
            BmItemPtr g = add(bar, BmItem::Folder, "G");
            add(g, BmItem::Bookmark, "z", "http://z.example/");
            add(g, BmItem::Bookmark, "x2", "http://x.example");
            add(r, BmItem::Bookmark, "Old", "http://old.example/");
            add(r, BmItem::Separator, "");
            add(add(r, BmItem::Folder, "F"), BmItem::Bookmark, "w", "http://w.example/");
        });
    }

    // Runs one direction and returns its counts. The source is only read; the destination is
    // changed in place.
    MigrationResult run(const Options &o, const std::shared_ptr<BmDoc> &source, const std::shared_ptr<BmDoc> &dest)
    {
        MigrationExecution e = execution(o);
        e.source = source->browfile();
        e.destination = dest->browfile();
        MigrationResult r;
        // The whole replacement goes into one step, so a single undo gives back the old tree.
        step([&] {
            // The destination decides the path: one with folders is rebuilt through the editor,
            // one without takes a flat list. The source may be of either kind in both.
            r = dest->browfile()->isHierarchical() ? MigrationEngine::toHierarchicalBmDoc(e, *source, dest, editor)
                                                   : MigrationEngine::toNonhierarchicalBmDoc(e, *source, dest);
        });
        return r;
    }
};

}  // namespace

TEST_F(MigrationEngineTest, SafariIntoFirefoxForEachOptionSet)
{
    // Each case gives the destination's whole tree and the counts, so an item that is lost,
    // doubled or out of order shows up as well.
    struct Case {
        const char *what;
        Options options;
        const char *tree;
        const char *counts;
    };
    // Only bookmarks are counted: the source's five are a, x, y, b and dup, while folders and
    // separators go uncounted. Replacing reports deleted=0 although the old tree is gone, as
    // deletions are counted for duplicates alone. With the source favoured, d1 and x2 go because
    // dup and x have their addresses, so deleted=2. With the destination favoured, dup and x stay
    // out, so ignored=2 and copied=3; then the source's separator stays out too and the
    // destination keeps its own.
    const Case cases[] = {
        {"replace: only the source's items, bar to bar, menu to the root",
         {},
         "BAR Bookmarks Toolbar\n"
         "  * a <http://a.example/>\n"
         "  F F\n"
         "    * x <http://x.example/>\n"
         "    * y <http://y.example/> #t,1\n"
         "  --\n"
         "* b <http://b.example/>\n"
         "* dup <http://d.example/>\n"
         "F Empty\n",
         "copied=5 ignored=0 deleted=0"},
        {"merge without avoiding duplicates: the destination loses its separators, same-named folders merge",
         {.merge = true},
         "BAR Bookmarks Toolbar\n"
         "  * d1 <http://d.example/>\n"
         "  F G\n"
         "    * z <http://z.example/>\n"
         "    * x2 <http://x.example>\n"
         "  * a <http://a.example/>\n"
         "  F F\n"
         "    * x <http://x.example/>\n"
         "    * y <http://y.example/> #t,1\n"
         "  --\n"
         "* Old <http://old.example/>\n"
         "F F\n"
         "  * w <http://w.example/>\n"
         "* b <http://b.example/>\n"
         "* dup <http://d.example/>\n"
         "F Empty\n",
         "copied=5 ignored=0 deleted=0"},
        {"merge avoiding duplicates, the source favoured: the destination's copies of its sites go",
         {.merge = true, .avoid = true},
         "BAR Bookmarks Toolbar\n"
         "  F G\n"
         "    * z <http://z.example/>\n"
         "  * a <http://a.example/>\n"
         "  F F\n"
         "    * x <http://x.example/>\n"
         "    * y <http://y.example/> #t,1\n"
         "  --\n"
         "* Old <http://old.example/>\n"
         "F F\n"
         "  * w <http://w.example/>\n"
         "* b <http://b.example/>\n"
         "* dup <http://d.example/>\n"
         "F Empty\n",
         "copied=5 ignored=0 deleted=2"},
        {"merge avoiding duplicates, the destination favoured: the source's copies and their emptied folders stay out",
         {.merge = true, .avoid = true, .favour = true},
         "BAR Bookmarks Toolbar\n"
         "  * d1 <http://d.example/>\n"
         "  F G\n"
         "    * z <http://z.example/>\n"
         "    * x2 <http://x.example>\n"
         "  * a <http://a.example/>\n"
         "  F F\n"
         "    * y <http://y.example/> #t,1\n"
         "* Old <http://old.example/>\n"
         "--\n"
         "F F\n"
         "  * w <http://w.example/>\n"
         "* b <http://b.example/>\n"
         "F Empty\n",
         "copied=3 ignored=2 deleted=0"},
        {"the options of a two-way migration: empty folders are not copied",
         {.merge = true, .avoid = true, .favour = true, .copyEmpty = false},
         "BAR Bookmarks Toolbar\n"
         "  * d1 <http://d.example/>\n"
         "  F G\n"
         "    * z <http://z.example/>\n"
         "    * x2 <http://x.example>\n"
         "  * a <http://a.example/>\n"
         "  F F\n"
         "    * y <http://y.example/> #t,1\n"
         "* Old <http://old.example/>\n"
         "--\n"
         "F F\n"
         "  * w <http://w.example/>\n"
         "* b <http://b.example/>\n",
         "copied=3 ignored=2 deleted=0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Both trees are built again for each case, since a run changes the destination.
        const auto source = safariSource();
        const auto dest = firefoxDestination();
        const QString sourceBefore = dump(*source);
        const MigrationResult r = run(c.options, source, dest);
        EXPECT_EQ(dump(*dest).toStdString(), std::string(c.tree));
        EXPECT_EQ(stats(r).toStdString(), std::string(c.counts));
        // A migration must leave its source as it was, whatever the options.
        EXPECT_EQ(dump(*source), sourceBefore);
        EXPECT_TRUE(dest->isDocumentEdited());
    }
}

TEST_F(MigrationEngineTest, UndoGivesBackTheDestinationAndRedoMigratesAgain)
{
    const auto source = safariSource();
    const auto dest = firefoxDestination();
    const QString before = dump(*dest);
    run({.merge = true, .avoid = true}, source, dest);
    const QString after = dump(*dest);
    // Without a real change the undo check below would pass for nothing.
    ASSERT_NE(after, before);
    // One call is enough, as the run is a single step.
    undo.undo();
    EXPECT_EQ(dump(*dest), before);
    undo.redo();
    EXPECT_EQ(dump(*dest), after);
}

TEST_F(MigrationEngineTest, OperaGetsABarFolderFirstOnlyWhenThereAreBarItems)
{
    // A function and not a document, because the second half needs an untouched destination.
    const auto opera = [this] {
        return docWithTree(standalone(QStringLiteral("Opera"), QStringLiteral("o.adr")), [](const BmItemPtr &r) {
            add(r, BmItem::Bookmark, "o", "http://o.example/");
        });
    };
    auto dest = opera();
    const MigrationResult r = run({.merge = true}, safariSource(), dest);
    // Opera has no bar collection, so the bar's items get a folder of their own ahead of the
    // bookmark already there. Items directly in it carry the position -1; x and y, one level
    // deeper, and the separator carry none. The menu's items go straight to the top level.
    EXPECT_EQ(dump(*dest).toStdString(),
              "F 000_Safari_bookmarksBar\n"
              "  * a <http://a.example/> @-1\n"
              "  F F @-1\n"
              "    * x <http://x.example/>\n"
              "    * y <http://y.example/> #t,1\n"
              "  --\n"
              "* o <http://o.example/>\n"
              "* b <http://b.example/>\n"
              "* dup <http://d.example/>\n"
              "F Empty\n");
    EXPECT_EQ(stats(r), "copied=5 ignored=0 deleted=0");
    const BmItemPtr barFolder = dest->root()->childAtIndex(0);
    // The folder made for the bar carries four marks that an ordinary folder is not given by the
    // tests' trees.
    for (const char *key : {"active", "expanded", "operalinkbarfolder", "operalinkbarstop"})
        EXPECT_TRUE(barFolder->objectForKey(key).toBool()) << key;

    // A source without bar items adds no bar folder.
    const auto menuOnly = docWithTree(standalone(QStringLiteral("Safari"), QStringLiteral("m.plist")),
                                      [](const BmItemPtr &r) {
                                          // The bar collection exists but is empty, so it is the
                                          // items and not the collection that decide whether a
                                          // folder is made.
                                          add(r, BmItem::Bar, "Bookmarks Bar");
                                          add(add(r, BmItem::Menu, "Bookmarks Menu"), BmItem::Bookmark, "m",
                                              "http://m.example/");
                                      });
    dest = opera();
    run({.merge = true}, menuOnly, dest);
    EXPECT_EQ(dump(*dest).toStdString(), "* o <http://o.example/>\n* m <http://m.example/>\n");
}

TEST_F(MigrationEngineTest, FromAndIntoCollectionsWithoutFolders)
{
    // Into a tag-based service: the names of the folders above as tags, a tag holding the
    // service's delimiter (",") spelled with "_" so that it stays one tag.
    const auto google = [this] {
        // A destination without folders: two bookmarks, of which d shares its address with the
        // source's dup.
        return docWithTree(service(QStringLiteral("Google")), [](const BmItemPtr &r) {
            add(r, BmItem::Bookmark, "g", "http://g.example/");
            add(r, BmItem::Bookmark, "d", "http://d.example/");
        });
    };
    auto dest = google();
    MigrationResult r = run({.merge = true, .avoid = true, .favour = true, .parentTags = true}, safariSource(), dest);
    // The tag F comes from the folder, while a and b lie directly in the bar and the menu, whose
    // names do not become tags. The tag "t,1" turns into "t_1". The order of the source is kept
    // after the destination's own items.
    EXPECT_EQ(dump(*dest).toStdString(),
              "* g <http://g.example/>\n"
              "* d <http://d.example/>\n"
              "* a <http://a.example/>\n"
              "* x <http://x.example/> #F\n"
              "* y <http://y.example/> #F#t_1\n"
              "* b <http://b.example/>\n");
    // dup is left out because d has its address, so four of the five are copied.
    EXPECT_EQ(stats(r), "copied=4 ignored=1 deleted=0");
    // Replacing: every bookmark of the service goes, every source bookmark is copied.
    dest = google();
    r = run({}, safariSource(), dest);
    // As with folders, replacing does not count the two old bookmarks as deleted.
    EXPECT_EQ(stats(r), "copied=5 ignored=0 deleted=0");
    EXPECT_EQ(dest->root()->numberOfChildren(), 5);
    // Two source bookmarks to one site remove the destination's once.
    dest = google();
    // g1 and g2 both have the address of the destination's g, so counting per source bookmark
    // would wrongly give 2 deletions.
    const auto twice = docWithTree(standalone(QStringLiteral("Safari"), QStringLiteral("t.plist")), [](const BmItemPtr &r) {
        BmItemPtr menu = add(r, BmItem::Menu, "Bookmarks Menu");
        add(menu, BmItem::Bookmark, "g1", "http://g.example/");
        add(menu, BmItem::Bookmark, "g2", "http://g.example/");
    });
    r = run({.merge = true, .avoid = true}, twice, dest);
    EXPECT_EQ(stats(r), "copied=2 ignored=0 deleted=1");
    // Both source bookmarks are copied: duplicates are looked for between the two sides and not
    // within one.
    EXPECT_EQ(dump(*dest).toStdString(), "* d <http://d.example/>\n* g1 <http://g.example/>\n* g2 <http://g.example/>\n");
    // Two destination bookmarks to one site leave the source's out once.
    const auto once = docWithTree(standalone(QStringLiteral("Safari"), QStringLiteral("o.plist")), [](const BmItemPtr &r) {
        BmItemPtr menu = add(r, BmItem::Menu, "Bookmarks Menu");
        add(menu, BmItem::Bookmark, "g", "http://g.example/");
        add(menu, BmItem::Bookmark, "h", "http://h.example/");
    });
    // Runs on the destination left by the step before, which now has g1 and g2 for one address.
    // The source's g is ignored once and h is copied.
    r = run({.merge = true, .avoid = true, .favour = true}, once, dest);
    EXPECT_EQ(stats(r), "copied=1 ignored=1 deleted=0");

    // A published service: copied bookmarks shared as asked.
    const auto delicious = docWithTree(service(QStringLiteral("Delicious")), [](const BmItemPtr &) {});
    // The source is used a second time, which is possible because a run does not change it.
    run({.merge = true, .shared = true}, twice, delicious);
    EXPECT_EQ(dump(*delicious).toStdString(),
              "* g1 <http://g.example/> shared\n* g2 <http://g.example/> shared\n");

    // From a service into folders: folders from the tags when asked, unfiled otherwise.
    const auto tagged = [this] {
        // p has two tags and q none, which separates the cases of folders made from tags: one
        // folder each, or no folder at all.
        return docWithTree(service(QStringLiteral("Google")), [](const BmItemPtr &r) {
            add(r, BmItem::Bookmark, "p", "http://p.example/")->setTags(Value(platform::StringSet{"news", "tech"}));
            add(r, BmItem::Bookmark, "q", "http://q.example/");
        });
    };
    const auto safari = [this] {
        return docWithTree(standalone(QStringLiteral("Safari"), QStringLiteral("d.plist")), [](const BmItemPtr &r) {
            add(r, BmItem::Bar, "Bookmarks Bar");
            add(r, BmItem::Menu, "Bookmarks Menu");
        });
    };
    auto folders = safari();
    // With the multiple option p is put into a folder for each of its tags and keeps both tags in
    // each place.
    run({.merge = true, .foldersFromTags = true, .multiple = true}, tagged(), folders);
    // q has no tag to name a folder and goes straight into the menu. The tree was built with the
    // names "Bookmarks Bar" and "Bookmarks Menu", but the two collections come out under the names
    // seen here.
    EXPECT_EQ(dump(*folders).toStdString(),
              "BAR 000_Safari_bookmarksBar\n"
              "MENU 000_Safari_bookmarksMenu\n"
              "  * q <http://q.example/>\n"
              "  F tech\n"
              "    * p <http://p.example/> #news#tech\n"
              "  F news\n"
              "    * p <http://p.example/> #news#tech\n");
    folders = safari();
    // Without folders from tags, p is placed once, directly in the menu, and its tags are still
    // kept on it.
    run({.merge = true}, tagged(), folders);
    EXPECT_EQ(dump(*folders).toStdString(),
              "BAR 000_Safari_bookmarksBar\n"
              "MENU 000_Safari_bookmarksMenu\n"
              "  * p <http://p.example/> #news#tech\n"
              "  * q <http://q.example/>\n");
}

TEST_F(MigrationEngineTest, SharedCollectionWithoutCounterpartBecomesAFolder)
{
    const auto omniweb = docWithTree(standalone(QStringLiteral("OmniWeb"), QStringLiteral("ow")), [](const BmItemPtr &r) {
        add(r, BmItem::Bar, "Bar");
        add(r, BmItem::Menu, "Menu");
        // Firefox has no collection of this kind, so neither the collection nor its contents have
        // an obvious place there.
        add(add(r, BmItem::Shared, "Rendezvous"), BmItem::Bookmark, "s", "http://s.example/");
    });
    const auto dest = firefoxDestination();
    const MigrationResult r = run({.merge = true}, omniweb, dest);
    // Looks for this part only, as the rest of the merged tree is checked elsewhere. The folder
    // keeps the collection's name and its bookmark.
    EXPECT_TRUE(dump(*dest).contains("F Rendezvous\n  * s <http://s.example/>\n")) << dump(*dest).toStdString();
    // The folder made from the collection is not counted, just the bookmark in it.
    EXPECT_EQ(r.copied, 1);
}

// Camino's top level takes folders but not bookmarks: a folder at the top of a Safari
// collection (beside its bar and menu) stays at the top, a bookmark there goes into the menu.
TEST_F(MigrationEngineTest, ATopLevelThatTakesFoldersButNotBookmarks)
{
    const auto source = docWithTree(standalone(QStringLiteral("Safari"), QStringLiteral("top.plist")),
                                    [](const BmItemPtr &r) {
                                        add(r, BmItem::Bar, "Bookmarks Bar");
                                        add(r, BmItem::Menu, "Bookmarks Menu");
                                        add(add(r, BmItem::Folder, "Top"), BmItem::Bookmark, "t", "http://t.example/");
                                        add(r, BmItem::Bookmark, "Loose", "http://loose.example/");
                                    });
    const auto dest = docWithTree(standalone(QStringLiteral("Camino"), QStringLiteral("c.plist")),
                                  [](const BmItemPtr &r) {
                                      add(r, BmItem::Bar, "Bookmark Bar");
                                      add(r, BmItem::Menu, "Bookmark Menu");
                                  });
    // Types are ordered by number, and one above the maximum is refused at the top. This checks
    // the premise: if bookmarks were allowed there, the test would prove nothing.
    ASSERT_LT(dest->maximumNodeTypeAllowedAtRoot(), unsigned(BmItem::Bookmark));
    const MigrationResult r = run({.merge = true}, source, dest);
    // The two bookmarks t and Loose; the folder Top is not counted.
    EXPECT_EQ(r.copied, 2);
    const QString tree = dump(*dest);
    // The line break in front of "F Top" matters: it shows that the folder starts a line without
    // indentation and so stands at the top level.
    EXPECT_TRUE(tree.contains(QStringLiteral("\nF Top\n  * t <http://t.example/>\n"))) << tree.toStdString();
    EXPECT_EQ(shape(*dest->bookmarksMenu()), "Loose") << tree.toStdString();
}

TEST_F(MigrationEngineTest, ADestinationTreeWithoutItsBarGetsOneForTheBarItems)
{
    // A browser that has a bar collection, but a tree in which none is present, as in a file with
    // loose bookmarks.
    const auto dest = docWithTree(standalone(QStringLiteral("Firefox"), QStringLiteral("flat.html")),
                                  [](const BmItemPtr &r) { add(r, BmItem::Bookmark, "Zeta", "http://zeta.example/"); });
    const MigrationResult r = run({.merge = true}, safariSource(), dest);
    EXPECT_EQ(r.copied, 5);
    // The five from Safari and Zeta, which was there before and must survive.
    EXPECT_EQ(int(dest->root()->extractBookmarksOnly().size()), 6);
    ASSERT_TRUE(dest->bookmarksBar());
    // The bar is made on demand and receives the source's bar in order. The comma at the end is
    // followed by the separator, which has an empty name.
    EXPECT_EQ(shape(*dest->bookmarksBar()), "a,F[x,y],");
}

TEST_F(MigrationEngineTest, RealFilesBothWays)
{
    const QString dir = testsupport::realworldFixturesDir();
    const QString html = dir + QStringLiteral("/netscape-html/firefox46-export-nested.html");
    const QString plist = dir + QStringLiteral("/safari/safari8-2015-defaults-readinglist.bookmarks.plist");
    ASSERT_REALWORLD_FIXTURE(html);
    ASSERT_REALWORLD_FIXTURE(plist);
    // Works on copies in the test's own folder, so the fixtures cannot be changed.
    QFile::copy(html, root + QStringLiteral("/ff.html"));
    QFile::copy(plist, root + QStringLiteral("/safari.plist"));
    const auto firefox = BmDoc::bmDocWithBrowfile(standalone(QStringLiteral("Firefox"), QStringLiteral("ff.html")));
    const auto safari = BmDoc::bmDocWithBrowfile(standalone(QStringLiteral("Safari"), QStringLiteral("safari.plist")));
    ASSERT_EQ(firefox->loadBookmarksFile(), 0);
    ASSERT_EQ(safari->loadBookmarksFile(), 0);
    docs.push_back(firefox);
    docs.push_back(safari);

    // Counted before the first run, since both trees are about to change.
    const int safariBookmarks = int(safari->root()->extractBookmarksOnly().size());
    const int firefoxBookmarks = int(firefox->root()->extractBookmarksOnly().size());
    // An empty file would let the sums below hold without showing anything.
    ASSERT_GT(safariBookmarks, 0);
    ASSERT_GT(firefoxBookmarks, 0);
    const QString firefoxBefore = dump(*firefox);

    // The options of a two-way migration, used for both directions.
    const Options twoWay{.merge = true, .avoid = true, .favour = true, .copyEmpty = false};
    const MigrationResult there = run(twoWay, safari, firefox);
    // Each source bookmark is either copied or ignored; none may disappear without being counted.
    EXPECT_EQ(there.copied + there.ignored, safariBookmarks);
    // With the destination favoured nothing is removed from it, so it grows by exactly the number
    // copied.
    EXPECT_EQ(int(firefox->root()->extractBookmarksOnly().size()), firefoxBookmarks + there.copied);
    const QString firefoxAfter = dump(*firefox);

    const MigrationResult back = run(twoWay, firefox, safari);
    // Everything the Safari file had is in Firefox now, so only Firefox's own bookmarks come
    // back (each site once).
    EXPECT_EQ(back.ignored, safariBookmarks);
    // Safari too is the favoured destination in its turn, so it only gains.
    EXPECT_EQ(int(safari->root()->extractBookmarksOnly().size()), safariBookmarks + back.copied);

    // The last step is undone first: this takes back Safari's, and the next call Firefox's.
    undo.undo();
    undo.undo();
    EXPECT_EQ(dump(*firefox), firefoxBefore);
    // A single redo brings back the earlier of the two steps, which is Firefox's.
    undo.redo();
    EXPECT_EQ(dump(*firefox), firefoxAfter);
}

TEST_F(MigrationEngineTest, FailsWithoutDocumentsToMigrate)
{
    // Neither file exists, so there are no documents to work on. The call goes to the engine's
    // full entry point, as run would need documents already built.
    MigrationExecution e;
    e.source = standalone(QStringLiteral("Safari"), QStringLiteral("missing.plist"));
    e.destination = standalone(QStringLiteral("Firefox"), QStringLiteral("missing.html"));
    const MigrationResult r = MigrationEngine::migrateMigration(e);
    EXPECT_FALSE(r.success);
    // A failed run reports zeros along with its failure, so nothing looks migrated.
    EXPECT_EQ(stats(r), "copied=0 ignored=0 deleted=0");
}
