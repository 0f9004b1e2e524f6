/*
 * Runs link checks over a document's bookmarks as a state machine held in verifyPhase_: 1 sends
 * the first pass, 2 awaits its replies, 3 sends the retests, 4 awaits those and 0 is idle. One
 * repeating timer drives it, either sending checks through verifyMore or watching for the last
 * reply through monitorAllDone. Replies come back to gotHeaders, which collects them in headers_
 * and leaves the items alone. finishVerification then writes them into the items, applies
 * doFixAuto and tells the document. A cancel or an offline reply ends the same way, with the
 * results that have arrived so far.
 */
#include "app/document/Broker.h"

#include "app/document/BrokerDocument.h"
#include "app/document/BmDocBrokerLink.h"
#include "app/document/BmWindowServices.h"
#include "framework/KxAlert.h"
#include "framework/KxLocalizedString.h"
#include "framework/KxLog.h"
#include "framework/KxUndoManager.h"
#include "platform/Bundle.h"
#include "platform/UserDefaults.h"

#include <QAbstractNetworkCache>
#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QTimer>

#include <algorithm>

using platform::Dict;
using platform::Value;

namespace {

// Receives the display calls when the document has no window; the base class's methods that this
// run calls do nothing.
BmMainWindow gNoWindow;

// An absent setting answers -1, which keeps it apart from a stored 0: totalSlotFor counts -1 as
// fixed automatically but gives 0 no total.
int disposition(const QString &key)
{
    const Value v = platform::UserDefaults::standard().objectForKey(key);
    return v.isNil() ? -1 : int(v.toInt());
}

// The total a redirect's disposition counts in: 13 OK, 14 fixed automatically, 15 by hand.
int totalSlotFor(int disposition)
{
    switch (disposition) {
    case -1:
    case 6:
        return 14;
    case 9:
        return 15;
    case 3:
        return 13;
    // A value outside the known choices has no slot, so statisticsFromTree leaves those redirects
    // out of the three totals.
    default:
        return -1;
    }
}

}  // namespace

Broker::Broker(BrokerDocument *doc, QObject *parent) : QObject(parent), doc_(doc)
{
    // One timer serves both sending and watching for the end; throttleRole_ says which, and
    // onThrottle reads it at each tick. The precise type matters because Qt's default timer may
    // stray from its interval by about 5 percent.
    throttle_ = new QTimer(this);
    throttle_->setTimerType(Qt::PreciseTimer);
    connect(throttle_, &QTimer::timeout, this, [this] { onThrottle(); });
    warnStallTimer_ = new QTimer(this);
    warnStallTimer_->setSingleShot(true);
    connect(warnStallTimer_, &QTimer::timeout, this, [this] { warnStall(); });
}

Broker::Broker(const std::shared_ptr<BmDoc> &doc) : Broker(static_cast<BrokerDocument *>(nullptr))
{
    // The delegated constructor has run with a null document, so doc_ is set only now, to the link
    // this object owns.
    ownLink_ = std::make_unique<BmDocBrokerLink>(doc);
    doc_ = ownLink_.get();
}

Broker::~Broker() = default;

const QStringList &Broker::resultKeys()
{
    static const QStringList keys = {QStringLiteral("Fix"),         QStringLiteral("code"),
                                     QStringLiteral("reason"),      QStringLiteral("advice"),
                                     QStringLiteral("urlProposed"), QStringLiteral("subtype302"),
                                     QStringLiteral("nsErrorDomain")};
    return keys;
}

// Never null. The window is looked up at each call, so the run need not hold one and follows the
// document if its window comes or goes.
BmMainWindow *Broker::display() const
{
    BmMainWindow *w = doc_ ? doc_->verifyMainWindow() : nullptr;
    return w ? w : &gNoWindow;
}

void Broker::clear()
{
    headers_.clear();
    brokenBookmarks_.clear();
    autoFixedBookmarks_.clear();
}

void Broker::restoreBrokenBookmark(const BmItemPtr &item)
{
    brokenBookmarks_.push_back(item);
}

void Broker::removeBrokenBookmark(const BmItemPtr &item)
{
    // Undo appends the item, so it comes back at the end of the list and not at its former place.
    if (KxUndoManager *undo = doc_ ? doc_->verifyUndoManager() : nullptr)
        undo->registerUndoWithTarget(this, [this, item] { restoreBrokenBookmark(item); });
    brokenBookmarks_.erase(std::remove(brokenBookmarks_.begin(), brokenBookmarks_.end(), item), brokenBookmarks_.end());
}

// Works in both directions, following the dispositions as they stand at the call. An item with
// disposition 6 takes its proposed address and keeps the old one as prior; an item with another
// disposition and a prior address gets that one back. For example, url A with proposal B becomes
// url B with prior A; if the disposition then turns to 9, the next call makes it url A with
// proposal B again.
void Broker::doFixAuto()
{
    autoFixedBookmarks_.clear();
    const int perm = dispose302(QStringLiteral("dispose302Perm"));
    const int unsure = dispose302(QStringLiteral("dispose302Unsure"));
    for (const BmItemPtr &item : brokenBookmarks_) {
        if (item->fixDisposition(perm, unsure) == 6) {
            const Value proposed = item->urlProposed();
            if (proposed.isString() && !proposed.toString().isEmpty()) {
                const QString url = item->url();
                // A secure address is never replaced by a plain one without the user.
                if (url.startsWith(QLatin1String("https:"), Qt::CaseInsensitive) &&
                    proposed.toString().startsWith(QLatin1String("http:"), Qt::CaseInsensitive)) {
                    KxLog(0, "Not replacing the secure address of %@ by a plain one", KxLogPrivate(item->name()));
                    // Also skips the listing in autoFixedBookmarks_; the proposal stays on the
                    // item.
                    continue;
                }
                if (!url.isEmpty())
                    item->setUrlprior(Value(url));
                item->setUrl(proposed);
                item->removeObjectForKey("urlProposed");
            }
            // An item with disposition 6 but no usable proposal is listed too, with its address
            // unchanged.
            autoFixedBookmarks_.push_back(item);
        } else if (!item->urlprior().isNil()) {
            const QString url = item->url();
            if (!url.isEmpty())
                item->setUrlProposed(Value(url));
            item->setUrl(item->urlprior());
            item->setUrlprior(Value());
        }
    }
}

int Broker::dispose302(const QString &key)
{
    // Absent counts as fixing automatically, as the statistics count it.
    const int stored = disposition(key);
    return stored < 0 ? 6 : stored;
}

BrokenBookmarksStatistics Broker::statisticsFromTree() const
{
    BrokenBookmarksStatistics s;
    if (BmItemPtr root = doc_ ? doc_->verifyRoot() : nullptr)
        root->brokenStats(s.counts.data());
    auto &n = s.counts;
    // Slot 0, the unknown results, counts as OK here. Slots 6 and 7 are held back because the
    // user's settings decide their total: with n[6] at 4 and dispose302Perm at 9, the 4 go to
    // n[15].
    n[13] = n[0] + n[1] + n[2] + n[3] + n[5];
    n[14] = n[4] + n[12];
    n[15] = n[8] + n[9] + n[10] + n[11];
    KxLog(5, "Statistics before redirects: ok %i, auto %i, manual %i", n[13], n[14], n[15]);
    const int permSlot = totalSlotFor(disposition(QStringLiteral("dispose302Perm")));
    if (permSlot >= 0)
        n[size_t(permSlot)] += n[6];
    const int unsureSlot = totalSlotFor(disposition(QStringLiteral("dispose302Unsure")));
    if (unsureSlot >= 0)
        n[size_t(unsureSlot)] += n[7];
    KxLog(5, "Statistics after redirects: ok %i, auto %i, manual %i", n[13], n[14], n[15]);
    return s;
}

// Stopping first lets one call change both role and period, and None leaves the timer stopped.
// Seconds are rounded to whole milliseconds, 0.5 to 500, and held at 1 or more because a Qt timer
// with interval 0 fires on every turn of the event loop.
void Broker::setThrottle(TimerRole role, double seconds)
{
    throttle_->stop();
    throttleRole_ = role;
    if (role != TimerRole::None)
        throttle_->start(std::max(1, int(seconds * 1000.0 + 0.5)));
}

int Broker::sendIntervalMs() const
{
    return throttleRole_ == TimerRole::Send && throttle_->isActive() ? throttle_->interval() : 0;
}

void Broker::onThrottle()
{
    if (throttleRole_ == TimerRole::Send)
        verifyMore();
    else if (throttleRole_ == TimerRole::Monitor)
        monitorAllDone();
}

void Broker::restartThrottle()
{
    if (verifyPhase_ != 1 && verifyPhase_ != 3) {
        // The waiting phases keep their done monitor; an idle run has nothing to pace.
        return;
    }
    // With everything sent but replies still due, the send timer is started all the same, so that
    // verifyMore can move on to the waiting phase at its next tick.
    if (iNext_ < nToVerify_ || nWaiting_ > 0) {
        double period = timings_.retestPeriod;
        if (verifyPhase_ == 1) {
            // Read at each call, so a changed setting takes hold when restartThrottle is called
            // again; zero or less becomes half a second.
            period = platform::UserDefaults::standard().doubleForKey(QStringLiteral("throttlePeriod"));
            if (period <= 0.0)
                period = 0.5;
        }
        setThrottle(TimerRole::Send, period);
    } else {
        allDone();
    }
}

bool Broker::verifyAll()
{
    failed_ = false;
    verifyPhase_ = 1;
    nWaiting_ = iNext_ = nGot_ = nToBeRetested_ = nBroken_ = 0;
    doneSending_ = false;
    timeout_ = timings_.firstTimeout;
    const BmItemPtr root = doc_ ? doc_->verifyRoot() : nullptr;
    bookmarksFlat_ = root ? root->extractBookmarksOnly() : BmItemList();
    headers_.clear();
    brokenBookmarks_.clear();
    nToVerify_ = int(bookmarksFlat_.size());
    if (doc_)
        doc_->tellVerifyStarted();
    display()->startVerifyProgressWithVerb(QStringLiteral("verifying"), nToVerify_, this);
    // Comes after the phase, counters and list are set and the document has been told: on an empty
    // list it goes straight to finishVerification, which does nothing unless the document counts
    // the run as in progress.
    restartThrottle();
    display()->updateThrottleView();
    return true;
}

bool Broker::retestSome()
{
    verifyPhase_ = 3;
    iNext_ = nGot_ = nWaiting_ = 0;
    doneSending_ = false;
    timeout_ = timings_.retestTimeout;
    // Covers every kept result, because verifyMore picks the ones to retest out of headers_ as it
    // walks; the progress maximum below is only the number to retest.
    nToVerify_ = int(headers_.size());
    display()->startVerifyProgressWithVerb(retestVerb(), nToBeRetested_, this);
    restartThrottle();
    display()->updateThrottleView();
    return true;
}

QString Broker::retestVerb() const
{
    return QStringLiteral("%1 %2 %3.  (%4)")
        .arg(KxLocalizedString(QStringLiteral("retesting")))
        .arg(nToBeRetested_)
        .arg(KxLocalizedString(QStringLiteral("nonresponders")),
             KxLocalizedString(QStringLiteral("nDone"), "i", nGot_));
}

// Sends at most one check per tick, so the timer's period sets the pace. A tick that finds
// everything sent moves the phase from 1 to 2 or from 3 to 4 and hands the timer to the done
// monitor.
void Broker::verifyMore()
{
    const int limit = verifyPhase_ == 1 ? kFirstPassLimit : kRetestLimit;
    if (iNext_ < nToVerify_) {
        if (nWaiting_ < limit) {
            display()->setProgressIndeterminate(false);
            warnStallTimer_->stop();
            if (verifyPhase_ == 1) {
                const BmItemPtr item = bookmarksFlat_[size_t(iNext_)];
                verifyBookmark(item);
                ++iNext_;
            } else if (verifyPhase_ == 3) {
                while (iNext_ < nToVerify_) {
                    if (!headers_[size_t(iNext_)].keys.contains(QStringLiteral("NeedsRetest"))) {
                        ++iNext_;
                        continue;
                    }
                    // Copied before the erase destroys the entry. Erasing moves the next entry to
                    // iNext_, so the index stays put, and lowering nToVerify_ keeps new replies
                    // out of the walk: of 5 entries, retesting index 2 leaves 4, and the reply is
                    // appended at index 4, beyond the limit.
                    const BmItemPtr item = headers_[size_t(iNext_)].bookmark;
                    headers_.erase(headers_.begin() + iNext_);
                    --nToVerify_;
                    display()->shortenVerifyVerbTo(retestVerb());
                    verifyBookmark(item);
                    break;
                }
            } else {
                KxLog(0, "internal error #987y4ih");
            }
        } else if (!warnStallTimer_->isActive()) {
            // Started only while inactive; restarting it at every tick would keep putting off its
            // 2.5 seconds when ticks come each half second.
            warnStallTimer_->start(std::max(1, int(timings_.stallDelay * 1000.0)));
        }
        return;
    }
    QString text;
    if (verifyPhase_ == 1) {
        verifyPhase_ = 2;
        text = QStringLiteral("%1 (%2)").arg(KxLocalizedString(QStringLiteral("waitingForReplies")),
                                             KxLocalizedString(QStringLiteral("firstOfTwoRequests")));
    } else if (verifyPhase_ == 3) {
        verifyPhase_ = 4;
        text = QStringLiteral("%1 (%2)").arg(KxLocalizedString(QStringLiteral("waitingForReplies")),
                                             KxLocalizedString(QStringLiteral("secondAndFinalRequest")));
    } else {
        KxLog(0, "done sending when verifyPhase=%i, should not happen", verifyPhase_);
        text = QStringLiteral("done while waiting?");
        // With phase 4 the monitor ends the run rather than starting a retest.
        verifyPhase_ = 4;
    }
    display()->setProgressText(text);
    display()->setProgressIndeterminate(true);
    display()->updateThrottleView();
    setThrottle(TimerRole::Monitor, timings_.monitorPeriod);
    doneSending_ = true;
}

void Broker::warnStall()
{
    // The next check sent makes the bar determinate again.
    display()->setProgressIndeterminate(true);
}

QString Broker::userAgent() const
{
    QString executable;
    QString version;
    if (const platform::Bundle *bundle = platform::Bundle::mainBundle()) {
        executable = bundle->objectForInfoDictionaryKey(QStringLiteral("CFBundleExecutable")).toString();
        version = bundle->objectForInfoDictionaryKey(QStringLiteral("CFBundleShortVersionString")).toString();
    }
    // The application's own name and version fill whichever field the bundle lacks, giving a form
    // such as Name/1.0.
    if (executable.isEmpty())
        executable = QCoreApplication::applicationName();
    if (version.isEmpty())
        version = QCoreApplication::applicationVersion();
    return executable + QLatin1Char('/') + version;
}

void Broker::verifyBookmark(const BmItemPtr &item)
{
    // Built at the first check and kept for the life of the process.
    static const QString agent = userAgent();
    auto getter = std::make_unique<HeaderGetter>(
        item, iNext_, [this](VerifyResult result) { gotHeaders(std::move(result)); }, timeout_, agent);
    HeaderGetter *started = getter.get();
    // The list takes ownership and nWaiting_ goes up before start, so even a reply that came
    // within start would find its getter and a matching count.
    headerGetters_.push_back(std::move(getter));
    ++nWaiting_;
    display()->setVerifyNWaiting(nWaiting_);
    display()->appendToVerifyLog(started, item->name());
    started->start();
}

void Broker::allDone()
{
    // Only the end of phase 2 leads to a retest. Phase 4 finishes, and so do phases 1 and 3 when
    // they had nothing to send.
    if (verifyPhase_ == 2)
        retestSome();
    else
        finishVerification(std::nullopt);
}

void Broker::monitorAllDone()
{
    if (nWaiting_ <= 0 && doneSending_) {
        // Stopped before allDone, because allDone may start the second pass on the same timer;
        // stopping afterwards would halt it.
        setThrottle(TimerRole::None, 0);
        allDone();
    }
}

void Broker::gotHeaders(VerifyResult result)
{
    HeaderGetter *sender = result.sender;
    if (sender) {
        sender->abortConnection();
        auto it = std::find_if(headerGetters_.begin(), headerGetters_.end(),
                               [sender](const std::unique_ptr<HeaderGetter> &g) { return g.get() == sender; });
        if (it != headerGetters_.end()) {
            // Kept rather than destroyed, because this call comes through the callback given to
            // that getter, and destroying it could take the running callback with it.
            garbageCan_.push_back(std::move(*it));
            headerGetters_.erase(it);
        }
    }
    if (verifyPhase_ == 3)
        display()->shortenVerifyVerbTo(retestVerb());
    ++nGot_;
    KxLog(5, "Now got %i of %i", nGot_, nToVerify_);
    display()->setProgressValue(nGot_);
    --nWaiting_;
    display()->setVerifyNWaiting(nWaiting_);
    display()->removeFromVerifyLog(sender);
    // Once a reply has shown the computer offline, later ones only move the counters; their
    // results are dropped.
    if (failed_)
        return;
    const Dict &keys = result.keys;
    const bool offline = keys.value(QStringLiteral("code")).toInt() == -1009;
    // First-pass replies can arrive while sending or while waiting, hence both phases. A retest
    // that asks for another is not counted, and there is no third pass.
    if (keys.contains(QStringLiteral("NeedsRetest")) && (verifyPhase_ == 1 || verifyPhase_ == 2))
        ++nToBeRetested_;
    const int phase = verifyPhase_;
    const Value &fix = keys.value(QStringLiteral("Fix"));
    headers_.push_back(Header{result.bookmark, keys});
    if (phase == 1 && (fix.isNil() || fix.toInt() == 0 || fix.toInt() == 6 || fix.toInt() == 9))
        ++nBroken_;
    if (offline) {
        // The result that showed the computer offline is kept, so the cancel merges it too.
        failed_ = true;
        // Timers and checks are stopped before the modal dialog, whose event loop could otherwise
        // go on sending and receiving behind it.
        abortLongTask();
        KxAlert::runModalDialogTitle(QStringLiteral(""), KxLocalizedString(QStringLiteral("verifyFailedNoInternet")));
    }
}

void Broker::abortLongTask()
{
    if (KxLogWants(5))
        for (const auto &g : headerGetters_)
            KxLog(5, "Cancelling the check of %@", KxLogPrivate(g->bookmark() ? g->bookmark()->name() : QString()));
    while (!headerGetters_.empty()) {
        headerGetters_.back()->abortConnection();
        headerGetters_.pop_back();
    }
    setThrottle(TimerRole::None, 0);
    warnStallTimer_->stop();
    nToVerify_ = 0;
    Dict info;
    info.insert(QStringLiteral("wasCancelled"), Value(QStringLiteral("1")));
    finishVerification(info);
}

void Broker::finishVerification(const std::optional<Dict> &)
{
    // A run the document no longer counts as in progress is left alone, so a late cancel merges
    // nothing.
    if (!doc_ || !doc_->verifyInProgress())
        return;
    verifyPhase_ = 0;
    setThrottle(TimerRole::None, 0);
    warnStallTimer_->stop();
    display()->updateThrottleView();
    display()->setProgressText(KxLocalizedString(QStringLiteral("mergingResults")));
    display()->setProgressIndeterminate(true);
    // Walks from the last kept result to the first, so brokenBookmarks_ ends up in the reverse of
    // their order.
    for (auto it = headers_.rbegin(); it != headers_.rend(); ++it) {
        const BmItemPtr &item = it->bookmark;
        if (!item)
            continue;
        Dict keys = it->keys;
        // This key only steers the run and is not stored in the item.
        keys.remove(QStringLiteral("NeedsRetest"));
        // The new result replaces the earlier one as a whole: a key it lacks is gone.
        for (const QString &key : resultKeys())
            item->removeObjectForKey(key);
        item->addEntriesFromDictionary(keys);
        // An item without a parent still gets its result but is not listed, so doFixAuto passes it
        // by.
        if (item->parent())
            brokenBookmarks_.push_back(item);
    }
    doFixAuto();
    if (QNetworkAccessManager *manager = HeaderGetter::networkAccessManager()) {
        // With cached replies and kept connections dropped, a later check cannot be answered from
        // what this run left behind.
        if (QAbstractNetworkCache *cache = manager->cache())
            cache->clear();
        manager->clearConnectionCache();
    }
    // Told last, so whoever reacts finds the results merged and the automatic fixes applied.
    doc_->tellVerified();
}
