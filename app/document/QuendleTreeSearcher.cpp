#include "app/document/QuendleTreeSearcher.h"

#include "framework/KxLog.h"

BmItemList QuendleTreeSearcher::searchFor(int, const QString &, const QStringList &, int,
                                          const std::vector<std::shared_ptr<QuendleSearchCriterion>> &,
                                          const BmItemPtr &)
{
    KxLog(0, "Searching bookmarks is not available");
    return {};
}
