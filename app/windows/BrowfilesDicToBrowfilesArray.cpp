/*
 * Turns the registry's keys into records in one pass, dropping each key whose lookup gives null;
 * the entries' values are not read.
 */
#include "app/windows/BrowfilesDicToBrowfilesArray.h"

BrowfileList BrowfilesDicToBrowfilesArray::transformedValue(const platform::Value &browfilesDic)
{
    BrowfileList browfiles;
    const platform::Dict &dict = browfilesDic.dict();
    browfiles.reserve(size_t(dict.size()));
    for (const platform::Dict::Entry &entry : dict)
        if (BrowfilePtr browfile = Browfile::browfileWithIdentifier(entry.first, false))
            browfiles.push_back(std::move(browfile));
    return browfiles;
}
