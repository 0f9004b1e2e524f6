/*
 * Answers the link verification's questions about the bookmarks document and passes its start and
 * finish on to the UI manager. Each call locks the weakly held document for its own duration, so a
 * closed document yields null, false or no action.
 */
#include "app/document/BmDocBrokerLink.h"

#include "app/document/BmDoc.h"
#include "app/document/BmWindowServices.h"
#include "app/document/UIManager.h"

BmDocBrokerLink::BmDocBrokerLink(const std::shared_ptr<BmDoc> &doc) : KxDocChildObject(doc, doc.get()) {}

std::shared_ptr<BmDoc> BmDocBrokerLink::bmDoc() const
{
    // The static cast relies on the constructor having been given a BmDoc.
    return std::static_pointer_cast<BmDoc>(doc());
}

BmItemPtr BmDocBrokerLink::verifyRoot() const
{
    const auto d = bmDoc();
    return d ? d->root() : nullptr;
}

KxUndoManager *BmDocBrokerLink::verifyUndoManager()
{
    const auto d = bmDoc();
    return d ? d->undoManager() : nullptr;
}

BmMainWindow *BmDocBrokerLink::verifyMainWindow()
{
    const auto d = bmDoc();
    return d ? d->mainWindowController().get() : nullptr;
}

void BmDocBrokerLink::tellVerifyStarted()
{
    if (const auto d = bmDoc(); d && d->uiManager())
        d->uiManager()->tellVerifyStarted();
}

void BmDocBrokerLink::tellVerified()
{
    if (const auto d = bmDoc(); d && d->uiManager())
        d->uiManager()->tellVerified();
}

bool BmDocBrokerLink::verifyInProgress() const
{
    const auto d = bmDoc();
    return d && d->uiManager() && d->uiManager()->verifyInProgress();
}
