#include "app/document/Dupes.h"

#include "app/document/BmDoc.h"
#include "framework/KxLog.h"

namespace {

void logUnavailable(const char *what)
{
    KxLog(0, "Duplicate finder: %s is not available", what);
}

}  // namespace

Dupes::Dupes(const std::shared_ptr<BmDoc> &doc)
    : KxDocChildObject(doc, doc.get())
{
}

void Dupes::doAnalyzeExceptAllowed(bool, std::function<void()> done, bool)
{
    logUnavailable("doAnalyzeExceptAllowed");
    if (done)
        done();
}

bool Dupes::getFirstActiveDuplicateBookmarkPair(BmItemPtr *b1, BmItemPtr *b2)
{
    if (b1)
        b1->reset();
    if (b2)
        b2->reset();
    return false;
}

void Dupes::deleteOneOfCurrentDupePair(int)
{
    logUnavailable("deleteOneOfCurrentDupePair");
}

void Dupes::markAllowedOneOfCurrentDupePair(int)
{
    logUnavailable("markAllowedOneOfCurrentDupePair");
}

int Dupes::deleteOneOfEachRemainingDupePair()
{
    logUnavailable("deleteOneOfEachRemainingDupePair");
    return 0;
}
