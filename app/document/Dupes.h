#pragma once

// Dupes: the duplicate finder of one document. Only its interface is here so far: every
// operation logs that duplicate finding is not available and finds nothing.

#include "framework/KxDocChildObject.h"
#include "itemcore/BmItem.h"

#include <functional>
#include <memory>

class BmDoc;

class Dupes : public KxDocChildObject {
public:
    explicit Dupes(const std::shared_ptr<BmDoc> &doc);  // initWithDoc

    void doAnalyzeExceptAllowed(bool exceptAllowed, std::function<void()> done, bool threaded);
    int nDupedBookmarkPairs() const { return 0; }
    bool getFirstActiveDuplicateBookmarkPair(BmItemPtr *b1, BmItemPtr *b2);
    BmItemPtr currentDupedPairBookmark1() const { return {}; }
    BmItemPtr currentDupedPairBookmark2() const { return {}; }
    void deleteOneOfCurrentDupePair(int which);
    void markAllowedOneOfCurrentDupePair(int which);
    int deleteOneOfEachRemainingDupePair();
    void clear() {}
    // The busy lock: true when it could be taken at once in the idle condition.
    bool isIdle() const { return true; }
};
