#pragma once

// KxManagedObject: the base of the plug-in's own managed objects. A subclass may name one
// attribute whose value must be unique among the objects of its entity; insertion of an object
// whose value another object already has is then refused.

#include "plugin/ManagedObject.h"

class KxManagedObject : public platform::ManagedObject {
public:
    // The attribute whose value must be unique; empty for no rule.
    virtual QString uniqueAttributeKey() const { return QString(); }
    // Whether the object may be inserted: no rule, no value, or no other object with the value.
    bool validateForInsert() const;

protected:
    KxManagedObject() = default;
};
