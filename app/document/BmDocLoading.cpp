// The load of a document: version check, running-browser check, the read loop with its
// read-back test and repair, and the installation of the tree.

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

// Results from 100 through 399 are the failures that another read or a repair may cure. repairStep
// counts an attempt for these only; zero, negative and small positive results, and codes from 400
// up, end the read loop at once.
bool isFailure(int result)
{
    return result >= 100 && result <= 399;
}

// The version in a Mozilla application.ini ("[App]" section, "Version=").
double versionFromApplicationIni(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    // A Version= key counts only between the [App] header and the next section header; the same
    // key in another section is passed over.
    bool inApp = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inApp = line.compare(QLatin1String("[App]"), Qt::CaseInsensitive) == 0;
            continue;
        }
        if (inApp && line.startsWith(QLatin1String("Version="))) {
            // "115.6.0esr": the leading major.minor as a number.
            const QString v = line.mid(8);
            // Takes digits and the first dot, then stops at anything else. For "115.6.0esr" the
            // first dot raises dots to 1, the second dot is refused, end stays at 5, and "115.6"
            // becomes 115.6. A value without leading digits gives 0, which the caller treats as
            // unknown.
            qsizetype end = 0;
            int dots = 0;
            while (end < v.size() && (v[end].isDigit() || (v[end] == QLatin1Char('.') && dots++ == 0)))
                ++end;
            return v.left(end).toDouble();
        }
    }
    return 0;
}

}  // namespace

// Follows the browser's executable to its real place and reads the version from the first
// application.ini near it that yields a positive number. 0 means that there is no executable or
// that no version was found; checkVersion then lets the load go on.
double BmDoc::installedBrowserVersion() const
{
    const QString executable = browserBundle();
    if (executable.isEmpty())
        return 0;
    // The metadata sits beside the real executable (a launcher on $PATH is often a link).
    const QFileInfo info(executable);
    // canonicalFilePath() is empty when the path does not resolve to an existing file; the path as
    // given is used then.
    const QString real = info.canonicalFilePath().isEmpty() ? executable : info.canonicalFilePath();
    const QDir dir = QFileInfo(real).absoluteDir();
    // The order matters, since the first positive version wins: the file beside the executable
    // comes before the two library directories. Those serve an executable that is not a link, so
    // that one in /usr/bin leads to /usr/bin/../lib/firefox.
    for (const QString &candidate : {dir.filePath(QStringLiteral("application.ini")),
                                     dir.filePath(QStringLiteral("../lib/firefox-esr/application.ini")),
                                     dir.filePath(QStringLiteral("../lib/firefox/application.ini"))}) {
        const double v = versionFromApplicationIni(candidate);
        if (v > 0)
            return v;
    }
    return 0;
}

// Gives kLoadBrowserTooOld only when a minimum is set, the collection belongs to this home, and an
// installed version could be read and is lower; otherwise 0. browfile_ must not be null, which
// loadBookmarksFile tests before the call.
int BmDoc::checkVersion()
{
    const float minimum = browfile_->minBrowserVersion();
    if (!(minimum > 0) || storeMedia() != Browfile::kStoreMediaThisHome || browserBundle().isEmpty())
        return 0;
    const double installed = installedBrowserVersion();
    // A version that cannot be read says nothing about the browser being too old.
    if (installed <= 0) {
        KxLog(3, "Could not find the version of %@; not checking it", browservName());
        return 0;
    }
    // There is no application kit whose version could be too old here: 160 only.
    return minimum > installed ? int(kLoadBrowserTooOld) : 0;
}

// An empty file is treated like one that could not be read: both return empty data and clear
// *gotData. The flag is never set to true here, so the caller has to start it as true.
QByteArray BmDoc::dataWithContentsOfFile(const QString &path, bool *gotData, platform::FileIO::Identity *identity)
{
    QByteArray data;
    QString error;
    int errorNumber = 0;
    const bool read = platform::FileIO::readAll(path, &data, &error, &errorNumber, identity);
    if (read && !data.isEmpty())
        return data;
    // A missing file is passed over silently here, since the caller turns the lack of data into
    // its own result. Only a file that exists and still gave nothing is reported, in the log when
    // there is no user to ask, else in an alert.
    if (errorNumber != ENOENT && QFileInfo::exists(path) && !BmDocPolicy::current().asksUser()) {
        KxLog(0, "Could not read %@: %@", path, error);
    } else if (errorNumber != ENOENT && QFileInfo::exists(path)) {
        KxAlert &alert = KxAlert::sharedAlert();
        const QString id = alert.pushConfiguration(QStringLiteral("dataWithContentsOfFile"));
        alert.removeAllSubviews();
        alert.setTitleText(KxLocalized("couldNotReadBookmarks"));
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

// Throughout the load a result of 0 or less lets the next step run, and a higher one skips it. At
// the end results up to 2 keep the tree, while anything higher discards it and closes the
// document. Callers get that same number back.
int BmDoc::loadBookmarksFile()
{
    // Keeps the document alive until the method returns: its members are still used after close()
    // and after modal dialogs, during which another owner may let go of it.
    const std::shared_ptr<BmDoc> keep = shared_from_this();
    KxAlert &alert = KxAlert::sharedAlert();
    const QString loadId = alert.pushConfiguration(QStringLiteral("loadBookmarksFile00"));
    alert.removeAllSubviews();
    alert.setSmallText(QStringLiteral("%1: %2").arg(KxLocalized("opening"), displayName()));
    alert.setShowsProgressBar(true);
    alert.setSmallTextAlignment(2);
    alert.show();
    alert.setIndeterminate(true);
    alert.setProgressBarShouldAnimate(true);
    alert.display();

    // The document outlives a single load, so what an earlier load left must go first. A
    // firefoxRepair_ still set from before would make repairStep skip the read-back test and would
    // cause a needless write at the end.
    fetchbackOutcome_ = FetchbackOutcome::NotRun;
    readIdentities_.clear();
    firefoxRepair_ = false;
    // browfile_ may be null here. The too-old results come only from checkVersion, which runs only
    // with a browfile_, so the branches below can use it without another test.
    int result = browfile_ ? checkVersion() : int(kLoadNotRecognized);
    const bool asksUser = BmDocPolicy::current().asksUser();
    if ((result == kLoadBrowserTooOld || result == kLoadSystemTooOld) && !asksUser) {
        // Nobody to tell: the collection keeps its settings and the caller logs the code.
        KxLog(0, "%@ is older than %@ needs", browservName(), identifier());
    } else if (result == kLoadBrowserTooOld || result == kLoadSystemTooOld) {
        browfile_->setOpenOnLaunch(Value(false));
        const QString id = alert.pushConfiguration(QStringLiteral("loadBookmarksFile01"));
        alert.setTitleText(KxLocalized("sorry"));
        alert.setSmallText(KxLocalizedString(QStringLiteral("requiresVersion%0%1%2%3"), "@@@@",
                                             CollectionServices::applicationName(), QString(),
                                             browservName(),
                                             QString::asprintf("%0.1f", double(browfile_->minBrowserVersion()))));
        alert.setFirstButtonTitle(KxLocalized("cancel"));
        alert.setSecondButtonTitle(QString());
        alert.setThirdButtonTitle(QString());
        alert.setHelpAnchor(QString());
        alert.runModalDialog();
        alert.popConfiguration(id);
    }

    // The state drives the loop below, which runs while it is 4 or less. 1 marks the first
    // failure, 2 a new read after the browser ran, 4 a new read without that; 3 and 5 are those
    // reads failing again, and 20 is giving up. A pass that ends well adds 10.
    repairState_ = 0;
    dataIn_.clear();
    dataOut_.clear();
    clearDataInParts();

    // Nobody else reads or writes the collection while this document has it.
    if (result <= 0 && store_ && !holdCollectionLock())
        result = kLoadCollectionBusy;

    if (result <= 0 && store_) {
        // There is something to read when the collection belongs to this home or has a path of its
        // own. A collection with neither is a new one and gets an empty tree instead.
        if (storeMedia() == Browfile::kStoreMediaThisHome || !browfile_->filePath().isEmpty()
            || !browfile_->filePathParent().isEmpty()) {
            if (isOmniWeb_)
                browfile_->refreshOmniWebFilePaths();
            // The result of one pass goes into the next, where repairStep needs it to know how the
            // last read ended. The loop ends only because repairStep, or the alerts it shows,
            // lifts repairState_ above 4.
            do
                result = readLoopIteration(result);
            while (repairState_ <= 4);
        } else {
            // Nothing was read, so there is nothing to compare: the loop is not entered,
            // repairState_ stays 0 and the read-back outcome stays NotRun.
            setEmptyTree();
            store_->setFilePropertiesToBrowsersDefaults();
            result = 0;
        }
    } else if (!store_ && result <= 0) {
        result = kLoadNotRecognized;
    }
    KxLog(5, "After handling Fetchback, err = %i", result);

    if (result > 2) {
        KxLog(3, "Nilling out bad tree for %@", identifier());
        // The tree is taken down before close(), so that the old root is detached and the
        // inspector lets go of any item in it while the document is still open.
        setTreeWithRoot(nullptr, true);
        close();
    } else {
        if (root_)
            store_->syncFromUserDefaultsQuendlePropertiesOfTree(*root_);
        // The shortcuts from the preferences join the tree only after the read loop. Added
        // earlier, they would take part in the read-back test although they did not come from the
        // files.
        if (auto *omniWeb = dynamic_cast<OmniWebStore *>(store_.get()); omniWeb && root_)
            omniWeb->addOmniWebExtrasToTree(*root_, OmniWebStore::omniWebShortcutsFromPreferences());
        QuendleDocumentController::sharedDocumentController().addDocument(shared_from_this());
        uiManager_->tellCreatedTreeFromDisk();
        KxLog(5, "loadBookmarksFile succeeded for %@", identifier());
        // Only a load with a result of 0 or less starts with no changes. A result of 1 or 2 leaves
        // the count alone, so that an increment made by finalAlert is not wiped out.
        if (result <= 0)
            clearMyChangeCount();
        noteFileState();
    }
    if (mainWindow_)
        mainWindow_->stopProgressCircularFileIO();
    alert.popConfiguration(loadId);

    // 14 is state 4 plus the 10 that repairStep adds when the loop ends without a further
    // repairable failure. State 4 comes from the user skipping the browser fix, or from four
    // failed reads without a user. The tree is marked changed here, after clearMyChangeCount,
    // which would otherwise undo it.
    if (repairState_ == 14) {
        uiManager_->tellTreeModified(false, false, false, false, false, false);
        incrementMyChangeCount();
    }
    KxLog(5, "Epilog: -loadBookmarksFile err=%i", result);
    dataIn_.clear();
    dataOut_.clear();
    clearDataInParts();
    if (firefoxRepair_ && result <= 2 && root_) {
        // The reader mended the file while reading it: the mended tree goes back at once.
        writeBookmarksFile(false);
        KxLog(0, "Firefox bookmarks repairs have been completed.");
        if (BmAppControllerServices *app = BmAppControllerServices::installed())
            app->playSound(QStringLiteral("QuendleBark"));
    }
    return result;
}

// One pass of the read loop: ask about a running browser, read the bytes, have the store build the
// tree, and let repairStep decide whether another pass follows. Each exit goes through repairStep,
// which has to move repairState_ on, or the loop would not end.
int BmDoc::readLoopIteration(int result)
{
    // The reading functions only ever clear this flag, so it starts as true. firstFailureAlert
    // uses it to choose between the text for a damaged file and the one for a file that gave no
    // data.
    bool gotData = true;
    const int previous = result;
    KxLog(5, "do with _repairState = %i", repairState_);
    // Each pass starts afresh; otherwise the failure that caused the new pass would skip the
    // reading below. The old value lives on in previous.
    result = 0;
    // This user's own Netscape-style file: a newer dated backup beside it is shown first.
    if (storeMedia() == Browfile::kStoreMediaThisHome && dynamic_cast<NetscapeStore *>(store_.get()))
        result = QuendleFirefoxParanoiaCheck(store_->filePath());
    if (mainWindow_ && mainWindow_->isVisible())
        mainWindow_->startProgressCircularFileIO();

    KxAlert &alert = KxAlert::sharedAlert();
    // Without a user the caller has looked at the browser before the load.
    if (result <= 0 && BmDocPolicy::current().asksUser() && storeMedia() == Browfile::kStoreMediaThisHome
        && hasNastyBrowser() && browserIsRunning()) {
        const QString id = alert.pushConfiguration(QStringLiteral("loadBookmarksFile03"));
        const QString browser = KxLocalizedString(browservName());
        alert.setIconStyle(1);
        alert.setTitleText(KxLocalized("browserIsRunning").replace(QStringLiteral("%@"), browser));
        alert.setSmallText(KxLocalizedString(QStringLiteral("mustQuitBrowserToSave"), "@@", displayName(),
                                             browservName()));
        alert.setSmallTextAlignment(0);
        alert.setFirstButtonTitle(KxLocalized("loadAnyhow"));
        alert.setSecondButtonTitle(KxLocalized("dontLoad"));
        alert.setThirdButtonTitle(KxLocalized("quitApp%@").replace(QStringLiteral("%@"), browser));
        alert.runModalDialog();
        // The alert returns 1 for the first button, 0 for the second and -1 for the third. Load
        // anyhow (1) has no branch of its own: the result stays as it is and the reading goes on.
        const int answer = alert.alertReturn();
        if (answer == 0) {
            result = kLoadBrowserStillRunning;
        } else if (answer == -1) {
            alert.setTitleText(QString());
            alert.setSmallText(KxLocalizedString(QStringLiteral("quitting%0"), "@", browservName()));
            alert.setSmallTextAlignment(2);
            alert.setFirstButtonTitle(QString());
            alert.setSecondButtonTitle(QString());
            alert.setThirdButtonTitle(QString());
            alert.display();
            // Whether the browser could be quit becomes the result of this pass; a positive value
            // skips the reading and goes straight to repairStep.
            result = quitBrowserAndWaitToStabilize();
        }
        alert.popConfiguration(id);
    }
    KxLog(5, " -loadBookmarksFile: after checking if nasty browser running, err=%i", result);

    if (result <= 0) {
        // Only a collection of an installable application is read from files here. For the others
        // the store fetches its own data further down, and the test for missing data lets them
        // through.
        if (browfile_->isAnInstallableApp()) {
            KxLog(5, "Will get data from %@", store_->filePath());
            if (!store_->filePath().isEmpty())
                dataIn_ = dataWithContentsOfFile(store_->filePath(), &gotData,
                                                 &readIdentities_[store_->filePath()]);
            else if (isOmniWeb_)
                result = readOmniWebFiles(&gotData);
            else
                KxLog(0, "Don't know what bookmarks to load");
            // The files as read: what a write in this load (a repair) or after it may replace.
            noteFileState();
        }
        alert.setSmallText(KxLocalized("processing") + QChar(0x2026));
        alert.setSmallTextAlignment(2);
        alert.setHelpAnchor(QString());
        alert.display();
        KxLog(5, " -loadBookmarksFile: after getting data from file(s), err=%i", result);

        // For OmniWeb one file of the three is enough to build a tree. A part counts as soon as
        // its file was read, even if it held no bytes, whereas the single file counts only when it
        // is not empty.
        const bool anyPart = dataInBar_ || dataInMenu_ || dataInShared_;
        if (result > 0) {
            // A file that is there could not be read: its alert has been shown.
        } else if (!dataIn_.isEmpty() || anyPart || !browfile_->isAnInstallableApp()) {
            // On a second or later pass the tree and the file properties of the failed attempt are
            // still there. Both are cleared before the store fills them, so that nothing of the
            // old read mixes with the new one.
            setRoot({});
            if (mainWindow_)
                mainWindow_->reloadOutline();
            store_->setFileProperties(Value(platform::Dict{}));
            auto *omniWeb = dynamic_cast<OmniWebStore *>(store_.get());
            if (omniWeb) {
                omniWeb->setFilePropertiesBar(Value(platform::Dict{}));
                omniWeb->setFilePropertiesMenu(Value(platform::Dict{}));
                omniWeb->setFilePropertiesShared(Value(platform::Dict{}));
            }
            // Turns a part into a pointer for the reader, null where the file was not there. The
            // pointers refer into the members, which must stay unchanged until fillBmDoc returns.
            auto part = [](const std::optional<QByteArray> &d) { return d ? &*d : nullptr; };
            if (auto *plistStore = dynamic_cast<PlistTypeStore *>(store_.get())) {
                result = plistStore->setTreeFromPlistData(dataIn_);
            } else if (auto *htmlStore = dynamic_cast<HtmlTypeStore *>(store_.get())) {
                // OmniWeb takes this branch too: it passes no single file but its three parts,
                // while other HTML stores pass dataIn_ and three null parts.
                result = htmlStore->fillBmDoc(omniWeb ? nullptr : &dataIn_, part(dataInBar_), part(dataInMenu_),
                                              part(dataInShared_));
            } else if (auto *operaStore = dynamic_cast<OperaStore *>(store_.get())) {
                result = operaStore->getFromData(dataIn_);
            } else if (browservName() == QLatin1String("Shiira")) {
                result = store_->fetch();
            } else if (!browfile_->isAnInstallableApp()) {
                store_->get();
                if (store_->error()) {
                    // Reading again would not help here. From 20 repairStep makes 21 or 30; both
                    // end the loop, and neither matches a state that shows a repair alert.
                    repairState_ = kFailedGiveUp;
                    result = store_->error()->code();
                }
            } else {
                KxLog(0, "No reader for %@", storeClass());
                result = kLoadNotRecognized;
            }
        } else {
            KxLog(0, "loadBookmarksFile got no data");
            // Besides failing this pass, the code is remembered as the previous result, so that a
            // later good read is not announced as the mending of a damaged file.
            result = kLoadNoData;
        }
    }
    KxLog(5, " -loadBookmarksFile: after setting tree, err=%i", result);
    return repairStep(result, gotData, previous);
}

// Fills the three optionals from OmniWeb's files and records the identity of each. A part without
// a path is left out altogether. The first file that exists but cannot be read stops the reading
// with KxDecodeTextFileFailed.
int BmDoc::readOmniWebFiles(bool *gotData)
{
    // A file that is not there comes in as an empty collection; one that is there but cannot
    // be read fails the load.
    const std::pair<QString, std::optional<QByteArray> *> parts[] = {{store_->filePathBar(), &dataInBar_},
                                                                     {store_->filePathMenu(), &dataInMenu_},
                                                                     {store_->filePathShared(), &dataInShared_}};
    KxAlert &alert = KxAlert::sharedAlert();
    // A save of the three files that was cut short is finished first.
    if (!browfile_->filePathParent().isEmpty())
        platform::FileIO::completeGroupCommit(browfile_->filePathParent());
    for (const auto &[path, data] : parts) {
        if (path.isEmpty())
            continue;
        if (!QFileInfo::exists(path)) {
            // The absence is recorded as a default identity, so that this path has an entry too,
            // and the part itself is not filled in.
            readIdentities_.insert(path, platform::FileIO::Identity());
            continue;
        }
        alert.setSmallText(QStringLiteral("%1: %2").arg(KxLocalized("opening"), path));
        alert.display();
        QByteArray bytes;
        platform::FileIO::Identity identity;
        const bool read = platform::FileIO::readAll(path, &bytes, nullptr, nullptr, &identity);
        // Recorded before the result of the read is looked at, so that a failed read leaves an
        // entry as well.
        readIdentities_.insert(path, identity);
        if (!read) {
            // Called for its alert or log entry and to clear *gotData. The bytes it may return are
            // dropped: the load fails even if this second try succeeds.
            dataWithContentsOfFile(path, gotData);
            return KxDecodeTextFileFailed;
        }
        *data = std::move(bytes);
    }
    return 0;
}

// Resets the parts instead of emptying them, because an optional that holds an empty array counts
// as a file that was read, both in readLoopIteration and in fetchbackTest.
void BmDoc::clearDataInParts()
{
    dataInBar_.reset();
    dataInMenu_.reset();
    dataInShared_.reset();
    dataOutBar_.reset();
    dataOutMenu_.reset();
    dataOutShared_.reset();
}

// Has the writer that fits the store's class render the whole tree as one file. Empty means that
// there is no such rendering: no matching store, no tree for an HTML store, or OmniWeb, whose
// parts go through omniWebDataRestoringAsRead. fetchbackTest counts an empty result as not
// identical.
QByteArray BmDoc::storeDataRestoringAsRead(bool restoringAsRead)
{
    if (auto *plistStore = dynamic_cast<PlistTypeStore *>(store_.get()))
        return plistStore->storeDataFromTreeRestoringAsRead(restoringAsRead);
    if (auto *operaStore = dynamic_cast<OperaStore *>(store_.get()))
        return operaStore->storeDataRestoreAsRead(restoringAsRead);
    auto *htmlStore = dynamic_cast<HtmlTypeStore *>(store_.get());
    if (!htmlStore || isOmniWeb_ || !root_)
        return {};
    return htmlStore->browserXMLDataFromRoot(*root_, store_->fileProperties().dict(), restoringAsRead, 0)
        .value_or(QByteArray());
}

std::optional<QByteArray> BmDoc::omniWebDataRestoringAsRead(int fixture, bool restoringAsRead)
{
    auto *omniWeb = dynamic_cast<OmniWebStore *>(store_.get());
    if (!omniWeb || !root_)
        return std::nullopt;
    // The table is indexed by the distance from kFixtureBar, so the fixture has to be one of the
    // three consecutive values for bar, menu and shared, in this order. A value outside that range
    // would read past the table.
    static constexpr uint32_t types[] = {BmItem::Bar, BmItem::Menu, BmItem::Shared};
    const BmItemPtr collection = root_->firstChildOfNodeType(types[fixture - OmniWebStore::kFixtureBar]);
    if (!collection)
        return std::nullopt;
    const Value own = fixture == OmniWebStore::kFixtureBar    ? omniWeb->filePropertiesBar()
                      : fixture == OmniWebStore::kFixtureMenu ? omniWeb->filePropertiesMenu()
                                                              : omniWeb->filePropertiesShared();
    // A part that brought file properties of its own is written with them; where they are missing
    // or empty, the store's general ones stand in.
    const platform::Dict properties =
        own.isDict() && !own.dict().isEmpty() ? own.dict() : store_->fileProperties().dict();
    return omniWeb->browserXMLDataFromRoot(*collection, properties, restoringAsRead, fixture);
}

// Goes from the cheap comparisons to the costly ones and stops at the first that succeeds. It also
// sets fetchbackOutcome_, which tells identical bytes from values that are merely equal. For a
// single file it returns 0 or 1, for OmniWeb a combination of 2, 4 and 8.
int BmDoc::fetchbackTest()
{
    KxLog(5, "Starting Fetchback RawData test for %@...", identifier());
    if (isOmniWeb_) {
        // Each of the three files that was read must come back as it was: one failure bit per
        // file (2 the bar, 4 the menu, 8 the shared collection).
        const std::optional<QByteArray> *in[] = {&dataInBar_, &dataInMenu_, &dataInShared_};
        std::optional<QByteArray> *out[] = {&dataOutBar_, &dataOutMenu_, &dataOutShared_};
        int bits = 0;
        for (int fixture = OmniWebStore::kFixtureBar; fixture <= OmniWebStore::kFixtureShared; ++fixture) {
            // The same index picks the part and its failure bit, 2 << i. If the bar and the shared
            // collection differ, the result is 2 | 8 = 10, and repairStep uses the same shift to
            // name the files.
            const int i = fixture - OmniWebStore::kFixtureBar;
            *out[i] = omniWebDataRestoringAsRead(fixture, true);
            // A file that was not read cannot fail, whatever the tree would write for it. One that
            // was read fails when its collection gives no output at all, as well as when the bytes
            // differ. The output is kept either way for a report or a debug file.
            if (*in[i] && (!*out[i] || **out[i] != **in[i]))
                bits |= kFetchbackFailedBar << i;
        }
        fetchbackOutcome_ = bits ? FetchbackOutcome::Failed : FetchbackOutcome::Identical;
        if (bits)
            KxLog(3, "Fetchback raw data test failed for %@.", identifier());
        return bits;
    }
    // A text store compares its rendering with the bytes read as it makes it; the rendering
    // is kept only when they differ.
    auto *htmlStore = dynamic_cast<HtmlTypeStore *>(store_.get());
    // Empty input is not compared in this way. When this test fails, the code goes on to render
    // the tree in full, which gives dataOut_ its content for the report.
    if (htmlStore && root_ && !dataIn_.isEmpty() &&
        htmlStore->readBackIsIdentical(*root_, store_->fileProperties().dict(), dataIn_)) {
        fetchbackOutcome_ = FetchbackOutcome::Identical;
        return 0;
    }
    // A property list's bytes are compared with the bytes read piece by piece as they are
    // made: the output never lies whole in memory, and the writing stops at the first piece
    // that differs.
    auto *plistStore = dynamic_cast<PlistTypeStore *>(store_.get());
    if (plistStore && plistStore->writesBackIdentically(dataIn_)) {
        fetchbackOutcome_ = FetchbackOutcome::Identical;
        return 0;
    }
    // Where the bytes differ (a file another program wrote lays out its values in its own
    // way), the values read from them are compared with what the items would write, entry by
    // entry, without writing the output.
    if (plistStore) {
        KxLog(5, "%@ does not come back byte for byte; comparing its values", identifier());
        if (plistStore->readBackEqualsInValue(dataIn_)) {
            fetchbackOutcome_ = FetchbackOutcome::EqualAfterParsing;
            return 0;
        }
    }
    // Reached by stores without a quicker comparison, and by the HTML and property list stores
    // once theirs has failed. For those the rendering mainly serves the report and the debug file.
    dataOut_ = storeDataRestoringAsRead(true);
    if (!dataOut_.isEmpty() && dataIn_ == dataOut_) {
        fetchbackOutcome_ = FetchbackOutcome::Identical;
        return 0;
    }
    KxLog(3, "Fetchback raw data test failed for %@.", identifier());
    // A property list store has already been compared by value above. This is for other stores
    // whose file is a property list: equal contents in another layout still pass. Both sides must
    // parse, and a nil value is refused, since two nils would count as equal.
    if (!plistStore && quendleFileType() == Browfile::kFileTypePlist && !dataOut_.isEmpty()) {
        KxLog(5, "Will retest by making plists");
        platform::PlistError errorIn, errorOut;
        const Value in = platform::PropertyList::read(dataIn_, nullptr, &errorIn);
        const Value out = platform::PropertyList::read(dataOut_, nullptr, &errorOut);
        if (errorIn.ok() && errorOut.ok() && !in.isNil() && in == out) {
            KxLog(5, "Fetchback retest passed");
            fetchbackOutcome_ = FetchbackOutcome::EqualAfterParsing;
            return 0;
        }
    }
    fetchbackOutcome_ = FetchbackOutcome::Failed;
    return 1;
}

// Ends each pass: it runs the read-back test on a tree that loaded, then either counts a failure
// and starts the repair, or closes the loop. Its return value is the result of the pass, and where
// the loop goes next is left in repairState_.
int BmDoc::repairStep(int result, bool gotData, int previousResult)
{
    const bool repairable = browfile_->repairable();
    KxAlert &alert = KxAlert::sharedAlert();
    int bits = 0;
    const bool asksUser = BmDocPolicy::current().asksUser();
    // A tree that the reader mended cannot be expected to match the bytes it came from, so the
    // test is left out; loadBookmarksFile writes that tree back instead.
    if (repairable && result <= 0 && !firefoxRepair_) {
        bits = fetchbackTest();
        if (bits != 0) {
            result = kLoadFetchbackFailed;
        } else if (asksUser && (repairState_ == kRepairedByRunningBrowser || repairState_ == kFailedAfterRepairByQuendle)
                   && previousResult != kLoadNoData) {
            // Shown when an earlier pass failed and this one comes back as read. After a pass
            // without any data it is left out, because there was no damaged file to mend.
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
        // With a user, the first failure makes 1 and leads to firstFailureAlert, which may set 2
        // or 4 for another read. If that read fails, this makes 3 or 5 and finalAlert follows.
        // Without a user the count simply runs 1, 2, 3, 4, 5, and 5 ends the loop.
        ++repairState_;
        KxLog(3, "Failure due to err %i.  Incremented _repairState to %i", result, repairState_);
        // Without a user the collection is simply read again, five times at most.
        if (!asksUser)
            return result;
        // The message names each file that failed; OmniWeb's parts name them in a report.
        QString message;
        QStringList parts;
        const std::pair<QString, const char *> omniWebFiles[] = {
            {store_->filePathBar(), "Bar"}, {store_->filePathMenu(), "Menu"}, {store_->filePathShared(), "Shared"}};
        for (int i = 0; i < 3; ++i) {
            if (bits & (kFetchbackFailedBar << i)) {
                message += QLatin1Char('\n')
                         + KxLocalizedString(QStringLiteral("corruptFile%0"), "@", omniWebFiles[i].first);
                parts << QString::fromLatin1(omniWebFiles[i].second);
            }
        }
        // A single file is named when its test failed, and also when no test bit is set because
        // the read itself failed. For OmniWeb a failed read names no file here.
        if ((bits & kFetchbackFailedFile) || (!isOmniWeb_ && !bits)) {
            if (!store_->filePath().isEmpty())
                message += KxLocalizedString(QStringLiteral("corruptFile%0"), "@", store_->filePath());
        }
        message = message.trimmed();
        if (repairState_ == kFailedInitialFetchback)
            firstFailureAlert(message, gotData);
        else if (repairState_ == 3 || repairState_ == 5)
            result = finalAlert(message, parts, result);
    } else {
        // Lifts each state the loop accepts above its limit: 0 becomes 10, 2 becomes 12, 4 becomes
        // 14, so the earlier history can still be told. A failure of a collection that is not
        // repairable ends here as well and keeps its result.
        repairState_ += 10;
        KxLog(5, "Passed with _repairState += 10, now %i and err = %i", repairState_, result);
    }
    return result;
}

// Offers the repair after the first failure. It returns nothing: the answer is left in
// repairState_, where 2 and 4 ask for another read while 5 and 20 end the loop with the failure
// that repairStep already holds.
void BmDoc::firstFailureAlert(const QString &message, bool gotData)
{
    KxAlert &alert = KxAlert::sharedAlert();
    const QString id = alert.pushConfiguration(QStringLiteral("loadBookmarksFile05"));
    alert.setTitleText(gotData ? message
                               : QStringLiteral("%1\n\n%2").arg(KxLocalized("couldNotReadBookmarks"),
                                                                 browfile_->definingFilePath()));
    alert.setIconStyle(2);
    alert.setShowsProgressBar(false);
    alert.setSmallTextAlignment(0);
    if (storeMedia() != Browfile::kStoreMediaThisHome) {
        // The browser would not rewrite a file outside its usual place, so no repair is tried. 5
        // ends the loop, and finalAlert does not follow, because repairStep chose its branch
        // before this call. Without data no dialog is shown here at all.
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
                                         "@@", CollectionServices::applicationName(), browservName()));
    alert.setFirstButtonTitle(KxLocalized("fixTry"));
    alert.setSecondButtonTitle(KxLocalized("cancel"));
    alert.setThirdButtonTitle(KxLocalizedString(QStringLiteral("skip%0"), "@", KxLocalized("fixTry")));
    alert.setHelpAnchor(QString());
    alert.runModalDialog();
    const int answer = alert.alertReturn();
    if (answer == 1) {
        alert.removeAllSubviews();
        alert.setIconStyle(2);
        alert.setShowsProgressBar(true);
        alert.setProgressBarShouldAnimate(true);
        alert.setSmallText(QStringLiteral("%1  %2").arg(
            KxLocalized("tryingToFix"), KxLocalizedString(QStringLiteral("running%0"), "@", browservName())));
        alert.display();
        const QString fixId = alert.pushConfiguration(QStringLiteral("loadBookmarksFile06"));
        alert.setSmallTextAlignment(2);
        alert.setSmallText(KxLocalizedString(QStringLiteral("quitting%0"), "@", browservName()));
        alert.display();
        // The browser is quit first so that the launch is a real start, in which it can rewrite
        // its file. The steps run one after the other, each waiting for the browser to settle, and
        // the next pass reads what they leave.
        quitBrowserAndWaitToStabilize();
        alert.setSmallText(KxLocalizedString(QStringLiteral("running%0"), "@", browservName()));
        alert.display();
        launchBrowserAndWaitToStabilize();
        // Such a browser must not be left running: the next pass would find it and ask the user
        // whether to load anyhow.
        if (hasNastyBrowser()) {
            alert.setSmallText(KxLocalizedString(QStringLiteral("quitting%0"), "@", browservName()));
            alert.display();
            quitBrowserAndWaitToStabilize();
        }
        alert.popConfiguration(fixId);
        repairState_ = kRepairedByRunningBrowser;
        KxLog(3, "Set repairstate = kRepairedByRunningBrowser");
    } else if (answer == -1) {
        // The file is read once more without the browser's help. If that passes, the state becomes
        // 14 and the document is marked changed; if it fails, the state becomes 5 and finalAlert
        // is shown.
        repairState_ = kFailedAfterRepairByQuendle;
        KxLog(3, "Set repairstate = kFailedAfterRepairByQuendle");
    } else {
        repairState_ = kFailedGiveUp;
        KxLog(3, "Set repairstate = kFailedGiveUp");
    }
    alert.popConfiguration(id);
}

// The last question after a second failure. The value returned is the result of the whole load:
// the failure handed in, a load despite it, or 0 when the file was overwritten.
int BmDoc::finalAlert(const QString &message, const QStringList &parts, int result)
{
    // Set before the question is asked, so that the loop ends whatever the answer is.
    repairState_ = kFailedGiveUp;
    KxAlert &alert = KxAlert::sharedAlert();
    const QString id = alert.pushConfiguration(QStringLiteral("loadBookmarksFile09"));
    alert.setTitleText(message);
    alert.setIconStyle(1);
    alert.setShowsProgressBar(false);
    alert.setSmallText(QStringLiteral("%1\n\n%2").arg(
        KxLocalizedString(QStringLiteral("fetchbackVisit"), "@@", displayName(), KxLocalized("visit")),
        KxLocalizedString(QStringLiteral("fetchbackLoadAnyhow%0%1%2"), "@@@", displayName(), KxLocalized("loadAnyhow"),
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
        alert.setSmallText(KxLocalizedString(QStringLiteral("bookmarksSend"), "@@", KxLocalized("send"), displayName()));
        alert.setFirstButtonTitle(KxLocalized("cancel"));
        alert.setSecondButtonTitle(KxLocalized("send"));
        alert.runModalDialog();
        // In this dialog the first button is the cancel button and the second sends, so the answer
        // for sending is 0 and not 1.
        const bool send = alert.alertReturn() == 0;
        alert.popConfiguration(sendId);
        if (send && app) {
            // The browser's name, followed by the failed parts run together. For OmniWeb with a
            // bad bar and shared file this gives "OmniWeb.BarShared"; a single file gives the name
            // alone.
            const QString problem =
                browservName() + (parts.isEmpty() ? QString() : QLatin1Char('.') + parts.join(QString()));
            const QList<QByteArray> blobs = fetchbackBlobs();
            QStringList files;
            // Relies on the order of fetchbackBlobs: even places hold what was read, odd ones what
            // was written back for the same file.
            for (qsizetype i = 0; i < blobs.size(); ++i)
                files << KxLocalizedString(QStringLiteral("reportAttachedData%0%1"), "@i",
                                           KxLocalized(i % 2 ? "reportDataWrittenBack" : "reportDataRead"),
                                           int(blobs[i].size()));
            const Value info = app->userInfoWithProblem(problem, QuendleProblemReport::attachmentLines(files));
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
        // Visiting the page or sending a report does not change the outcome: the failure is
        // returned and the load is given up.
        return result;
    }
    if (answer == -1) {
        // The tree may not write back as it was read, so the document counts as changed from the
        // start.
        incrementMyChangeCount();
        return kLoadedDespiteFetchbackFailure;
    }
    // Only the cancel button gets this far, and a held key can change what it does. Without an app
    // there are no modifiers, so both branches below can use app without testing it. With both
    // keys held, Option wins because it is tested first.
    const unsigned modifiers = app ? app->currentModifierFlags() : 0;
    if (modifiers & BmAppControllerServices::kOptionKey) {
        app->playSound(QStringLiteral("QuendleBark"));
        KxLog(0, "Fetchback over-ridden.  Will attempt to overwrite %@", store_->filePath());
        // Replaces the file on disk with what the tree writes, and the 0 below then makes this an
        // ordinary successful load.
        writeBookmarksFile(false);
        return 0;
    }
    if (modifiers & BmAppControllerServices::kCommandKey) {
        app->playSound(QString());
        KxLog(0, "Fetchback failed but command-cancel says to (1) write debug file and (2) load anyhow");
        KxLog(0, "Will write debug file");
        writeFetchbackDebugFiles();
        incrementMyChangeCount();
        return kLoadedDespiteFetchbackFailure;
    }
    return result;
}

// Each file gives a pair, the bytes read followed by those written back; finalAlert labels them by
// even and odd place, so the order must hold. An empty array is reported in the same way as a
// missing one.
QList<QByteArray> BmDoc::fetchbackBlobs() const
{
    const auto orNil = [](const std::optional<QByteArray> &data) {
        return data && !data->isEmpty() ? *data : QByteArray("nil data");
    };
    if (isOmniWeb_)
        return {orNil(dataInBar_),   orNil(dataOutBar_),   orNil(dataInMenu_),
                orNil(dataOutMenu_), orNil(dataInShared_), orNil(dataOutShared_)};
    return {orNil(dataIn_), orNil(dataOut_)};
}

void BmDoc::writeFetchbackDebugFiles() const
{
    // Where the test produced no output, the given text is written instead, so that the debug file
    // still appears and says so. A part without a path is skipped.
    const auto write = [this](const QString &path, const std::optional<QByteArray> &data, const char *nilText) {
        if (path.isEmpty())
            return;
        // Through the same atomic writer as a save: a link or a locked file in its place is
        // treated as the bookmarks file itself would be.
        const QString debugPath = store_->filePathTempDebugForPath(path);
        QString error;
        if (!platform::FileIO::writeAtomically(debugPath, data && !data->isEmpty() ? *data : QByteArray(nilText),
                                               &error))
            KxLog(0, "Could not write the debug file %@: %@", debugPath, error);
    };
    if (isOmniWeb_) {
        write(store_->filePathBar(), dataOutBar_, "dataOutBar=nil");
        write(store_->filePathMenu(), dataOutMenu_, "dataOutMenu=nil");
        write(store_->filePathShared(), dataOutShared_, "dataOutShared=nil");
    } else {
        write(store_->filePath(), dataOut_, "dataOut=nil");
    }
}

// Makes root the document's tree; null leaves the document without one. The containers may be
// handed in, otherwise the first child of each type is taken. With rebuild the root and the
// containers also get their types, names and places.
void BmDoc::setTreeWithRoot(const BmItemPtr &root, bool rebuild, const BmItemPtr &barIn, const BmItemPtr &menuIn,
                            const BmItemPtr &sharedIn)
{
    if (root_ && root_ != root)
        root_->setParent(nullptr);
    if (BmAppControllerServices *app = BmAppControllerServices::installed()) {
        // This has to come before setRoot: whether the inspected item belongs to the outgoing tree
        // is decided by comparing its root with root_, which is still the old one here.
        const BmItemPtr subject = app->inspectorSubject();
        if (subject && root_ && subject->rootItem() == root_.get())
            app->inspectorEndEditingAndClearSubject();
    }
    setRoot(root);
    if (root) {
        root->setBmDoc_Weakly(std::static_pointer_cast<BmDocLink>(shared_from_this()));
        const BmItemPtr bar = barIn ? barIn : root->firstChildOfNodeType(BmItem::Bar);
        const BmItemPtr menu = menuIn ? menuIn : root->firstChildOfNodeType(BmItem::Menu);
        const BmItemPtr shared = sharedIn ? sharedIn : root->firstChildOfNodeType(BmItem::Shared);
        if (rebuild) {
            root->setName(Value(displayName()));
            if (menu)
                menu->setName(Value(KxLocalized("000_Safari_bookmarksMenu")));
            if (bar && (browservName() == QLatin1String("Safari") || browservName() == QLatin1String("Camino")))
                bar->setName(Value(KxLocalized("000_Safari_bookmarksBar")));
            root->setNodeType(BmItem::Root);
            // Counts only the containers that exist, so they sit at the front of the root without
            // gaps: bar 0, menu 1, shared 2, or bar 0 and shared 1 when there is no menu.
            int index = 0;
            for (const auto &[item, type] : {std::pair{bar, BmItem::Bar}, std::pair{menu, BmItem::Menu},
                                             std::pair{shared, BmItem::Shared}}) {
                if (!item)
                    continue;
                item->setNodeType(type);
                item->moveToQuendleParentAtIndex(root, index++);
            }
        }
    }
    // Runs for a null root too, so that the views stop showing the old tree.
    updateViews();
    if (mainWindow_)
        mainWindow_->expandOutlineToUsersDefaultDepthIfDisplayingHierarchy();
}

namespace {

// The name a browser gives its bookmarks bar, menu and published collection in a new file of
// its own; null where its writer names them itself or there is none.
QString newFileContainerName(const QString &browser, uint32_t type)
{
    struct Row {
        const char *browser;
        uint32_t type;
        const char *name;
    };
    static const Row rows[] = {
        {"Firefox", BmItem::Bar, "Bookmarks Toolbar"},
        {"Navigator", BmItem::Bar, "Personal Toolbar Folder"},
        {"OmniWeb", BmItem::Bar, "Favorites"},
        {"OmniWeb", BmItem::Menu, "Bookmarks"},
        {"OmniWeb", BmItem::Shared, "Published"},
    };
    // Both the browser and the type have to match. For other pairs the null string returned below
    // makes setEmptyTree leave the item's name alone, as it tests isNull().
    for (const Row &row : rows)
        if (row.type == type && browser == QLatin1String(row.browser))
            return QString::fromLatin1(row.name);
    return QString();
}

}  // namespace

// Builds a root with just the containers that browfile_ says the browser has; without a browfile_
// the root stays bare. It installs them through setTreeWithRoot like a tree that was read, with
// rebuild on, so that types and order are settled there.
void BmDoc::setEmptyTree()
{
    const BmItemPtr root = BmItem::bmItemNodeType(BmItem::Root);
    root->setChildren(BmItemList{});
    BmItemPtr bar, menu, shared;
    const QString browser = browservName();
    auto make = [&root, &browser](uint32_t type) {
        BmItemPtr item = BmItem::bmItemNodeType(type);
        item->setChildren(BmItemList{});
        item->setToQuendleParent(root);
        // Named as a new file of the browser names it: the outline shows it so, and a save
        // writes it so.
        if (const QString name = newFileContainerName(browser, type); !name.isNull())
            item->setName(Value(name));
        return item;
    };
    if (browfile_ && browfile_->hasBar())
        bar = make(BmItem::Bar);
    if (browfile_ && browfile_->hasMenu())
        menu = make(BmItem::Menu);
    if (browfile_ && browfile_->hasShared())
        shared = make(BmItem::Shared);
    setTreeWithRoot(root, true, bar, menu, shared);
}
