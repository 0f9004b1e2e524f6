// The document's tree: its installation (a loaded tree, or an empty one for a new file) and
// its bytes in the collection's format, for the read-back test and the save.

#include "app/document/BmAppControllerServices.h"
#include "app/document/BmDoc.h"
#include "app/document/BmWindowServices.h"
#include "app/stores/HtmlTypeStore.h"
#include "app/stores/OmniWebStore.h"
#include "app/stores/OperaStore.h"
#include "app/stores/PlistTypeStore.h"
#include "framework/KxLocalizedString.h"

using platform::Value;

// Chooses the writer by the store's actual class. An OmniWeb collection gets an empty array here,
// because it is spread over three files and omniWebDataRestoringAsRead writes them one at a time.
// With no store or no matching class the result is empty too.
QByteArray BmDoc::storeDataRestoringAsRead(bool restoringAsRead)
{
    if (auto *plistStore = dynamic_cast<PlistTypeStore *>(store_.get()))
        return plistStore->storeDataFromTreeRestoringAsRead(restoringAsRead);
    if (auto *operaStore = dynamic_cast<OperaStore *>(store_.get()))
        return operaStore->storeDataRestoreAsRead(restoringAsRead);
    auto *htmlStore = dynamic_cast<HtmlTypeStore *>(store_.get());
    if (!htmlStore || isOmniWeb_ || !root_)
        return {};
    // A writer that yields nothing is turned into an empty array, so the caller sees failure and
    // absence alike as empty data.
    return htmlStore->browserXMLDataFromRoot(*root_, store_->fileProperties().dict(), restoringAsRead, 0)
        .value_or(QByteArray());
}

// Gives the bytes of one of the three files. Unlike the method above it answers nullopt when there
// is nothing to write from, which keeps a missing collection apart from empty data.
std::optional<QByteArray> BmDoc::omniWebDataRestoringAsRead(int fixture, bool restoringAsRead)
{
    auto *omniWeb = dynamic_cast<OmniWebStore *>(store_.get());
    if (!omniWeb || !root_)
        return std::nullopt;
    static constexpr uint32_t types[] = {BmItem::Bar, BmItem::Menu, BmItem::Shared};
    // The fixture serves as an index, so it must be the bar, menu or shared constant, and those
    // must stay consecutive in the order of this table: the bar's gives 0, the menu's 1, the
    // shared one's 2.
    const BmItemPtr collection = root_->firstChildOfNodeType(types[fixture - OmniWebStore::kFixtureBar]);
    if (!collection)
        return std::nullopt;
    const Value own = fixture == OmniWebStore::kFixtureBar    ? omniWeb->filePropertiesBar()
                      : fixture == OmniWebStore::kFixtureMenu ? omniWeb->filePropertiesMenu()
                                                              : omniWeb->filePropertiesShared();
    // Properties read from the file itself come first; when it has none, those of the store as a
    // whole are used.
    const platform::Dict properties =
        own.isDict() && !own.dict().isEmpty() ? own.dict() : store_->fileProperties().dict();
    return omniWeb->browserXMLDataFromRoot(*collection, properties, restoringAsRead, fixture);
}

// Replaces the document's tree. The old root is detached and the inspector released while root_
// still points to the old tree; then the new root is installed, linked to the document and, with
// rebuild, put into standard shape. A null root just removes the tree, and the views are updated
// in either case.
void BmDoc::setTreeWithRoot(const BmItemPtr &root, bool rebuild, const BmItemPtr &barIn, const BmItemPtr &menuIn,
                            const BmItemPtr &sharedIn)
{
    // A root that is installed a second time must not be detached from its own parent.
    if (root_ && root_ != root)
        root_->setParent(nullptr);
    if (BmAppControllerServices *app = BmAppControllerServices::installed()) {
        // Has to run before setRoot: afterwards root_ is the new tree, and an inspector still
        // editing an item of the old one would no longer be recognised.
        const BmItemPtr subject = app->inspectorSubject();
        if (subject && root_ && subject->rootItem() == root_.get())
            app->inspectorEndEditingAndClearSubject();
    }
    setRoot(root);
    if (root) {
        root->setBmDoc_Weakly(std::static_pointer_cast<BmDocLink>(shared_from_this()));
        // A container passed by the caller takes precedence over one found under the root.
        // setEmptyTree passes its own this way.
        const BmItemPtr bar = barIn ? barIn : root->firstChildOfNodeType(BmItem::Bar);
        const BmItemPtr menu = menuIn ? menuIn : root->firstChildOfNodeType(BmItem::Menu);
        const BmItemPtr shared = sharedIn ? sharedIn : root->firstChildOfNodeType(BmItem::Shared);
        if (rebuild) {
            root->setName(Value(displayName()));
            if (menu)
                menu->setName(Value(KxLocalized("000_Safari_bookmarksMenu")));
            // The bar gets the localized name for these two browsers only. For others it keeps the
            // name it came with, such as the one setEmptyTree gave it.
            if (bar && (browservName() == QLatin1String("Safari") || browservName() == QLatin1String("Camino")))
                bar->setName(Value(KxLocalized("000_Safari_bookmarksBar")));
            root->setNodeType(BmItem::Root);
            int index = 0;
            // The index advances only for containers that exist, so they end up first under the
            // root without gaps: bar, menu and shared get 0, 1 and 2, while bar and shared alone
            // get 0 and 1.
            for (const auto &[item, type] : {std::pair{bar, BmItem::Bar}, std::pair{menu, BmItem::Menu},
                                             std::pair{shared, BmItem::Shared}}) {
                if (!item)
                    continue;
                item->setNodeType(type);
                item->moveToQuendleParentAtIndex(root, index++);
            }
        }
    }
    updateViews();
    if (mainWindow_)
        mainWindow_->expandOutlineToUsersDefaultDepthIfDisplayingHierarchy();
}

namespace {

// The name a browser gives its bookmarks bar, menu and published collection in a new file of
// its own; null where its writer names them itself or there is none.
QString newFileContainerName(const QString &browser, uint32_t type)
{
    struct Row {
        const char *browser;
        uint32_t type;
        const char *name;
    };
    static const Row rows[] = {
        {"Firefox", BmItem::Bar, "Bookmarks Toolbar"},
        {"Navigator", BmItem::Bar, "Personal Toolbar Folder"},
        {"OmniWeb", BmItem::Bar, "Favorites"},
        {"OmniWeb", BmItem::Menu, "Bookmarks"},
        {"OmniWeb", BmItem::Shared, "Published"},
    };
    // Both browser and type must match. The null string for no match is what setEmptyTree tests
    // before it sets a name.
    for (const Row &row : rows)
        if (row.type == type && browser == QLatin1String(row.browser))
            return QString::fromLatin1(row.name);
    return QString();
}

}  // namespace

// Builds a root with just those containers the record says its browser has, then installs it
// through setTreeWithRoot with rebuild on, which sets the final order and types. Without a record
// the root stays bare.
void BmDoc::setEmptyTree()
{
    const BmItemPtr root = BmItem::bmItemNodeType(BmItem::Root);
    root->setChildren(BmItemList{});
    BmItemPtr bar, menu, shared;
    const QString browser = browservName();
    auto make = [&root, &browser](uint32_t type) {
        BmItemPtr item = BmItem::bmItemNodeType(type);
        item->setChildren(BmItemList{});
        item->setToQuendleParent(root);
        // Named as a new file of the browser names it: the outline shows it so, and a save
        // writes it so.
        if (const QString name = newFileContainerName(browser, type); !name.isNull())
            item->setName(Value(name));
        return item;
    };
    // A container the browser lacks stays null, and setTreeWithRoot skips it.
    if (browfile_ && browfile_->hasBar())
        bar = make(BmItem::Bar);
    if (browfile_ && browfile_->hasMenu())
        menu = make(BmItem::Menu);
    if (browfile_ && browfile_->hasShared())
        shared = make(BmItem::Shared);
    setTreeWithRoot(root, true, bar, menu, shared);
}
