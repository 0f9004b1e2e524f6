#pragma once

// WebmarkMO: one cached post of a Delicious account (entity "Webmark", table ZWEBMARK in the
// plug-in's cache). It turns itself into a bookmark item, takes a bookmark item's attributes,
// and tells whether a bookmark item differs from it in what the service keeps.

#include "plugin/KxManagedObject.h"

#include <memory>

class BmItem;
using BmItemPtr = std::shared_ptr<BmItem>;
class WebmarkMO;
using WebmarkMOPtr = std::shared_ptr<WebmarkMO>;

class WebmarkMO : public KxManagedObject {
public:
    static constexpr const char *kEntityName = "Webmark";
    static platform::EntityDescription entityDescription();
    static WebmarkMOPtr cast(const platform::ManagedObjectPtr &object);

    QString url() const;
    QString name() const;
    QString urlhash() const;
    QString tagString() const;
    bool matched() const;
    void setMatched(bool matched);

    // The tags of "tagString" (split on spaces); setTags joins them with two spaces.
    platform::StringSet tags() const;
    void setTags(const platform::StringSet &tags);
    // The tags joined by two spaces, in alphabetical order.
    static QString tagStringFromSet(const platform::StringSet &tags);

    // A new bookmark item with the post's attributes; its identifier is the URL's hash.
    BmItemPtr bmItem() const;

    // Whether two attribute values count as equal: an array counts as the set of its
    // elements, an empty set as no value.
    static bool equalObject1(const platform::Value &a, const platform::Value &b);
    // Takes the item's value of the attribute when it differs; true when it did and the
    // service keeps the attribute (not "falsealarm" or "alloweddupe").
    bool updateKey(const QString &key, const BmItem &item);
    bool testKey(const QString &key, const BmItem &item) const;
    bool updatePropertiesToMatchBmItem(const BmItem &item);
    bool supportedAttributesAreEqualToBmItem(const BmItem &item) const;

private:
    WebmarkMO() = default;
    platform::Value attribute(const QString &key) const;
};
