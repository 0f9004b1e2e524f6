#pragma once

// What a store asks of the bookmarks document that owns it. The document implements this
// interface; a store whose document is gone (or that never had one) gets the neutral answers
// of the defaults below, so every call is safe without a document.

#include "app/stores/Browfile.h"
#include "platform/Value.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class BmItem;
using BmItemPtr = std::shared_ptr<BmItem>;

class StoreDocLink {
public:
    virtual ~StoreDocLink() = default;

    // The document's collection record; null when it has none.
    virtual BrowfilePtr browfile() const { return {}; }
    // The name the document shows in titles.
    virtual QString displayName() const { return {}; }
    // The document's tree (null when none is installed).
    virtual BmItemPtr root() const { return {}; }
    // Installs a tree read by the store. With rebuild the document puts the bar, the menu and
    // the shared collection (each null when absent) at the head of the root and gives them
    // their node types and display names.
    virtual void setTreeWithRoot(const BmItemPtr &root, bool rebuild, const BmItemPtr &bar, const BmItemPtr &menu,
                                 const BmItemPtr &shared)
    {
        (void)root, (void)rebuild, (void)bar, (void)menu, (void)shared;
    }
    // Notes an item identifier whose side properties are to be removed from "itemProps" at the
    // end of the save (the document's itemKeysToClearFromUserDefaults).
    virtual void addItemKeyToClearFromUserDefaults(const QString &identifier) { (void)identifier; }
    // A date as file text: seconds since 1970 or since 2001 (as the collection's browser counts
    // them), printed with six decimals and brought to the fixed number format when one is
    // given. Empty for a value that is not a date.
    virtual QString formattedTimeIntervalWithDate(const platform::Value &date, std::optional<int> format) const;
    // The Firefox reader met separators with identifiers: the document repairs them.
    virtual void set_4_2_14_firefoxRepairYES() {}
    // The freshness state hears of a change of the tree the store made itself.
    virtual void tellTreeModified(bool names, bool urls, bool addsOrMoves, bool deletions, bool allowedDupes,
                                  bool broken)
    {
        (void)names, (void)urls, (void)addsOrMoves, (void)deletions, (void)allowedDupes, (void)broken;
    }
    // A web service's upload in the document's status line: an indeterminate bar with a
    // localisable verb; a bar up to maxValue with a cancel button calling cancel; one step
    // (value and verb text); cleared.
    virtual void storeProgressIndeterminate(const QString &verbKey) { (void)verbKey; }
    virtual void storeProgressDeterminate(double maxValue, double value, std::function<void()> cancel)
    {
        (void)maxValue, (void)value, (void)cancel;
    }
    virtual void storeProgressStep(double value, const QString &verb) { (void)value, (void)verb; }
    virtual void storeProgressClear() {}
};
