#pragma once

// How the document meets its user. The main application asks: alerts, progress, the save's
// questions, the repair dialogs. A faceless process (the watcher) installs the headless policy:
// the document then asks nothing and takes the course a background job needs (a running
// browser or a file changed behind its back ends the save with an error, a damaged collection
// is read again without a dialog, a failed write is not retried).
//
// One policy is installed for the process; the interactive one until another is installed.
// Main thread only.

#include <memory>

class BmDocPolicy {
public:
    virtual ~BmDocPolicy() = default;

    // Whether the document may show alerts and progress and ask the user.
    virtual bool asksUser() const { return true; }
    // Whether a save first stores the per-item properties the file cannot hold under
    // "itemProps" (the main application's; the watcher leaves what it stored as it is).
    virtual bool storesItemPropertiesOnSave() const { return true; }
    // Whether the duplicate search stops once it has found more than
    // DuplicateSearch::kMaxPairs pairs.
    virtual bool limitsDuplicatePairs() const { return true; }
    // Whether a collection whose store lives in the plug-in may be opened.
    virtual bool opensPlugInStores() const { return true; }

    static const BmDocPolicy &current();
    // The policy installed now, to put back later.
    static std::shared_ptr<const BmDocPolicy> installed();
    // Null puts the interactive policy back.
    static void install(std::shared_ptr<const BmDocPolicy> policy);
};

// The watcher's: nobody to ask.
class BmDocHeadlessPolicy : public BmDocPolicy {
public:
    bool asksUser() const override { return false; }
    bool storesItemPropertiesOnSave() const override { return false; }
    bool limitsDuplicatePairs() const override { return false; }
    bool opensPlugInStores() const override { return false; }
};
