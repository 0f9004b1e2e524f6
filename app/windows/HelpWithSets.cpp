/*
 * Copies string sets into value arrays; arrayWithSet() starts an empty array and leaves the
 * copying to addObjectsFromSet(), which keeps what an array already holds.
 */
#include "app/windows/HelpWithSets.h"

#include "framework/KxLog.h"

platform::Array arrayWithSet(const platform::StringSet &set, const QString &valueKeyPath)
{
    if (!valueKeyPath.isNull())
        KxLog(1, "arrayWithSet: value key path %@ is not supported; the members are taken", valueKeyPath);
    platform::Array array;
    addObjectsFromSet(array, set);
    return array;
}

void addObjectsFromSet(platform::Array &array, const platform::StringSet &set)
{
    for (const QString &member : set)
        array.push_back(platform::Value(member));
}
