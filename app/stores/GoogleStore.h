#pragma once

// GoogleStore: the store of a Google Bookmarks account. The account's bookmarks are a flat
// list under the document's root: name, address, comments, tags, creation date and the
// service's identifier. get downloads the list page by page as RSS into the document and
// into a private cache (the store's picture of what the service holds); put compares the
// document with the cache and sends the differences one request per step of a single-shot
// timer: deletions first, then single uploads (bookmarks with comments), then one mass
// import of the rest. Every request is one GoogleTalker exchange, which logs in as needed.
//
// Items are matched with the service's by their normalised address, never by identifier.
// A request that failed leaves the cache as it was, so the next save sends it again.

#include "app/stores/NonhierarchicalStore.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

class QTimer;

class GoogleStore : public NonhierarchicalStore {
public:
    static constexpr int kPageSize = 50;
    // Error codes.
    static constexpr int kCancelled = 4;
    static constexpr int kNoIdentifier = 231;
    static constexpr int kUploadFailed = 291;
    static constexpr int kDeletionFailed = 292;
    static constexpr int kMassImportFailed = 293;

    static StorePtr storeWithBmDoc(const std::weak_ptr<StoreDocLink> &doc) { return make<GoogleStore>(doc); }
    ~GoogleStore() override;
    QString className() const override { return QStringLiteral("GoogleStore"); }
    QString tagDelimiter() const override { return QStringLiteral(","); }

    // The cache: copies (same identifiers) of the bookmarks the service holds.
    const BmItemList &cacheArray() const { return cache_; }
    void setCacheArray(const BmItemList &items);
    const BmItemList &massUploads() const { return massUploads_; }
    const BmItemList &deletionFailures() const { return deletionFailures_; }
    const BmItemList &additionFailures() const { return additionFailures_; }
    int nDone() const { return nDone_; }

    // The root's children: bookmarks whose address is http, https or ftp (in any letter
    // case) go to supported, the others to unsupported.
    void divideBookmarksSupported(BmItemList &supported, BmItemList &unsupported) const;
    void viewOnline() override;
    // Gives the item the identifier of its cache entry, and with tryHard searches the
    // service for it; 0 when the item then has one, else 231.
    int makeSureHasPersistentIDGetFromGoogleIfNeededOrCacheItem(BmItem &item, bool tryHard);
    BmItemPtr cachedBmItemOfSameNormalizedURLAsBmItem(const BmItem &item) const;
    void addOrReplaceCachedBmItemOfSameNormalizedURLWithCopyOfBmItem(const BmItem &item);
    void deleteCachedBmItemOfSameNormalizedURLAsBmItem(const BmItem &item);

    // Sets the store's error to "GoogleStore" 4 (the user cancelled, or a download failed).
    void cancel();
    // One RSS page from the start index; null (after cancel) when the exchange failed.
    std::optional<QByteArray> bookmarksDataChunkFromGoogleStartingAtIndex(int start);
    // The HTML export, downloaded when there is none yet.
    QString htmlString();
    void setHTMLString(const QString &html) { htmlString_ = html; }
    // Gives an item without address the address of the next export entry of its name.
    bool setURLFromHTMLOfBmItem(BmItem &item);

    // The download: 0, or 4 after a cancel or an error.
    int getAllBookmarksButCacheOnly(bool cacheOnly);
    void get() override;
    void refreshCache() { getAllBookmarksButCacheOnly(true); }
    // Refreshes the cache when n identifier searches would take longer than a download of
    // the whole account; true when it did.
    bool ifItWouldHelpSpeedThenDownloadAllInsteadOfGettingPersistentIDsIndividually(int n);

    // The three change requests; true on success (the store's error says why not).
    bool uploadToGoogleItem(const BmItem &item);
    bool massImportToGoogle(const BmItemList &items);
    bool removeFromGoogleAlreadyRemovedFromBmDocItem(BmItem &item);

    void put() override;
    // One step of a put.
    void doAnUpload();

    // The service's addresses.
    static QString pageURL(int start);
    static QString exportURL();
    static QString markURL();
    static QString massImportURL(const QString &signature);
    static QString deletionURL(const QString &identifier, const QString &signature);
    static QString searchURL(const QString &query);

protected:
    explicit GoogleStore(const std::weak_ptr<StoreDocLink> &doc);
    friend class Store;

private:
    QString signature() const;
    void finishPut();
    void armStep();
    void showPutProgress(const QString &verb, const QString &name);

    std::optional<QString> htmlString_;
    BmItemList cache_;
    // The first cache entry of each normalised address.
    QHash<QString, BmItemPtr> cacheIndex_;
    BmItemList massUploads_;
    BmItemList deletionFailures_;
    BmItemList additionFailures_;
    // The put's queues, in the order they are sent; the base's pending sets mirror them.
    BmItemList deletionQueue_;
    BmItemList additionQueue_;
    int nDone_ = 0;
    int uploadFailures_ = 0;
    double uploadPause_ = 0.01;
    bool putting_ = false;
    std::unique_ptr<QTimer> stepTimer_;
};

// The service's text conventions.
// Every "&#39;" becomes "'".
QString decodeFromGoogle(const QString &text);
// Percent escapes for a form value: nothing exempted, "&" and "+" escaped as well.
QString encodeForGoogle(const QString &text);
// Every "&#39;" becomes "'", then every "&amp;" becomes "&".
QString decodeAmpEscapesGoogle(const QString &text);
// NO when a's name, tag set or comments differ from b's; attributes a lacks are not compared.
bool googleSupportedAttributesAreEqualToBmItem(const BmItem &a, const BmItem &b);
// "&bm_n=X&url_n=...&ttl_n=...&lbl_n=..." for the mass import.
QString googleUploadStringWithSequenceNumber(const BmItem &item, int n, const Store &store);
// The service's search for the item's identifier with one of six variations of its name.
void getPersistentIDFromGoogleUsingVariation(BmItem &item, int variation, Store &store);
// The query of variation v for a name; null when the variation changes nothing.
QString googleSearchQueryForVariation(const QString &name, int variation);
