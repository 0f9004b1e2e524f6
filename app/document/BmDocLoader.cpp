/*
 * Loads a collection from disk into its document, checks that the tree can be written back as it
 * was read, and guides the user through repair when it cannot. load() checks the browser version
 * and takes the collection lock, then repeats readLoopIteration() while repairState_ is at most 4.
 * Each pass reads the files, lets the store build the tree and ends in repairStep(), which runs
 * fetchbackTest() and moves repairState_ on. The bytes read and written stay in shared members so
 * that the test, the problem report and the debug files see the same data.
 */
#include "app/document/BmDocLoader.h"

#include "app/document/BmAppControllerServices.h"
#include "app/document/BmDoc.h"
#include "app/document/BmDocPolicy.h"
#include "app/document/BmWindowServices.h"
#include "app/document/QuendleProblemReport.h"
#include "app/document/QuendleDocumentController.h"
#include "app/document/UIManager.h"
#include "app/stores/CollectionServices.h"
#include "app/stores/FirefoxProfiles.h"
#include "app/stores/HtmlTypeStore.h"
#include "app/stores/NetscapeStore.h"
#include "app/stores/OmniWebStore.h"
#include "app/stores/OperaStore.h"
#include "app/stores/PlistTypeStore.h"
#include "framework/KxAlert.h"
#include "framework/KxLocalizedString.h"
#include "framework/KxLog.h"
#include "framework/KxTextFileDecoding.h"
#include "platform/FileIO.h"
#include "platform/PropertyList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <cerrno>

using platform::Value;

namespace {

// Codes outside 100 to 399 are not put through repair. A result of 3, for example, ends the loop
// at once, and load() still discards the tree because 3 is above 2.
bool isFailure(int result)
{
    return result >= 100 && result <= 399;
}

}  // namespace

BmDocLoader::BmDocLoader(BmDoc &doc) : doc_(doc)
{
}

// The result decides what becomes of the tree: 0 or less is a plain success, 1 or 2 keeps the
// tree, and anything above 2 drops it and closes the document.
int BmDocLoader::load()
{
    KxAlert &alert = KxAlert::sharedAlert();
    const QString loadId = alert.pushConfiguration(QStringLiteral("loadBookmarksFile00"));
    alert.removeAllSubviews();
    alert.setSmallText(QStringLiteral("%1: %2").arg(KxLocalized("opening"), doc_.displayName()));
    alert.setShowsProgressBar(true);
    alert.setSmallTextAlignment(2);
    alert.show();
    alert.setIndeterminate(true);
    alert.setProgressBarShouldAnimate(true);
    alert.display();

    // A document can be loaded more than once, so what an earlier load left behind is reset before
    // anything is read.
    doc_.fetchbackOutcome_ = BmDoc::FetchbackOutcome::NotRun;
    doc_.readIdentities_.clear();
    firefoxRepair_ = false;
    int result = doc_.browfile_ ? checkVersion() : int(BmDoc::kLoadNotRecognized);
    const bool asksUser = BmDocPolicy::current().asksUser();
    if ((result == BmDoc::kLoadBrowserTooOld || result == BmDoc::kLoadSystemTooOld) && !asksUser) {
        // Nobody to tell: the collection keeps its settings and the caller logs the code.
        KxLog(0, "%@ is older than %@ needs", doc_.browservName(), doc_.identifier());
    } else if (result == BmDoc::kLoadBrowserTooOld || result == BmDoc::kLoadSystemTooOld) {
        // The collection is taken off the list to open at launch before the alert appears, so the
        // same refusal does not greet the user at every start.
        doc_.browfile_->setOpenOnLaunch(Value(false));
        const QString id = alert.pushConfiguration(QStringLiteral("loadBookmarksFile01"));
        alert.setTitleText(KxLocalized("sorry"));
        alert.setSmallText(KxLocalizedString(QStringLiteral("requiresVersion%0%1%2%3"), "@@@@",
                                             CollectionServices::applicationName(), QString(),
                                             doc_.browservName(),
                                             QString::asprintf("%0.1f", double(doc_.browfile_->minBrowserVersion()))));
        alert.setFirstButtonTitle(KxLocalized("cancel"));
        alert.setSecondButtonTitle(QString());
        alert.setThirdButtonTitle(QString());
        alert.setHelpAnchor(QString());
        alert.runModalDialog();
        alert.popConfiguration(id);
    }

    // The counter and buffers start empty here because readLoopIteration() tells a part that was
    // read from one that was not by whether its buffer is set.
    repairState_ = 0;
    dataIn_.clear();
    dataOut_.clear();
    clearDataInParts();

    // Nobody else reads or writes the collection while this document has it.
    if (result <= 0 && doc_.store_ && !doc_.holdCollectionLock())
        result = BmDoc::kLoadCollectionBusy;

    if (result <= 0 && doc_.store_) {
        // Files are read when the collection belongs to this home or has a path of its own. One
        // with neither starts with an empty tree and the browser's default file properties.
        if (doc_.storeMedia() == Browfile::kStoreMediaThisHome || !doc_.browfile_->filePath().isEmpty()
            || !doc_.browfile_->filePathParent().isEmpty()) {
            if (doc_.isOmniWeb_)
                doc_.browfile_->refreshOmniWebFilePaths();
            // A pass that succeeds adds 10 to repairState_ and so leaves the loop at once: from 0
            // it becomes 10. A failed pass adds 1, so without a user the state runs 1, 2, 3, 4, 5
            // and the fifth failure ends it.
            do
                result = readLoopIteration(result);
            while (repairState_ <= 4);
        } else {
            doc_.setEmptyTree();
            doc_.store_->setFilePropertiesToBrowsersDefaults();
            result = 0;
        }
    } else if (!doc_.store_ && result <= 0) {
        result = BmDoc::kLoadNotRecognized;
    }
    KxLog(5, "After handling Fetchback, err = %i", result);

    // A rejected load must not leave a half-read tree in the document, so the root is cleared
    // before the document is closed.
    if (result > 2) {
        KxLog(3, "Nilling out bad tree for %@", doc_.identifier());
        doc_.setTreeWithRoot(nullptr, true);
        doc_.close();
    } else {
        if (doc_.root_)
            doc_.store_->syncFromUserDefaultsQuendlePropertiesOfTree(*doc_.root_);
        if (auto *omniWeb = dynamic_cast<OmniWebStore *>(doc_.store_.get()); omniWeb && doc_.root_)
            omniWeb->addOmniWebExtrasToTree(*doc_.root_, OmniWebStore::omniWebShortcutsFromPreferences());
        // The document joins the shared controller only now that its tree is accepted; a rejected
        // one does not get this far.
        QuendleDocumentController::sharedDocumentController().addDocument(doc_.shared_from_this());
        doc_.uiManager_->tellCreatedTreeFromDisk();
        KxLog(5, "loadBookmarksFile succeeded for %@", doc_.identifier());
        // A result of 1 or 2 skips this reset, so changes counted during the load stay counted and
        // the document still shows as needing a save.
        if (result <= 0)
            doc_.clearMyChangeCount();
        // Records the identities taken while reading, not those of the files as they are now. A
        // change another program makes after the read is therefore still noticed before the next
        // save.
        doc_.noteFileState();
    }
    if (doc_.mainWindow_)
        doc_.mainWindow_->stopProgressCircularFileIO();
    alert.popConfiguration(loadId);

    // 14 is state 4 plus the 10 for success, so the tree passed only after earlier trouble. It is
    // marked as changed, and this must come after the change count was cleared above.
    if (repairState_ == 14) {
        doc_.uiManager_->tellTreeModified(false, false, false, false, false, false);
        doc_.incrementMyChangeCount();
    }
    KxLog(5, "Epilog: -loadBookmarksFile err=%i", result);
    // The raw bytes can be as large as the collection itself and are of no use after the load, so
    // they are let go before any writing back.
    dataIn_.clear();
    dataOut_.clear();
    clearDataInParts();
    if (firefoxRepair_ && result <= 2 && doc_.root_) {
        // The reader mended the file while reading it: the mended tree goes back at once.
        doc_.writeBookmarksFile(false);
        KxLog(0, "Firefox bookmarks repairs have been completed.");
        if (BmAppControllerServices *app = BmAppControllerServices::installed())
            app->playSound(QStringLiteral("QuendleBark"));
    }
    return result;
}

// Returns 0 when there is no objection. That includes a collection with no minimum version, one
// outside this home and one whose browser is not installed, since none of these can be checked
// against an installed version.
int BmDocLoader::checkVersion()
{
    const float minimum = doc_.browfile_->minBrowserVersion();
    if (!(minimum > 0) || doc_.storeMedia() != Browfile::kStoreMediaThisHome || doc_.browserBundle().isEmpty())
        return 0;
    const double installed = doc_.browser().installedVersion();
    // A version that cannot be read says nothing about the browser being too old.
    if (installed <= 0) {
        KxLog(3, "Could not find the version of %@; not checking it", doc_.browservName());
        return 0;
    }
    // There is no application kit whose version could be too old here: 160 only.
    return minimum > installed ? int(BmDoc::kLoadBrowserTooOld) : 0;
}

// Returns the bytes or an empty array. gotData is only ever set to false, so the caller must start
// it at true, and a file that reads well but is empty counts as no data.
QByteArray BmDocLoader::dataWithContentsOfFile(const QString &path, bool *gotData, platform::FileIO::Identity *identity)
{
    QByteArray data;
    QString error;
    int errorNumber = 0;
    const bool read = platform::FileIO::readAll(path, &data, &error, &errorNumber, identity);
    if (read && !data.isEmpty())
        return data;
    // A file that does not exist gets no message here, as the caller deals with missing data
    // itself. Other trouble is logged when there is no user and shown in an alert when there is
    // one.
    if (errorNumber != ENOENT && QFileInfo::exists(path) && !BmDocPolicy::current().asksUser()) {
        KxLog(0, "Could not read %@: %@", path, error);
    } else if (errorNumber != ENOENT && QFileInfo::exists(path)) {
        KxAlert &alert = KxAlert::sharedAlert();
        const QString id = alert.pushConfiguration(QStringLiteral("dataWithContentsOfFile"));
        alert.removeAllSubviews();
        alert.setTitleText(KxLocalized("couldNotReadBookmarks"));
        // A file that was read but is empty carries no error text, so its path is shown instead.
        alert.setSmallText(error.isEmpty() ? path : error);
        alert.setFirstButtonTitle(KxLocalized("ok"));
        alert.display();
        alert.show();
        alert.runModalDialog();
        alert.doNotDisplayNextPop();
        alert.popConfiguration(id);
    }
    if (gotData)
        *gotData = false;
    return {};
}

// Makes one attempt at loading. The incoming result is that of the pass before and is kept for
// repairStep(), which needs it to choose its message; this pass starts again from 0.
int BmDocLoader::readLoopIteration(int result)
{
    bool gotData = true;
    const int previous = result;
    KxLog(5, "do with _repairState = %i", repairState_);
    result = 0;
    // This user's own Netscape-style file: a newer dated backup beside it is shown first.
    if (doc_.storeMedia() == Browfile::kStoreMediaThisHome && dynamic_cast<NetscapeStore *>(doc_.store_.get()))
        result = QuendleFirefoxParanoiaCheck(doc_.store_->filePath());
    // The spinner is started only in a visible window; load() stops it once after all passes.
    if (doc_.mainWindow_ && doc_.mainWindow_->isVisible())
        doc_.mainWindow_->startProgressCircularFileIO();

    KxAlert &alert = KxAlert::sharedAlert();
    // Without a user the caller has looked at the browser before the load.
    if (result <= 0 && BmDocPolicy::current().asksUser() && doc_.storeMedia() == Browfile::kStoreMediaThisHome
        && doc_.hasNastyBrowser() && doc_.browser().isRunning()) {
        const QString id = alert.pushConfiguration(QStringLiteral("loadBookmarksFile03"));
        const QString browser = KxLocalizedString(doc_.browservName());
        alert.setIconStyle(1);
        alert.setTitleText(KxLocalized("browserIsRunning").replace(QStringLiteral("%@"), browser));
        alert.setSmallText(KxLocalizedString(QStringLiteral("mustQuitBrowserToSave"), "@@", doc_.displayName(),
                                             doc_.browservName()));
        alert.setSmallTextAlignment(0);
        alert.setFirstButtonTitle(KxLocalized("loadAnyhow"));
        alert.setSecondButtonTitle(KxLocalized("dontLoad"));
        alert.setThirdButtonTitle(KxLocalized("quitApp%@").replace(QStringLiteral("%@"), browser));
        alert.runModalDialog();
        // An answer of 1 loads anyhow and leaves the result as it is. 0 refuses the load, and -1
        // quits the browser and takes over that call's code, so a failed quit keeps the files from
        // being read.
        const int answer = alert.alertReturn();
        if (answer == 0) {
            result = BmDoc::kLoadBrowserStillRunning;
        } else if (answer == -1) {
            alert.setTitleText(QString());
            alert.setSmallText(KxLocalizedString(QStringLiteral("quitting%0"), "@", doc_.browservName()));
            alert.setSmallTextAlignment(2);
            alert.setFirstButtonTitle(QString());
            alert.setSecondButtonTitle(QString());
            alert.setThirdButtonTitle(QString());
            alert.display();
            result = doc_.browser().quitAndWaitToStabilize();
        }
        alert.popConfiguration(id);
    }
    KxLog(5, " -loadBookmarksFile: after checking if nasty browser running, err=%i", result);

    if (result <= 0) {
        // A collection that is no installable application has no file to read here. Its store
        // fetches the data itself further down, which is why it is let through without any bytes.
        if (doc_.browfile_->isAnInstallableApp()) {
            KxLog(5, "Will get data from %@", doc_.store_->filePath());
            // Indexing the table creates the entry that the read then fills in, so noteFileState()
            // below finds the identity that belongs to exactly these bytes.
            if (!doc_.store_->filePath().isEmpty())
                dataIn_ = dataWithContentsOfFile(doc_.store_->filePath(), &gotData,
                                                 &doc_.readIdentities_[doc_.store_->filePath()]);
            else if (doc_.isOmniWeb_)
                result = readOmniWebFiles(&gotData);
            else
                KxLog(0, "Don't know what bookmarks to load");
            // The files as read: what a write in this load (a repair) or after it may replace.
            doc_.noteFileState();
        }
        alert.setSmallText(KxLocalized("processing") + QChar(0x2026));
        alert.setSmallTextAlignment(2);
        alert.setHelpAnchor(QString());
        alert.display();
        KxLog(5, " -loadBookmarksFile: after getting data from file(s), err=%i", result);

        // A part counts as present once it was read, even with no bytes in it, because the
        // optional itself is tested and not its content.
        const bool anyPart = dataInBar_ || dataInMenu_ || dataInShared_;
        if (result > 0) {
            // A file that is there could not be read: its alert has been shown.
        } else if (!dataIn_.isEmpty() || anyPart || !doc_.browfile_->isAnInstallableApp()) {
            // The old tree goes, and the outline is refreshed, before the store builds the new
            // one, so the window does not go on showing items from an earlier pass.
            doc_.setRoot({});
            if (doc_.mainWindow_)
                doc_.mainWindow_->reloadOutline();
            // The file properties are emptied so that a second pass does not mix in what the first
            // one found.
            doc_.store_->setFileProperties(Value(platform::Dict{}));
            auto *omniWeb = dynamic_cast<OmniWebStore *>(doc_.store_.get());
            if (omniWeb) {
                omniWeb->setFilePropertiesBar(Value(platform::Dict{}));
                omniWeb->setFilePropertiesMenu(Value(platform::Dict{}));
                omniWeb->setFilePropertiesShared(Value(platform::Dict{}));
            }
            // Hands the store a null pointer for a part that was not read, which keeps it apart
            // from one that was read and is empty.
            auto part = [](const std::optional<QByteArray> &d) { return d ? &*d : nullptr; };
            // The store's class chooses the reader and the first match wins. OmniWeb goes through
            // the HTML branch with no whole-file data, since its bookmarks come in the three
            // parts.
            if (auto *plistStore = dynamic_cast<PlistTypeStore *>(doc_.store_.get())) {
                result = plistStore->setTreeFromPlistData(dataIn_);
            } else if (auto *htmlStore = dynamic_cast<HtmlTypeStore *>(doc_.store_.get())) {
                result = htmlStore->fillBmDoc(omniWeb ? nullptr : &dataIn_, part(dataInBar_), part(dataInMenu_),
                                              part(dataInShared_));
            } else if (auto *operaStore = dynamic_cast<OperaStore *>(doc_.store_.get())) {
                result = operaStore->getFromData(dataIn_);
            } else if (doc_.browservName() == QLatin1String("Shiira")) {
                result = doc_.store_->fetch();
            } else if (!doc_.browfile_->isAnInstallableApp()) {
                doc_.store_->get();
                if (doc_.store_->error()) {
                    // An error reported by the store itself would not go away by reading again, so
                    // the load is marked as given up before repairStep() sees the code.
                    repairState_ = kFailedGiveUp;
                    result = doc_.store_->error()->code();
                }
            } else {
                KxLog(0, "No reader for %@", doc_.storeClass());
                result = BmDoc::kLoadNotRecognized;
            }
        } else {
            KxLog(0, "loadBookmarksFile got no data");
            // The code is remembered as the previous result of the next pass, where it keeps
            // repairStep() from announcing that corrupt bookmarks were mended when there had been
            // none to read.
            result = BmDoc::kLoadNoData;
        }
    }
    KxLog(5, " -loadBookmarksFile: after setting tree, err=%i", result);
    return repairStep(result, gotData, previous);
}

int BmDocLoader::readOmniWebFiles(bool *gotData)
{
    // A file that is not there comes in as an empty collection; one that is there but cannot
    // be read fails the load.
    const std::pair<QString, std::optional<QByteArray> *> parts[] = {{doc_.store_->filePathBar(), &dataInBar_},
                                                                     {doc_.store_->filePathMenu(), &dataInMenu_},
                                                                     {doc_.store_->filePathShared(), &dataInShared_}};
    KxAlert &alert = KxAlert::sharedAlert();
    // A save of the three files that was cut short is finished first.
    if (!doc_.browfile_->filePathParent().isEmpty())
        platform::FileIO::completeGroupCommit(doc_.browfile_->filePathParent());
    for (const auto &[path, data] : parts) {
        // A part without a path is skipped and its buffer stays unset, so fetchbackTest() does not
        // test it either.
        if (path.isEmpty())
            continue;
        if (!QFileInfo::exists(path)) {
            // The default identity records that nothing was there at reading time. Without the
            // entry noteFileState() would look at the disk later and could take a file that had
            // just appeared for one already known.
            doc_.readIdentities_.insert(path, platform::FileIO::Identity());
            continue;
        }
        alert.setSmallText(QStringLiteral("%1: %2").arg(KxLocalized("opening"), path));
        alert.display();
        QByteArray bytes;
        platform::FileIO::Identity identity;
        const bool read = platform::FileIO::readAll(path, &bytes, nullptr, nullptr, &identity);
        doc_.readIdentities_.insert(path, identity);
        if (!read) {
            // This second read is made for its side effects, the alert or log entry and the
            // cleared gotData; the bytes it returns are dropped.
            dataWithContentsOfFile(path, gotData);
            return KxDecodeTextFileFailed;
        }
        *data = std::move(bytes);
    }
    return 0;
}

// Resetting, as opposed to emptying, marks each part as not read or not written, a difference that
// the tests for presence depend on.
void BmDocLoader::clearDataInParts()
{
    dataInBar_.reset();
    dataInMenu_.reset();
    dataInShared_.reset();
    dataOutBar_.reset();
    dataOutMenu_.reset();
    dataOutShared_.reset();
}

// Checks that writing the new tree would reproduce what was read, and returns 0 if so or failure
// bits if not. The cheaper comparisons come first, and the whole output is built only when they
// have not settled it. The outcome is also kept in the document as identical, equal after parsing
// or failed.
int BmDocLoader::fetchbackTest()
{
    KxLog(5, "Starting Fetchback RawData test for %@...", doc_.identifier());
    if (doc_.isOmniWeb_) {
        // Each of the three files that was read must come back as it was: one failure bit per
        // file (2 the bar, 4 the menu, 8 the shared collection).
        const std::optional<QByteArray> *in[] = {&dataInBar_, &dataInMenu_, &dataInShared_};
        std::optional<QByteArray> *out[] = {&dataOutBar_, &dataOutMenu_, &dataOutShared_};
        int bits = 0;
        for (int fixture = OmniWebStore::kFixtureBar; fixture <= OmniWebStore::kFixtureShared; ++fixture) {
            // The index runs from 0 to 2 and shifts the first failure bit. If the bar and the
            // shared collection fail, the bits are 2 and 8 and the method returns 10.
            const int i = fixture - OmniWebStore::kFixtureBar;
            *out[i] = doc_.omniWebDataRestoringAsRead(fixture, true);
            // A part that was not read cannot fail. One that was read fails both when nothing
            // comes back and when the bytes differ.
            if (*in[i] && (!*out[i] || **out[i] != **in[i]))
                bits |= kFetchbackFailedBar << i;
        }
        doc_.fetchbackOutcome_ = bits ? BmDoc::FetchbackOutcome::Failed : BmDoc::FetchbackOutcome::Identical;
        if (bits)
            KxLog(3, "Fetchback raw data test failed for %@.", doc_.identifier());
        return bits;
    }
    // A text store compares its rendering with the bytes read as it makes it; the rendering
    // is kept only when they differ.
    auto *htmlStore = dynamic_cast<HtmlTypeStore *>(doc_.store_.get());
    if (htmlStore && doc_.root_ && !dataIn_.isEmpty() &&
        htmlStore->readBackIsIdentical(*doc_.root_, doc_.store_->fileProperties().dict(), dataIn_)) {
        doc_.fetchbackOutcome_ = BmDoc::FetchbackOutcome::Identical;
        return 0;
    }
    // A property list's bytes are compared with the bytes read piece by piece as they are
    // made: the output never lies whole in memory, and the writing stops at the first piece
    // that differs.
    auto *plistStore = dynamic_cast<PlistTypeStore *>(doc_.store_.get());
    if (plistStore && plistStore->writesBackIdentically(dataIn_)) {
        doc_.fetchbackOutcome_ = BmDoc::FetchbackOutcome::Identical;
        return 0;
    }
    // Where the bytes differ (a file another program wrote lays out its values in its own
    // way), the values read from them are compared with what the items would write, entry by
    // entry, without writing the output.
    if (plistStore) {
        KxLog(5, "%@ does not come back byte for byte; comparing its values", doc_.identifier());
        if (plistStore->readBackEqualsInValue(dataIn_)) {
            doc_.fetchbackOutcome_ = BmDoc::FetchbackOutcome::EqualAfterParsing;
            return 0;
        }
    }
    // The whole output stays in dataOut_ beyond this test, since the problem report and the debug
    // file are made from it. That is why a property list that has already failed both comparisons
    // is still written out here.
    dataOut_ = doc_.storeDataRestoringAsRead(true);
    if (!dataOut_.isEmpty() && dataIn_ == dataOut_) {
        doc_.fetchbackOutcome_ = BmDoc::FetchbackOutcome::Identical;
        return 0;
    }
    KxLog(3, "Fetchback raw data test failed for %@.", doc_.identifier());
    // This retest is for property list files whose store is not a PlistTypeStore; those stores had
    // their values compared above.
    if (!plistStore && doc_.quendleFileType() == Browfile::kFileTypePlist && !dataOut_.isEmpty()) {
        KxLog(5, "Will retest by making plists");
        platform::PlistError errorIn, errorOut;
        const Value in = platform::PropertyList::read(dataIn_, nullptr, &errorIn);
        const Value out = platform::PropertyList::read(dataOut_, nullptr, &errorOut);
        // Both sides must parse and the input must hold a value, as two nil results would
        // otherwise compare as equal.
        if (errorIn.ok() && errorOut.ok() && !in.isNil() && in == out) {
            KxLog(5, "Fetchback retest passed");
            doc_.fetchbackOutcome_ = BmDoc::FetchbackOutcome::EqualAfterParsing;
            return 0;
        }
    }
    doc_.fetchbackOutcome_ = BmDoc::FetchbackOutcome::Failed;
    return 1;
}

// Decides what follows a pass: it tests the tree, then either counts a failure and asks the user,
// or adds 10 to end the loop. The value returned becomes the result of the pass.
int BmDocLoader::repairStep(int result, bool gotData, int previousResult)
{
    // A collection that is not repairable gets neither the test nor a retry. Its failure takes the
    // passing branch below, which ends the loop but keeps the error code.
    const bool repairable = doc_.browfile_->repairable();
    KxAlert &alert = KxAlert::sharedAlert();
    int bits = 0;
    const bool asksUser = BmDocPolicy::current().asksUser();
    // A file that the reader mended no longer matches its own bytes, so the test would be bound to
    // fail and is skipped; load() writes the mended tree back afterwards.
    if (repairable && result <= 0 && !firefoxRepair_) {
        bits = fetchbackTest();
        if (bits != 0) {
            result = BmDoc::kLoadFetchbackFailed;
        } else if (asksUser && (repairState_ == kRepairedByRunningBrowser || repairState_ == kFailedAfterRepairByQuendle)
                   && previousResult != BmDoc::kLoadNoData) {
            const QString id = alert.pushConfiguration(QStringLiteral("loadBookmarksFile04"));
            alert.setIconStyle(2);
            alert.setShowsProgressBar(false);
            alert.setTitleText(KxLocalized("corruptBookmarksFixed"));
            alert.setSmallText(KxLocalized("corruptBookmarksFutureAvoid"));
            alert.setSmallTextAlignment(0);
            alert.setFirstButtonTitle(KxLocalized("ok"));
            alert.setSecondButtonTitle(QString());
            alert.setThirdButtonTitle(QString());
            alert.setHelpAnchor(QString());
            alert.runModalDialog();
            alert.popConfiguration(id);
        }
    }
    if (repairable && isFailure(result)) {
        // The count is raised before the alerts are chosen, so the states compared below are those
        // after this failure.
        ++repairState_;
        KxLog(3, "Failure due to err %i.  Incremented _repairState to %i", result, repairState_);
        // Without a user the collection is simply read again, five times at most.
        if (!asksUser)
            return result;
        // The message names each file that failed; OmniWeb's parts name them in a report.
        QString message;
        QStringList parts;
        const std::pair<QString, const char *> omniWebFiles[] = {
            {doc_.store_->filePathBar(), "Bar"}, {doc_.store_->filePathMenu(), "Menu"}, {doc_.store_->filePathShared(), "Shared"}};
        // Each failure bit adds one line with the file's path for the user and one short name for
        // the report, so several files can be named in one message.
        for (int i = 0; i < 3; ++i) {
            if (bits & (kFetchbackFailedBar << i)) {
                message += QLatin1Char('\n')
                         + KxLocalizedString(QStringLiteral("corruptFile%0"), "@", omniWebFiles[i].first);
                parts << QString::fromLatin1(omniWebFiles[i].second);
            }
        }
        // The single file is named when its test failed, and also when no test ran because the
        // reading itself had failed. For OmniWeb without any bits the message stays empty.
        if ((bits & kFetchbackFailedFile) || (!doc_.isOmniWeb_ && !bits)) {
            if (!doc_.store_->filePath().isEmpty())
                message += KxLocalizedString(QStringLiteral("corruptFile%0"), "@", doc_.store_->filePath());
        }
        message = message.trimmed();
        // The first failure offers a repair, and states 3 and 5 bring the final question. In the
        // other states nothing is asked, and load() goes on for as long as the state is at most 4.
        if (repairState_ == kFailedInitialFetchback)
            firstFailureAlert(message, gotData);
        else if (repairState_ == 3 || repairState_ == 5)
            result = finalAlert(message, parts, result);
    } else {
        // This branch also takes failures outside the repair range, so reaching it does not mean
        // success; the unchanged result tells load() which it was.
        repairState_ += 10;
        KxLog(5, "Passed with _repairState += 10, now %i and err = %i", repairState_, result);
    }
    return result;
}

// Offers to let the browser rewrite its own file. It returns nothing: the choice is passed on
// through repairState_, which decides whether and how the next pass runs.
void BmDocLoader::firstFailureAlert(const QString &message, bool gotData)
{
    KxAlert &alert = KxAlert::sharedAlert();
    const QString id = alert.pushConfiguration(QStringLiteral("loadBookmarksFile05"));
    alert.setTitleText(gotData ? message
                               : QStringLiteral("%1\n\n%2").arg(KxLocalized("couldNotReadBookmarks"),
                                                                 doc_.browfile_->definingFilePath()));
    alert.setIconStyle(2);
    alert.setShowsProgressBar(false);
    alert.setSmallTextAlignment(0);
    if (doc_.storeMedia() != Browfile::kStoreMediaThisHome) {
        // A collection from elsewhere is not the one this user's browser would rewrite, so state 5
        // ends the loop. If data was read, the alert explains how to repair it by hand; otherwise
        // nothing is shown here and the failure code stands.
        repairState_ = 5;
        if (gotData) {
            alert.setSmallText(QStringLiteral(
                "It is possible that these bookmarks could be fixed by opening them in your web browser, making "
                "some minor bookmarks change, and then quitting your web browser.\n\nBut in order to do that, "
                "you'd have to first move the file(s) to the location where your browser normally looks for "
                "bookmarks."));
            alert.setFirstButtonTitle(KxLocalized("ok"));
            alert.setSecondButtonTitle(QString());
            alert.setThirdButtonTitle(QString());
            alert.setHelpAnchor(QStringLiteral("FileLocations|Fetchback"));
            alert.runModalDialog();
        }
        alert.popConfiguration(id);
        return;
    }
    KxLog(5, "_repairState = kFailedInitialFetchback, so trying browser fix");
    alert.setSmallText(KxLocalizedString(gotData ? QStringLiteral("runToRewriteBookmarks%0%1")
                                                 : QStringLiteral("runToCreateBookmarks%0%1"),
                                         "@@", CollectionServices::applicationName(), doc_.browservName()));
    alert.setFirstButtonTitle(KxLocalized("fixTry"));
    alert.setSecondButtonTitle(KxLocalized("cancel"));
    alert.setThirdButtonTitle(KxLocalizedString(QStringLiteral("skip%0"), "@", KxLocalized("fixTry")));
    alert.setHelpAnchor(QString());
    alert.runModalDialog();
    const int answer = alert.alertReturn();
    // The answers are 1 for trying the repair, -1 for skipping it and 0 for cancelling. The first
    // two lead to another pass, and cancelling gives up.
    if (answer == 1) {
        alert.removeAllSubviews();
        alert.setIconStyle(2);
        alert.setShowsProgressBar(true);
        alert.setProgressBarShouldAnimate(true);
        alert.setSmallText(QStringLiteral("%1  %2").arg(
            KxLocalized("tryingToFix"), KxLocalizedString(QStringLiteral("running%0"), "@", doc_.browservName())));
        alert.display();
        const QString fixId = alert.pushConfiguration(QStringLiteral("loadBookmarksFile06"));
        alert.setSmallTextAlignment(2);
        alert.setSmallText(KxLocalizedString(QStringLiteral("quitting%0"), "@", doc_.browservName()));
        alert.display();
        // A browser that is already running is quit first so that it starts afresh and reads the
        // file again. The codes of these calls are not looked at, because the next pass tests the
        // file itself and shows whether the repair worked.
        doc_.browser().quitAndWaitToStabilize();
        alert.setSmallText(KxLocalizedString(QStringLiteral("running%0"), "@", doc_.browservName()));
        alert.display();
        doc_.browser().launchAndWaitToStabilize();
        // The browsers that must not run during a load are quit once more. Otherwise the next pass
        // would stop to ask about the very browser that was just launched.
        if (doc_.hasNastyBrowser()) {
            alert.setSmallText(KxLocalizedString(QStringLiteral("quitting%0"), "@", doc_.browservName()));
            alert.display();
            doc_.browser().quitAndWaitToStabilize();
        }
        alert.popConfiguration(fixId);
        repairState_ = kRepairedByRunningBrowser;
        KxLog(3, "Set repairstate = kRepairedByRunningBrowser");
    } else if (answer == -1) {
        repairState_ = kFailedAfterRepairByQuendle;
        KxLog(3, "Set repairstate = kFailedAfterRepairByQuendle");
    } else {
        repairState_ = kFailedGiveUp;
        KxLog(3, "Set repairstate = kFailedGiveUp");
    }
    alert.popConfiguration(id);
}

// Asks the last question about a collection that cannot be written back as read, and returns the
// result the load should end with. Returning the result unchanged means the collection is not
// loaded.
int BmDocLoader::finalAlert(const QString &message, const QStringList &parts, int result)
{
    // Set before the question is asked, so whatever the user answers there is no further pass.
    repairState_ = kFailedGiveUp;
    KxAlert &alert = KxAlert::sharedAlert();
    const QString id = alert.pushConfiguration(QStringLiteral("loadBookmarksFile09"));
    alert.setTitleText(message);
    alert.setIconStyle(1);
    alert.setShowsProgressBar(false);
    alert.setSmallText(QStringLiteral("%1\n\n%2").arg(
        KxLocalizedString(QStringLiteral("fetchbackVisit"), "@@", doc_.displayName(), KxLocalized("visit")),
        KxLocalizedString(QStringLiteral("fetchbackLoadAnyhow%0%1%2"), "@@@", doc_.displayName(), KxLocalized("loadAnyhow"),
                          KxLocalized("save"))));
    alert.setSmallTextAlignment(0);
    alert.setFirstButtonTitle(KxLocalized("visit"));
    alert.setSecondButtonTitle(KxLocalized("cancel"));
    alert.setThirdButtonTitle(KxLocalized("loadAnyhow"));
    alert.setHelpAnchor(QStringLiteral("Fetchback|FileLocations"));
    alert.runModalDialog();
    const int answer = alert.alertReturn();
    alert.popConfiguration(id);
    BmAppControllerServices *app = BmAppControllerServices::installed();
    if (answer == 1) {
        if (app)
            app->openURL(QLatin1String(kQuendleSupportSite) + QStringLiteral("support/FetchbackUpdates.html"));
        const QString sendId = alert.pushConfiguration(QStringLiteral("loadBookmarksFile10"));
        alert.removeAllSubviews();
        alert.setTitleToDefaultAlert();
        alert.setIconStyle(2);
        alert.setSmallText(KxLocalizedString(QStringLiteral("bookmarksSend"), "@@", KxLocalized("send"), doc_.displayName()));
        alert.setFirstButtonTitle(KxLocalized("cancel"));
        alert.setSecondButtonTitle(KxLocalized("send"));
        alert.runModalDialog();
        // The buttons are the other way round from the alert before: cancel comes first and
        // answers 1, so sending is the second button and answers 0.
        const bool send = alert.alertReturn() == 0;
        alert.popConfiguration(sendId);
        if (send && app) {
            // The failed parts are joined without a separator after the browser's name, so a
            // failure of the bar and the shared collection ends in ".BarShared".
            const QString problem =
                doc_.browservName() + (parts.isEmpty() ? QString() : QLatin1Char('.') + parts.join(QString()));
            const QList<QByteArray> blobs = fetchbackBlobs();
            QStringList files;
            // The blobs come in pairs, so an even index is data as read and an odd one the same
            // data as written back.
            for (qsizetype i = 0; i < blobs.size(); ++i)
                files << KxLocalizedString(QStringLiteral("reportAttachedData%0%1"), "@i",
                                           KxLocalized(i % 2 ? "reportDataWrittenBack" : "reportDataRead"),
                                           int(blobs[i].size()));
            const Value info = app->userInfoWithProblem(problem, QuendleProblemReport::attachmentLines(files));
            // A nil answer means there is no user information to send, and the report is dropped
            // without a message.
            if (!info.isNil()) {
                const QString creatingId = alert.pushConfiguration(QStringLiteral("loadBookmarksFile11"));
                alert.removeAllSubviews();
                alert.setSmallText(KxLocalized("creating"));
                alert.setShowsProgressBar(true);
                alert.setProgressBarShouldAnimate(true);
                alert.display();
                const QByteArray body = QuendleProblemReport::makeReportData(QStringLiteral("Fetchback"), info, blobs);
                alert.popConfiguration(creatingId);
                QuendleProblemReport::postReport(body, QStringLiteral("cgi/quendle/FetchbackFetcher.pl"));
            }
        }
        return result;
    }
    if (answer == -1) {
        // Loading anyhow counts as a change, because the tree is known to differ from the file
        // when written.
        doc_.incrementMyChangeCount();
        return BmDoc::kLoadedDespiteFetchbackFailure;
    }
    // Without application services no modifier is seen, so both branches below can use the pointer
    // without testing it.
    const unsigned modifiers = app ? app->currentModifierFlags() : 0;
    if (modifiers & BmAppControllerServices::kOptionKey) {
        app->playSound(QStringLiteral("QuendleBark"));
        KxLog(0, "Fetchback over-ridden.  Will attempt to overwrite %@", doc_.store_->filePath());
        // Option with cancel overwrites the file with the tree as it stands and answers 0, so
        // load() treats this as a plain success and clears the change count.
        doc_.writeBookmarksFile(false);
        return 0;
    }
    if (modifiers & BmAppControllerServices::kCommandKey) {
        app->playSound(QString());
        KxLog(0, "Fetchback failed but command-cancel says to (1) write debug file and (2) load anyhow");
        KxLog(0, "Will write debug file");
        // Command with cancel saves the output for comparison and then loads as the third button
        // would.
        writeFetchbackDebugFiles();
        doc_.incrementMyChangeCount();
        return BmDoc::kLoadedDespiteFetchbackFailure;
    }
    return result;
}

// Returns the data in pairs of read and written, the order finalAlert() relies on for its labels.
// Missing or empty data is replaced by a short text, so the positions do not shift.
QList<QByteArray> BmDocLoader::fetchbackBlobs() const
{
    const auto orNil = [](const std::optional<QByteArray> &data) {
        return data && !data->isEmpty() ? *data : QByteArray("nil data");
    };
    if (doc_.isOmniWeb_)
        return {orNil(dataInBar_),   orNil(dataOutBar_),   orNil(dataInMenu_),
                orNil(dataOutMenu_), orNil(dataInShared_), orNil(dataOutShared_)};
    return {orNil(dataIn_), orNil(dataOut_)};
}

// Writes only the output side, since the input is still in the bookmarks file itself. Each part
// gets its own file, with a short text in place of output that is missing or empty.
void BmDocLoader::writeFetchbackDebugFiles() const
{
    const auto write = [this](const QString &path, const std::optional<QByteArray> &data, const char *nilText) {
        if (path.isEmpty())
            return;
        // Through the same atomic writer as a save: a link or a locked file in its place is
        // treated as the bookmarks file itself would be.
        const QString debugPath = doc_.store_->filePathTempDebugForPath(path);
        QString error;
        // A debug file that cannot be written is only logged, and the load goes on.
        if (!platform::FileIO::writeAtomically(debugPath, data && !data->isEmpty() ? *data : QByteArray(nilText),
                                               &error))
            KxLog(0, "Could not write the debug file %@: %@", debugPath, error);
    };
    if (doc_.isOmniWeb_) {
        write(doc_.store_->filePathBar(), dataOutBar_, "dataOutBar=nil");
        write(doc_.store_->filePathMenu(), dataOutMenu_, "dataOutMenu=nil");
        write(doc_.store_->filePathShared(), dataOutShared_, "dataOutShared=nil");
    } else {
        write(doc_.store_->filePath(), dataOut_, "dataOut=nil");
    }
}
