#pragma once

// DuplicateSearch: the pairs of bookmarks that point to the same site, found in a snapshot of
// a tree, so that it can run on a worker thread while the main thread goes on editing the
// live tree.
//
// The snapshot holds, for each bookmark in tree order, what the search needs and nothing
// that leads back into the tree: its normalised address, its "alloweddupe" mark and an
// identity of the collection (bar, menu, shared) that holds it. A pair is given as the two
// bookmarks' positions in the snapshot, earlier first.
//
// Order of the pairs: every pair whose later bookmark is the last bookmark of the tree
// first, then those whose later bookmark is the one before it, and so on; within one later
// bookmark, in tree order of the earlier one. Bookmarks are grouped by hashing their
// normalised address, so the work grows with the number of bookmarks plus the number of
// pairs found, never with every pair of bookmarks.

#include <QString>

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

class BmItem;

class DuplicateSearch {
public:
    // More pairs than this stop the search (the pairs found so far are kept).
    static constexpr int kMaxPairs = 32768;

    struct Entry {
        QString urlNormalized;  // empty: the bookmark has no address and pairs with nothing
        bool allowedDupe = false;
        uintptr_t collection = 0;
    };
    using Snapshot = std::vector<Entry>;

    struct Options {
        bool exceptAllowed = false;               // leave out pairs with an allowed bookmark
        bool ignoreDifferentCollections = false;  // pair only bookmarks of one collection
        bool unlimited = false;                   // no stop at kMaxPairs pairs
    };

    struct Result {
        std::vector<std::pair<int, int>> pairs;  // (earlier, later) positions
        bool tooMany = false;                    // stopped at kMaxPairs + 1 pairs
    };

    // The snapshot of the given bookmarks (main thread: it reads the items). The allowed marks
    // and collections are read only when the options need them.
    static Snapshot snapshotOfBookmarks(const std::vector<std::shared_ptr<BmItem>> &bookmarks,
                                        const Options &options = {true, true, false});

    // The search. progressTick, when given, is called about twice over the whole run (after
    // each half of the bookmarks), on the calling thread.
    static Result findPairs(const Snapshot &snapshot, const Options &options,
                            const std::function<void()> &progressTick = {});
};
