/*
 * Each item action reads the helpee's current selection and hands it to the installed application
 * controller, which does the edit; with no controller installed nothing is forwarded. The actions
 * can also be run by name: one static table pairs names with member functions, and the name list,
 * the membership test and the dispatch all read it, so they agree. newIDsThroughoutSelection goes
 * its own way, running a modal alert before the edit and handing the key window back afterwards.
 */
#include "app/document/BmActions.h"

#include "app/document/BmAppControllerServices.h"
#include "framework/KxAlert.h"
#include "framework/KxLocalizedString.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <utility>
#include <vector>

namespace {

using Action = void (BmActions::*)();

// An action can be run by name when it has a row here; declaring the method in the class is not
// enough.
const std::vector<std::pair<QString, Action>> &actionTable()
{
    static const std::vector<std::pair<QString, Action>> table = {
        {QStringLiteral("showSelectedItemsInMainWindow"), &BmActions::showSelectedItemsInMainWindow},
        {QStringLiteral("copy"), &BmActions::copy},
        {QStringLiteral("cut"), &BmActions::cut},
        {QStringLiteral("swapPriorAndCurrentURLsOfSelectedItems"), &BmActions::swapPriorAndCurrentURLsOfSelectedItems},
        {QStringLiteral("clearFalseAlarmsOfSelectedItems"), &BmActions::clearFalseAlarmsOfSelectedItems},
        {QStringLiteral("addSortAtTopPrefixToNamesOfSelectedItems"),
         &BmActions::addSortAtTopPrefixToNamesOfSelectedItems},
        {QStringLiteral("addSortAtBottomPrefixToNamesOfSelectedItems"),
         &BmActions::addSortAtBottomPrefixToNamesOfSelectedItems},
        {QStringLiteral("removeSortAtPrefixFromNamesOfSelectedItems"),
         &BmActions::removeSortAtPrefixFromNamesOfSelectedItems},
        {QStringLiteral("newIDsThroughoutSelection"), &BmActions::newIDsThroughoutSelection},
    };
    return table;
}

// Runs fn with the installed application controller, when there is one.
void withApp(const std::function<void(BmAppControllerServices &)> &fn)
{
    if (BmAppControllerServices *app = BmAppControllerServices::installed())
        fn(*app);
}

}  // namespace

BmItemList BmActions::selection() const
{
    // Without a helpee the list is empty, and the actions still pass that empty list on.
    return helpee_ ? helpee_->selectedObjects() : BmItemList{};
}

void BmActions::showSelectedItemsInMainWindow()
{
    // The flags are select, extendSelection, expand and bringToFront: the items replace the old
    // selection instead of joining it.
    withApp([&](BmAppControllerServices &app) { app.showItems(selection(), true, false, true, true); });
}

void BmActions::copy()
{
    withApp([&](BmAppControllerServices &app) { app.copyCut(false, selection()); });
}

void BmActions::cut()
{
    withApp([&](BmAppControllerServices &app) { app.copyCut(true, selection()); });
}

void BmActions::swapPriorAndCurrentURLsOfSelectedItems()
{
    withApp([&](BmAppControllerServices &app) { app.swapPriorAndCurrentURLsOfItems(selection()); });
}

void BmActions::clearFalseAlarmsOfSelectedItems()
{
    withApp([&](BmAppControllerServices &app) { app.clearFalseAlarmsOfItems(selection()); });
}

void BmActions::addSortAtTopPrefixToNamesOfSelectedItems()
{
    withApp([&](BmAppControllerServices &app) { app.prefixNameToSortAtTopItems(selection()); });
}

void BmActions::addSortAtBottomPrefixToNamesOfSelectedItems()
{
    withApp([&](BmAppControllerServices &app) { app.prefixNameToSortAtBottomItems(selection()); });
}

void BmActions::removeSortAtPrefixFromNamesOfSelectedItems()
{
    withApp([&](BmAppControllerServices &app) { app.prefixNameToSortNormallyItems(selection()); });
}

void BmActions::newIDsThroughoutSelection()
{
    BmAppControllerServices *app = BmAppControllerServices::installed();
    // The modal dialog runs events, so the window may be destroyed meanwhile; the QPointer then
    // turns null and the last step is skipped.
    const QPointer<QObject> keyWindow = app ? app->keyWindow() : nullptr;
    // Return and Escape both cancel; only the proceed button, which has no key, goes on.
    KxAlert &alert = KxAlert::sharedAlert();
    const QString id = alert.pushConfiguration(QStringLiteral("newIDsThroughoutSelection"));
    alert.removeAllSubviews();
    alert.setIconStyle(2);
    alert.setSmallText(QStringLiteral("%1\n").arg(KxLocalizedString(QStringLiteral("newIDWarning"))));
    alert.setFirstButtonTitle(KxLocalizedString(QStringLiteral("cancel")));
    alert.setThirdButtonTitle(KxLocalizedString(QStringLiteral("proceed")));
    alert.display();
    alert.show();
    alert.runModalDialog();
    // The answer is read before popConfiguration ends this use of the shared alert.
    const bool proceed = alert.alertReturn() == -1;
    alert.popConfiguration(id);
    // The selection is read after the dialog has closed, so the edit takes the items selected at
    // that moment.
    if (proceed && app)
        app->assignNewPersistentIdentifiersTo(selection());
    if (app && keyWindow)
        app->makeKeyWindow(keyWindow);
}

const QStringList &BmActions::actionNames()
{
    static const QStringList names = [] {
        QStringList n;
        for (const auto &entry : actionTable())
            n << entry.first;
        return n;
    }();
    return names;
}

bool BmActions::respondsToAction(const QString &name)
{
    return actionNames().contains(name);
}

bool BmActions::performAction(const QString &name, std::shared_ptr<BmSelectionHost> host)
{
    for (const auto &[actionName, action] : actionTable()) {
        if (actionName == name) {
            // The helpee is replaced once the name has matched, so an unknown name leaves the
            // earlier one in place. It must be set before the call, because the action finds its
            // items through it.
            setHelpee(std::move(host));
            (this->*action)();
            return true;
        }
    }
    return false;
}
