/*
 * Makes the dictionaries of a Camino-style bookmarks tree from values drawn from the base class.
 * leaf() and filler() give single entries, folder() wraps children that are already built, and
 * root() closes the tree around the top folders. The draws follow one another, so adding, dropping
 * or moving one changes what a given seed produces.
 */
#include "CaminoGenerator.h"

#include <cmath>
#include <utility>

using platform::Array;
using platform::Date;
using platform::Dict;
using platform::Value;

Value CaminoGenerator::leaf()
{
    Dict d;
    // Kept because the icon address below is cut from it; a second url() call could name another
    // site.
    const QString address = url();
    d.insert(QStringLiteral("Title"), title());
    d.insert(QStringLiteral("URL"), address);
    d.insert(QStringLiteral("UUID"), uuid());
    d.insert(QStringLiteral("Status"), chance(3) ? 1 + below(4) : 0);
    d.insert(QStringLiteral("VisitCount"), chance(40) ? below(500) : 0);
    // Written to the whole second, as Cocoa's XML dates are.
    if (chance(70))
        d.insert(QStringLiteral("LastVisitedDate"), Date{std::floor(date().seconds)});
    if (chance(5))
        d.insert(QStringLiteral("Description"), words(6 + below(20)));
    if (chance(3))
        d.insert(QStringLiteral("Keyword"), words(1).toLower());
    if (chance(30))
        d.insert(QStringLiteral("LinkedFaviconURL"), address.section(QLatin1Char('/'), 0, 2)
                                                         + QStringLiteral("/favicon.ico"));
    return d;
}

Value CaminoGenerator::filler()
{
    if (!chance(2))
        return {};
    return Dict{{QStringLiteral("Status"), 9}};
}

Value CaminoGenerator::folder(const QString &folderTitle, Array children, FolderRole role)
{
    // Stays 0 when the role is neither Bar nor Other, or when the draw for Other fails.
    int type = 0;
    if (role == FolderRole::Bar)
        type = 4;
    else if (role == FolderRole::Other && chance(4))
        type = chance(20) ? 16 : 1;  // now and then in the dock menu, else a tab group
    Dict d;
    d.insert(QStringLiteral("Children"), std::move(children));
    d.insert(QStringLiteral("FolderType"), type);
    d.insert(QStringLiteral("Title"), folderTitle);
    d.insert(QStringLiteral("UUID"), uuid());
    if (chance(5))
        d.insert(QStringLiteral("FolderDescription"), words(4 + below(10)));
    if (chance(2))
        d.insert(QStringLiteral("FolderKeyword"), words(1).toLower());
    return d;
}

// Needs at least two entries in top, since the first two are swapped without a size check.
Value CaminoGenerator::root(Array top)
{
    // The menu comes first in Camino's files.
    std::swap(top[0], top[1]);
    Dict root;
    root.insert(QStringLiteral("Children"), std::move(top));
    root.insert(QStringLiteral("FolderType"), 2);
    root.insert(QStringLiteral("Title"), QStringLiteral("Bookmarks"));
    return root;
}
