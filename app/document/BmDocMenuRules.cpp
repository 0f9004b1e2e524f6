/*
 * Decides whether a document's menu item is enabled by finding its action name in a table of small
 * predicates and running the one that matches. The predicates read the document, its browfile, UI
 * manager and duplicate finder at the time of the question, so no answer is kept between calls.
 */
#include "app/document/BmDocMenuRules.h"

#include "app/document/BmDoc.h"
#include "app/document/BmWindowServices.h"
#include "app/document/Dupes.h"
#include "app/document/UIManager.h"

#include <functional>
#include <map>

namespace {

bool isService(const BmDoc &doc)
{
    return Browfile::supportedServices().contains(doc.browservName());
}

bool dupesWindowVisible(BmDoc &doc)
{
    const auto w = doc.dupesController();
    // No controller counts as not visible, so it does not disable "analyze".
    return w && w->isVisible();
}

bool canFixDupes(BmDoc &doc)
{
    // The finder is not made by the question: without one there is nothing to fix.
    if (!doc.hasDupes())
        return false;
    const std::shared_ptr<Dupes> finder = doc.dupes();
    // A finder still at work gives false even if it already counts pairs.
    return finder->isIdle() && finder->nDupedBookmarkPairs() > 0;
}

}  // namespace

std::optional<bool> validateMenuItem(BmDoc &doc, const QString &action)
{
    const BrowfilePtr browfile = doc.browfile();
    UIManager *ui = doc.uiManager().get();
    using Rule = std::function<bool()>;
    // Built anew on each call because the lambdas capture this call's locals by reference; a
    // static table would keep dangling references.
    const std::map<QString, Rule> rules = {
        {QStringLiteral("sort"), [&] { return browfile && browfile->displayHierarchy() && ui && ui->sortingIsStale(); }},
        {QStringLiteral("analyze"),
         [&] { return !dupesWindowVisible(doc) && !(browfile && browfile->silentlyRemovesDuplicates()); }},
        {QStringLiteral("setDisplayHierarchy"), [&] { return browfile && browfile->isHierarchical(); }},
        {QStringLiteral("showReport"), [&] { return ui && ui->canFixBroken(); }},
        {QStringLiteral("fixManual"), [&] { return ui && ui->canFixBrokenManual(); }},
        {QStringLiteral("inspector"), [] { return true; }},
        {QStringLiteral("verify"), [&] { return ui && ui->canVerify(); }},
        {QStringLiteral("fixDupes"), [&] { return canFixDupes(doc); }},
        {QStringLiteral("fixAuto"), [&] { return ui && ui->verificationDone(); }},
        {QStringLiteral("viewOnline"), [&] { return isService(doc); }},
        {QStringLiteral("saveDocumentAs"),
         [&] { return !isService(doc) && doc.browservName() != QLatin1String("Shiira"); }},
        {QStringLiteral("revertDocumentToSaved"), [] { return true; }},
        {QStringLiteral("saveDocument"), [&] { return doc.isDocumentEdited() && !doc.isSaving(); }},
    };
    const auto it = rules.find(action);
    if (it == rules.end())
        return std::nullopt;
    // Only the matched predicate runs: "saveDocument" on an edited document that is being saved
    // gives true && !true, so false.
    return it->second();
}
