#include "app/document/DuplicateSearch.h"

#include "itemcore/BmItem.h"

#include <QHash>

#include <unordered_map>

DuplicateSearch::Snapshot DuplicateSearch::snapshotOfBookmarks(const BmItemList &bookmarks, const Options &options)
{
    Snapshot snapshot;
    snapshot.reserve(bookmarks.size());
    for (const BmItemPtr &b : bookmarks) {
        Entry e;
        if (b && b->isBookmark()) {
            e.urlNormalized = b->urlnormalized();
            if (options.exceptAllowed)
                e.allowedDupe = b->alloweddupe().toBool();
            if (options.ignoreDifferentCollections)
                e.collection = reinterpret_cast<uintptr_t>(b->collection());
        }
        snapshot.push_back(std::move(e));
    }
    return snapshot;
}

namespace {

// Group key: the address, and the collection when pairs must stay within one.
struct GroupKey {
    QString url;
    uintptr_t collection;
    bool operator==(const GroupKey &o) const { return collection == o.collection && url == o.url; }
};

// The map keeps each key's hash beside it, so a probe compares addresses only on equal hashes.
struct GroupKeyHash {
    size_t operator()(const GroupKey &k) const { return qHashMulti(0, k.url, k.collection); }
};

}  // namespace

DuplicateSearch::Result DuplicateSearch::findPairs(const Snapshot &snapshot, const Options &options,
                                                   const std::function<void()> &progressTick)
{
    Result result;
    const int n = int(snapshot.size());

    // Each bookmark's group (-1: none) and its rank among the group's members, in tree order.
    std::vector<int> groupOf(n, -1);
    std::vector<int> rankInGroup(n, 0);
    std::vector<int> groupSize;
    {
        std::unordered_map<GroupKey, int, GroupKeyHash> groups;
        groups.reserve(size_t(n));
        for (int i = 0; i < n; ++i) {
            const Entry &e = snapshot[size_t(i)];
            if (e.urlNormalized.isEmpty())
                continue;
            // An allowed bookmark takes part in no pair at all when allowed ones are left out.
            if (options.exceptAllowed && e.allowedDupe)
                continue;
            const GroupKey key{e.urlNormalized, options.ignoreDifferentCollections ? e.collection : 0};
            const auto [it, inserted] = groups.try_emplace(key, int(groupSize.size()));
            if (inserted)
                groupSize.push_back(0);
            groupOf[size_t(i)] = it->second;
            rankInGroup[size_t(i)] = groupSize[size_t(it->second)]++;
        }
    }

    // Members of each group in tree order, laid out one group after the other.
    std::vector<int> groupStart(groupSize.size() + 1, 0);
    for (size_t g = 0; g < groupSize.size(); ++g)
        groupStart[g + 1] = groupStart[g] + groupSize[g];
    std::vector<int> members(size_t(groupStart.back()));
    for (int i = 0; i < n; ++i)
        if (groupOf[size_t(i)] >= 0)
            members[size_t(groupStart[size_t(groupOf[size_t(i)])] + rankInGroup[size_t(i)])] = i;

    const int half = std::max(1, n / 2);
    int done = 0;
    for (int c = n - 1; c >= 0; --c) {
        const int g = groupOf[size_t(c)];
        if (g >= 0) {
            const int *earlier = members.data() + groupStart[size_t(g)];
            for (int k = 0; k < rankInGroup[size_t(c)]; ++k) {
                result.pairs.emplace_back(earlier[k], c);
                if (!options.unlimited && int(result.pairs.size()) > kMaxPairs) {
                    result.tooMany = true;
                    return result;
                }
            }
        }
        if (++done % half == 0 && progressTick)
            progressTick();
    }
    return result;
}
