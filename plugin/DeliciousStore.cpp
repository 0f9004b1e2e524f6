/*
 * Opens an account's collection by checking its cache, downloading the posts again if needed, and
 * building a flat tree from what is cached. get() drives this, and the store's error links the
 * steps: they set or clear it, and the next step runs only while it is empty. A download passes
 * from the talker through the parser into context_, and reaches the tree only by being fetched
 * from there again. Clearing the last-sync time is how the code marks a cache as not to be relied
 * on. Progress is shown through the shared alert, whose configurations are pushed and popped in
 * pairs.
 */
#include "plugin/DeliciousStore.h"

#include "app/document/BmDoc.h"
#include "app/document/BmWindowServices.h"
#include "framework/KxAlert.h"
#include "framework/KxLocalizedString.h"
#include "framework/KxLog.h"
#include "framework/KxProcesses.h"
#include "itemcore/BmItem.h"
#include "platform/UserDefaults.h"
#include "plugin/DeliciousClock.h"
#include "plugin/DeliciousParser.h"
#include "plugin/DeliciousTalker.h"
#include "plugin/KxAppCoreDataStack.h"

#include <cmath>

using platform::Date;
using platform::Value;

namespace {
// The service's own pages, where an account's bookmarks can be seen.
const QString kSiteAddress = QStringLiteral("https://delicious.com/");
}  // namespace

DeliciousStore::DeliciousStore(const std::weak_ptr<StoreDocLink> &doc) : NonhierarchicalStore(doc) {}

// Whoever holds a copy of the alive_ pointer can still read the flag after the store is gone,
// which is why it is set through the pointer. The observer is removed so that no notification is
// delivered to a dead address.
DeliciousStore::~DeliciousStore()
{
    *alive_ = false;
    platform::NotificationCenter::defaultCenter().removeObserver(static_cast<const void *>(this));
}

// Null when there is no document or the link is not a BmDoc, so callers test the result.
std::shared_ptr<BmDoc> DeliciousStore::document() const
{
    return std::dynamic_pointer_cast<BmDoc>(bmDoc());
}

QString DeliciousStore::collectionIdentifier() const
{
    const BrowfilePtr b = browfile();
    return b ? b->identifier() : QString();
}

platform::ManagedObjectContext *DeliciousStore::managedObjectContext()
{
    // A failed attempt is remembered too: later calls return null at once instead of trying to
    // open the cache again. The pointer stays owned by context_.
    if (!context_ && !contextTried_) {
        contextTried_ = true;
        context_ = KxAppCoreDataStack::sharedStack().newManagedObjectContext();
    }
    return context_.get();
}

std::vector<WebmarkMOPtr> DeliciousStore::webmarksWithPredicate(const std::function<bool(const WebmarkMO &)> &predicate)
{
    std::vector<WebmarkMOPtr> posts;
    platform::ManagedObjectContext *context = managedObjectContext();
    if (!context) {
        setError(KxError(QString::fromLatin1(platform::ManagedObjectContext::kErrorDomain), 256,
                         QStringLiteral("The cache of Delicious posts could not be opened")));
        KxLog(0, "Internal Error 487-2762");
        return posts;
    }
    const QString identifier = collectionIdentifier();
    KxError error;
    // The identifier is compared first, so a caller's predicate sees only this collection's posts.
    // The cast relies on the fetch being limited to the Webmark entity.
    const auto found = context->fetch(QString::fromLatin1(WebmarkMO::kEntityName), [&](const platform::ManagedObject &o) {
        const auto &post = static_cast<const WebmarkMO &>(o);
        return post.valueForKey(QStringLiteral("browfileidentifier")).toString() == identifier
            && (!predicate || predicate(post));
    }, &error);
    if (!error.isNull()) {
        KxLog(0, "Internal Error 487-2762");
        setError(error);
        return posts;
    }
    // Success wipes any earlier error, so a caller that still needs one has to look at it before
    // fetching.
    setError(std::nullopt);
    posts.reserve(found.size());
    for (const auto &object : found)
        posts.push_back(std::static_pointer_cast<WebmarkMO>(object));
    return posts;
}

bool DeliciousStore::saveContext(const char *logPrefix, const QString &description)
{
    platform::ManagedObjectContext *context = managedObjectContext();
    KxError error;
    // A missing context leaves the error null and so ends in the unknown-error branch below, with
    // code 320 and the caller's description.
    if (context && context->save(&error))
        return true;
    if (!error.isNull()) {
        KxLog(0, "%@ %@", QString::fromLatin1(logPrefix), error.localizedDescription());
        setError(error);
    } else {
        KxLog(0, "%@ unknown error during moc save", QString::fromLatin1(logPrefix));
        setError(KxError(QString::fromLatin1(kUnknownSaveDomain), kUnknownSaveCode, description));
    }
    return false;
}

std::optional<Date> DeliciousStore::lastChangeTimeFromDelicious()
{
    DeliciousTalker::Outputs out;
    if (!DeliciousTalker::deliciousTalkerWithSubpathQuery(QStringLiteral("posts/update"), *this, 30.0f, &out)) {
        KxLog(0, "Could not get the last change time from %@: %@", QStringLiteral("Delicious"),
              out.error.localizedDescription());
        // A failure for which the talker gives no error is treated as a cancellation by the user,
        // so callers still find an error and stop.
        setError(out.error.isNull() ? KxError::userCancelledError() : out.error);
        return std::nullopt;
    }
    std::optional<Date> time;
    KxError error;
    // An "update" element read before the XML breaks leaves a time along with the error. A
    // returned time is therefore no proof of success, and the caller has to test both.
    if (!DeliciousParser::parseData(out.data, false, nullptr, QString(), &time, &error))
        setError(error);
    return time;
}

void DeliciousStore::showProgress(const QString &text, bool indeterminate)
{
    const auto doc = document();
    const auto window = doc ? doc->existingMainWindow() : std::shared_ptr<BmMainWindow>();
    if (!window)
        return;
    window->setProgressText(text);
    window->setProgressIndeterminate(indeterminate);
}

// Progress goes to the document's main window if there is one, otherwise to a modal session of the
// shared alert. The request itself is the same either way.
void DeliciousStore::refreshTruthLastModifiedAtServer()
{
    setError(std::nullopt);
    const auto doc = document();
    const BrowfilePtr b = browfile();
    const QString service = b ? b->browservDisplayName() : QStringLiteral("Delicious");
    const QString text = KxLocalizedString(QStringLiteral("contacting%0"), "@", service);
    const auto window = doc ? doc->existingMainWindow() : std::shared_ptr<BmMainWindow>();
    KxAlert &alert = KxAlert::sharedAlert();
    QString id;
    if (window) {
        showProgress(text, true);
    } else {
        id = alert.pushConfiguration(QStringLiteral("refreshTruthLastModifiedAtServer"));
        alert.removeAllSubviews();
        alert.setShowsProgressBar(true);
        alert.setIndeterminate(true);
        alert.setProgressBarShouldAnimate(true);
        alert.setSmallText(text);
        alert.setSmallTextAlignment(2);
        alert.display();
        alert.runModalSession();
        alert.setFirstButtonTitle(KxLocalized("cancel"));
        alert.setAllowsShrinking(false);
    }
    const std::optional<Date> time = lastChangeTimeFromDelicious();
    if (!error() && time && b) {
        // A time is kept also when none was kept before: without it a cache older than the
        // account's last change would count as up to date.
        if (!b->lastModifiedAtServer().isDate())
            b->setLastModifiedAtServer(Value(*time));
        else
            b->setLastModifiedAtServerToBeNoEarlierThanDate(*time);
    }
    // Tests the window found before the request, not a fresh lookup, so the clean-up matches the
    // set-up: id was filled, and a configuration pushed, only in the branch without a window.
    if (window) {
        window->clearProgress();
    } else {
        if (alert.isModalSessionActive())
            alert.endModalSession();
        alert.popConfiguration(id);
    }
}

// No post is deleted here. Only the sync time is cleared; the old posts go when
// syncStoreFromWebServer runs.
void DeliciousStore::trashCache()
{
    if (const BrowfilePtr b = browfile())
        b->setLastSyncedWithServer(Value());  // never
    if (const auto doc = document())
        doc->incrementMyChangeCount();
}

void DeliciousStore::deleteAllWebmarksInStore()
{
    const std::vector<WebmarkMOPtr> posts = webmarksWithPredicate();
    if (error())
        return;
    // context_ cannot be null at this point, because webmarksWithPredicate reports an error when
    // there is no context. The deletions are pending until the context is saved.
    for (const WebmarkMOPtr &post : posts)
        context_->deleteObject(post);
}

// Replaces the cached posts with a fresh download in a fixed order: delete, save, check the
// waiting time, request, parse, save, notify. The outcome is left in the store's error, and the
// tree is not touched; get() builds it afterwards.
void DeliciousStore::syncStoreFromWebServer()
{
    deleteAllWebmarksInStore();
    if (error())
        return;
    // Until the download below has been saved the cache is no copy of the account: a failure
    // from here on leaves the collection to be downloaded at its next opening.
    if (const BrowfilePtr b = browfile())
        b->setLastSyncedWithServer(Value());
    // Saving now separates the deletions from the insertions that follow. Otherwise the rollback
    // after a failed parse would also undo the deletions and bring the old posts back.
    if (!saveContext("-[DeliciousStore syncStoreFromWebServer] 1", QStringLiteral("Failed moc save after deleting all")))
        return;

    const BrowfilePtr b = browfile();
    const QString service = b ? b->browservDisplayName() : QStringLiteral("Delicious");
    auto &defaults = platform::UserDefaults::standard();
    const Value last = defaults.objectForKey(QString::fromLatin1(kLastPostsAllKey));
    KxAlert &alert = KxAlert::sharedAlert();
    if (last.isDate()) {
        // Whole seconds are compared: 119.9 seconds since the last reply truncates to 119, which
        // is refused with 1 second left to wait, while 120.0 passes. After 45 seconds the alert
        // says 75. A clock set back gives a negative number, which is refused as well.
        const long long elapsed =
            static_cast<long long>(std::trunc(DeliciousClock::shared().now().seconds - last.toDate().seconds));
        if (elapsed <= kBanSeconds - 1) {
            const QString id = alert.pushConfiguration(QStringLiteral("syncStoreFromWebBan"));
            alert.removeAllSubviews();
            alert.setSmallText(KxLocalizedString(QStringLiteral("cancelOperationBan%0%1"), "@i", service,
                                                 int(kBanSeconds - elapsed)));
            alert.setSmallTextAlignment(0);
            alert.setFirstButtonTitle(KxLocalized("ok"));
            alert.display();
            alert.runModalDialog();
            alert.popConfiguration(id);
            // This error keeps get() from building a tree out of the cache that was just emptied.
            setError(KxError(QString::fromLatin1(kBanDomain), kBanCode));
            return;
        }
    }

    const QString id = alert.pushConfiguration(QStringLiteral("syncStoreFromWebServer"));
    alert.removeAllSubviews();
    alert.setShowsProgressBar(true);
    alert.setIndeterminate(true);
    alert.setSmallText(KxLocalizedString(QStringLiteral("downloading%0"), "@", KxLocalized("000_Safari_Bookmarks").toLower()));
    alert.setSmallTextAlignment(2);
    alert.setFirstButtonTitle(KxLocalized("cancel"));
    alert.setProgressBarShouldAnimate(true);
    alert.display();
    alert.runModalSession();

    DeliciousTalker::Outputs out;
    const bool ok = DeliciousTalker::deliciousTalkerWithSubpathQuery(QStringLiteral("posts/all?"), *this, 0.0f, &out);
    setError(ok ? std::nullopt : std::optional<KxError>(out.error.isNull() ? KxError::userCancelledError() : out.error));
    if (alert.isModalSessionActive())
        alert.endModalSession();
    if (ok) {
        alert.removeAllSubviews();
        alert.setShowsProgressBar(true);
        alert.setIndeterminate(true);
        alert.setSmallText(KxLocalized("parsing"));
        alert.setSmallTextAlignment(2);
        alert.setProgressBarShouldAnimate(true);
        alert.display();
        // Noted as soon as the reply has arrived and before it is parsed, so a reply that turns
        // out unreadable still starts the 120-second wait. A failed request does not.
        defaults.setObject(Value(DeliciousClock::shared().now()), QString::fromLatin1(kLastPostsAllKey));
        defaults.synchronize();
        KxError parseError;
        if (!DeliciousParser::parseData(out.data, true, managedObjectContext(), collectionIdentifier(), nullptr,
                                        &parseError)) {
            // Nothing of a reply that did not parse is kept.
            setError(parseError);
            if (context_)
                context_->rollback();
        } else {
            alert.removeAllSubviews();
            alert.setShowsProgressBar(true);
            alert.setIndeterminate(true);
            alert.setSmallText(KxLocalizedString(QStringLiteral("writing%0"), "@", KxLocalized("000_Safari_Bookmarks")));
            alert.setSmallTextAlignment(2);
            alert.setProgressBarShouldAnimate(true);
            alert.display();
            // Observers hear of the sync only once the posts are both parsed and saved; after a
            // failure of either, no notification is sent.
            if (saveContext("-[DeliciousStore syncStoreFromWebServer] 2", QStringLiteral("Failed moc save after inserting")))
                platform::NotificationCenter::defaultCenter().postNotificationName(QString::fromLatin1(kStoreSyncedWithServer), this);
        }
    }
    // Success and failure both end up here after the push above, so the configuration is popped
    // exactly once. The early return for the waiting time pops its own.
    alert.popConfiguration(id);
}

void DeliciousStore::syncStoreToTree()
{
    const auto doc = document();
    BmItemPtr root;
    if (doc) {
        root = BmItem::bmItemNodeType(BmItem::Root);
        // The new root goes in before the fetch, so if the fetch fails the document is left with
        // an empty root rather than its former items.
        doc->setRoot(root);
    }
    // Runs even without a document, so the store's error reflects the state of the cache in that
    // case too.
    const std::vector<WebmarkMOPtr> posts = webmarksWithPredicate();
    if (error())
        return;
    if (!root)
        return;
    BmItemList children;
    children.reserve(posts.size());
    for (const WebmarkMOPtr &post : posts) {
        BmItemPtr item = post->bmItem();
        item->setParent(root.get());
        children.push_back(std::move(item));
    }
    root->setChildren(std::move(children));
    doc->setTreeWithRoot(root, true);
}

void DeliciousStore::get()
{
    setError(std::nullopt);
    // Has to precede the check below, so that an unreadable cache file is judged with no sync time
    // on record.
    if (!KxAppCoreDataStack::storeIsReadable())
        trashCache();
    const bool synced = isSyncedToTruth();
    // Finding out whether the cache is current can itself fail. Then neither the download nor the
    // tree is attempted, and the cached posts stay as they are.
    if (error())
        return;
    if (!synced)
        syncStoreFromWebServer();
    if (!error())
        syncStoreToTree();
}

void DeliciousStore::viewOnline()
{
    const BrowfilePtr b = browfile();
    // Without a collection the profile name is empty and the site's front page opens.
    KxOpenURLInBrowser(kSiteAddress + (b ? b->profileName() : QString()), QString(), true);
}
