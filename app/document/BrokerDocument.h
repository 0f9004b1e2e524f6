#pragma once

// What a link verification run needs of its bookmarks document: the tree, the freshness
// state's verification events, the undo manager and the main window. BmDocBrokerLink gives
// these of a BmDoc; tests and the bench give their own.

#include "itemcore/BmItem.h"

class KxUndoManager;
class BmMainWindow;

class BrokerDocument {
public:
    virtual ~BrokerDocument() = default;
    virtual BmItemPtr verifyRoot() const = 0;
    virtual KxUndoManager *verifyUndoManager() = 0;
    // Null when no window is installed.
    virtual BmMainWindow *verifyMainWindow() = 0;
    virtual void tellVerifyStarted() = 0;
    virtual void tellVerified() = 0;
    virtual bool verifyInProgress() const = 0;
};
