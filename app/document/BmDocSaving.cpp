// The save of a document: the checks (place, tree, running browser, file changed since it was
// read), the atomic write with its retry alert, and the epilogue.

#include "app/document/BmAppControllerServices.h"
#include "app/document/BmDoc.h"
#include "app/document/BmDocPolicy.h"
#include "app/document/BmWindowServices.h"
#include "app/document/Dupes.h"
#include "app/document/QuendleDocumentController.h"
#include "app/document/UIManager.h"
#include "app/stores/CollectionServices.h"
#include "app/stores/GoogleStore.h"
#include "app/stores/OmniWebStore.h"
#include "app/stores/OperaPreferencesEdit.h"
#include "app/stores/PlistTypeStore.h"
#include "framework/KxAlert.h"
#include "framework/KxAlertBackEnd.h"
#include "framework/KxAlertScriptedBackEnd.h"
#include "framework/KxLocalizedString.h"
#include "framework/KxLog.h"
#include "platform/FileIO.h"
#include "platform/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

using platform::Value;

namespace {

// The deepest nesting of folders below the item (its children that are containers are at
// depth 1), walked without recursion.
int folderDepth(const BmItem &top)
{
    int deepest = 0;
    std::vector<std::pair<const BmItem *, int>> stack{{&top, 0}};
    while (!stack.empty()) {
        const auto [item, depth] = stack.back();
        stack.pop_back();
        deepest = std::max(deepest, depth);
        for (const BmItemPtr &child : item->children())
            if (child->isContainer())
                stack.emplace_back(child.get(), depth + 1);
    }
    return deepest;
}

// Writes the files of a collection kept in several files as one save: each new file is made
// whole beside its old one before any old one is replaced, all are put in place as one (a
// reader sees all old or all new), and each replaces only the file that was read (expected,
// by path). Parts without data are left alone. *written gets the new files' identities.
bool writeFilesAllOrNone(const QString (&paths)[3], const std::optional<QByteArray> (&parts)[3],
                         const std::function<std::optional<platform::FileIO::Identity>(const QString &)> &expected,
                         QHash<QString, platform::FileIO::Identity> *written, QString *failedPath, bool *changed,
                         QString *error)
{
    std::vector<std::unique_ptr<platform::FileIO::AtomicWrite>> files;
    for (int i = 0; i < 3; ++i) {
        if (!parts[i])
            continue;
        *failedPath = paths[i];
        if (paths[i].isEmpty())
            return false;
        auto file = std::make_unique<platform::FileIO::AtomicWrite>(paths[i]);
        const QByteArray &data = *parts[i];
        if (!file->begin(error) || !file->append(data.constData(), size_t(data.size()), error) || !file->finish(error))
            return false;
        if (const auto identity = expected(paths[i]))
            file->expectOld(*identity);
        files.push_back(std::move(file));
    }
    std::vector<platform::FileIO::AtomicWrite *> group;
    for (const auto &file : files)
        group.push_back(file.get());
    if (!platform::FileIO::commitGroup(group, error)) {
        *failedPath = QFileInfo(paths[0]).absolutePath();
        for (const auto &file : files)
            *changed = *changed || file->changedSinceRead();
        return false;
    }
    for (const auto &file : files)
        written->insert(file->path(), file->written());
    return true;
}

}  // namespace

QStringList BmDoc::collectionFilePaths() const
{
    if (!store_)
        return {};
    if (!store_->filePath().isEmpty())
        return {store_->filePath()};
    QStringList paths;
    if (isOmniWeb_)
        for (const QString &path : {store_->filePathBar(), store_->filePathMenu(), store_->filePathShared()})
            if (!path.isEmpty())
                paths << path;
    return paths;
}

void BmDoc::noteFileState(const QHash<QString, platform::FileIO::Identity> &written)
{
    QHash<QString, platform::FileIO::Identity> states;
    for (const QString &path : collectionFilePaths()) {
        if (written.contains(path))
            states.insert(path, written.value(path));
        else if (written.isEmpty() && readIdentities_.contains(path))
            states.insert(path, readIdentities_.value(path));
        else if (!written.isEmpty() && fileStates_.contains(path))
            states.insert(path, fileStates_.value(path));  // a part the save left alone
        else
            states.insert(path, platform::FileIO::identityOf(path));
    }
    fileStates_ = std::move(states);
    // A write during a load (a repair writing the file back) is what the load's end notes.
    for (auto it = written.begin(); it != written.end(); ++it)
        readIdentities_.insert(it.key(), it.value());
}

void BmDoc::noteFileStateNow()
{
    fileStates_.clear();
    for (const QString &path : collectionFilePaths())
        fileStates_.insert(path, platform::FileIO::identityOf(path));
}

bool BmDoc::fileChangedSinceReadOrWrite() const
{
    // Never read nor written: the files have changed when one is there now.
    for (const QString &path : collectionFilePaths()) {
        const platform::FileIO::Identity now = platform::FileIO::identityOf(path);
        if (fileStates_.isEmpty() ? now.exists : now != fileStates_.value(path))
            return true;
    }
    return false;
}

bool BmDoc::askToWriteOverChangedFile()
{
    KxLog(5, "About to alert user about bookmarks file conflict.");
    KxAlert &alert = KxAlert::sharedAlert();
    for (;;) {
        alert.removeAllSubviews();
        alert.setIconStyle(1);
        alert.setTitleText(KxLocalized("bookmarksFileConflict"));
        alert.setSmallText(QStringLiteral("%1\n\n%2").arg(KxLocalized("fileOverwriteWarning1"),
                                                          KxLocalized("fileOverwriteWarning2")));
        alert.setSmallTextAlignment(0);
        alert.setFirstButtonTitle(KxLocalized("write"));
        alert.setSecondButtonTitle(KxLocalized("cancel"));
        alert.setThirdButtonTitle(KxLocalized("help"));
        alert.runModalDialog();
        const int answer = alert.alertReturn();
        if (answer == -1) {
            alert.backEnd().openHelpAnchor(QStringLiteral("AvoidFileConflicts.html"));
            continue;
        }
        if (answer == 0)
            return false;
        noteFileStateNow();  // what is there now may be written over, nothing newer
        return true;
    }
}

bool BmDoc::savingToAnotherFile() const
{
    return saveAsContext_ && browfile_ && *saveAsContext_ != browfile_->definingFilePath();
}

void BmDoc::saveDocument()
{
    isSaving_ = true;
    saveAsContext_.reset();
    if (!browfile_ || (browfile_->filePath().isEmpty() && browfile_->filePathParent().isEmpty())) {
        runSavePanel();
        return;
    }
    saveClose(false);
}

void BmDoc::saveDocumentAs()
{
    isSaving_ = true;
    saveAsContext_ = browfile_ ? browfile_->definingFilePath() : QString();
    runSavePanel();
}

void BmDoc::runSavePanel()
{
    const BmWindowServices::SavePanel &panel = BmWindowServices::savePanel();
    if (!panel || !browfile_) {
        KxLog(3, "No file to save %@ into", displayName());
        savePanelDidEnd(QString());
        return;
    }
    QString suggested = browfile_->filenameDefault();
    if (!browfile_->definingFilePath().isEmpty())
        suggested = browfile_->definingFilePath();
    else if (!isOmniWeb_ && QFileInfo(suggested).suffix().isEmpty())
        suggested += QLatin1Char('.') + fileExtensionOfKind();  // the extension the open panel looks for
    savePanelDidEnd(panel(*this, suggested));
}

QString BmDoc::fileExtensionOfKind() const
{
    if (isOmniWeb_)
        return QString();
    if (quendleFileType() == Browfile::kFileTypePlist)
        return QStringLiteral("plist");
    return browservName() == QLatin1String("Opera") ? QStringLiteral("adr") : QStringLiteral("html");
}

int BmDoc::saveToPath(const QString &path)
{
    if (!browfile_)
        return handleSaveError(kSaveNoPlace, QLatin1String(kSaveErrorDomain), QString());
    const QString own = browfile_->definingFilePath();
    const QFileInfo target(path);
    QString refusal;
    if (path.isEmpty() || !QDir::isAbsolutePath(path))
        refusal = QStringLiteral("The path must be absolute.");
    else if (!own.isEmpty() && QFileInfo(own).absoluteFilePath() == target.absoluteFilePath())
        return saveClose(false);  // the document's own file
    else if (target.exists() || target.isSymLink())
        refusal = QStringLiteral("A file is already there: a script saves only to a new file or to the document's own.");
    else if (!isOmniWeb_ && target.suffix().compare(fileExtensionOfKind(), Qt::CaseInsensitive) != 0)
        refusal = QStringLiteral("The file name must end in .%1.").arg(fileExtensionOfKind());
    else if (!target.absoluteDir().exists())
        refusal = QStringLiteral("The folder does not exist.");
    if (!refusal.isEmpty()) {
        lastSaveError_ = KxError(QLatin1String(kSaveErrorDomain), kSaveRefusedPath, refusal);
        KxLog(0, "Save of %@ refused: the path given is not one it may be saved to", identifier());
        return kSaveRefusedPath;
    }
    isSaving_ = true;
    saveAsContext_ = own;
    return savePanelDidEnd(target.absoluteFilePath());
}

int BmDoc::savePanelDidEnd(const QString &path)
{
    if (path.isEmpty() || !browfile_) {
        // Cancelled: nothing is written and the document stays as edited as it was.
        saveAsContext_.reset();
        isSaving_ = false;
        return 0;
    }
    const QString absolute = QFileInfo(path).absoluteFilePath();
    if (isOmniWeb_) {
        browfile_->setFilePathParent(absolute);
        browfile_->setFilePath(QString());
        browfile_->refreshOmniWebFilePaths();
    } else {
        browfile_->setFilePath(absolute);
        browfile_->setFilePathParent(QFileInfo(absolute).absolutePath());
    }
    return saveClose(false);
}

int BmDoc::handleSaveError(int code, const QString &domain, const QString &description)
{
    lastSaveError_ =
        KxError(domain, code, description.isEmpty() ? QStringLiteral("Could not save file.") : description);
    KxLog(0, "Save of %@ failed with error %i (%@)", identifier(), code, domain);
    saveAsContext_.reset();
    if (!BmDocPolicy::current().asksUser()) {
        // Nobody to tell, and nothing to revert: the file stays as it is on disk. What the
        // alert would have said may name the user's bookmarks.
        KxLog(5, "%@", KxLogPrivate(lastSaveError_->description()));
        isSaving_ = false;
        return code;
    }
    if (code == kSaveConflictCancelled) {
        isSaving_ = false;
        revert();
        return code;
    }
    KxAlert &alert = KxAlert::sharedAlert();
    const QString id = alert.pushConfiguration(QStringLiteral("handleSaveError"));
    alert.removeAllSubviews();
    alert.setIconStyle(1);
    alert.setTitleText(lastSaveError_->localizedDescription());
    alert.setSmallText(QStringLiteral("error=%1").arg(code));
    alert.setFirstButtonTitle(KxLocalized("ok"));
    alert.display();
    alert.show();
    alert.runModalDialog();
    alert.popConfiguration(id);
    isSaving_ = false;
    return code;
}

int BmDoc::saveClose(bool close)
{
    const std::shared_ptr<BmDoc> keep = shared_from_this();
    isSaving_ = true;
    lastSaveError_.reset();
    int code = 0;
    if (!browfile_ || (browfile_->filePath().isEmpty() && browfile_->filePathParent().isEmpty()))
        code = kSaveNoPlace;
    else if (!root_)
        code = kSaveNoTree;
    // The document holds its collection from the load on; a Save As to another file takes
    // that file's lock (and says who holds it when another process does).
    else if (!holdCollectionLock())
        code = kSaveCollectionBusy;

    KxAlert &alert = KxAlert::sharedAlert();
    const bool thisHome = storeMedia() == Browfile::kStoreMediaThisHome;
    const bool asksUser = BmDocPolicy::current().asksUser();
    if (code == 0 && !asksUser) {
        // Nobody to ask: a browser that must be quit first, or a file written since the read,
        // ends the save.
        if (isDocumentEdited() && thisHome && hasNastyBrowser() && browserIsRunning())
            code = kSaveBrowserRunning;
        else if (thisHome && fileChangedSinceReadOrWrite())
            code = kSaveFileChangedSinceRead;
    }
    if (code == 0 && asksUser && isDocumentEdited() && thisHome && hasNastyBrowser() && browserIsRunning()) {
        const QString browser = KxLocalizedString(browservName());
        alert.removeAllSubviews();
        alert.setIconStyle(1);
        alert.setTitleText(KxLocalized("browserIsRunning").replace(QStringLiteral("%@"), browser));
        alert.setSmallText(KxLocalizedString(QStringLiteral("mustQuitBrowserToSave"), "@@", displayName(),
                                             browservName()));
        alert.setFirstButtonTitle(KxLocalized("quitApp%@").replace(QStringLiteral("%@"), browser));
        alert.setSecondButtonTitle(KxLocalized("cancel"));
        alert.runModalDialog();
        code = alert.alertReturn() == 1 ? quitBrowserAndWaitToStabilize() : int(kSaveBrowserRunning);
        if (code < 0)
            code = 0;
    }
    // A Save As to another file does not overwrite what the collection was read from. Every
    // document backed by a file is warned when its file changed since it was read or written:
    // a browser's own, another home's and a standalone file alike.
    const bool toAnotherFile = savingToAnotherFile();
    if (code == 0 && asksUser && !toAnotherFile && fileChangedSinceReadOrWrite() && !askToWriteOverChangedFile())
        code = kSaveConflictCancelled;
    alert.goAway();
    if (code == kSaveCollectionBusy) {
        // The holder was named to the user already.
        lastSaveError_ = KxError(QString::fromLatin1(kSaveErrorDomain), code, KxLocalized("collectionInUse"));
        saveAsContext_.reset();
        isSaving_ = false;
        return code;
    }
    if (code > 0)
        return handleSaveError(code, QString::fromLatin1(kSaveErrorDomain));
    if (const int depth = folderDepth(*root_), deepest = store_ ? store_->deepestFolderNesting() : BmItem::kMaxReadDepth;
        depth > deepest) {
        // Written, the file could not be opened again, here or by the watcher.
        return handleSaveError(kSaveTooDeep, QString::fromLatin1(kSaveErrorDomain),
                               QStringLiteral("Not saved: its folders are nested %1 deep, and no %2 bookmarks file "
                                              "with folders nested more than %3 deep can be opened again. Move "
                                              "the deepest folders up a level or more, then save.")
                                   .arg(depth)
                                   .arg(browservDisplayName())
                                   .arg(deepest));
    }

    if (browservName() == QLatin1String("Opera"))
        preWriteForOpera();
    if (browfile_->silentlyRemovesDuplicates() && !asksUser) {
        // Its duplicates would go with the upload, and nobody is there to choose which:
        // such a collection is saved from the application only.
        return handleSaveError(kSaveNeedsUserToDropDupes, QString::fromLatin1(kSaveErrorDomain),
                               QStringLiteral("The service drops duplicates; not saved in the background."));
    }
    if (browfile_->silentlyRemovesDuplicates()) {
        analyzeQueued(true, true, false, [this, close] {
            if (mainWindow_)
                mainWindow_->setBusy(false);
            isDeletingDupes_ = true;
            dupes()->deleteOneOfEachRemainingDupePair();
            isDeletingDupes_ = false;
            writeBookmarksFile(close);
        });
        return 0;
    }
    if (!writeBookmarksFile(close))
        return lastSaveError_ ? lastSaveError_->code() : int(kSaveWriteFailed);
    return lastSaveError_ ? lastSaveError_->code() : 0;
}

bool BmDoc::writeBookmarksFile(bool close)
{
    if (mainWindow_)
        mainWindow_->startProgressCircularFileIO();
    KxAlert &alert = KxAlert::sharedAlert();
    for (;;) {
        const int code = writeBookmarksTrial(close);
        if (code <= 0)
            return true;
        if (code == kSaveFileChangedSinceRead) {
            // Another program wrote the file while it was saved: writing again would lose
            // what it wrote, unless the user says so, as when the change is seen before the
            // save.
            if (mainWindow_) {
                mainWindow_->clearProgress();
                mainWindow_->stopProgressCircularFileIO();
            }
            if (BmDocPolicy::current().asksUser()) {
                const bool writeOver = askToWriteOverChangedFile();
                alert.goAway();
                if (!writeOver) {
                    handleSaveError(kSaveConflictCancelled, QString::fromLatin1(kSaveErrorDomain));
                    return false;
                }
                if (mainWindow_)
                    mainWindow_->startProgressCircularFileIO();
                continue;
            }
            handleSaveError(code, QString::fromLatin1(kSaveErrorDomain),
                            QStringLiteral("Not saved: another program changed the bookmarks file while it was "
                                           "being saved, and its changes were kept. Close this window and open "
                                           "the collection again to see them."));
            return false;
        }
        if (!BmDocPolicy::current().asksUser()) {
            // One attempt: nobody can fix what failed.
            handleSaveError(code, QString::fromLatin1(kSaveErrorDomain));
            return false;
        }
        alert.removeAllSubviews();
        alert.setIconStyle(1);
        alert.setTitleText(KxLocalized("sorry"));
        const bool browser = browfile_ && browfile_->isAnInstallableApp();
        alert.setSmallText(QStringLiteral("%1\n\n%2\n\nerror=%3")
                               .arg(KxLocalized(browser ? "couldNotWriteFile" : "couldNotUploadData"),
                                    store_ ? store_->filePath() : QString())
                               .arg(code));
        alert.setFirstButtonTitle(KxLocalized("retry"));
        alert.setSecondButtonTitle(KxLocalized("cancel"));
        alert.display();
        alert.show();
        // Without a window (the scripted alert with no answer waiting) nobody can fix what
        // fails: the save gives up rather than retrying for ever.
        const auto *scripted = dynamic_cast<const KxAlertScriptedBackEnd *>(&alert.backEnd());
        const bool nobodyToAsk = scripted && scripted->pendingAnswers() == 0;
        alert.runModalDialog();
        const bool retry = alert.alertReturn() == 1 && !nobodyToAsk;
        if (nobodyToAsk)
            KxLog(0, "Nobody to ask whether to write %@ again: the save gives up", identifier());
        alert.goAway();
        if (!retry) {
            isSaving_ = false;
            saveAsContext_.reset();
            if (mainWindow_) {
                mainWindow_->clearProgress();
                mainWindow_->stopProgressCircularFileIO();
            }
            return false;
        }
    }
}

int BmDoc::writeBookmarksTrial(bool close)
{
    dirtiedWhileSaving_ = false;
    if (mainWindow_)
        mainWindow_->startIndeterminateProgress(QStringLiteral("processing"));
    if (!root_ || !store_)
        return kSaveNoTree;
    if (browfile_->quendleCanGeneratePersistentIdentifiers()) {
        // Items without one are given one, in tree order.
        root_->visitTree([](BmItem &item) {
            const QString *id = item.objectForKey(BmItem::kPersistentIdentifier).stringIf();
            if (!id || id->isEmpty())
                item.persistentIdentifierCreateIfNoneTryHard(false);
        });
    }

    QByteArray data;
    std::optional<QByteArray> parts[3];
    const QString browser = browservName();
    const bool needsNoData = browser == QLatin1String("Google") || browser == QLatin1String("Shiira")
        || browser == QLatin1String("Delicious");
    // A single file's new contents go to a temporary file beside it (a property list piece
    // by piece as it is made, so that it never lies whole in memory), which takes the old
    // one's place at the end.
    const QString path = store_->filePath();
    std::optional<platform::FileIO::AtomicWrite> fileWrite;
    bool fileWritten = false;
    QString fileError;
    // The file that was read is the one replaced, nothing another program put there since
    // (unless this save goes to another file, which the user chose).
    auto expected = [this](const QString &file) -> std::optional<platform::FileIO::Identity> {
        if (savingToAnotherFile())
            return std::nullopt;
        return fileStates_.value(file);
    };
    if (!needsNoData && !isOmniWeb_ && !path.isEmpty()) {
        fileWrite.emplace(path);
        fileWritten = fileWrite->begin(&fileError);
        if (const auto identity = expected(path))
            fileWrite->expectOld(*identity);
    }
    auto *plistStore = dynamic_cast<PlistTypeStore *>(store_.get());
    bool madeData = false;
    if (isOmniWeb_) {
        for (int fixture = OmniWebStore::kFixtureBar; fixture <= OmniWebStore::kFixtureShared; ++fixture)
            parts[fixture - OmniWebStore::kFixtureBar] = omniWebDataRestoringAsRead(fixture, false);
    } else if (plistStore && fileWritten) {
        qint64 written = 0;
        const bool made = plistStore->writeStoreDataFromTree(
            false,
            [&](QByteArray &piece) {
                written += piece.size();
                fileWritten = fileWrite->append(piece.constData(), size_t(piece.size()), &fileError);
                return fileWritten;
            },
            [&](qint64 offset, const char *bytes, size_t size) {
                fileWritten = fileWrite->writeAt(offset, bytes, size, &fileError);
                return fileWritten;
            });
        // Pieces the file could not take: that is the file's error, told below.
        madeData = (made && written > 0) || !fileWritten;
    } else if (plistStore && fileWrite) {
        madeData = true;  // the file could not be made: its error is told below
    } else {
        data = storeDataRestoringAsRead(false);
        madeData = !data.isEmpty();
        if (madeData && fileWritten)
            fileWritten = fileWrite->append(data.constData(), size_t(data.size()), &fileError);
    }
    if (fileWritten)
        fileWritten = fileWrite->finish(&fileError);
    int result = 0;
    // A file with nothing in it is no save: not even an empty tree writes zero bytes.
    if (!madeData && !needsNoData && !(isOmniWeb_ && (parts[0] || parts[1]))) {
        KxLog(0, "Could not create output data");
        result = kSaveNoOutputData;
    }
    StoreFailureInfo failureInfo;
    if (result <= 0 && !BmDocPolicy::current().storesItemPropertiesOnSave()) {
        // What the application stored for the items still holds: a sort changes no item's
        // identity.
        auto &defaults = platform::UserDefaults::standard();
        if (defaults.objectForKey(QString::fromLatin1(Store::kItemPropsKey)).isNil())
            defaults.setObject(Value(platform::Dict{}), QString::fromLatin1(Store::kItemPropsKey));
    } else if (result <= 0) {
        auto &defaults = platform::UserDefaults::standard();
        if (defaults.objectForKey(QString::fromLatin1(Store::kItemPropsKey)).isNil())
            defaults.setObject(Value(platform::Dict{}), QString::fromLatin1(Store::kItemPropsKey));
        store_->syncToUserDefaultsQuendlePropertiesOfTree(*root_, failureInfo);
        if (!itemKeysToClear_.isEmpty()) {
            platform::Dict props = defaults.dictionaryForKey(QString::fromLatin1(Store::kItemPropsKey));
            for (const QString &key : std::as_const(itemKeysToClear_))
                props.remove(key);
            defaults.setObject(Value(props), QString::fromLatin1(Store::kItemPropsKey));
            itemKeysToClear_.clear();
        }
        defaults.synchronize();
    }
    if (result != 0)
        return result;

    if (!needsNoData) {
        QString error;
        QHash<QString, platform::FileIO::Identity> written;
        if (isOmniWeb_ && path.isEmpty()) {
            if (!QDir().mkpath(browfile_->filePathParent())) {
                KxLog(0, "can't create Directory");
                return kSaveCannotCreateFolder;
            }
            const QString paths[3] = {store_->filePathBar(), store_->filePathMenu(), store_->filePathShared()};
            QString failedPath;
            bool changed = false;
            if (!writeFilesAllOrNone(paths, parts, expected, &written, &failedPath, &changed, &error)) {
                KxLog(0, "Could not write %@: %@", failedPath, error);
                return changed ? kSaveFileChangedSinceRead : kSaveWriteFailed;
            }
            if (auto *omniWeb = dynamic_cast<OmniWebStore *>(store_.get()))
                omniWeb->writeOmniWebExtrasFromTree(*root_);
        } else if (path.isEmpty()) {
            KxLog(0, "No file to write %@ into", identifier());
            return kSaveWriteFailed;
        } else if (!fileWritten || !fileWrite->commit(&error)) {
            KxLog(0, "Could not write %@: %@", path, fileWritten ? error : fileError);
            return fileWrite->changedSinceRead() ? kSaveFileChangedSinceRead : kSaveWriteFailed;
        } else {
            written.insert(path, fileWrite->written());
        }
        noteFileState(written);
        if (mainWindow_)
            mainWindow_->clearProgress();
        uiManager_->tellSavedTreeToTruth();
        saveEpilog(close);
        return 0;
    }
    // Services and databases upload through their store and finish in its completion.
    StorePutCompletion completion;
    const std::weak_ptr<BmDoc> weak = weak_from_this();
    completion.invoke = [weak, close, failed = failureInfo.failedItems](bool didWriteSomething) {
        const auto doc = weak.lock();
        if (!doc)
            return;
        if (const auto &error = doc->store_->error()) {
            doc->handleSaveError(error->code(), error->domain(), error->localizedDescription());
            return;
        }
        if (!failed.empty() && doc->browservName() == QLatin1String("Google")) {
            // Items new to the service had no identifier to keep their side properties under:
            // the upload has given them one, which the service is asked for now.
            if (auto *google = dynamic_cast<GoogleStore *>(doc->store_.get()))
                google->ifItWouldHelpSpeedThenDownloadAllInsteadOfGettingPersistentIDsIndividually(int(failed.size()));
            StoreFailureInfo again;
            again.tryHard = true;
            for (const BmItemPtr &item : failed)
                doc->store_->syncToUserDefaultsQuendlePropertiesOfItem(*item, again);
            platform::UserDefaults::standard().synchronize();
            if (!again.failedItems.empty()) {
                QStringList listed;
                // The items are named to the user in the alert below; the log only counts them.
                KxLog(0, "%i items still have no identifier from Google", int(again.failedItems.size()));
                for (size_t i = 0; i < again.failedItems.size() && i < 10; ++i) {
                    const BmItemPtr &item = again.failedItems[i];
                    listed << item->name() + QStringLiteral(" <") + item->url() + QLatin1Char('>');
                }
                const KxError error = KxError::errorWithLocalizedDetails(
                    QStringLiteral("Your bookmarks were probably written to Google OK, but Quendle could not get "
                                   "persistent identifier(s) back from Google for these %1 items listed below.  This "
                                   "can happen if the Quendle thought that the URL of the item was OK, but Google "
                                   "thought it was malformed.\n%2")
                        .arg(again.failedItems.size())
                        .arg(listed.join(QLatin1Char('\n'))),
                    kSaveNoIdentifiersBack, QStringLiteral("writeFinishDebugOption:close:didWriteSomething:"),
                    QStringLiteral("BmDoc"), doc->description());
                doc->handleSaveError(error.code(), error.domain(), error.localizedDescription());
                return;
            }
        }
        if (didWriteSomething) {
            doc->uiManager_->tellSavedTreeToTruth();
            doc->noteFileState();  // a database written in place: as it is now
        }
        doc->saveEpilog(close);
    };
    store_->putThenInvoke(std::move(completion));
    return 0;
}

void BmDoc::preWriteForOpera()
{
    const OperaPreferencesEdit::Result edit = OperaPreferencesEdit::preWriteForOpera(*browfile_);
    if (edit.outcome != OperaPreferencesEdit::Outcome::Written)
        return;
    KxLog(5, "Assembled caption:\n%@", edit.caption);
    KxLog(5, "Assembled msg:\n%@", edit.message);
    if (!BmDocPolicy::current().asksUser())
        return;
    KxAlert &alert = KxAlert::sharedAlert();
    const QString id = alert.pushConfiguration(QStringLiteral("preWriteForOpera"));
    alert.removeAllSubviews();
    alert.setIconStyle(2);
    alert.setTitleText(edit.caption);
    alert.setSmallText(edit.message);
    alert.setSmallTextAlignment(0);
    alert.setFirstButtonTitle(KxLocalized("ok"));
    alert.setSecondButtonTitle(QString());
    alert.setThirdButtonTitle(QString());
    alert.runModalDialog();
    alert.popConfiguration(id);
}

void BmDoc::saveEpilog(bool close)
{
    if (mainWindow_)
        mainWindow_->stopProgressCircularFileIO();
    if (const std::optional<QString> before = std::exchange(saveAsContext_, std::nullopt);
        before && browfile_ && browfile_->definingFilePath() != *before) {
        // Saved under another name: from now on the document is that file's standalone
        // collection, with its name. A standalone collection stays the same collection, with its
        // number and settings, in its new file; a browser's collection saved to a file is new.
        const QString keptIdentifier = storeMedia() == Browfile::kStoreMediaStandalone ? browfile_->identifier() : QString();
        const BrowfilePtr record = Browfile::initWithBrowservName(
            browservName(), QString(), Browfile::kStoreMediaStandalone, QString(), keptIdentifier,
            isOmniWeb_ ? browfile_->filePathParent() : browfile_->filePath());
        if (record) {
            // The new record answers for this document as the first did: its settings
            // (folders shown, sort rules) reach the document through it.
            record->setBmDoc_Weakly(shared_from_this());
            setBrowfile(record);
            if (root_)
                root_->setName(Value(displayName()));
        }
    }
    if (!(dirtiedWhileSaving_ && !browfile_->catchesChangesDuringSave()))
        clearMyChangeCount();
    if (mainWindow_)
        mainWindow_->setDocumentEdited(isDocumentEdited());
    updateViews();
    if (storeMedia() != Browfile::kStoreMediaThisHome) {
        if (BmAppControllerServices *app = BmAppControllerServices::installed())
            app->noteRecentDocument(*this);
        const QString path = browfile_->definingFilePath();
        const QByteArray alias = CollectionServices::makeAlias(path);
        if (!alias.isEmpty())
            browfile_->setPrefObject(Value(alias), QStringLiteral("aliasData"));
        browfile_->setPrefObject(Value(browservName()), QStringLiteral("browserName"));
        browfile_->setPrefObject(Value(path), QStringLiteral("filePath"));
        const std::shared_ptr<BmDoc> keep = shared_from_this();
        QTimer::singleShot(1, [keep] {
            if (keep->browfile_)
                keep->browfile_->setStandaloneIdentifierToFileSpotlightCommentsIfNeeded();
        });
    }
    if (close)
        this->close();
    isSaving_ = false;
}
