#include "app/document/QuendleTreeSearcher.h"

#include "framework/KxLog.h"

BmItemList QuendleTreeSearcher::searchFor(int, const QString &, const QStringList &, int, const Criteria &,
                                          const BmItemPtr &)
{
    KxLog(0, "Searching bookmarks is not available");
    return {};
}
