/*
 * Reads and changes one document's attributes inside a dictionary held under a single user
 * default. Nothing is cached: a read fetches that dictionary afresh, and a change copies it, edits
 * the document's entry and puts the whole back before synchronizing. Fetch and store are separate
 * steps, so two changes must not overlap, and both keys must be set before use.
 */
#include "framework/KxDocInPrefs.h"

#include "framework/KxLog.h"
#include "platform/UserDefaults.h"

using platform::Dict;
using platform::UserDefaults;
using platform::Value;

namespace {

void store(const QString &aggregateKey, const Dict &aggregate)
{
    UserDefaults &defaults = UserDefaults::standard();
    defaults.setObject(Value(aggregate), aggregateKey);
    if (!defaults.synchronize())
        KxLog(0, "Could not write the settings of %@", aggregateKey);
}

}  // namespace

KxDocInPrefs::KxDocInPrefs(const QString &aggregateKey, const QString &documentKey, const Dict &defaultDefaults)
    : aggregateKey_(aggregateKey), documentKey_(documentKey), defaultDefaults_(defaultDefaults)
{
}

Dict KxDocInPrefs::aggregate() const
{
    const Value value = UserDefaults::standard().objectForKey(aggregateKey_);
    return value.isDict() ? value.dict() : Dict();
}

void KxDocInPrefs::setObject(const Value &value, const QString &key)
{
    Dict all = aggregate();
    const Value &current = all.value(documentKey_);
    // An entry of another type counts as empty and is replaced by a dictionary holding just the
    // new attribute.
    Dict document = current.isDict() ? current.dict() : Dict();
    document.insert(key, value);
    all.insert(documentKey_, Value(std::move(document)));
    store(aggregateKey_, all);
}

Value KxDocInPrefs::objectForKey(const QString &key) const
{
    const Dict all = aggregate();
    const Value &document = all.value(documentKey_);
    if (document.isDict()) {
        const Value &value = document.dict().value(key);
        // A missing attribute falls through to the defaults, while a stored false or 0 is not nil
        // and wins over them.
        if (!value.isNil())
            return value;
    }
    return defaultDefaults_.value(key);
}

bool KxDocInPrefs::boolForKey(const QString &key) const
{
    const Value value = objectForKey(key);
    return !value.isNil() && value.toBool();
}

int KxDocInPrefs::integerForKey(const QString &key) const
{
    const Value value = objectForKey(key);
    return value.isNil() ? 0 : int(value.toInt());
}

void KxDocInPrefs::removeObjectForKey(const QString &key)
{
    const Value all = UserDefaults::standard().objectForKey(aggregateKey_);
    // Returns without writing when there is no aggregate or no entry, so removing never creates an
    // empty entry, as going through aggregate() would.
    if (!all.isDict())
        return;
    const Value &document = all.dict().value(documentKey_);
    if (!document.isDict())
        return;
    Dict changedDocument = document.dict();
    changedDocument.remove(key);
    Dict changedAll = all.dict();
    changedAll.insert(documentKey_, Value(std::move(changedDocument)));
    store(aggregateKey_, changedAll);
}

void KxDocInPrefs::removeAllAttributes()
{
    const Value all = UserDefaults::standard().objectForKey(aggregateKey_);
    if (all.isDict()) {
        Dict changed = all.dict();
        changed.remove(documentKey_);
        UserDefaults::standard().setObject(Value(std::move(changed)), aggregateKey_);
    }
    if (!UserDefaults::standard().synchronize())
        KxLog(0, "Could not write the settings of %@", aggregateKey_);
}
