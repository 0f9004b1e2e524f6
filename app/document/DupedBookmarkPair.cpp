/*
 * Decides whether a pair still needs attention; a nil disposition counts the same as zero.
 */
#include "app/document/DupedBookmarkPair.h"

namespace {
bool hasDisposition(const BmItem &b)
{
    const platform::Value &d = b.disposition();
    return !d.isNil() && d.toInt() != 0;
}
}  // namespace

bool DupedBookmarkPair::isActive() const
{
    return !wasSkipped_ && b1_ && b2_ && !hasDisposition(*b1_) && !hasDisposition(*b2_);
}
