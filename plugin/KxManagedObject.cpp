/*
 * Checks uniqueness by searching the object's context for others of its entity with the same
 * value; the object itself is skipped, as the search may find it too.
 */
#include "plugin/KxManagedObject.h"

#include "plugin/ManagedObjectContext.h"

bool KxManagedObject::validateForInsert() const
{
    const QString key = uniqueAttributeKey();
    if (key.isEmpty())
        return true;
    const platform::Value value = valueForKey(key);
    if (value.isNil() || !managedObjectContext())
        return true;
    const auto others = managedObjectContext()->fetch(entity().name, [&](const platform::ManagedObject &o) {
        return &o != this && o.valueForKey(key) == value;
    });
    return others.empty();
}
