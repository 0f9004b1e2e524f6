#pragma once

// Sets of strings (tags) turned into arrays, for the inspector and the tag cloud.

#include "platform/Value.h"

#include <QString>

// The set's members in the set's own order. Only the members themselves are taken: a key path
// (to take a value of each member instead) is not supported and is logged.
platform::Array arrayWithSet(const platform::StringSet &set, const QString &valueKeyPath = QString());
// Appends the set's members in the set's own order.
void addObjectsFromSet(platform::Array &array, const platform::StringSet &set);
