/*
 * Fills sort settings from a dictionary, starting from the struct's defaults and overwriting a
 * field only when its entry has a usable type, so a wrongly typed entry leaves the default.
 */
#include "itemcore/BmSortSettings.h"

static void readInt(const platform::Dict &d, const char *key, int &out)
{
    const platform::Value &v = d[key];
    if (v.isNumber())
        out = int(v.toInt());
}

static void readBool(const platform::Dict &d, const char *key, bool &out)
{
    const platform::Value &v = d[key];
    // Unlike readInt, this takes strings too, and toBool decides what they mean.
    if (v.isNumber() || v.isString())
        out = v.toBool();
}

BmSortSettings BmSortSettings::fromDict(const platform::Dict &entry, const QStringList &ignoredPrefixes)
{
    BmSortSettings s;
    readInt(entry, "sortBy", s.sortBy);
    readInt(entry, "sortFoldersAt", s.sortFoldersAt);
    readInt(entry, "defaultSortSetting", s.defaultSortSetting);
    readBool(entry, "sortRoot", s.sortRoot);
    readBool(entry, "sortCollectionsTop", s.sortCollectionsTop);
    readBool(entry, "sortBar", s.sortBar);
    readBool(entry, "sortMenu", s.sortMenu);
    readBool(entry, "filterIgnoredPrefixes", s.filterIgnoredPrefixes);
    // Copied even when filterIgnoredPrefixes is off; SortContext checks that flag and skips empty
    // prefixes.
    s.ignoredPrefixes = ignoredPrefixes;
    return s;
}
