#pragma once

// The bookmarks document as its link verification run sees it. Holds the document weakly
// and forgets it when the document closes.

#include "app/document/BrokerDocument.h"
#include "framework/KxDocChildObject.h"

#include <memory>

class BmDoc;

class BmDocBrokerLink : public BrokerDocument, public KxDocChildObject {
public:
    explicit BmDocBrokerLink(const std::shared_ptr<BmDoc> &doc);

    BmItemPtr verifyRoot() const override;
    KxUndoManager *verifyUndoManager() override;
    BmMainWindow *verifyMainWindow() override;
    void tellVerifyStarted() override;
    void tellVerified() override;
    bool verifyInProgress() const override;

private:
    std::shared_ptr<BmDoc> bmDoc() const;
};
