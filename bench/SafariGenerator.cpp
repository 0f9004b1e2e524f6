/*
 * Makes the dictionaries of a Safari-style bookmarks tree: leaf() gives a bookmark, folder() a
 * list around finished children, and root() the outermost list. The WebBookmarkType entry tells
 * leaves from lists. Each dictionary draws its own UUID, so the number and order of draws shape
 * the output for a given seed.
 */
#include "SafariGenerator.h"

using platform::Array;
using platform::Dict;
using platform::Value;

Value SafariGenerator::leaf()
{
    Dict d;
    // A leaf's title sits one level down, in URIDictionary, whereas folder() stores it directly
    // under Title.
    d.insert(QStringLiteral("URIDictionary"), Dict{{QStringLiteral("title"), title()}});
    d.insert(QStringLiteral("URLString"), url());
    d.insert(QStringLiteral("WebBookmarkType"), QStringLiteral("WebBookmarkTypeLeaf"));
    d.insert(QStringLiteral("WebBookmarkUUID"), uuid());
    // One draw decides both reading-list dictionaries, so a leaf has the two together or neither.
    if (chance(5)) {
        Dict rl;
        rl.insert(QStringLiteral("DateAdded"), date());
        if (chance(50))
            rl.insert(QStringLiteral("DateLastViewed"), date());
        rl.insert(QStringLiteral("PreviewText"), words(8 + below(20)));
        d.insert(QStringLiteral("ReadingList"), std::move(rl));
        Dict nonSync;
        nonSync.insert(QStringLiteral("AddedLocally"), chance(70));
        nonSync.insert(QStringLiteral("ArchiveOnDisk"), chance(50));
        nonSync.insert(QStringLiteral("DateLastFetched"), date());
        nonSync.insert(QStringLiteral("FetchResult"), below(3));
        d.insert(QStringLiteral("ReadingListNonSync"), std::move(nonSync));
    }
    if (chance(6)) {
        // The bytes start out undefined; the loop below must fill every one, or the output would
        // differ between runs.
        QByteArray blob(32 + below(64), Qt::Uninitialized);
        for (char &c : blob)
            c = char(next() & 0xFF);
        d.insert(QStringLiteral("Sync"), Dict{{QStringLiteral("Data"), blob},
                                              {QStringLiteral("Key"), uuid().toLower()}});
    }
    return d;
}

// The role is ignored: the bar and the menu differ from other folders by title alone.
Value SafariGenerator::folder(const QString &folderTitle, Array children, FolderRole)
{
    Dict d;
    d.insert(QStringLiteral("Children"), std::move(children));
    d.insert(QStringLiteral("Title"), folderTitle);
    d.insert(QStringLiteral("WebBookmarkType"), QStringLiteral("WebBookmarkTypeList"));
    d.insert(QStringLiteral("WebBookmarkUUID"), uuid());
    return d;
}

// Like folder(), but with a file version, which no inner list carries.
Value SafariGenerator::root(Array top)
{
    Dict root;
    root.insert(QStringLiteral("Children"), std::move(top));
    root.insert(QStringLiteral("Title"), QString());
    root.insert(QStringLiteral("WebBookmarkFileVersion"), 1);
    root.insert(QStringLiteral("WebBookmarkType"), QStringLiteral("WebBookmarkTypeList"));
    root.insert(QStringLiteral("WebBookmarkUUID"), uuid());
    return root;
}
