#pragma once

// BmActions: the application's one forwarder of item actions. A document's outline view and
// the Find window pass the menu and context-menu actions they do not handle themselves on to
// it, after making themselves its helpee; each action takes the helpee's selected items and
// asks the application controller for the matching undoable edit.
//
// The application controller makes the one BmActions and hands it out (bmActions). Main
// thread only.

#include "app/document/BmSelectionHost.h"

#include <QString>
#include <QStringList>

#include <memory>

class BmActions {
public:
    BmActions() = default;
    BmActions(const BmActions &) = delete;
    BmActions &operator=(const BmActions &) = delete;

    // The view whose selection the next action works on (kept until replaced).
    void setHelpee(std::shared_ptr<BmSelectionHost> helpee) { helpee_ = std::move(helpee); }
    const std::shared_ptr<BmSelectionHost> &helpee() const { return helpee_; }

    void showSelectedItemsInMainWindow();
    void copy();
    void cut();
    void swapPriorAndCurrentURLsOfSelectedItems();
    void clearFalseAlarmsOfSelectedItems();
    void addSortAtTopPrefixToNamesOfSelectedItems();
    void addSortAtBottomPrefixToNamesOfSelectedItems();
    void removeSortAtPrefixFromNamesOfSelectedItems();
    // After the user confirms a warning (its default button cancels), new persistent
    // identifiers for the selected items. The key window stays key either way.
    void newIDsThroughoutSelection();

    // Forwarding by action name ("copy", "newIDsThroughoutSelection", ...): whether the
    // action is one of the above, and running it on a host's selection (the host becomes the
    // helpee). perform answers NO, and does nothing, for any other name.
    static const QStringList &actionNames();
    static bool respondsToAction(const QString &name);
    bool performAction(const QString &name, std::shared_ptr<BmSelectionHost> host);

private:
    BmItemList selection() const;

    std::shared_ptr<BmSelectionHost> helpee_;
};
