// Saving a Delicious document: the bookmarks are compared with the cached posts, and only the
// differences are sent, one request a step, deletions first; after each request the cache is
// changed to match what was sent.

#include "plugin/DeliciousStore.h"

#include "app/document/BmDoc.h"
#include "app/document/BmWindowServices.h"
#include "framework/KxLocalizedString.h"
#include "framework/KxLog.h"
#include "itemcore/BmItem.h"
#include "itemcore/UrlHelpers.h"
#include "plugin/DeliciousClock.h"
#include "plugin/DeliciousParser.h"
#include "plugin/DeliciousTalker.h"

#include <QDateTime>
#include <QHash>

using platform::Value;

namespace {

// Pause before a step while fewer than kSlowAfter requests are done. Each request waits for one
// tick, so the first 900 take at least 900 × 1.2 = 1080 seconds.
constexpr double kTickSeconds = 1.2;
constexpr double kSlowTickSeconds = 5.0;
constexpr int kSlowAfter = 900;
// DeliciousTalker gives each attempt a third of this, but at least 10 seconds: 24 / 3 = 8, so an
// attempt gets 10.
constexpr float kRequestTimeout = 24.0f;

// A text value of a request: percent-escaped as RFC 2396 asks, and "@?&/;+#%" as well, so that
// no value can end its parameter or the query early.
QString escaped(const QString &text)
{
    // "%" is in the list so that an escape already in the text survives the server's decoding:
    // "%20" goes out as "%2520".
    return urlhelp::encodePercentEscapesPerRFC2396ButNot(text, QString(), QStringLiteral("@?&/;+#%"));
}

}  // namespace

// Changes the document's own item, not a copy. It must run before put looks up the cached post,
// because the lookup uses the address left here. An address that is not a feed stays as it is; its
// normalised form then serves just for the check at the end.
void DeliciousStore::tweakForStoreBmItem(BmItem &item)
{
    // The item model's normalised address already reads a feed as http: the address itself
    // says whether the bookmark is a feed to be sent as http.
    const QString normalized = item.urlnormalized();
    const QString raw = item.url();
    const QString &feed = raw.startsWith(QLatin1String("feed://")) ? raw : normalized;
    QString url = normalized;
    if (feed.startsWith(QLatin1String("feed://"))) {
        url = QStringLiteral("http://") + feed.mid(std::min<qsizetype>(feed.size() - 1, 7));
        item.setUrl(Value(url));
    }
    // Without a sharing flag, queryForAddingBmItem adds "shared=no", so the bookmark goes out as
    // private.
    if (DeliciousIsDangerous(url))
        item.setIsshared(Value());
}

// Null when no post has exactly this address; of several, the first one fetched.
WebmarkMOPtr DeliciousStore::webmarkWithSameURLAsBmItem(const BmItem &item)
{
    const QString url = item.url();
    const std::vector<WebmarkMOPtr> found = webmarksWithPredicate([&](const WebmarkMO &post) { return post.url() == url; });
    return found.empty() ? WebmarkMOPtr() : found.front();
}

void DeliciousStore::setAllWebmarksNotMatched()
{
    for (const WebmarkMOPtr &post : webmarksWithPredicate())
        post->setMatched(false);
}

std::vector<WebmarkMOPtr> DeliciousStore::unmatchedWebmarks()
{
    return webmarksWithPredicate([](const WebmarkMO &post) { return !post.matched(); });
}

void DeliciousStore::insertWebmarkInStoreLikeBmItem(const BmItem &item)
{
    platform::ManagedObjectContext *context = managedObjectContext();
    const WebmarkMOPtr post = context ? WebmarkMO::cast(context->insertNewObject(QString::fromLatin1(WebmarkMO::kEntityName)))
                                      : WebmarkMOPtr();
    if (!post)
        return;
    post->updatePropertiesToMatchBmItem(item);
    post->setValueForKey(Value(collectionIdentifier()), QStringLiteral("browfileidentifier"));
}

// Expects an item that has been through tweakForStoreBmItem. Address and name are sent even when
// empty; comments, tags and date are left out when there are none.
QString DeliciousStore::queryForAddingBmItem(const BmItem &item)
{
    QString query = QStringLiteral("?url=%1&description=%2").arg(escaped(item.url()), escaped(item.name()));
    const Value &comments = item.comments();
    if (comments.isString() && !comments.toString().isEmpty())
        query += QStringLiteral("&extended=") + escaped(comments.toString());
    const platform::StringSet tags = item.tags();
    if (!tags.isEmpty())
        query += QStringLiteral("&tags=") + escaped(WebmarkMO::tagStringFromSet(tags));
    // A nil flag counts as not shared: a bookmark goes out without this parameter only when its
    // flag is true.
    if (item.isshared().isNil() || !item.isshared().toBool())
        query += QStringLiteral("&shared=no");
    if (item.adddate().isDate()) {
        // Rounds down before 1970 too: -0.5 becomes -1, where a plain conversion would give 0. The
        // formatted date holds just digits, "-", ":", "T" and "Z", so it is appended without
        // escaping.
        const QDateTime when = QDateTime::fromSecsSinceEpoch(qint64(std::floor(item.adddate().toDate().toUnix())), Qt::UTC);
        query += QStringLiteral("&dt=") + when.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
    }
    return query;
}

// Fills the two queues and returns before a request is sent; the outcome reaches putDidSomething
// later, through finishUpload. A bookmark with a new address or changed attributes is queued as an
// addition, a post whose address has left the document as a deletion.
void DeliciousStore::put()
{
    // Cleared before the fetch, so that the check of error() below does not stop on the outcome of
    // an earlier save.
    setError(std::nullopt);
    pendingDeletionPosts_.clear();
    pendingAdditionItems_.clear();
    pendingAdditions().clear();
    pendingDeletions().clear();
    const std::vector<WebmarkMOPtr> posts = webmarksWithPredicate();
    const auto doc = document();
    const auto window = doc ? doc->existingMainWindow() : std::shared_ptr<BmMainWindow>();
    if (error() || !doc || !doc->root()) {
        putDidSomething(false);
        return;
    }
    if (window)
        window->startIndeterminateProgress(QStringLiteral("comparing"));
    // The first cached post of each address.
    QHash<QString, WebmarkMO *> byURL;
    byURL.reserve(qsizetype(posts.size()));
    for (const WebmarkMOPtr &post : posts) {
        post->setMatched(false);
        byURL.insert(post->url(), post.get());  // later ones are replaced below
    }
    // The hash keeps the value inserted last. With posts P1 and P2 of one address, the forward
    // pass leaves P2; going backwards inserts P1 last, so P1 stays.
    for (auto it = posts.rbegin(); it != posts.rend(); ++it)
        byURL.insert((*it)->url(), it->get());
    for (const BmItemPtr &candidate : doc->root()->children()) {
        if (!candidate->isBookmark())
            continue;
        tweakForStoreBmItem(*candidate);
        WebmarkMO *post = byURL.value(candidate->url());
        if (post) {
            // Marked before the attributes are compared: a post whose bookmark merely changed must
            // stay out of the deletions, as the change is sent as an addition for the same
            // address.
            post->setMatched(true);
            if (post->supportedAttributesAreEqualToBmItem(*candidate))
                continue;
        }
        pendingAdditionItems_.push_back(candidate);
        pendingAdditions().insert(candidate);
    }
    for (const WebmarkMOPtr &post : posts)
        if (!post->matched())
            pendingDeletionPosts_.push_back(post);
    if (window) {
        // 3 deletions and 2 additions give a total of 5. With both queues empty the first step
        // still runs, posts the notification and finishes.
        window->setProgressValue(1, double(pendingDeletionPosts_.size() + pendingAdditionItems_.size()));
        window->setProgressCancelAction([this, alive = std::weak_ptr<bool>(alive_)] {
            if (const auto a = alive.lock(); a && *a)
                cancel();
        });
    }
    // Closing the document ends the upload: the next step finds the error and finishes.
    if (willCloseToken_.isValid())
        platform::NotificationCenter::defaultCenter().removeObserver(willCloseToken_);
    willCloseToken_ = platform::NotificationCenter::defaultCenter().addObserver(
        this, [this](const platform::Notification &) {
            if (uploading_)
                cancel();
        },
        QString::fromLatin1(BmDoc::kDocumentWillClose), doc.get());
    nDone_ = 0;
    uploading_ = true;
    scheduleNextTick(kTickSeconds);
}

// A step asks for the next one after its own request has ended, so requests do not overlap. The
// weak flag is checked before the store is touched, as the store may be gone when the tick fires.
void DeliciousStore::scheduleNextTick(double seconds)
{
    DeliciousClock::shared().after(seconds, [this, alive = std::weak_ptr<bool>(alive_)] {
        if (const auto a = alive.lock(); a && *a)
            uploadNextItemOnTimer();
    });
}

// Only records the error; a request under way runs on, and the upload ends when a step checks
// error().
void DeliciousStore::cancel()
{
    setError(KxError(QString::fromLatin1(kUploadingDomain), kUploadingCancelled));
}

void DeliciousStore::uploadNextItemOnTimer()
{
    // A tick still waiting when the upload has finished ends here.
    if (!uploading_)
        return;
    if (error()) {
        finishUpload();
        return;
    }
    const auto doc = document();
    if (!doc) {
        cancel();
        finishUpload();
        return;
    }
    const auto window = doc->existingMainWindow();
    const BrowfilePtr b = browfile();
    const QString service = b ? b->browservDisplayName() : QStringLiteral("Delicious");
    if (!pendingDeletionPosts_.empty()) {
        const WebmarkMOPtr post = pendingDeletionPosts_.front();
        if (window) {
            window->setProgressValue(double(nDone_ + 1));
            window->setProgressText(KxLocalizedString(QStringLiteral("deletingAt%0%1"), "@@", service, post->name()));
        }
        DeliciousTalker::Outputs out;
        const bool ok = DeliciousTalker::deliciousTalkerWithSubpathQuery(
            QStringLiteral("posts/delete?url=") + escaped(post->url()), *this, kRequestTimeout, &out);
        // A completed exchange is not enough: the reply itself must also say that the deletion was
        // done.
        if (!ok || !DeliciousParser::replySaysDone(out.data, &out.error)) {
            // finishUpload tells a failed upload by error(), so a failure that brings no error of
            // its own is recorded as a cancellation.
            setError(out.error.isNull() ? KxError::userCancelledError() : out.error);
            finishUpload();
            return;
        }
        if (context_)
            context_->deleteObject(post);
        // Saved after each deletion: if a later request fails, the next put no longer finds this
        // post and does not send it again.
        if (!saveContext("DeliciousStore uploading:", QString())) {
            finishUpload();
            return;
        }
        pendingDeletionPosts_.erase(pendingDeletionPosts_.begin());
        pendingDeletions().clear();
        ++nDone_;
        // With 899 requests done the next step waits 1.2 seconds, with 900 done it waits 5.
        scheduleNextTick(nDone_ >= kSlowAfter ? kSlowTickSeconds : kTickSeconds);
        return;
    }
    if (!pendingAdditionItems_.empty()) {
        const BmItemPtr item = pendingAdditionItems_.front();
        if (window) {
            window->setProgressValue(double(nDone_));
            window->setProgressText(KxLocalizedString(QStringLiteral("uploading%0"), "@", item->name()));
        }
        DeliciousTalker::Outputs out;
        const bool ok = DeliciousTalker::deliciousTalkerWithSubpathQuery(
            QStringLiteral("posts/add") + queryForAddingBmItem(*item), *this, kRequestTimeout, &out);
        if (!ok || !DeliciousParser::replySaysDone(out.data, &out.error)) {
            setError(out.error.isNull() ? KxError::userCancelledError() : out.error);
            finishUpload();
            return;
        }
        // A changed bookmark updates the post it already has; inserting one here as well would
        // leave two posts with the same address.
        if (const WebmarkMOPtr post = webmarkWithSameURLAsBmItem(*item))
            post->updatePropertiesToMatchBmItem(*item);
        else
            insertWebmarkInStoreLikeBmItem(*item);
        if (error() || !saveContext("DeliciousStore uploading:", QString())) {
            finishUpload();
            return;
        }
        ++nDone_;
        pendingAdditionItems_.erase(pendingAdditionItems_.begin());
        pendingAdditions().erase(item);
        scheduleNextTick(nDone_ >= kSlowAfter ? kSlowTickSeconds : kTickSeconds);
        return;
    }
    platform::NotificationCenter::defaultCenter().postNotificationName(QString::fromLatin1(kServerSyncedWithStore), this);
    finishUpload();
}

void DeliciousStore::finishUpload()
{
    KxError saveError;
    // Runs after a failure too, so that cache changes for requests already answered are kept.
    // Having no context counts as saved.
    const bool saved = !context_ || context_->save(&saveError);
    if (!saved && !saveError.isNull())
        setError(saveError);
    if (error()) {
        KxLog(0, "DeliciousStore uploading: %@", error()->localizedDescription());
    } else if (!saved) {
        // A save that fails without giving a reason still has to leave an error behind, or the
        // upload would look successful.
        setError(KxError(QString::fromLatin1(kUnknownSaveDomain), kUnknownSaveCode));
        KxLog(0, "DeliciousStore uploading: unknown error during moc save");
    }
    uploading_ = false;
    ++uploadsFinished_;
    if (willCloseToken_.isValid()) {
        platform::NotificationCenter::defaultCenter().removeObserver(willCloseToken_);
        willCloseToken_ = {};
    }
    if (const auto doc = document())
        if (const auto window = doc->existingMainWindow())
            window->setProgressCancelAction({});
    // Finished requests count even if a later one failed: 3 done and then an error still passes
    // true.
    putDidSomething(nDone_ > 0);
}
