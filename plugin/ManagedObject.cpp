/*
 * Keeps an object's values in a list parallel to its entity's attributes: attributeIndex turns a
 * key into a position for both reading and writing. The two lists must stay equally long and in
 * the same order.
 */
#include "plugin/ManagedObject.h"

#include "plugin/ManagedObjectContext.h"

namespace platform {

const char *AttributeDescription::sqlType() const
{
    switch (kind) {
    case Kind::String: return "VARCHAR";
    case Kind::Date: return "TIMESTAMP";
    case Kind::Bool:
    case Kind::Integer:
    case Kind::ToOne: return "INTEGER";
    case Kind::Data: return "BLOB";
    }
    return "VARCHAR";
}

int EntityDescription::attributeIndex(const QString &attribute) const
{
    for (size_t i = 0; i < attributes.size(); ++i)
        if (attributes[i].name == attribute)
            return int(i);
    return -1;
}

QString ManagedObject::objectIDURIString() const
{
    const QString store = context_ ? context_->storeIdentifier() : QString();
    return QStringLiteral("x-coredata://%1/%2/p%3").arg(store, entity_ ? entity_->name : QString()).arg(pk_);
}

const Value &ManagedObject::valueForKey(const QString &key) const
{
    // An unknown key, or an object without an entity, reads as nil.
    const int i = entity_ ? entity_->attributeIndex(key) : -1;
    return i < 0 ? Value::nil() : values_[size_t(i)];
}

void ManagedObject::setValueForKey(const Value &value, const QString &key)
{
    const int i = entity_ ? entity_->attributeIndex(key) : -1;
    // Setting an equal value returns early, so the object is not reported as changed.
    if (i < 0 || values_[size_t(i)] == value)
        return;
    // Told before the assignment, while the object still holds its old value.
    if (context_)
        context_->noteChanged(*this);
    values_[size_t(i)] = value;
}

}  // namespace platform
