#pragma once

// DeliciousStore: the store of one Delicious account. It keeps the account's posts in the
// plug-in's cache (KxAppCoreDataStack, entity "Webmark", marked with the collection's
// identifier), downloads them ("posts/all") only when the cache is older than the account's
// last change ("posts/update") and never twice within 120 seconds, builds the document's flat
// tree from the cache, and on saving sends only the differences, one paced request at a time
// (DeliciousStoreUpload.cpp).

#include "app/stores/NonhierarchicalStore.h"
#include "plugin/ManagedObjectContext.h"
#include "plugin/WebmarkMO.h"

#include <functional>
#include <memory>
#include <vector>

class BmDoc;

class DeliciousStore : public NonhierarchicalStore {
public:
    static constexpr const char *kBanDomain = "DeliciousStoreBan";
    static constexpr int kBanCode = 22;
    static constexpr const char *kUploadingDomain = "DeliciousStore.uploading";
    static constexpr int kUploadingCancelled = 4;
    static constexpr const char *kUnknownSaveDomain = "NSManagedObjectContextUnknownSave";
    static constexpr int kUnknownSaveCode = 320;
    // The global user default: when the last "posts/all" got its reply.
    static constexpr const char *kLastPostsAllKey = "deliciousLPA";
    static constexpr int kBanSeconds = 120;

    static StorePtr storeWithBmDoc(const std::weak_ptr<StoreDocLink> &doc) { return make<DeliciousStore>(doc); }
    QString className() const override { return QStringLiteral("DeliciousStore"); }
    QString tagDelimiter() const override { return QStringLiteral(" "); }
    ~DeliciousStore() override;

    // The store's own context on the plug-in's cache; null while the cache cannot be had.
    platform::ManagedObjectContext *managedObjectContext();
    // The collection's cached posts that also match the predicate (all of them for none); the
    // fetch's error becomes the store's error.
    std::vector<WebmarkMOPtr> webmarksWithPredicate(const std::function<bool(const WebmarkMO &)> &predicate = {});
    // The time of the account's last change on the service (one "posts/update"); nullopt with
    // the store's error set when it could not be had, nullopt alone when the reply named none.
    std::optional<platform::Date> lastChangeTimeFromDelicious();
    void refreshTruthLastModifiedAtServer() override;
    void trashCache() override;
    void deleteAllWebmarksInStore();
    void syncStoreFromWebServer();
    void syncStoreToTree();
    void get() override;
    void viewOnline() override;

    // Uploading (DeliciousStoreUpload.cpp).
    void put() override;
    void uploadNextItemOnTimer();
    void cancel();
    void tweakForStoreBmItem(BmItem &item) override;
    WebmarkMOPtr webmarkWithSameURLAsBmItem(const BmItem &item);
    void setAllWebmarksNotMatched();
    std::vector<WebmarkMOPtr> unmatchedWebmarks();
    void insertWebmarkInStoreLikeBmItem(const BmItem &item);
    // The request text of an addition ("?url=…&description=……").
    static QString queryForAddingBmItem(const BmItem &item);
    int nDone() const { return nDone_; }
    bool isUploading() const { return uploading_; }
    // How many uploads have ended since the store was made.
    int uploadsFinished() const { return uploadsFinished_; }
    const std::vector<WebmarkMOPtr> &pendingDeletionPosts() const { return pendingDeletionPosts_; }

protected:
    explicit DeliciousStore(const std::weak_ptr<StoreDocLink> &doc);
    friend class Store;

private:
    std::shared_ptr<BmDoc> document() const;
    QString collectionIdentifier() const;
    // Saves the context; on failure the store's error (code 320 when none was given) and the
    // log line, and false.
    bool saveContext(const char *logPrefix, const QString &description);
    void scheduleNextTick(double seconds);
    void finishUpload();
    void showProgress(const QString &text, bool indeterminate);

    std::unique_ptr<platform::ManagedObjectContext> context_;
    bool contextTried_ = false;
    int nDone_ = 0;
    bool uploading_ = false;
    int uploadsFinished_ = 0;
    std::vector<WebmarkMOPtr> pendingDeletionPosts_;
    std::vector<BmItemPtr> pendingAdditionItems_;  // in tree order
    // Cleared when the store goes: a tick scheduled before never reaches it.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    platform::ObserverToken willCloseToken_;
};
