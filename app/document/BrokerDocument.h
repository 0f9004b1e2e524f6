#pragma once

// What a link verification run needs of its bookmarks document: the tree, the freshness
// state's verification events, the undo manager and the main window's display.

#include "itemcore/BmItem.h"

class KxUndoManager;
class VerifyDisplay;

class BrokerDocument {
public:
    virtual ~BrokerDocument() = default;
    virtual BmItemPtr verifyRoot() const = 0;
    virtual KxUndoManager *verifyUndoManager() = 0;
    // Null when no window is installed.
    virtual VerifyDisplay *verifyDisplay() = 0;
    virtual void tellVerifyStarted() = 0;
    virtual void tellVerified() = 0;
    virtual bool verifyInProgress() const = 0;
};
