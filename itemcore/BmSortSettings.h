#pragma once

// The settings that decide how a collection is sorted. They live with the collection's
// entry of the registry; the document hands them to the item model as this plain struct
// (or as the settings dictionary, through fromDict).

#include "platform/Value.h"

#include <QStringList>

struct BmSortSettings {
    enum SortBy { ByName = 0, ByURL = 1, ByDomainHostPath = 2 };
    enum FoldersAt { FoldersMixed = 0, FoldersFirst = 1, FoldersLast = 2 };
    // What a folder whose "sorted" attribute is absent does.
    enum DefaultSort { DefaultSorted = 0, DefaultNotSorted = 1, DefaultAsParent = 2 };

    int sortBy = ByName;                  // "sortBy"
    int sortFoldersAt = FoldersMixed;     // "sortFoldersAt"
    int defaultSortSetting = DefaultSorted;  // "defaultSortSetting"
    bool sortRoot = true;                 // "sortRoot": the root's own items
    bool sortCollectionsTop = true;       // "sortCollectionsTop": bar, menu, shared first
    bool sortBar = true;                  // "sortBar"
    bool sortMenu = true;                 // "sortMenu"
    bool filterIgnoredPrefixes = false;   // "filterIgnoredPrefixes"
    QStringList ignoredPrefixes;          // the global "ignoredPrefixes"

    // Reads the keys above from a collection's settings entry; a missing or mistyped key
    // keeps its default. The ignored prefixes are the global list, given apart.
    static BmSortSettings fromDict(const platform::Dict &entry,
                                   const QStringList &ignoredPrefixes = {});
};
