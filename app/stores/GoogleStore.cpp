/*
 * Keeps a flat list of bookmarks in step with Google's bookmark service, with cache_ holding
 * copies of what the service is known to contain. A read fetches RSS pages, fills in missing
 * addresses from the HTML export, then replaces the document's tree and the cache. A write
 * compares the document with the cache by normalised address, queues deletions, single uploads and
 * one mass import, and works through them step by step. The write requests carry the account
 * signature that a read stored in the browfile record. A recorded error ends either direction
 * early.
 */
#include "app/stores/GoogleStore.h"

#include "app/stores/Browfile.h"
#include "app/stores/GoogleTalker.h"
#include "app/stores/KxRSS.h"
#include "framework/KxAlert.h"
#include "framework/KxAppGlobals.h"
#include "framework/KxLocalizedString.h"
#include "framework/KxLog.h"
#include "itemcore/BmItem.h"
#include "itemcore/UrlHelpers.h"
#include "platform/FileIO.h"
#include "platform/NotificationCenter.h"
#include "platform/PropertyList.h"
#include "platform/TextEncoding.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTimer>

#include <algorithm>
#include <unordered_map>

using platform::Value;

namespace {

// The comma expression makes the registration call during static initialisation and yields true;
// the constant exists only for that side effect.
const bool registered = (Store::registerStoreClass(QStringLiteral("GoogleStore"), GoogleStore::storeWithBmDoc), true);

// The data hold the user's bookmarks: the user's alone to read.
void writeDump(const QString &folder, const QString &name, const QByteArray &data)
{
    // An empty folder means dumping is off, so callers need no check of their own.
    if (!folder.isEmpty())
        platform::FileIO::writePrivately(QDir(folder).filePath(name), data);
}

// Comments that are unset or not a string come back as a null string, so callers can treat missing
// and empty comments alike.
QString commentsOf(const BmItem &item)
{
    const Value &c = item.comments();
    return c.isString() ? c.toString() : QString();
}

// Decides the route of an upload in put: only the single upload carries an annotation, so an item
// with comments must not go into the mass import.
bool hasComments(const BmItem &item)
{
    return !commentsOf(item).isEmpty();
}

// The date of an RSS "pubDate" ("Tue, 10 Jun 2003 04:00:00 GMT"); invalid when unreadable.
QDateTime rssDate(const QString &text)
{
    QString t = text.trimmed();
    QDateTime d = QDateTime::fromString(t, Qt::RFC2822Date);
    if (!d.isValid()) {
        // "GMT" and "UT" are the zone names the RSS writers use most.
        t.replace(QLatin1String(" GMT"), QLatin1String(" +0000"));
        t.replace(QLatin1String(" UT"), QLatin1String(" +0000"));
        // The zone is numeric by now: "04:00:00 GMT" has become "04:00:00 +0000".
        d = QDateTime::fromString(t, Qt::RFC2822Date);
    }
    // The last form tried is an ISO date. If that fails too, the invalid date is returned and the
    // reader leaves the bookmark without an add date.
    if (!d.isValid())
        d = QDateTime::fromString(t, Qt::ISODate);
    return d;
}

// Compares pointers, so another entry with an equal address stays in the list; the rest keep their
// order.
void removeFrom(BmItemList &list, const BmItemPtr &item)
{
    list.erase(std::remove(list.begin(), list.end(), item), list.end());
}

}  // namespace

// ---- Text conventions -----------------------------------------------------------------------

QString decodeFromGoogle(const QString &text)
{
    // Only the apostrophe escape is undone. "&amp;" stays as it is, unlike in
    // decodeAmpEscapesGoogle, whose input is cut straight out of a reply's markup.
    if (!text.contains(QLatin1String("&#39;")))
        return text;
    QString out = text;
    out.replace(QLatin1String("&#39;"), QLatin1String("'"));
    return out;
}

// The results go into query strings and form bodies, where a bare "&" would end the value and a
// "+" would be read as a space.
QString encodeForGoogle(const QString &text)
{
    // "%" too: a value holding "%41" reaches the service as typed, not as "A".
    return urlhelp::encodePercentEscapesPerRFC2396ButNot(text, QString(), QStringLiteral("%&+"));
}

// "&amp;" is undone last so that nothing is decoded twice: "&amp;#39;" becomes "&#39;" and not an
// apostrophe.
QString decodeAmpEscapesGoogle(const QString &text)
{
    QString out = text;
    out.replace(QLatin1String("&#39;"), QLatin1String("'"));
    out.replace(QLatin1String("&amp;"), QLatin1String("&"));
    return out;
}

// The comparison is one-sided: a name, tag set or comment that a does not have is not compared,
// whatever b holds. Swapping the arguments can therefore change the answer. The address is left
// out because put pairs the two items by normalised address beforehand.
bool googleSupportedAttributesAreEqualToBmItem(const BmItem &a, const BmItem &b)
{
    if (a.name().isNull() == false && a.name() != b.name())
        return false;
    if (a.objectForKey(BmItem::kTags).isSet() && a.tags() != b.tags())
        return false;
    if (a.comments().isString() && a.comments().toString() != commentsOf(b))
        return false;
    return true;
}

// For n = 3 the result is "&bm_3=X&url_3=...&ttl_3=...&lbl_3=...". Address and title are inserted
// by one arg call and the label is formatted apart, because encoded text is full of escapes such
// as "%20", which a later arg call on the same string could take for place markers.
QString googleUploadStringWithSequenceNumber(const BmItem &item, int n, const Store &store)
{
    const QString tags = item.tags().isEmpty() ? QString() : store.tagStringFromSet(item.tags());
    return QStringLiteral("&bm_%1=X&url_%1=%2&ttl_%1=%3").arg(n).arg(encodeForGoogle(item.url()), encodeForGoogle(item.name()))
        + QStringLiteral("&lbl_%1=%2").arg(n).arg(encodeForGoogle(tags));
}

// Variations 0 to 2 are quoted phrases, 3 to 5 the same texts without quotes. For the name "a.b-c"
// they give "a.b-c", "a b-c" and "a.b c", first quoted, then bare. A null result means that the
// name lacks the character to be replaced, so the query would only repeat variation 0 or 3.
QString googleSearchQueryForVariation(const QString &name, int variation)
{
    QString query = name;
    switch (variation % 3) {
    case 1:
        if (!query.contains(QLatin1Char('.')))
            return QString();
        query.replace(QLatin1Char('.'), QLatin1Char(' '));
        break;
    case 2:
        if (!query.contains(QLatin1Char('-')))
            return QString();
        query.replace(QLatin1Char('-'), QLatin1Char(' '));
        break;
    default:
        break;
    }
    if (variation <= 2)
        query = QLatin1Char('"') + query + QLatin1Char('"');
    return query;
}

// Searches the service for the item's name and picks the hit whose normalised address equals the
// item's. The item is changed only when an identifier is found; on every other path it keeps what
// it had, and the caller tells success by looking at persistentidentifier again.
void getPersistentIDFromGoogleUsingVariation(BmItem &item, int variation, Store &store)
{
    const QString query = googleSearchQueryForVariation(item.name(), variation);
    if (query.isNull())
        return;
    int status = 0;
    QByteArray body;
    const bool ok = GoogleTalker::googleTalkerWithURL(GoogleStore::searchURL(query), QStringLiteral("GET"), QString(),
                                                      &status, nullptr, &body, store);
    if (!ok) {
        if (status != 200)
            KxLog(0, "Google said status code %i to a search with variation %i", status, variation);
        return;
    }
    // Latin-1 maps each byte to one character, so this cannot fail on odd bytes, and the tags
    // searched for are plain ASCII.
    const QString text = QString::fromLatin1(body);
    const QString wanted = item.urlnormalized();
    qsizetype at = 0;
    bool first = true;
    for (;;) {
        const qsizetype open = text.indexOf(QLatin1String("<link>"), at);
        if (open < 0)
            return;
        // 6 is the length of "<link>"; the 7 added below is that of "</link>", so the next search
        // starts behind the closing tag.
        const qsizetype start = open + 6;
        const qsizetype close = text.indexOf(QLatin1String("</link>"), start);
        if (close < 0)
            return;
        at = close + 7;
        if (first) {  // the channel's own link
            first = false;
            continue;
        }
        // Both sides must be normalised, since the service may spell the address differently from
        // the document.
        const QString link = urlhelp::normalizedURL(decodeAmpEscapesGoogle(text.mid(start, close - start)));
        if (link != wanted)
            continue;
        // Takes the first identifier behind the matching link, which relies on each entry giving
        // its link before its identifier. 13 is the length of the opening tag.
        const qsizetype idOpen = text.indexOf(QLatin1String("<smh:bkmk_id>"), at);
        if (idOpen < 0)
            return;
        const qsizetype idStart = idOpen + 13;
        const qsizetype idClose = text.indexOf(QLatin1String("</smh:bkmk_id>"), idStart);
        if (idClose < 0)
            return;
        item.setPersistentidentifier(Value(text.mid(idStart, idClose - idStart)));
        return;
    }
}

// ---- Addresses ------------------------------------------------------------------------------

QString GoogleStore::pageURL(int start)
{
    // start counts entries, not pages: the reader passes the number of entries received so far.
    return GoogleTalker::serviceBaseURL()
        + QStringLiteral("/bookmarks/lookup?start=%1&output=rss&num=%2").arg(start).arg(kPageSize);
}

QString GoogleStore::exportURL()
{
    return GoogleTalker::serviceBaseURL() + QStringLiteral("/bookmarks/bookmarks.html");
}

QString GoogleStore::markURL()
{
    return GoogleTalker::serviceBaseURL() + QStringLiteral("/bookmarks/mark?hl=en&zx=")
        + GoogleTalker::zxRandomBase64();
}

QString GoogleStore::massImportURL(const QString &signature)
{
    return GoogleTalker::serviceBaseURL()
        + QStringLiteral("/bookmarks/mark?op=upload_selection&sig=%1&hl=en&zx=%2")
              .arg(signature, GoogleTalker::zxRandomBase64());
}

QString GoogleStore::deletionURL(const QString &identifier, const QString &signature)
{
    // The request names the entry by identifier and not by address, which is why a deletion has to
    // obtain the identifier first.
    return GoogleTalker::serviceBaseURL()
        + QStringLiteral("/bookmarks/mark?zx=%1&dlq=%2&sig=%3")
              .arg(GoogleTalker::zxRandomDecimal())
              .arg(identifier, signature);
}

QString GoogleStore::searchURL(const QString &query)
{
    const QDate today = QDate::currentDate();
    // Day and month go in without leading zeros: the fifth of March gives "day=5&month=3".
    const QString date = QStringLiteral("day=%1&month=%2&yr=%3").arg(today.day()).arg(today.month()).arg(today.year());
    return GoogleTalker::serviceBaseURL()
        + QStringLiteral("/bookmarks/find?%1&hl=en&zx=%2&q=%3&btnSMH=Search+Bookmarks&output=rss&num=%4")
              .arg(date, GoogleTalker::zxRandomBase64(), encodeForGoogle(query))
              .arg(0x7fff);
}

// ---- The cache ------------------------------------------------------------------------------

GoogleStore::GoogleStore(const std::weak_ptr<StoreDocLink> &doc) : NonhierarchicalStore(doc) {}

GoogleStore::~GoogleStore() = default;

// cache_ keeps every item in order, while cacheIndex_ points to the first item of each normalised
// address. The two must change together, so other code should replace the cache through this
// method and not assign cache_ directly.
void GoogleStore::setCacheArray(const BmItemList &items)
{
    cache_ = items;
    cacheIndex_.clear();
    for (const BmItemPtr &item : cache_)
        if (!cacheIndex_.contains(item->urlnormalized()))
            cacheIndex_.insert(item->urlnormalized(), item);
}

// Gives a null pointer when no entry has the address.
BmItemPtr GoogleStore::cachedBmItemOfSameNormalizedURLAsBmItem(const BmItem &item) const
{
    return cacheIndex_.value(item.urlnormalized());
}

void GoogleStore::addOrReplaceCachedBmItemOfSameNormalizedURLWithCopyOfBmItem(const BmItem &item)
{
    // The cache gets a copy and not the document's own item. put finds changes by comparing the
    // two, and an object shared by both would equal itself whatever the user had edited.
    BmItemPtr copy = item.deepOrphanedCopySameIDs(true);
    const BmItemPtr existing = cacheIndex_.value(item.urlnormalized());
    if (existing) {
        // Replacing in place keeps the entry's position, and with it the order in which a later
        // put sends deletions.
        std::replace(cache_.begin(), cache_.end(), existing, copy);
    } else {
        cache_.push_back(copy);
    }
    cacheIndex_.insert(item.urlnormalized(), copy);
}

// Removes only the entry the index points to, and does nothing when the address is not cached.
void GoogleStore::deleteCachedBmItemOfSameNormalizedURLAsBmItem(const BmItem &item)
{
    const QString key = item.urlnormalized();
    const BmItemPtr existing = cacheIndex_.value(key);
    if (!existing)
        return;
    removeFrom(cache_, existing);
    cacheIndex_.remove(key);
    // A second entry of the same address, if any, is found from now on.
    for (const BmItemPtr &other : cache_)
        if (other->urlnormalized() == key) {
            cacheIndex_.insert(key, other);
            break;
        }
}

// ---- Reading --------------------------------------------------------------------------------

void GoogleStore::divideBookmarksSupported(BmItemList &supported, BmItemList &unsupported) const
{
    // Without a document or a root both lists stay as the caller passed them.
    const auto doc = bmDoc();
    const BmItemPtr root = doc ? doc->root() : BmItemPtr();
    if (!root)
        return;
    for (const BmItemPtr &child : root->children()) {
        const QString url = child->url();
        // The scheme's letter case does not matter: "HTTP://..." is an ordinary address.
        const QString lower = url.left(5).toLower();
        // An address must both parse and begin with "http" or "ftp"; five characters are enough to
        // test either, and "https" passes through the "http" test. A "javascript:" bookmark ends
        // up in unsupported, which put then takes out of the document.
        const bool ok = urlhelp::parseURL(url).has_value()
            && (lower.startsWith(QLatin1String("http")) || lower.startsWith(QLatin1String("ftp")));
        (ok ? supported : unsupported).push_back(child);
    }
}

void GoogleStore::viewOnline()
{
    GoogleTalker::googleTalkerWithURL(QString(), QString(), QString(), nullptr, nullptr, nullptr, *this);
}

// Nothing is interrupted here. The error is only recorded, and the download loop and doAnUpload
// look at it between requests, so a request under way still runs to its end.
void GoogleStore::cancel()
{
    setError(KxError(QStringLiteral("GoogleStore"), kCancelled));
}

// Fetches one page, showing start as the number received so far. A failed request is recorded as a
// cancellation and gives no value, which is different from a page that arrived empty.
std::optional<QByteArray> GoogleStore::bookmarksDataChunkFromGoogleStartingAtIndex(int start)
{
    KxLog(5, "-[GoogleStore bookmarksDataChunkFromGoogleStartingAtIndex: %i", start);
    KxAlert &alert = KxAlert::sharedAlert();
    alert.setShowsProgressBar(true);
    alert.setIndeterminate(true);
    alert.setProgressBarShouldAnimate(true);
    const QString what = KxLocalized("000_Safari_Bookmarks").toLower();
    alert.setSmallText(QStringLiteral("%1\n%2").arg(
        KxLocalizedString(QStringLiteral("gettingFrom%0%1"), "@@", what, QStringLiteral("Google")),
        KxLocalizedString(QStringLiteral("got%0%1"), "i@", start, what)));
    alert.setSmallTextAlignment(2);
    alert.display();
    QByteArray data;
    if (!GoogleTalker::googleTalkerWithURL(pageURL(start), QStringLiteral("GET"), QString(), nullptr, nullptr, &data,
                                           *this)) {
        cancel();
        return std::nullopt;
    }
    return data;
}

// Downloads the HTML export on first use and keeps it in htmlString_. After a failure htmlString_
// stays unset, so the next call tries again. Because setURLFromHTMLOfBmItem cuts used entries out
// of the kept text, a later call returns what is left and not the full export.
QString GoogleStore::htmlString()
{
    if (htmlString_)
        return *htmlString_;
    KxAlert &alert = KxAlert::sharedAlert();
    const QString id = alert.pushConfiguration(QStringLiteral("GoogleStore.htmlString"));
    alert.removeAllOtherSubviews();
    alert.setShowsProgressBar(true);
    alert.setIndeterminate(true);
    alert.setProgressBarShouldAnimate(true);
    alert.setSmallText(KxLocalizedString(QStringLiteral("downloading%0"), "@", QStringLiteral("HTML")));
    alert.setSmallTextAlignment(2);
    alert.display();
    alert.show();
    QByteArray data;
    if (GoogleTalker::googleTalkerWithURL(exportURL(), QStringLiteral("GET"), QString(), nullptr, nullptr, &data,
                                          *this)) {
        writeDump(dumpPath(), QStringLiteral("DataHTML.html"), data);
        QString text;
        if (!platform::TextEncoding::decode(data, platform::kWindowsCP1252StringEncoding, &text))
            text = QString::fromLatin1(data);  // bytes 1252 leaves undefined
        htmlString_ = text;
    } else {
        KxLog(0, "Could not get HTML string from Google");
    }
    // Reached after success and failure alike, so the alert always gets back the configuration
    // pushed above.
    alert.popConfiguration(id);
    return htmlString_.value_or(QString());
}

// Finds the address of a bookmark by its name in the HTML export, for RSS entries that came
// without a link. The item's name must already be set. If no entry matches, the address is set to
// an empty string; if the export cannot be had, the item is left untouched.
bool GoogleStore::setURLFromHTMLOfBmItem(BmItem &item)
{
    if (!htmlString_ && htmlString().isEmpty())
        return false;
    QString &html = *htmlString_;
    const QString entryEnd = QStringLiteral("</A>");
    // The leading quote and bracket close the opening tag, so the whole title has to match: "News"
    // is not found in an entry titled "Old News".
    const QString wanted = QStringLiteral("\">") + item.name() + entryEnd;
    qsizetype at = 0;
    for (;;) {
        const qsizetype start = html.indexOf(QLatin1String("<DT><A "), at);
        if (start < 0)
            break;
        const qsizetype end = html.indexOf(entryEnd, start);
        if (end < 0)
            break;
        const qsizetype after = end + entryEnd.size();
        if (QStringView(html).mid(start, after - start).contains(wanted)) {
            QString url;
            const qsizetype href = html.indexOf(QLatin1String("HREF=\""), start);
            // A position at or behind the entry's end belongs to a later bookmark, whose address
            // must not be taken.
            if (href >= 0 && href < after) {
                const qsizetype from = href + 6;
                const qsizetype quote = html.indexOf(QLatin1Char('"'), from);
                if (quote >= 0)
                    url = html.mid(from, quote - from);
            }
            item.setUrl(Value(url));
            // The entry is used up: a second bookmark of the same name takes the next one.
            html.remove(start, after - start);
            return true;
        }
        at = after;
    }
    KxLog(0, "Could not get the address of a bookmark from Google");
    item.setUrl(Value(QString()));
    return false;
}

// Reads all pages under a modal alert. With cacheOnly the document's tree is left alone and only
// the cache is filled; otherwise a new root is built beside the old tree and swapped in at the
// end. Returns 0, or kCancelled when the session ended or an error was recorded.
int GoogleStore::getAllBookmarksButCacheOnly(bool cacheOnly)
{
    KxLog(5, "-[GoogleStore getAllBookmarksButCacheOnly]");
    KxAlert &alert = KxAlert::sharedAlert();
    const QString id = alert.pushConfiguration(QStringLiteral("GoogleStore.getAllBookmarks"));
    alert.removeAllOtherSubviews();
    alert.setSmallTextAlignment(2);
    alert.setFirstButtonTitle(KxLocalized("cancel"));
    alert.setSecondButtonTitle(QString());
    alert.setThirdButtonTitle(QString());
    alert.display();
    alert.show();
    alert.runModalSession();

    BmItemPtr root;
    if (!cacheOnly)
        root = BmItem::bmItemNodeType(BmItem::Root);
    BmItemList cache;
    const BrowfilePtr record = browfile();
    int count = 0;
    int result = 0;
    double latest = 0;
    for (int start = 0;;) {
        const std::optional<QByteArray> page = bookmarksDataChunkFromGoogleStartingAtIndex(start);
        if (page)
            writeDump(dumpPath(), QStringLiteral("Data%1.txt").arg(start, 4, 10, QLatin1Char('0')), *page);
        std::unique_ptr<KxRSS> rss;
        KxRSS::Failure failure = KxRSS::Failure::None;
        if (page)
            rss = KxRSS::initWithData(*page, false, &failure);
        if (failure == KxRSS::Failure::NoChannel || failure == KxRSS::Failure::NoItems) {
            KxLog(0, "Google sent a page without %@", failure == KxRSS::Failure::NoChannel ? "channel" : "items");
            cancel();
        }
        int added = 0;
        if (rss) {
            // The signature is kept in the browfile record because the write requests need it long
            // after this page is gone.
            const QString signature = rss->headerItems().value(QStringLiteral("smh:signature"));
            if (!signature.isEmpty() && record)
                record->setAccountSignature(signature);
            for (const KxRSS::Entry &entry : rss->newsItems()) {
                // Counted before anything can be skipped. count becomes the next start index, so
                // it has to match what the service sent and not what was kept.
                ++added;
                BmItemPtr bookmark = BmItem::bmItemNodeType(BmItem::Bookmark);
                bookmark->setUrl(Value(decodeFromGoogle(entry.value(QStringLiteral("link")))));
                const QDateTime date = rssDate(entry.value(QStringLiteral("pubDate")));
                if (date.isValid()) {
                    const platform::Date when = platform::Date::fromUnix(double(date.toSecsSinceEpoch()));
                    bookmark->setAdddate(Value(when));
                    // The newest add date of the whole download; it is handed to the browfile
                    // record once the tree has been replaced.
                    latest = std::max(latest, when.seconds);
                }
                const QString annotation = entry.value(QStringLiteral("smh:bkmk_annotation"));
                if (!annotation.isEmpty())
                    bookmark->setComments(Value(decodeFromGoogle(annotation)));
                const QString identifier = entry.value(QStringLiteral("smh:bkmk_id"));
                if (!identifier.isEmpty())
                    bookmark->setPersistentidentifier(Value(identifier));
                const platform::StringSet tags =
                    tagSetFromString(decodeFromGoogle(entry.value(QStringLiteral("smh:bkmk_label"))));
                if (!tags.isEmpty())
                    bookmark->setTags(Value(tags));
                // The name has to be set before the address is looked up below, since that lookup
                // goes by name.
                bookmark->setName(Value(decodeFromGoogle(entry.value(QStringLiteral("smh:bkmk_title")))));
                if (bookmark->url().isEmpty())
                    setURLFromHTMLOfBmItem(*bookmark);
                // The cache and put identify a bookmark by its address, so an entry without one is
                // dropped, though it stays in the count.
                if (bookmark->url().isEmpty())
                    continue;
                if (root)
                    bookmark->setToQuendleParent(root);
                // An orphaned copy, so that the cache entry does not hang in the document's tree
                // and later edits there show up as differences.
                cache.push_back(bookmark->deepOrphanedCopySameIDs(true));
            }
        }
        count += added;
        // A page that is not full is the last one: after a full page of P entries and another of P
        // - 1, count is 2P - 1 and no multiple of kPageSize.
        const bool finished = !page || !rss || added == 0 || count % kPageSize != 0;
        // Tested before finished, so an error on what would be the last page still counts as a
        // cancellation and not as a complete download.
        if (!alert.modalSessionRunning() || error()) {
            result = kCancelled;
            break;
        }
        if (finished)
            break;
        start = count;
    }
    // A full read replaces the cache only when it was complete, in step with the tree. A
    // cache-only read stores the pages it received even if it was cut short.
    if (result == 0 || cacheOnly)
        setCacheArray(cache);

    // The tree is replaced only after a complete download, so a cancelled one leaves the user's
    // bookmarks as they were.
    if (!cacheOnly && result == 0 && !error()) {
        if (const auto doc = bmDoc())
            doc->setTreeWithRoot(root, true, {}, {}, {});
        if (!dumpPath().isEmpty()) {
            platform::Array entries;
            for (const BmItemPtr &child : root->children())
                entries.push_back(Value(platform::Dict{{QStringLiteral("name"), Value(child->name())},
                                                       {QStringLiteral("url"), Value(child->url())},
                                                       {QStringLiteral("persid"), Value(child->persistentidentifier())}}));
            writeDump(dumpPath(), QStringLiteral("Result.plist"), platform::PropertyList::writeXml(Value(entries)));
        }
        if (latest > 0 && record)
            record->setLastModifiedAtServerToBeNoEarlierThanDate(platform::Date{latest});
    }
    // Called for its side effect: the download inside it writes DataHTML.html to the dump folder,
    // unless the text was already loaded.
    if (!dumpPath().isEmpty())
        htmlString();
    alert.endModalSession();
    alert.popConfiguration(id);
    return result;
}

// Clears the old error first, because the page loop stops at any recorded error. The synced
// notification goes out only when none was recorded.
void GoogleStore::get()
{
    setError(std::nullopt);
    initializeOptionalDebugDump();
    const int result = getAllBookmarksButCacheOnly(false);
    if (result > 2)
        setError(KxError(gAppName, result));
    if (!error())
        platform::NotificationCenter::defaultCenter().postNotificationName(QString::fromLatin1(kStoreSyncedWithServer),
                                                                           this);
    // Ends dumping, as writeDump ignores an empty folder.
    setDumpPath(QString());
}

// Chooses between one search per missing identifier and a single refresh of the cache, where n is
// the number missing. With 1000 cached items the right side is about 40.3: n = 30 gives 39.7 and
// returns false, n = 31 gives 41.0 and refreshes. With n = 0 there is never a refresh.
bool GoogleStore::ifItWouldHelpSpeedThenDownloadAllInsteadOfGettingPersistentIDsIndividually(int n)
{
    const float a = float(double(n) * 1.3235294117647058);
    const float b = float(double(cache_.size()) * 0.040345821325648415);
    if (!(a > b))
        return false;
    refreshCache();
    return true;
}

// Tries the cheap source first, the cache entry of the same normalised address. That also lets
// items queued from an older cache pick up identifiers that a refresh has brought in since.
// Returns 0 when the item has an identifier at the end, otherwise kNoIdentifier.
int GoogleStore::makeSureHasPersistentIDGetFromGoogleIfNeededOrCacheItem(BmItem &item, bool tryHard)
{
    if (item.persistentidentifier().isEmpty()) {
        // The cache of the document's own store, which is this one.
        const BmItemPtr cached = cachedBmItemOfSameNormalizedURLAsBmItem(item);
        if (cached && !cached->persistentidentifier().isEmpty())
            item.setPersistentidentifier(Value(cached->persistentidentifier()));
    }
    // Up to six searches, stopping at the first that yields an identifier. Variations whose
    // replacement does not apply to the name return without a request.
    if (tryHard)
        for (int variation = 0; variation < 6 && item.persistentidentifier().isEmpty(); ++variation)
            getPersistentIDFromGoogleUsingVariation(item, variation, *this);
    return item.persistentidentifier().isEmpty() ? kNoIdentifier : 0;
}

// ---- Writing --------------------------------------------------------------------------------

QString GoogleStore::signature() const
{
    // Without a browfile record the signature is a null string, and requests go out with an empty
    // "sig" value.
    const BrowfilePtr record = browfile();
    return record ? record->accountSignature() : QString();
}

// Sends one bookmark with all its attributes, comments included. Failure leaves an error recorded;
// doAnUpload clears it again so that the remaining items still get their turn.
bool GoogleStore::uploadToGoogleItem(const BmItem &item)
{
    QString body = QStringLiteral("q=&bkmk=%1&title=%2").arg(encodeForGoogle(item.url()), encodeForGoogle(item.name()));
    // Asks whether tags are set, not whether there are any: a set but empty tag list is sent as an
    // empty "labels" value.
    if (item.objectForKey(BmItem::kTags).isSet())
        body += QStringLiteral("&labels=") + encodeForGoogle(tagStringFromSet(item.tags()));
    if (hasComments(item))
        body += QStringLiteral("&annotation=") + encodeForGoogle(commentsOf(item));
    body += QStringLiteral("&sig=") + signature();
    const QString url = markURL();
    if (GoogleTalker::googleTalkerWithURL(url, QStringLiteral("POST"), body, nullptr, nullptr, nullptr, *this))
        return true;
    setError(KxError::errorWithLocalizedDetails(QStringLiteral("GoogleTalker failed sending message:\n") + url,
                                                kUploadFailed, QStringLiteral("uploadToGoogleItem:"), className(),
                                                description()));
    return false;
}

// Sends all items in one request, so they succeed or fail together. The format has fields for
// address, title and tags but none for comments, which is why put keeps items with comments out of
// it.
bool GoogleStore::massImportToGoogle(const BmItemList &items)
{
    const QString sig = signature();
    QString body = QStringLiteral("q=&sig=%1&btnI=Import").arg(sig);
    int n = 0;
    // Numbering starts at 1, and each item's fields share its number.
    for (const BmItemPtr &item : items)
        body += googleUploadStringWithSequenceNumber(*item, ++n, *this);
    if (GoogleTalker::googleTalkerWithURL(massImportURL(sig), QStringLiteral("POST"), body, nullptr, nullptr, nullptr,
                                          *this))
        return true;
    setError(KxError(QStringLiteral("GoogleStore.uploading.massing"), kMassImportFailed));
    return false;
}

// The item is gone from the document by now and usually comes from the old cache. The error code
// tells the two failures apart: kNoIdentifier when no identifier was found and nothing was sent,
// kDeletionFailed when the deletion request failed.
bool GoogleStore::removeFromGoogleAlreadyRemovedFromBmDocItem(BmItem &item)
{
    int code = makeSureHasPersistentIDGetFromGoogleIfNeededOrCacheItem(item, true);
    if (code == 0) {
        if (GoogleTalker::googleTalkerWithURL(deletionURL(item.persistentidentifier(), signature()),
                                              QStringLiteral("GET"), QString(), nullptr, nullptr, nullptr, *this))
            return true;
        code = kDeletionFailed;
    }
    setError(KxError::errorWithLocalizedDetails(QStringLiteral("Could not remove item from Google"), code,
                                                QStringLiteral("removeFromGoogleAlreadyRemovedFromBmDocItem:"),
                                                className(), description()));
    return false;
}

void GoogleStore::put()
{
    setError(std::nullopt);
    // Starts from the assumption that everything cached must be deleted; entries still present in
    // the document are struck out below.
    deletionQueue_ = cache_;
    additionQueue_.clear();
    massUploads_.clear();
    deletionFailures_.clear();
    additionFailures_.clear();
    const auto doc = bmDoc();
    if (doc)
        doc->storeProgressIndeterminate(QStringLiteral("comparing"));

    BmItemList supported, unsupported;
    divideBookmarksSupported(supported, unsupported);
    // Iterates over the separate list, since removeFromParent changes the children of the root.
    for (const BmItemPtr &item : unsupported)
        item->removeFromParent();
    if (!unsupported.empty() && doc)
        doc->tellTreeModified(false, false, false, true, false, false);

    // What the service holds, by normalised address; what stays is no longer in the document.
    std::unordered_map<QString, BmItemPtr> waiting;
    // emplace keeps the first entry of an address, the same one that setCacheArray puts in the
    // index.
    for (const BmItemPtr &item : deletionQueue_)
        waiting.emplace(item->urlnormalized(), item);
    for (const BmItemPtr &bookmark : supported) {
        const BmItemPtr cached = cachedBmItemOfSameNormalizedURLAsBmItem(*bookmark);
        if (cached) {
            // A changed bookmark is simply sent again under its address, without a deletion before
            // it. Comments decide the queue, because the mass import cannot carry them.
            if (!googleSupportedAttributesAreEqualToBmItem(*bookmark, *cached))
                (hasComments(*bookmark) ? additionQueue_ : massUploads_).push_back(bookmark);
            const auto w = waiting.find(bookmark->urlnormalized());
            if (w != waiting.end()) {
                waiting.erase(w);
            } else {
                // Reached when an earlier bookmark of the document with the same normalised
                // address has already struck out the entry.
                KxLog(0, "Internal error 562-1982");
                KxLog(5, "  quendleBookmark = %@", KxLogPrivate(bookmark->name()));
                KxLog(5, "        cacheMate = %@", KxLogPrivate(cached->name()));
            }
        } else {
            (hasComments(*bookmark) ? additionQueue_ : massUploads_).push_back(bookmark);
        }
    }
    // The deletions in the cache's order.
    deletionQueue_.erase(std::remove_if(deletionQueue_.begin(), deletionQueue_.end(),
                                        [&](const BmItemPtr &item) {
                                            // Keeps an item only if it is the very object still
                                            // waiting. Of two cached entries with one address just
                                            // the first is deleted in this put;
                                            // deleteCachedBmItemOfSameNormalizedURLAsBmItem then
                                            // lets the index find the second.
                                            const auto w = waiting.find(item->urlnormalized());
                                            return w == waiting.end() || w->second != item;
                                        }),
                         deletionQueue_.end());
    // These sets mirror the two queues; doAnUpload erases an item from both its queue and its set
    // as it takes it.
    pendingDeletions() = {deletionQueue_.begin(), deletionQueue_.end()};
    pendingAdditions() = {additionQueue_.begin(), additionQueue_.end()};

    const int d = int(deletionQueue_.size());
    const int a = int(additionQueue_.size());
    int withoutIdentifier = 0;
    // Only deletions need an identifier, so uploads do not count here.
    for (const BmItemPtr &item : deletionQueue_)
        if (item->persistentidentifier().isEmpty())
            ++withoutIdentifier;
    if (d + a > 0)
        ifItWouldHelpSpeedThenDownloadAllInsteadOfGettingPersistentIDsIndividually(withoutIdentifier);

    // One step for each deletion and single upload, plus one for the mass import as a whole.
    if (doc)
        doc->storeProgressDeterminate(double(d + a + 1), 1.0, [this] { cancel(); });
    nDone_ = 0;
    uploadFailures_ = 0;
    uploadPause_ = 0.01;
    if (gLogging >= 5) {
        const int answer = KxAlert::runModalDialogTitle(
            QString(),
            QStringLiteral("Debugging Google upload.\n\nSelect the pause to be used between uploads.  If you choose "
                           "\"Immediate\", the progress text will not show what is being uploaded, the red Cancel "
                           "button will not work, and Quendle will be unresponsive until the upload is complete."),
            {QStringLiteral("Immediate"), QStringLiteral("10 milliseconds")});
        uploadPause_ = answer == 1 ? 0.0 : 0.01;
    }
    // Must be set before the first step, as doAnUpload returns at once without it. With a pause,
    // put returns after arming the timer and the rest happens from the event loop; without one,
    // the loop below finishes everything before put returns.
    putting_ = true;
    if (uploadPause_ > 0) {
        armStep();
    } else {
        while (putting_)
            doAnUpload();
    }
}

// The timer is made once and fires once per start, so the next step is scheduled only after the
// current one is through, however long its request took. A pause of 0.01 s gives 10 ms, in which
// the event loop can handle the Cancel button.
void GoogleStore::armStep()
{
    if (!stepTimer_) {
        stepTimer_ = std::make_unique<QTimer>();
        stepTimer_->setSingleShot(true);
        QObject::connect(stepTimer_.get(), &QTimer::timeout, [this] { doAnUpload(); });
    }
    stepTimer_->start(int(uploadPause_ * 1000));
}

void GoogleStore::showPutProgress(const QString &verb, const QString &name)
{
    if (const auto doc = bmDoc()) {
        // The deletion text has two places, for the service's name and the bookmark's; the upload
        // text has only the latter.
        const QString text = verb == QLatin1String("deletingAt%0%1")
            ? KxLocalizedString(verb, "@@", browfile() ? browfile()->browservDisplayName() : QString(), name)
            : KxLocalizedString(verb, "@", name);
        // nDone_ does not yet include the step being shown, hence the added 1.
        doc->storeProgressStep(double(nDone_ + 1), text);
    }
}

// Performs one step: a deletion while there are any, then a single upload, then the mass import,
// and the closing step once all three lists are empty. Each call sends at most one item or batch
// and then arms the timer for the next.
void GoogleStore::doAnUpload()
{
    if (!putting_)
        return;
    // A cancellation or a failed mass import ends the put here, without the synced notification.
    if (error()) {
        finishPut();
        return;
    }
    if (!deletionQueue_.empty()) {
        // Held by its own pointer, because the next line destroys the queue's element.
        const BmItemPtr item = deletionQueue_.front();
        deletionQueue_.erase(deletionQueue_.begin());
        pendingDeletions().erase(item);
        showPutProgress(QStringLiteral("deletingAt%0%1"), item->name());
        if (removeFromGoogleAlreadyRemovedFromBmDocItem(*item)) {
            deleteCachedBmItemOfSameNormalizedURLAsBmItem(*item);
        } else {
            // Still held by the service: the cache keeps it, so the next save deletes it again.
            deletionFailures_.push_back(item);
            ++uploadFailures_;
            // One failed item must not stop the others, and a recorded error would end the put at
            // the next step. The failure is reported from deletionFailures_ in finishPut instead.
            setError(std::nullopt);
        }
        // Counts steps attempted, failed ones included, so that the progress bar moves on.
        ++nDone_;
    } else if (!additionQueue_.empty()) {
        const BmItemPtr item = additionQueue_.front();
        additionQueue_.erase(additionQueue_.begin());
        pendingAdditions().erase(item);
        showPutProgress(QStringLiteral("uploading%0"), item->name());
        if (uploadToGoogleItem(*item)) {
            // Only what the service accepted enters the cache, which keeps the next comparison
            // true to the service.
            addOrReplaceCachedBmItemOfSameNormalizedURLWithCopyOfBmItem(*item);
        } else {
            // Not recorded as sent: the next save uploads it again.
            additionFailures_.push_back(item);
            ++uploadFailures_;
            setError(std::nullopt);
        }
        ++nDone_;
    } else if (!massUploads_.empty()) {
        if (const auto doc = bmDoc())
            doc->storeProgressIndeterminate(QStringLiteral("sending"));
        // Here the error is left standing on failure. massUploads_ is still full, so clearing the
        // error would send the same batch again at every step; as it is, the next step ends the
        // put.
        if (massImportToGoogle(massUploads_)) {
            ++nDone_;
            for (const BmItemPtr &item : massUploads_)
                addOrReplaceCachedBmItemOfSameNormalizedURLWithCopyOfBmItem(*item);
            massUploads_.clear();
        }
    } else {
        // Also reached when single items failed, since their errors were cleared on the way.
        platform::NotificationCenter::defaultCenter().postNotificationName(QString::fromLatin1(kServerSyncedWithStore),
                                                                           this);
        finishPut();
        return;
    }
    // Without a pause no timer is armed, as the loop in put makes the next call.
    if (putting_ && uploadPause_ > 0)
        armStep();
}

void GoogleStore::finishPut()
{
    // Runs once per put, whichever step sees the end first.
    if (!putting_)
        return;
    putting_ = false;
    if (stepTimer_)
        stepTimer_->stop();
    const auto doc = bmDoc();
    if (doc)
        doc->storeProgressClear();
    // Only single deletions and uploads are listed; a failed mass import shows up as the store's
    // error.
    if (!deletionFailures_.empty() || !additionFailures_.empty()) {
        // Two items named News and Mail give "{(News, Mail)}". The list is inserted together with
        // the address by one arg call, so a percent sign in a bookmark's name is not taken for a
        // place marker.
        auto names = [](const BmItemList &items) {
            QStringList list;
            for (const BmItemPtr &item : items)
                list << item->name();
            return QStringLiteral("{(") + list.join(QStringLiteral(", ")) + QStringLiteral(")}");
        };
        const QString where = browfile() ? browfile()->browservPathOrDomain() : QString();
        QString text;
        if (!deletionFailures_.empty())
            text += QStringLiteral("\n%1 items may not have been deleted at %2:\n%3")
                        .arg(deletionFailures_.size())
                        .arg(where, names(deletionFailures_));
        if (!additionFailures_.empty())
            text += QStringLiteral("\n%1 items may not have been uploaded to %2:\n%3")
                        .arg(additionFailures_.size())
                        .arg(where, names(additionFailures_));
        KxAlert::runModalDialogTitle(KxLocalized("errorColon"), text);
    }
    // True as soon as one deletion or single upload was attempted, even if it failed, or the mass
    // import went through.
    putDidSomething(nDone_ > 0);
}
