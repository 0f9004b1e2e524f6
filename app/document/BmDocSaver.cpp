#include "app/document/BmDocSaver.h"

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

BmDocSaver::BmDocSaver(BmDoc &doc) : doc_(doc)
{
}

bool BmDocSaver::askToWriteOverChangedFile()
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
        doc_.noteFileStateNow();  // what is there now may be written over, nothing newer
        return true;
    }
}

bool BmDocSaver::savingToAnotherFile() const
{
    return saveAsContext_ && doc_.browfile_ && *saveAsContext_ != doc_.browfile_->definingFilePath();
}

void BmDocSaver::saveDocument()
{
    isSaving_ = true;
    saveAsContext_.reset();
    if (!doc_.browfile_ || (doc_.browfile_->filePath().isEmpty() && doc_.browfile_->filePathParent().isEmpty())) {
        runSavePanel();
        return;
    }
    saveClose(false);
}

void BmDocSaver::saveDocumentAs()
{
    isSaving_ = true;
    saveAsContext_ = doc_.browfile_ ? doc_.browfile_->definingFilePath() : QString();
    runSavePanel();
}

void BmDocSaver::runSavePanel()
{
    const BmWindowServices::SavePanel &panel = BmWindowServices::savePanel();
    if (!panel || !doc_.browfile_) {
        KxLog(3, "No file to save %@ into", doc_.displayName());
        savePanelDidEnd(QString());
        return;
    }
    QString suggested = doc_.browfile_->filenameDefault();
    if (!doc_.browfile_->definingFilePath().isEmpty())
        suggested = doc_.browfile_->definingFilePath();
    else if (!doc_.isOmniWeb_ && QFileInfo(suggested).suffix().isEmpty())
        suggested += QLatin1Char('.') + fileExtensionOfKind();  // the extension the open panel looks for
    savePanelDidEnd(panel(doc_, suggested));
}

QString BmDocSaver::fileExtensionOfKind() const
{
    if (doc_.isOmniWeb_)
        return QString();
    if (doc_.quendleFileType() == Browfile::kFileTypePlist)
        return QStringLiteral("plist");
    return doc_.browservName() == QLatin1String("Opera") ? QStringLiteral("adr") : QStringLiteral("html");
}

int BmDocSaver::saveToPath(const QString &path)
{
    if (!doc_.browfile_)
        return handleSaveError(BmDoc::kSaveNoPlace, QLatin1String(BmDoc::kSaveErrorDomain), QString());
    const QString own = doc_.browfile_->definingFilePath();
    const QFileInfo target(path);
    QString refusal;
    if (path.isEmpty() || !QDir::isAbsolutePath(path))
        refusal = QStringLiteral("The path must be absolute.");
    else if (!own.isEmpty() && QFileInfo(own).absoluteFilePath() == target.absoluteFilePath())
        return saveClose(false);  // the document's own file
    else if (target.exists() || target.isSymLink())
        refusal = QStringLiteral("A file is already there: a script saves only to a new file or to the document's own.");
    else if (!doc_.isOmniWeb_ && target.suffix().compare(fileExtensionOfKind(), Qt::CaseInsensitive) != 0)
        refusal = QStringLiteral("The file name must end in .%1.").arg(fileExtensionOfKind());
    else if (!target.absoluteDir().exists())
        refusal = QStringLiteral("The folder does not exist.");
    if (!refusal.isEmpty()) {
        lastSaveError_ = KxError(QLatin1String(BmDoc::kSaveErrorDomain), BmDoc::kSaveRefusedPath, refusal);
        KxLog(0, "Save of %@ refused: the path given is not one it may be saved to", doc_.identifier());
        return BmDoc::kSaveRefusedPath;
    }
    isSaving_ = true;
    saveAsContext_ = own;
    return savePanelDidEnd(target.absoluteFilePath());
}

int BmDocSaver::savePanelDidEnd(const QString &path)
{
    if (path.isEmpty() || !doc_.browfile_) {
        // Cancelled: nothing is written and the document stays as edited as it was.
        saveAsContext_.reset();
        isSaving_ = false;
        return 0;
    }
    const QString absolute = QFileInfo(path).absoluteFilePath();
    if (doc_.isOmniWeb_) {
        doc_.browfile_->setFilePathParent(absolute);
        doc_.browfile_->setFilePath(QString());
        doc_.browfile_->refreshOmniWebFilePaths();
    } else {
        doc_.browfile_->setFilePath(absolute);
        doc_.browfile_->setFilePathParent(QFileInfo(absolute).absolutePath());
    }
    return saveClose(false);
}

int BmDocSaver::handleSaveError(int code, const QString &domain, const QString &description)
{
    lastSaveError_ =
        KxError(domain, code, description.isEmpty() ? QStringLiteral("Could not save file.") : description);
    KxLog(0, "Save of %@ failed with error %i (%@)", doc_.identifier(), code, domain);
    saveAsContext_.reset();
    if (!BmDocPolicy::current().asksUser()) {
        // Nobody to tell, and nothing to revert: the file stays as it is on disk. What the
        // alert would have said may name the user's bookmarks.
        KxLog(5, "%@", KxLogPrivate(lastSaveError_->description()));
        isSaving_ = false;
        return code;
    }
    if (code == BmDoc::kSaveConflictCancelled) {
        isSaving_ = false;
        doc_.revert();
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

int BmDocSaver::saveClose(bool close)
{
    const std::shared_ptr<BmDoc> keep = doc_.shared_from_this();
    isSaving_ = true;
    lastSaveError_.reset();
    int code = 0;
    if (!doc_.browfile_ || (doc_.browfile_->filePath().isEmpty() && doc_.browfile_->filePathParent().isEmpty()))
        code = BmDoc::kSaveNoPlace;
    else if (!doc_.root_)
        code = BmDoc::kSaveNoTree;
    // The document holds its collection from the load on; a Save As to another file takes
    // that file's lock (and says who holds it when another process does).
    else if (!doc_.holdCollectionLock())
        code = BmDoc::kSaveCollectionBusy;

    KxAlert &alert = KxAlert::sharedAlert();
    const bool thisHome = doc_.storeMedia() == Browfile::kStoreMediaThisHome;
    const bool asksUser = BmDocPolicy::current().asksUser();
    if (code == 0 && !asksUser) {
        // Nobody to ask: a browser that must be quit first, or a file written since the read,
        // ends the save.
        if (doc_.isDocumentEdited() && thisHome && doc_.hasNastyBrowser() && doc_.browser().isRunning())
            code = BmDoc::kSaveBrowserRunning;
        else if (thisHome && doc_.fileChangedSinceReadOrWrite())
            code = BmDoc::kSaveFileChangedSinceRead;
    }
    if (code == 0 && asksUser && doc_.isDocumentEdited() && thisHome && doc_.hasNastyBrowser() && doc_.browser().isRunning()) {
        const QString browser = KxLocalizedString(doc_.browservName());
        alert.removeAllSubviews();
        alert.setIconStyle(1);
        alert.setTitleText(KxLocalized("browserIsRunning").replace(QStringLiteral("%@"), browser));
        alert.setSmallText(KxLocalizedString(QStringLiteral("mustQuitBrowserToSave"), "@@", doc_.displayName(),
                                             doc_.browservName()));
        alert.setFirstButtonTitle(KxLocalized("quitApp%@").replace(QStringLiteral("%@"), browser));
        alert.setSecondButtonTitle(KxLocalized("cancel"));
        alert.runModalDialog();
        code = alert.alertReturn() == 1 ? doc_.browser().quitAndWaitToStabilize() : int(BmDoc::kSaveBrowserRunning);
        if (code < 0)
            code = 0;
    }
    // A Save As to another file does not overwrite what the collection was read from. Every
    // document backed by a file is warned when its file changed since it was read or written:
    // a browser's own, another home's and a standalone file alike.
    const bool toAnotherFile = savingToAnotherFile();
    if (code == 0 && asksUser && !toAnotherFile && doc_.fileChangedSinceReadOrWrite() && !askToWriteOverChangedFile())
        code = BmDoc::kSaveConflictCancelled;
    alert.goAway();
    if (code == BmDoc::kSaveCollectionBusy) {
        // The holder was named to the user already.
        lastSaveError_ = KxError(QString::fromLatin1(BmDoc::kSaveErrorDomain), code, KxLocalized("collectionInUse"));
        saveAsContext_.reset();
        isSaving_ = false;
        return code;
    }
    if (code > 0)
        return handleSaveError(code, QString::fromLatin1(BmDoc::kSaveErrorDomain));
    if (const int depth = folderDepth(*doc_.root_), deepest = doc_.store_ ? doc_.store_->deepestFolderNesting() : BmItem::kMaxReadDepth;
        depth > deepest) {
        // Written, the file could not be opened again, here or by the watcher.
        return handleSaveError(BmDoc::kSaveTooDeep, QString::fromLatin1(BmDoc::kSaveErrorDomain),
                               QStringLiteral("Not saved: its folders are nested %1 deep, and no %2 bookmarks file "
                                              "with folders nested more than %3 deep can be opened again. Move "
                                              "the deepest folders up a level or more, then save.")
                                   .arg(depth)
                                   .arg(doc_.browservDisplayName())
                                   .arg(deepest));
    }

    if (doc_.browservName() == QLatin1String("Opera"))
        preWriteForOpera();
    if (doc_.browfile_->silentlyRemovesDuplicates() && !asksUser) {
        // Its duplicates would go with the upload, and nobody is there to choose which:
        // such a collection is saved from the application only.
        return handleSaveError(BmDoc::kSaveNeedsUserToDropDupes, QString::fromLatin1(BmDoc::kSaveErrorDomain),
                               QStringLiteral("The service drops duplicates; not saved in the background."));
    }
    if (doc_.browfile_->silentlyRemovesDuplicates()) {
        doc_.analyzeQueued(true, true, false, [this, close] {
            if (doc_.mainWindow_)
                doc_.mainWindow_->setBusy(false);
            doc_.isDeletingDupes_ = true;
            doc_.dupes()->deleteOneOfEachRemainingDupePair();
            doc_.isDeletingDupes_ = false;
            writeBookmarksFile(close);
        });
        return 0;
    }
    if (!writeBookmarksFile(close))
        return lastSaveError_ ? lastSaveError_->code() : int(BmDoc::kSaveWriteFailed);
    return lastSaveError_ ? lastSaveError_->code() : 0;
}

bool BmDocSaver::writeBookmarksFile(bool close)
{
    if (doc_.mainWindow_)
        doc_.mainWindow_->startProgressCircularFileIO();
    KxAlert &alert = KxAlert::sharedAlert();
    for (;;) {
        const int code = writeBookmarksTrial(close);
        if (code <= 0)
            return true;
        if (code == BmDoc::kSaveFileChangedSinceRead) {
            // Another program wrote the file while it was saved: writing again would lose
            // what it wrote, unless the user says so, as when the change is seen before the
            // save.
            if (doc_.mainWindow_) {
                doc_.mainWindow_->clearProgress();
                doc_.mainWindow_->stopProgressCircularFileIO();
            }
            if (BmDocPolicy::current().asksUser()) {
                const bool writeOver = askToWriteOverChangedFile();
                alert.goAway();
                if (!writeOver) {
                    handleSaveError(BmDoc::kSaveConflictCancelled, QString::fromLatin1(BmDoc::kSaveErrorDomain));
                    return false;
                }
                if (doc_.mainWindow_)
                    doc_.mainWindow_->startProgressCircularFileIO();
                continue;
            }
            handleSaveError(code, QString::fromLatin1(BmDoc::kSaveErrorDomain),
                            QStringLiteral("Not saved: another program changed the bookmarks file while it was "
                                           "being saved, and its changes were kept. Close this window and open "
                                           "the collection again to see them."));
            return false;
        }
        if (!BmDocPolicy::current().asksUser()) {
            // One attempt: nobody can fix what failed.
            handleSaveError(code, QString::fromLatin1(BmDoc::kSaveErrorDomain));
            return false;
        }
        alert.removeAllSubviews();
        alert.setIconStyle(1);
        alert.setTitleText(KxLocalized("sorry"));
        const bool browser = doc_.browfile_ && doc_.browfile_->isAnInstallableApp();
        // What the system said of the failure (no permission to write, a full disk) tells the
        // user what to mend before Retry.
        const QString problem = lastWriteProblem_.isEmpty() ? QString() : lastWriteProblem_ + QStringLiteral("\n\n");
        alert.setSmallText(QStringLiteral("%1\n\n%2\n\n%3error=%4")
                               .arg(KxLocalized(browser ? "couldNotWriteFile" : "couldNotUploadData"),
                                    doc_.store_ ? doc_.store_->filePath() : QString(), problem)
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
            KxLog(0, "Nobody to ask whether to write %@ again: the save gives up", doc_.identifier());
        alert.goAway();
        if (!retry) {
            isSaving_ = false;
            saveAsContext_.reset();
            if (doc_.mainWindow_) {
                doc_.mainWindow_->clearProgress();
                doc_.mainWindow_->stopProgressCircularFileIO();
            }
            return false;
        }
    }
}

int BmDocSaver::writeBookmarksTrial(bool close)
{
    doc_.dirtiedWhileSaving_ = false;
    lastWriteProblem_.clear();
    if (doc_.mainWindow_)
        doc_.mainWindow_->startIndeterminateProgress(QStringLiteral("processing"));
    if (!doc_.root_ || !doc_.store_)
        return BmDoc::kSaveNoTree;
    if (doc_.browfile_->quendleCanGeneratePersistentIdentifiers()) {
        // Items without one are given one, in tree order.
        doc_.root_->visitTree([](BmItem &item) {
            const QString *id = item.objectForKey(BmItem::kPersistentIdentifier).stringIf();
            if (!id || id->isEmpty())
                item.persistentIdentifierCreateIfNoneTryHard(false);
        });
    }

    QByteArray data;
    std::optional<QByteArray> parts[3];
    const QString browser = doc_.browservName();
    const bool needsNoData = browser == QLatin1String("Google") || browser == QLatin1String("Shiira")
        || browser == QLatin1String("Delicious");
    // A single file's new contents go to a temporary file beside it (a property list piece
    // by piece as it is made, so that it never lies whole in memory), which takes the old
    // one's place at the end.
    const QString path = doc_.store_->filePath();
    std::optional<platform::FileIO::AtomicWrite> fileWrite;
    bool fileWritten = false;
    QString fileError;
    // The file that was read is the one replaced, nothing another program put there since
    // (unless this save goes to another file, which the user chose).
    auto expected = [this](const QString &file) -> std::optional<platform::FileIO::Identity> {
        if (savingToAnotherFile())
            return std::nullopt;
        return doc_.fileStates_.value(file);
    };
    if (!needsNoData && !doc_.isOmniWeb_ && !path.isEmpty()) {
        fileWrite.emplace(path);
        fileWritten = fileWrite->begin(&fileError);
        if (const auto identity = expected(path))
            fileWrite->expectOld(*identity);
    }
    auto *plistStore = dynamic_cast<PlistTypeStore *>(doc_.store_.get());
    bool madeData = false;
    if (doc_.isOmniWeb_) {
        for (int fixture = OmniWebStore::kFixtureBar; fixture <= OmniWebStore::kFixtureShared; ++fixture)
            parts[fixture - OmniWebStore::kFixtureBar] = doc_.omniWebDataRestoringAsRead(fixture, false);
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
        data = doc_.storeDataRestoringAsRead(false);
        madeData = !data.isEmpty();
        if (madeData && fileWritten)
            fileWritten = fileWrite->append(data.constData(), size_t(data.size()), &fileError);
    }
    if (fileWritten)
        fileWritten = fileWrite->finish(&fileError);
    int result = 0;
    // A file with nothing in it is no save: not even an empty tree writes zero bytes.
    if (!madeData && !needsNoData && !(doc_.isOmniWeb_ && (parts[0] || parts[1]))) {
        KxLog(0, "Could not create output data");
        result = BmDoc::kSaveNoOutputData;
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
        doc_.store_->syncToUserDefaultsQuendlePropertiesOfTree(*doc_.root_, failureInfo);
        if (!doc_.itemKeysToClear_.isEmpty()) {
            platform::Dict props = defaults.dictionaryForKey(QString::fromLatin1(Store::kItemPropsKey));
            for (const QString &key : std::as_const(doc_.itemKeysToClear_))
                props.remove(key);
            defaults.setObject(Value(props), QString::fromLatin1(Store::kItemPropsKey));
            doc_.itemKeysToClear_.clear();
        }
        defaults.synchronize();
    }
    if (result != 0)
        return result;

    if (!needsNoData) {
        QString error;
        QHash<QString, platform::FileIO::Identity> written;
        if (doc_.isOmniWeb_ && path.isEmpty()) {
            if (!QDir().mkpath(doc_.browfile_->filePathParent())) {
                KxLog(0, "can't create Directory");
                return BmDoc::kSaveCannotCreateFolder;
            }
            const QString paths[3] = {doc_.store_->filePathBar(), doc_.store_->filePathMenu(), doc_.store_->filePathShared()};
            QString failedPath;
            bool changed = false;
            if (!writeFilesAllOrNone(paths, parts, expected, &written, &failedPath, &changed, &error)) {
                KxLog(0, "Could not write %@: %@", failedPath, error);
                lastWriteProblem_ = error;
                return changed ? BmDoc::kSaveFileChangedSinceRead : BmDoc::kSaveWriteFailed;
            }
            if (auto *omniWeb = dynamic_cast<OmniWebStore *>(doc_.store_.get()))
                omniWeb->writeOmniWebExtrasFromTree(*doc_.root_);
        } else if (path.isEmpty()) {
            KxLog(0, "No file to write %@ into", doc_.identifier());
            return BmDoc::kSaveWriteFailed;
        } else if (!fileWritten || !fileWrite->commit(&error)) {
            KxLog(0, "Could not write %@: %@", path, fileWritten ? error : fileError);
            lastWriteProblem_ = fileWritten ? error : fileError;
            return fileWrite->changedSinceRead() ? BmDoc::kSaveFileChangedSinceRead : BmDoc::kSaveWriteFailed;
        } else {
            written.insert(path, fileWrite->written());
        }
        doc_.noteFileState(written);
        if (doc_.mainWindow_)
            doc_.mainWindow_->clearProgress();
        doc_.uiManager_->tellSavedTreeToTruth();
        saveEpilog(close);
        return 0;
    }
    // Services and databases upload through their store and finish in its completion.
    StorePutCompletion completion;
    const std::weak_ptr<BmDoc> weak = doc_.weak_from_this();
    completion.invoke = [weak, close, failed = failureInfo.failedItems](bool didWriteSomething) {
        const auto doc = weak.lock();
        if (!doc)
            return;
        if (const auto &error = doc->store_->error()) {
            doc->saver_->handleSaveError(error->code(), error->domain(), error->localizedDescription());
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
                    BmDoc::kSaveNoIdentifiersBack, QStringLiteral("writeFinishDebugOption:close:didWriteSomething:"),
                    QStringLiteral("BmDoc"), doc->description());
                doc->saver_->handleSaveError(error.code(), error.domain(), error.localizedDescription());
                return;
            }
        }
        if (didWriteSomething) {
            doc->uiManager_->tellSavedTreeToTruth();
            doc->noteFileState();  // a database written in place: as it is now
        }
        doc->saver_->saveEpilog(close);
    };
    doc_.store_->putThenInvoke(std::move(completion));
    return 0;
}

void BmDocSaver::preWriteForOpera()
{
    const OperaPreferencesEdit::Result edit = OperaPreferencesEdit::preWriteForOpera(*doc_.browfile_);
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

void BmDocSaver::saveEpilog(bool close)
{
    if (doc_.mainWindow_)
        doc_.mainWindow_->stopProgressCircularFileIO();
    if (const std::optional<QString> before = std::exchange(saveAsContext_, std::nullopt);
        before && doc_.browfile_ && doc_.browfile_->definingFilePath() != *before) {
        // Saved under another name: from now on the document is that file's standalone
        // collection, with its name. A standalone collection stays the same collection, with its
        // number and settings, in its new file; a browser's collection saved to a file is new.
        const QString keptIdentifier = doc_.storeMedia() == Browfile::kStoreMediaStandalone ? doc_.browfile_->identifier() : QString();
        const BrowfilePtr record = Browfile::initWithBrowservName(
            doc_.browservName(), QString(), Browfile::kStoreMediaStandalone, QString(), keptIdentifier,
            doc_.isOmniWeb_ ? doc_.browfile_->filePathParent() : doc_.browfile_->filePath());
        if (record) {
            // The new record answers for this document as the first did: its settings
            // (folders shown, sort rules) reach the document through it.
            record->setBmDoc_Weakly(doc_.shared_from_this());
            doc_.setBrowfile(record);
            if (doc_.root_)
                doc_.root_->setName(Value(doc_.displayName()));
        }
    }
    if (!(doc_.dirtiedWhileSaving_ && !doc_.browfile_->catchesChangesDuringSave()))
        doc_.clearMyChangeCount();
    if (doc_.mainWindow_)
        doc_.mainWindow_->setDocumentEdited(doc_.isDocumentEdited());
    doc_.updateViews();
    if (doc_.storeMedia() != Browfile::kStoreMediaThisHome) {
        if (BmAppControllerServices *app = BmAppControllerServices::installed())
            app->noteRecentDocument(doc_);
        const QString path = doc_.browfile_->definingFilePath();
        const QByteArray alias = CollectionServices::makeAlias(path);
        if (!alias.isEmpty())
            doc_.browfile_->setPrefObject(Value(alias), QStringLiteral("aliasData"));
        doc_.browfile_->setPrefObject(Value(doc_.browservName()), QStringLiteral("browserName"));
        doc_.browfile_->setPrefObject(Value(path), QStringLiteral("filePath"));
        const std::shared_ptr<BmDoc> keep = doc_.shared_from_this();
        QTimer::singleShot(1, [keep] {
            if (keep->browfile_)
                keep->browfile_->setStandaloneIdentifierToFileSpotlightCommentsIfNeeded();
        });
    }
    if (close)
        doc_.close();
    isSaving_ = false;
}
