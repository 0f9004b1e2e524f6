#pragma once

// The link verification run of one bookmarks document: one link check per bookmark, sent at
// the pace of the user's throttle with at most 64 in flight; a second, slower pass retests
// the bookmarks whose first result may have been temporary; then the results are merged into
// the items, the automatic fixes applied and the freshness state told. Main thread only.

#include "app/document/HeaderGetter.h"
#include "app/document/LongTask.h"
#include "itemcore/BmItem.h"
#include "platform/Value.h"

#include <QObject>

#include <array>
#include <memory>
#include <optional>
#include <vector>

class BmDoc;
class BrokerDocument;
class QTimer;
class BmMainWindow;

// Sixteen counters: countUnknown, count200, countOtherOK, countFalseAlarms, count301,
// count302Agree, count302Disagree, count302Unsure, count404, count1001, count1003,
// countOthersManual, countOthersAuto (slots 0-12, as the item model's brokenStats fills
// them), totalOK, totalAuto, totalManual.
struct BrokenBookmarksStatistics {
    std::array<int32_t, 16> counts{};
    int32_t operator[](int slot) const { return counts[size_t(slot)]; }
    int32_t totalManual() const { return counts[15]; }
};

class Broker : public QObject, public LongTask {
public:
    // One kept result: the bookmark and its result keys (without "sender").
    struct Header {
        BmItemPtr bookmark;
        platform::Dict keys;
    };
    // Periods and time-outs in seconds.
    struct Timings {
        double retestPeriod = 0.5;
        double monitorPeriod = 1.0;
        double stallDelay = 2.5;
        float firstTimeout = 20.0f;
        float retestTimeout = 60.0f;
    };
    static constexpr int kFirstPassLimit = 64;
    static constexpr int kRetestLimit = 12;

    explicit Broker(BrokerDocument *doc, QObject *parent = nullptr);
    // The run of a bookmarks document, which owns it (initWithDoc).
    explicit Broker(const std::shared_ptr<BmDoc> &doc);
    ~Broker() override;

    const std::vector<Header> &brokenBookmarkHeaders() const { return headers_; }
    const BmItemList &brokenBookmarks() const { return brokenBookmarks_; }
    const BmItemList &autoFixedBookmarks() const { return autoFixedBookmarks_; }
    const BmItemList &bookmarksFlat() const { return bookmarksFlat_; }
    size_t headerGettersCount() const { return headerGetters_.size(); }
    int verifyPhase() const { return verifyPhase_; }
    int nWaiting() const { return nWaiting_; }
    int nToBeRetested() const { return nToBeRetested_; }
    int nBroken() const { return nBroken_; }
    bool failed() const { return failed_; }
    void setTimings(const Timings &timings) { timings_ = timings; }
    // The running send timer's period in milliseconds; 0 when none runs.
    int sendIntervalMs() const;

    void clear();
    void restoreBrokenBookmark(const BmItemPtr &item);
    void removeBrokenBookmark(const BmItemPtr &item);
    void doFixAuto();
    BrokenBookmarksStatistics statisticsFromTree() const;
    void restartThrottle();
    bool verifyAll();
    bool retestSome();
    void abortLongTask() override;

    // The user's disposition of the disagreeing ("dispose302Perm") or unsure
    // ("dispose302Unsure") 302 redirects: 3 OK, 6 fix automatically, 9 fix by hand; 6 when
    // the setting is absent.
    static int dispose302(const QString &key);

    // The keys a link check's result may carry; a new result replaces all of them.
    static const QStringList &resultKeys();

private:
    enum class TimerRole { None, Send, Monitor };
    void verifyMore();
    void warnStall();
    void verifyBookmark(const BmItemPtr &item);
    void allDone();
    void monitorAllDone();
    void gotHeaders(VerifyResult result);
    void finishVerification(const std::optional<platform::Dict> &info);
    void onThrottle();
    void setThrottle(TimerRole role, double seconds);
    QString retestVerb() const;
    BmMainWindow *display() const;
    QString userAgent() const;

    std::unique_ptr<BrokerDocument> ownLink_;
    BrokerDocument *doc_;  // the document owns the run
    Timings timings_;
    int verifyPhase_ = 0;
    int nWaiting_ = 0;
    int iNext_ = 0;
    int nGot_ = 0;
    int nToBeRetested_ = 0;
    int nBroken_ = 0;
    int nToVerify_ = 0;
    float timeout_ = 20.0f;
    bool failed_ = false;
    bool doneSending_ = false;
    QTimer *throttle_ = nullptr;
    TimerRole throttleRole_ = TimerRole::None;
    QTimer *warnStallTimer_ = nullptr;
    BmItemList bookmarksFlat_;
    BmItemList brokenBookmarks_;
    std::vector<Header> headers_;
    std::vector<std::unique_ptr<HeaderGetter>> headerGetters_;
    BmItemList autoFixedBookmarks_;
    std::vector<std::unique_ptr<HeaderGetter>> garbageCan_;
};
