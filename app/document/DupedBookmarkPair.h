#pragma once

// DupedBookmarkPair: two bookmarks of one document that point to the same site, b1 the
// earlier in tree order, as the duplicate finder lists them.

#include "itemcore/BmItem.h"

#include <QString>

#include <memory>

class DupedBookmarkPair {
public:
    DupedBookmarkPair() = default;
    DupedBookmarkPair(BmItemPtr b1, BmItemPtr b2) : b1_(std::move(b1)), b2_(std::move(b2)) {}

    void setB1(BmItemPtr b1, BmItemPtr b2)
    {
        b1_ = std::move(b1);
        b2_ = std::move(b2);
    }
    void setSkipped() { wasSkipped_ = true; }
    void setUnskipped() { wasSkipped_ = false; }
    bool wasSkipped() const { return wasSkipped_; }
    const BmItemPtr &b1() const { return b1_; }
    const BmItemPtr &b2() const { return b2_; }
    QString url() const { return b1_ ? b1_->url() : QString(); }
    // Not skipped, both bookmarks there, and neither deleted (disposition 1) or allowed (2)
    // by the duplicate tools.
    bool isActive() const;

private:
    BmItemPtr b1_;
    BmItemPtr b2_;
    bool wasSkipped_ = false;
};

using DupedBookmarkPairPtr = std::shared_ptr<DupedBookmarkPair>;
