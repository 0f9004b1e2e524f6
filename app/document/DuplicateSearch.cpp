#include "app/document/DuplicateSearch.h"

#include "itemcore/BmItem.h"

#include <QHash>

#include <vector>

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

// The group of each bookmark (-1: none), found through a table of open addressing keyed by
// the hash of the address (and the collection when pairs must stay within one): one block
// for the whole search, no allocation for each address.
class GroupTable {
public:
    GroupTable(const DuplicateSearch::Snapshot &snapshot, bool byCollection)
        : snapshot_(snapshot), byCollection_(byCollection)
    {
        size_t capacity = 16;
        while (capacity < 2 * snapshot.size())
            capacity *= 2;
        slots_.assign(capacity, Slot{});
        mask_ = capacity - 1;
    }

    // The group of entry i, a new one (numbered from 0 in order of first member) when none
    // of the entries before it has its key.
    int groupOf(int i)
    {
        const DuplicateSearch::Entry &e = snapshot_[size_t(i)];
        const size_t hash = byCollection_ ? qHashMulti(0, e.urlNormalized, e.collection) : qHash(e.urlNormalized);
        for (size_t at = hash & mask_;; at = (at + 1) & mask_) {
            Slot &slot = slots_[at];
            if (slot.first < 0) {
                slot = Slot{hash, i, groups_++};
                return slot.group;
            }
            if (slot.hash == hash && sameKey(snapshot_[size_t(slot.first)], e))
                return slot.group;
        }
    }

private:
    struct Slot {
        size_t hash = 0;
        int first = -1;  // the group's first member
        int group = -1;
    };
    bool sameKey(const DuplicateSearch::Entry &a, const DuplicateSearch::Entry &b) const
    {
        return (!byCollection_ || a.collection == b.collection) && a.urlNormalized == b.urlNormalized;
    }

    const DuplicateSearch::Snapshot &snapshot_;
    const bool byCollection_;
    std::vector<Slot> slots_;
    size_t mask_ = 0;
    int groups_ = 0;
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
        GroupTable groups(snapshot, options.ignoreDifferentCollections);
        for (int i = 0; i < n; ++i) {
            const Entry &e = snapshot[size_t(i)];
            if (e.urlNormalized.isEmpty())
                continue;
            // An allowed bookmark takes part in no pair at all when allowed ones are left out.
            if (options.exceptAllowed && e.allowedDupe)
                continue;
            const int g = groups.groupOf(i);
            if (size_t(g) == groupSize.size())
                groupSize.push_back(0);
            groupOf[size_t(i)] = g;
            rankInGroup[size_t(i)] = groupSize[size_t(g)]++;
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
