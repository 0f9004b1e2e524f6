#include "app/document/MigrationEngine.h"

#include "app/document/BmAppControllerServices.h"
#include "app/document/BmDoc.h"
#include "app/document/BmTreeEditor.h"
#include "app/stores/Store.h"
#include "framework/KxLocalizedString.h"
#include "framework/KxLog.h"
#include "itemcore/BmItem.h"

#include <QHash>
#include <QSet>

#include <unordered_set>

using platform::Value;

namespace {

// The bookmarks of the trees, in tree order, each tree once (a tree inside an earlier one is
// skipped).
BmItemList bookmarksOf(std::initializer_list<BmItem *> trees)
{
    BmItemList out;
    std::vector<BmItem *> walked;
    for (BmItem *tree : trees) {
        if (!tree)
            continue;
        bool inside = false;
        for (BmItem *w : walked)
            inside |= tree == w || tree->isDescendantOf(w);
        if (inside)
            continue;
        walked.push_back(tree);
        tree->extractBookmarksOnly(out);
    }
    return out;
}

int countBookmarks(std::initializer_list<BmItem *> trees)
{
    return int(bookmarksOf(trees).size());
}

// Takes the marked items out of the tree below item, and with them every folder that is left
// without children by it (never the item itself). Answers how many such folders went. One
// pass over the tree, so that many removals from one long list of children stay linear.
int removeMarkedAndTheirEmptiedFolders(BmItem &item, const std::unordered_set<const BmItem *> &marked)
{
    if (!item.hasChildrenList() || item.children().empty())
        return 0;
    int foldersRemoved = 0;
    BmItemList kept;
    kept.reserve(item.children().size());
    bool changed = false;
    for (const BmItemPtr &child : item.children()) {
        if (marked.count(child.get())) {
            changed = true;
            continue;
        }
        if (child->isContainer() && !child->children().empty()) {
            foldersRemoved += removeMarkedAndTheirEmptiedFolders(*child, marked);
            if (child->isFolder() && child->children().empty()) {
                ++foldersRemoved;
                changed = true;
                continue;
            }
        }
        kept.push_back(child);
    }
    if (changed)
        item.setChildren(std::move(kept));
    return foldersRemoved;
}

void setTrue(BmItem &item, const char *key)
{
    item.setObject(key, Value(true));
}

// Moves every child of from to the end of to, in order.
void appendChildren(BmItem &from, BmItem &to)
{
    BmItemList moving = from.children();
    from.setChildren(BmItemList{});
    BmItemList all = to.children();
    all.insert(all.end(), moving.begin(), moving.end());
    to.setChildren(std::move(all));
}

QString tagDelimiterOf(const BmDoc &doc)
{
    return doc.store() ? doc.store()->tagDelimiter() : QString();
}

}  // namespace

MigrationResult MigrationEngine::migrateMigration(const MigrationExecution &execution)
{
    BmAppControllerServices *app = BmAppControllerServices::installed();
    std::shared_ptr<BmDoc> source, destination;
    if (app) {
        source = app->openBmDocForBrowfile(execution.source, false, true);
        if (source)
            destination = app->openBmDocForBrowfile(execution.destination, false, true);
    }
    BmTreeEditor *editor = app ? app->treeEditor() : nullptr;
    if (!source || !destination || !source->root() || !destination->root() || !editor) {
        KxLog(0, "-migrateMigration: can't read bookmarks for one of %@, %@",
              source ? source->displayName() : QStringLiteral("(null)"),
              destination ? destination->displayName() : QStringLiteral("(null)"));
        return {};
    }
    const BrowfilePtr d = destination->browfile();
    MigrationResult result = d && d->isHierarchical() ? toHierarchicalBmDoc(execution, *source, destination, *editor)
                                                      : toNonhierarchicalBmDoc(execution, *source, destination);
    result.success = true;
    return result;
}

MigrationResult MigrationEngine::toNonhierarchicalBmDoc(const MigrationExecution &execution, const BmDoc &source,
                                                        const std::shared_ptr<BmDoc> &destination)
{
    MigrationResult result;
    // 1. The source's bookmarks, copied without identifiers, with the names of their folders
    // as tags when asked.
    const BmItemPtr copy = source.root()->deepOrphanedCopySameIDs(false);
    BmItemList collected;
    copy->flattenAndSortByNodeTypeImmoveableContainers(nullptr, nullptr, &collected, nullptr,
                                                       execution.addParentNamesAsTags);
    // Loose them from the copy in one pass (one at a time would be quadratic in a long list).
    copy->recursivelyPerformSelectorDepthFirst([](BmItem &i) {
        if (i.isContainer())
            i.setChildren(BmItemList{});
    });
    // 2, 3. Tags fit for the destination; shared as asked where the service publishes.
    const QString delimiter = tagDelimiterOf(*destination);
    const BrowfilePtr d = destination->browfile();
    for (const BmItemPtr &c : collected) {
        if (!delimiter.isEmpty())
            c->replaceDelimiterSpoofsInTagsWithUnderscore(delimiter);
        if (d && d->isPublic())
            c->setIsshared(Value(execution.makeShared));
    }
    // 4, 5. What goes from the destination.
    const BmItemList current = destination->root()->extractBookmarksOnly();
    BmItemList toDelete;
    if (!execution.merge) {
        toDelete = current;
    } else if (execution.avoidDupes) {
        QHash<QString, std::vector<size_t>> bySite;
        for (size_t i = 0; i < collected.size(); ++i)
            if (!collected[i]->urlnormalized().isEmpty())
                bySite[collected[i]->urlnormalized()].push_back(i);
        std::vector<bool> dropped(collected.size(), false);
        for (const BmItemPtr &dItem : current) {
            if (!dItem->isBookmark() || dItem->urlnormalized().isEmpty())
                continue;
            const auto it = bySite.constFind(dItem->urlnormalized());
            if (it == bySite.constEnd())
                continue;
            if (execution.favorDestination) {
                for (size_t i : *it)
                    if (!dropped[i]) {
                        dropped[i] = true;
                        ++result.ignored;
                    }
            } else {
                toDelete.push_back(dItem);
                ++result.deleted;
            }
        }
        BmItemList left;
        left.reserve(collected.size());
        for (size_t i = 0; i < collected.size(); ++i)
            if (!dropped[i])
                left.push_back(collected[i]);
        collected = std::move(left);
    }
    // 6.
    result.copied = int(collected.size());
    destination->deleteBookmarks(toDelete, collected);
    return result;
}

MigrationResult MigrationEngine::toHierarchicalBmDoc(const MigrationExecution &execution, const BmDoc &source,
                                                     const std::shared_ptr<BmDoc> &destination, BmTreeEditor &editor)
{
    MigrationResult result;
    const BrowfilePtr sRecord = source.browfile();
    const BrowfilePtr dRecord = destination->browfile();
    const bool dHasBar = dRecord && dRecord->hasBar();
    const bool dIsOpera = dRecord && dRecord->browservName() == QLatin1String("Opera");
    const bool sIsOpera = sRecord && sRecord->browservName() == QLatin1String("Opera");
    const bool sHasMenu = sRecord && sRecord->hasMenu();
    const bool sHierarchical = !sRecord || sRecord->isHierarchical();
    const unsigned maxAtRoot = destination->maximumNodeTypeAllowedAtRoot();

    // 1. Staging containers shaped like the destination.
    const BmItemPtr sRoot = BmItem::bmItemNodeType(BmItem::Root);
    sRoot->setChildren(BmItemList{});
    const auto staging = [](bool wanted, uint32_t type) {
        BmItemPtr item;
        if (wanted) {
            item = BmItem::bmItemNodeType(type);
            item->setChildren(BmItemList{});
        }
        return item;
    };
    const BmItemPtr sBar = staging(dHasBar || dIsOpera, BmItem::Bar);
    const BmItemPtr sMenu = staging(dRecord && dRecord->hasMenu(), BmItem::Menu);
    const BmItemPtr sShared = staging(dRecord && dRecord->hasShared(), BmItem::Shared);

    // 2. The source's top-level items, copied with new identifiers, placed where the
    // destination can hold them. What has no place is counted and logged.
    int unplacedBookmarks = 0;
    const auto place = [&](const BmItemPtr &item, const BmItemPtr &into) {
        if (into)
            item->setToQuendleParent(into);
        else
            unplacedBookmarks += int(item->extractBookmarksOnly().size());
    };
    const auto placeChildren = [&](const BmItemPtr &item, const BmItemPtr &into) {
        const BmItemList kids = item->children();
        for (const BmItemPtr &k : kids)
            place(k, into);
    };
    for (const BmItemPtr &x : source.root()->children()) {
        const BmItemPtr c = x->deepOrphanedCopySameIDs(false);
        if (x->isBookmarksBar()) {
            placeChildren(c, sBar ? sBar : sRoot);
        } else if (x->isBookmarksMenu()) {
            placeChildren(c, sMenu ? sMenu : sRoot);
        } else if (x->isBookmarksShared()) {
            if (sShared) {
                placeChildren(c, sShared);
            } else {
                c->setNodeType(BmItem::Folder);
                place(c, maxAtRoot > 255 ? sRoot : sMenu);
            }
        } else if (c->nodeType() > maxAtRoot) {
            place(c, sMenu);
        } else {
            place(c, !sMenu || sHasMenu ? sRoot : sMenu);
        }
    }
    if (unplacedBookmarks)
        KxLog(0, "Migration from %@ to %@: %@ bookmarks have no place in the destination and are not copied",
              source.displayName(), destination->displayName(), QString::number(unplacedBookmarks));
    const std::initializer_list<BmItem *> stagedTrees = {sRoot.get(), sBar.get(), sMenu.get(), sShared.get()};

    // 3, 4. Separators and empty folders of the source.
    if (execution.merge && execution.favorDestination)
        for (BmItem *t : stagedTrees)
            if (t)
                t->recursivelyPerformSelector([](BmItem &i) { i.removeIfIsSeparator(); });
    if (!execution.copyEmptyFolders)
        for (BmItem *t : stagedTrees)
            if (t)
                t->recursivelyPerformSelectorDepthFirst([](BmItem &i) { i.removeIfIsEmptyFolder(); });

    // 5. The working copy of the destination.
    const BmItemPtr nRoot = BmItem::bmItemNodeType(BmItem::Root);
    nRoot->setChildren(BmItemList{});
    BmItemPtr nBar, nMenu, nShared;
    for (const BmItemPtr &x : destination->root()->children()) {
        const BmItemPtr c = x->deepOrphanedCopySameIDs(true);
        if (x->isBookmarksBar())
            nBar = c;
        else if (x->isBookmarksMenu())
            nMenu = c;
        else if (x->isBookmarksShared())
            nShared = c;
        else
            c->setToQuendleParent(nRoot);
    }

    // A destination whose collection has a bar, menu or shared collection that its tree
    // lacks gets an empty one, so that what is staged for it has a place.
    const auto ensure = [](BmItemPtr &container, const BmItemPtr &staged, uint32_t type) {
        if (staged && !container) {
            container = BmItem::bmItemNodeType(type);
            container->setChildren(BmItemList{});
        }
    };
    if (dHasBar)
        ensure(nBar, sBar, BmItem::Bar);
    ensure(nMenu, sMenu, BmItem::Menu);
    ensure(nShared, sShared, BmItem::Shared);

    // 6. A destination without a bar collection keeps its bar in a folder.
    bool barCreated = false;
    if (!dHasBar) {
        const QString barName = KxLocalized("000_Safari_bookmarksBar");
        for (const BmItemPtr &c : nRoot->children())
            if (c->name() == barName) {
                nBar = c;
                break;
            }
        if (!nBar && (!dRecord || dRecord->isHierarchical())) {
            nBar = BmItem::bmItemNodeType(BmItem::Folder);
            nBar->setChildren(BmItemList{});
            nBar->setName(Value(barName));
            nBar->setToQuendleParent(nRoot);
            nBar->operaIDCreateIfNone(true);
            nBar->removeFromParent();
            setTrue(*nBar, "active");
            setTrue(*nBar, "expanded");
            setTrue(*nBar, "operalinkbarfolder");
            setTrue(*nBar, "operalinkbarstop");
            barCreated = true;
        }
    }
    const std::initializer_list<BmItem *> destTrees = {nRoot.get(), nBar.get(), nMenu.get(), nShared.get()};

    // 7. Replacing empties the destination; merging drops its separators unless it is
    // favoured.
    if (!execution.merge) {
        for (BmItem *t : destTrees)
            if (t)
                t->setChildren(BmItemList{});
    } else if (!execution.favorDestination) {
        for (BmItem *t : destTrees)
            if (t)
                t->removeAllSeparators();
    }

    // 8. Feed addresses where the destination has none.
    if (sRecord && dRecord && sRecord->browserSupportsFeedURL() && !dRecord->browserSupportsFeedURL())
        for (BmItem *t : stagedTrees)
            if (t)
                t->recursivelyPerformSelector([](BmItem &i) { i.moveFeedURLToURL(); });

    // 9. Bookmarks to the same site on both sides.
    if (execution.avoidDupes) {
        QHash<QString, BmItemList> sourceBySite;
        for (const BmItemPtr &s : bookmarksOf(stagedTrees))
            if (!s->urlnormalized().isEmpty())
                sourceBySite[s->urlnormalized()].push_back(s);
        std::unordered_set<const BmItem *> removeFromSource, removeFromDestination;
        for (const BmItemPtr &dItem : bookmarksOf(destTrees)) {
            if (dItem->urlnormalized().isEmpty())
                continue;
            const auto it = sourceBySite.constFind(dItem->urlnormalized());
            if (it == sourceBySite.constEnd())
                continue;
            if (execution.favorDestination) {
                for (const BmItemPtr &s : *it)
                    if (removeFromSource.insert(s.get()).second)
                        ++result.ignored;
            } else if (removeFromDestination.insert(dItem.get()).second) {
                ++result.deleted;
            }
        }
        int parentsDeleted = 0;
        for (BmItem *t : stagedTrees)
            if (t && !removeFromSource.empty())
                parentsDeleted += removeMarkedAndTheirEmptiedFolders(*t, removeFromSource);
        for (BmItem *t : destTrees)
            if (t && !removeFromDestination.empty())
                parentsDeleted += removeMarkedAndTheirEmptiedFolders(*t, removeFromDestination);
        KxLog(5, "nParentsDeleted=%@", QString::number(parentsDeleted));
    }
    result.copied = countBookmarks(stagedTrees);

    // 10. Items placed on Opera's personal bar go to the bar.
    if (sIsOpera && sBar)
        for (BmItem *t : {sRoot.get(), sMenu.get(), sShared.get()})
            if (t)
                t->ifPersonalBarPositionMoveToBar(sBar.get());

    // 11. Tags fit for the destination.
    const QString delimiter = tagDelimiterOf(*destination);
    if (!delimiter.isEmpty())
        for (BmItem *t : stagedTrees)
            if (t)
                t->replaceDelimiterSpoofsInTagsWithUnderscore(delimiter);

    // 12. The favoured side's folders are the ones kept when same-named folders merge.
    for (BmItem *t : execution.favorDestination ? stagedTrees : destTrees)
        if (t)
            t->recursivelyPerformSelector([](BmItem &i) { i.setMasterYES(); });

    // 13. Folders from the tags of a source without folders.
    if (!sHierarchical && execution.createFoldersFromTags) {
        if (sMenu)
            sMenu->createFoldersFromTagsMultiple(execution.createFoldersMultiple);
        sRoot->createFoldersFromTagsMultiple(execution.createFoldersMultiple);
    }

    // 14. The staged items join the destination's containers.
    appendChildren(*sRoot, *nRoot);
    if (sBar && nBar)
        appendChildren(*sBar, *nBar);
    const bool barReceived = sBar && nBar && barCreated && !nBar->children().empty();
    if (sMenu && nMenu)
        appendChildren(*sMenu, *nMenu);
    if (sShared && nShared)
        appendChildren(*sShared, *nShared);

    // 15. Same-named folders merge; the marks go.
    for (BmItem *t : destTrees)
        if (t)
            t->consolidateFolders();
    for (BmItem *t : destTrees)
        if (t)
            t->recursivelyPerformSelector([](BmItem &i) { i.setMasterNO(); });

    // 16. The bar folder of a destination without a bar collection goes first in the root.
    BmItemPtr barToPass = nBar;
    if (dRecord && dRecord->isHierarchical() && !dHasBar) {
        barToPass = nullptr;
        if (nBar && (!barCreated || barReceived)) {
            for (const BmItemPtr &c : nBar->children())
                if (!c->isSeparator())
                    c->setOperapersonalbarposition(Value(int64_t(-1)));
            nBar->moveToQuendleParentAtIndex(nRoot, 0);
        } else if (nBar) {
            nBar->removeFromParent();
        }
    }

    // 17.
    editor.replaceTreeOfBmDoc(destination, nRoot, barToPass, nMenu, nShared, QString());
    return result;
}
