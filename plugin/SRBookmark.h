#pragma once

// SRBookmark: one object of the entity "Bookmark" of Shiira's bookmark database (table
// ZBOOKMARK), and its conversion to and from the document's items.
//
// Attributes: "title", "type" ("Root", "BookmarksBar", "BookmarksMenu", "Folder", "HTML",
// "JaavScript" (Shiira's own spelling) or "RSS"), "browser", "isMutable", "index" (position
// among the siblings), "urlString", "isAutoTab", and the relationship "parent"; "children" is
// its inverse, kept in memory.

#include "plugin/ManagedObject.h"

#include <QString>

#include <memory>
#include <vector>

class BmItem;
using BmItemPtr = std::shared_ptr<BmItem>;

namespace platform {
class ManagedObjectContext;
}

class SRBookmark;
using SRBookmarkPtr = std::shared_ptr<SRBookmark>;

class SRBookmark : public platform::ManagedObject {
public:
    static constexpr const char *kEntityName = "Bookmark";
    static constexpr const char *kTypeRoot = "Root";
    static constexpr const char *kTypeBar = "BookmarksBar";
    static constexpr const char *kTypeMenu = "BookmarksMenu";
    static constexpr const char *kTypeFolder = "Folder";
    static constexpr const char *kTypeHTML = "HTML";
    static constexpr const char *kTypeJavaScript = "JaavScript";
    static constexpr const char *kTypeRSS = "RSS";
    static constexpr const char *kBrowserShiira = "Shiira";

    static platform::EntityDescription entityDescription();
    static SRBookmarkPtr cast(const platform::ManagedObjectPtr &object);
    // Links every object of the context to its parent's children (after a fetch of all).
    static void linkChildren(platform::ManagedObjectContext &context);

    QString title() const;
    void setTitle(const QString &title);
    QString type() const;
    void setType(const QString &type);
    QString browser() const;
    void setBrowser(const QString &browser);
    platform::Value isMutable() const;
    void setIsMutable(const platform::Value &value);
    platform::Value index() const;
    void setIndex(const platform::Value &value);
    QString urlString() const;
    void setUrlString(const QString &url);
    platform::Value isAutoTab() const;
    void setIsAutoTab(const platform::Value &value);
    SRBookmarkPtr parent() const;

    // The children, in no set order; sortedChildren by ascending "index" (no index first).
    const std::vector<SRBookmarkPtr> &children() const { return children_; }
    std::vector<SRBookmarkPtr> sortedChildren() const;
    void addChildrenObject(const SRBookmarkPtr &child);
    // Also deletes the child (and, as Shiira's model does, its contents) from the context.
    void removeChildrenObject(const SRBookmarkPtr &child);
    // Deletes the object and its contents from the context.
    void deleteWithContents();

    bool isFolder() const;
    bool isLeaf() const { return !isFolder(); }
    void insertBookmarks(const std::vector<SRBookmarkPtr> &bookmarks, unsigned position);
    void addBookmarks(const std::vector<SRBookmarkPtr> &bookmarks);
    void removeBookmarks(const std::vector<SRBookmarkPtr> &bookmarks);
    bool isDescendantOf(const SRBookmark *object) const;
    uint32_t nodeType() const;
    // The name of the icon that shows the object's kind; empty for a leaf without a URL.
    QString iconName() const;

    // A new item made from the object (no children; a container gets an empty list).
    BmItemPtr reformatShiiraToQuendle() const;

    // New objects in the context.
    static SRBookmarkPtr bookmarkForBookmarkBar(platform::ManagedObjectContext &context);
    static SRBookmarkPtr folderWithTitle(const QString &title, platform::ManagedObjectContext &context);
    static SRBookmarkPtr bookmarkWithTitle(const QString &title, const QString &url, platform::ManagedObjectContext &context);
    // Whether the object's type is one the store shows as what it is (a type of Shiira's
    // that the store does not know reads as node type 0).
    bool isKnownKind() const;
    // An object read from the database takes the values of the item it was read as (those
    // bookmarkWithBmItem gives a new object) and its place (index; none for -1); its other
    // columns (the icon Shiira keeps for its address among them, unless the address changed)
    // stay as read. A row of a type the store does not know only moves. False, and nothing
    // changed, when the item is of another kind than the object.
    bool takeValuesOfBmItem(const BmItem &item, int index);
    // The object for one item; null (logged) for a node type that Shiira has no form of.
    static SRBookmarkPtr bookmarkWithBmItem(const BmItem &item, platform::ManagedObjectContext &context);
    // The same for an item whose position among its siblings is known.
    static SRBookmarkPtr bookmarkWithBmItem(const BmItem &item, int index, platform::ManagedObjectContext &context);

private:
    static SRBookmarkPtr insertNew(platform::ManagedObjectContext &context);
    std::vector<SRBookmarkPtr> children_;
};
