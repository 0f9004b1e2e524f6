/*
 * Moves bookmark attributes between a stored record and a BmItem, and compares the two. The record
 * keeps its tags as one string under "tagString" while the item has a set, so the key "tags" is
 * translated on both sides before values are compared or copied. Updating goes key by key through
 * updateKey, which writes where the values differ and reports whether the difference counts as a
 * change. testKey makes the same comparison without writing, so the equality test and the update
 * agree on what differs.
 */
#include "plugin/WebmarkMO.h"

#include "app/stores/Store.h"
#include "itemcore/BmItem.h"
#include "itemcore/UrlHelpers.h"
#include "plugin/ManagedObjectContext.h"

using platform::Value;

namespace {
const QString kTags = QStringLiteral("tags");
const QString kTagString = QStringLiteral("tagString");
const QString kSpace = QStringLiteral(" ");

Value itemValue(const BmItem &item, const QString &key)
{
    return key == kTags ? Value(item.tags()) : item.valueForKey(key);
}
}  // namespace

platform::EntityDescription WebmarkMO::entityDescription()
{
    using K = platform::AttributeDescription::Kind;
    platform::EntityDescription e;
    e.name = QString::fromLatin1(kEntityName);
    // "tags" is not declared here: it is a view of "tagString", so code that may meet that key has
    // to go through attribute() or updateKey().
    e.attributes = {{QStringLiteral("urlhash"), K::String},   {QStringLiteral("alloweddupe"), K::Bool},
                    {QStringLiteral("adddate"), K::Date},      {QStringLiteral("falsealarm"), K::Bool},
                    {QStringLiteral("shortcut"), K::String},   {QStringLiteral("url"), K::String},
                    {QStringLiteral("isshared"), K::Bool},     {QStringLiteral("rating"), K::Integer},
                    {QStringLiteral("matched"), K::Bool},      {QStringLiteral("comments"), K::String},
                    {QStringLiteral("name"), K::String},       {QStringLiteral("browfileidentifier"), K::String},
                    {QStringLiteral("tagString"), K::String}};
    // The constructor is private, so std::make_shared could not reach it; this lambda, inside a
    // member function, can.
    e.makeObject = [] { return std::shared_ptr<WebmarkMO>(new WebmarkMO()); };
    return e;
}

WebmarkMOPtr WebmarkMO::cast(const platform::ManagedObjectPtr &object)
{
    return std::dynamic_pointer_cast<WebmarkMO>(object);
}

QString WebmarkMO::url() const { return valueForKey(QStringLiteral("url")).toString(); }
QString WebmarkMO::name() const { return valueForKey(QStringLiteral("name")).toString(); }
QString WebmarkMO::urlhash() const { return valueForKey(QStringLiteral("urlhash")).toString(); }
QString WebmarkMO::tagString() const { return valueForKey(kTagString).toString(); }
bool WebmarkMO::matched() const { return valueForKey(QStringLiteral("matched")).toBool(); }
void WebmarkMO::setMatched(bool matched) { setValueForKey(Value(matched), QStringLiteral("matched")); }

platform::StringSet WebmarkMO::tags() const
{
    return Store::tagSetFromString(tagString(), kSpace);
}

void WebmarkMO::setTags(const platform::StringSet &tags)
{
    setValueForKey(Value(tagStringFromSet(tags)), kTagString);
}

QString WebmarkMO::tagStringFromSet(const platform::StringSet &tags)
{
    // In a steady order, so that a tag string written twice reads the same.
    QStringList sorted(tags.begin(), tags.end());
    sorted.sort();
    return sorted.join(QStringLiteral("  "));
}

Value WebmarkMO::attribute(const QString &key) const
{
    return key == kTags ? Value(tags()) : valueForKey(key);
}

BmItemPtr WebmarkMO::bmItem() const
{
    BmItemPtr item = BmItem::bmItemNodeType(BmItem::Bookmark);
    // Nine is the most that can follow: five attributes, the identifier, two more attributes and
    // the tags.
    item->reserveAttributes(9);
    for (const char *key : {"adddate", "alloweddupe", "comments", "falsealarm", "name"}) {
        const Value &v = valueForKey(QString::fromLatin1(key));
        if (!v.isNil())
            item->setObject(key, v);
    }
    if (const Value &hash = valueForKey(QStringLiteral("urlhash")); !hash.isNil())
        item->setPersistentidentifier(hash);
    for (const char *key : {"isshared", "url"}) {
        const Value &v = valueForKey(QString::fromLatin1(key));
        if (!v.isNil())
            item->setObject(key, v);
    }
    const platform::StringSet set = tags();
    if (!set.isEmpty())
        item->setTags(Value(set));
    return item;
}

bool WebmarkMO::equalObject1(const Value &a, const Value &b)
{
    // Brings both sides to one form: the array [b, a, b] becomes the set {a, b}, and an empty
    // array or set becomes nil. An empty string stays a value, so it differs from nil.
    auto normal = [](const Value &v) {
        if (v.isArray()) {
            platform::StringSet set;
            for (const Value &e : v.array())
                set.insert(e.toString());
            return set.isEmpty() ? Value() : Value(set);
        }
        if (v.isSet() && v.set().isEmpty())
            return Value();
        return v;
    };
    const Value x = normal(a);
    const Value y = normal(b);
    if (x.isNil() || y.isNil())
        return x.isNil() && y.isNil();
    return x == y;
}

bool WebmarkMO::updateKey(const QString &key, const BmItem &item)
{
    const Value mine = attribute(key);
    const Value theirs = itemValue(item, key);
    if (equalObject1(mine, theirs))
        return false;
    if (key == kTags)
        setTags(theirs.isSet() ? theirs.set() : platform::StringSet());
    else
        setValueForKey(theirs, key);
    // The new value is already stored at this point; for these two keys the caller is merely not
    // told of a change.
    return key != QLatin1String("falsealarm") && key != QLatin1String("alloweddupe");
}

bool WebmarkMO::testKey(const QString &key, const BmItem &item) const
{
    return !equalObject1(attribute(key), itemValue(item, key));
}

bool WebmarkMO::updatePropertiesToMatchBmItem(const BmItem &item)
{
    bool changed = false;
    // updateKey stands left of the || so that it still runs for the remaining keys once a change
    // was found; the other way round would skip them.
    for (const char *key : {"adddate", "alloweddupe", "comments", "falsealarm", "name", "isshared", "tags", "url"})
        changed = updateKey(QString::fromLatin1(key), item) || changed;
    // The hash is set from the item's URL even when no attribute differed, and it does not count
    // in the result.
    setValueForKey(Value(urlhelp::md5HashAsLowercaseHex(item.url())), QStringLiteral("urlhash"));
    return changed;
}

bool WebmarkMO::supportedAttributesAreEqualToBmItem(const BmItem &item) const
{
    // Leaves out "alloweddupe" and "falsealarm", the two keys for which updateKey reports no
    // change.
    for (const char *key : {"adddate", "comments", "name", "isshared", "tags", "url"})
        if (testKey(QString::fromLatin1(key), item))
            return false;
    return true;
}
